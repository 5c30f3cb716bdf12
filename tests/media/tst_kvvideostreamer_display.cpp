/*
 * Checks how the video player looks and behaves as a widget: the bare form, the margins and
 * buttons of both layouts, the move of picture and control bar into a full-screen window and back,
 * and resizing by the grip. newPlayer() builds one player per test in a visible host, part()
 * fetches its inner widgets by object name, and startPlaying() runs a short clip generated at the
 * start. Full-screen changes are also counted through signals of the application-wide
 * KVGlobalObjectNotifier. cleanup() takes down the host, then the medium, and clears override
 * cursors, which are global as well.
 */
#include <memory>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRubberBand>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "KVGlobalObjectNotifier.h"
#include "KVMedia.h"
#include "KVScreenshot.h"
#include "KVTestMain.h"
#include "KVVideostreamer.h"
#include "Ui_KVVideostreamer.h"

// The video player's form, its card and lesson layouts, full screen with its
// floating control bar, and the resize drag inside a card. The full-screen
// rows want a window system and run under a virtual X server.
class TestKVVideostreamerDisplay : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void formStartsAsDesigned();
    void formKeepsAGivenObjectName();
    void formGivesGrowthToPictureAndSlider();
    void modeLayouts_data();
    void modeLayouts();
    void enteringFullscreen_data();
    void enteringFullscreen();
    void singleClickOnThePictureDoesNothing();
    void escapeOutsideFullscreenDoesNothing();
    void fullscreenBarCoversHalfTheScreen();
    void fullscreenBarAndCursorHideAndReturn();
    void leavingFullscreen_data();
    void leavingFullscreen();
    void closingTheFullscreenWindowLeavesFullscreen();
    void anotherPartsOverrideCursorStays();
    void optionsPanelSlidesAndHidesOnFullscreen();
    void resizeDrag_data();
    void resizeDrag();

private:
    KVVideostreamer* newPlayer(KVVideostreamer::KVVideoplayerMode mode, KVConnection::KVMediaType type =
                                                                           KVConnection::KVMediaTypeStreamingVideo);
    template <typename Widget>
    Widget* part(const char* name) const;
    void startPlaying();
    static bool hasWindowSystem();

    QTemporaryDir m_folder;
    QString m_clip;
    // Owns the player through the Qt parent chain; m_pPlayer is just a view of it and is invalid
    // once the host is gone.
    std::unique_ptr<QWidget> m_pHost;
    std::unique_ptr<KVMedia> m_pMedia;
    KVVideostreamer* m_pPlayer = nullptr;
};

// Platforms other than xcb count as having no window system. Exact screen geometry is checked, and
// the picture of the options panel taken, only where this is true.
bool TestKVVideostreamerDisplay::hasWindowSystem()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void TestKVVideostreamerDisplay::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // A streaming video lies plain in the media folder: the player opens its file.
    m_clip = m_folder.filePath(QStringLiteral("clip.webm"));
    // 150 frames at 30 per second make a clip of 5 seconds. The arguments go to the program
    // without a shell, so the exclamation marks need no quoting. execute() returns a negative
    // value if the program cannot be started, so a missing GStreamer tool fails the comparison
    // below.
    const int status = QProcess::execute(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=150"),
         QStringLiteral("!"), QStringLiteral("video/x-raw,width=320,height=180,framerate=30/1"), QStringLiteral("!"),
         QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"), QStringLiteral("webmmux"),
         QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + m_clip});
    QCOMPARE(status, 0);
}

void TestKVVideostreamerDisplay::cleanup()
{
    // The host first: it takes the player with it, which holds a plain pointer to the medium.
    m_pHost.reset();
    m_pMedia.reset();
    m_pPlayer = nullptr;
    // Override cursors form a stack shared by the whole application. A test that fails halfway may
    // leave one behind, and the next test's cursor checks would see it.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

// Meant for one call per test: a second one would replace the medium while the earlier player
// still points to it. The result is owned by the host and is also kept in m_pPlayer, which part()
// and startPlaying() use.
KVVideostreamer* TestKVVideostreamerDisplay::newPlayer(KVVideostreamer::KVVideoplayerMode mode,
                                                       KVConnection::KVMediaType type)
{
    m_pMedia = std::make_unique<KVMedia>();
    m_pMedia->setType(type);
    m_pHost = std::make_unique<QWidget>();
    m_pHost->resize(640, 420);
    if (mode == KVVideostreamer::VideoplayerModeCard) {
        m_pPlayer = new KVVideostreamer(m_pMedia.get(), mode, m_pHost.get());
        // The cases of resizeDrag() are worked out from this position and size.
        m_pPlayer->move(20, 20);
        m_pPlayer->resize(480, 300);
    } else {
        // The page's area, a child: a window would pass its layout's size limits to the platform.
        auto* page = new QWidget(m_pHost.get());
        page->setGeometry(0, 0, 640, 420);
        m_pPlayer = new KVVideostreamer(m_pMedia.get(), mode, nullptr);
        auto* layout = new QVBoxLayout(page);
        // Adding the player to the layout makes the page its parent, so in this mode too it is
        // destroyed with the host.
        layout->addWidget(m_pPlayer);
    }
    m_pPlayer->setVideoTitle(QStringLiteral("Zellteilung.webm"));
    m_pHost->show();
    // Visibility checks need a shown window. If it is not exposed in time, the test goes on with a
    // warning and its own checks decide.
    if (!QTest::qWaitForWindowExposed(m_pHost.get()))
        qWarning("the host window was not exposed");
    return m_pPlayer;
}

// Searches the player's descendants for a matching name and type and returns null if either is
// wrong, for instance when a QToolButton is asked for as a QPushButton. The tests also use it to
// get at the control bar while that sits in the full-screen picture.
template <typename Widget>
Widget* TestKVVideostreamerDisplay::part(const char* name) const
{
    return m_pPlayer->findChild<Widget*>(QString::fromLatin1(name));
}

// Returns once the position has left 0, so that the caller works on a video that is really
// running. If that takes too long the failure is recorded, but only this helper is left and the
// calling test continues.
void TestKVVideostreamerDisplay::startPlaying()
{
    m_pPlayer->setVideoUrl(m_clip);
    QTest::mouseClick(part<QPushButton>("toolButtonPlayPause"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_pPlayer->mediaPlayer()->position() > 0, 10000);
}

void TestKVVideostreamerDisplay::formStartsAsDesigned()
{
    // A plain widget without a player, so the values checked are the form's own. The volume
    // slider, for example, stands at 99 here, while a finished player has moved it to 30.
    QWidget form;
    Ui_KVVideostreamer ui;
    ui.setupUi(&form);
    QCOMPARE(form.objectName(), QStringLiteral("KVVideostreamer"));
    QCOMPARE(ui.labelTime->text(), QStringLiteral("00:00 / 00:00"));
    QCOMPARE(ui.widgetVolumeSlider->value(), 99);
    QCOMPARE(ui.widgetVolumeSlider->maximum(), 99);
    QVERIFY(ui.toolButtonPlayPause->isCheckable() && !ui.toolButtonPlayPause->isChecked());
    QVERIFY(ui.toolButtonMuteUnmute->isCheckable() && !ui.toolButtonMuteUnmute->isChecked());
    QVERIFY(!ui.labelResizeBottomRight->pixmap(Qt::ReturnByValue).isNull());
    QCOMPARE(ui.playerPlaceholderLayout->count(), 0);
    // A property that was never set reads as false, so a button that lost it in the form is
    // caught, and the message names it.
    for (QWidget* button : QList<QWidget*>{ui.toolButtonVideoOptions, ui.toolButtonSwitchToLearnview,
                                          ui.toolButtonPlayPause, ui.toolButtonStop, ui.toolButtonMuteUnmute,
                                          ui.pushButtonFullscreen})
        QVERIFY2(button->property("overrideGlobalButtonStyle").toBool(), qPrintable(button->objectName()));
}

// setupUi() may set the form's name only if there is none yet; style rules and lookups by name
// would otherwise lose a widget that was named before.
void TestKVVideostreamerDisplay::formKeepsAGivenObjectName()
{
    QWidget form;
    form.setObjectName(QStringLiteral("cardVideo"));
    Ui_KVVideostreamer ui;
    ui.setupUi(&form);
    QCOMPARE(form.objectName(), QStringLiteral("cardVideo"));
}

void TestKVVideostreamerDisplay::formGivesGrowthToPictureAndSlider()
{
    QWidget window;
    // A child and not a window, so that resize() takes effect exactly and no window manager has a
    // say in the size.
    auto* form = new QWidget(&window);
    Ui_KVVideostreamer ui;
    ui.setupUi(form);
    form->resize(429, 293);
    window.show();
    // The layouts are worked out while events are processed; measuring earlier would give outdated
    // sizes.
    QCoreApplication::processEvents();
    const int placeholderHeight = ui.playerPlaceholderWidget->height();
    const int sliderWidth = ui.widgetSeekSlider->width();
    // 400 wider and 300 higher. The additional height has to go entirely to the picture and the
    // additional width in the control bar entirely to the seek slider, while the bar keeps its 32
    // pixels.
    form->resize(829, 593);
    QCoreApplication::processEvents();
    QCOMPARE(ui.controlWidget->height(), 32);
    QCOMPARE(ui.playerPlaceholderWidget->height(), placeholderHeight + 300);
    QCOMPARE(ui.widgetSeekSlider->width(), sliderWidth + 400);
}

// Margins are listed as left, top, right, bottom. The card has the resize grip and no switch
// button; on the lesson page it is the other way round.
void TestKVVideostreamerDisplay::modeLayouts_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("switchButton");
    QTest::addColumn<bool>("resizeGrip");
    QTest::addColumn<QList<int>>("contentMargins");
    QTest::addColumn<int>("contentSpacing");
    QTest::addColumn<QList<int>>("pictureMargins");
    QTest::newRow("card") << int(KVVideostreamer::VideoplayerModeCard) << false << true << QList<int>{6, 6, 6, 4} << 4
                          << QList<int>{0, 0, 0, 0};
    QTest::newRow("lesson page") << int(KVVideostreamer::VideoplayerModeLessonPage) << true << false
                                 << QList<int>{6, 6, 6, 6} << 11 << QList<int>{6, 0, 2, 0};
}

void TestKVVideostreamerDisplay::modeLayouts()
{
    QFETCH(int, mode);
    QFETCH(bool, switchButton);
    QFETCH(bool, resizeGrip);
    QFETCH(QList<int>, contentMargins);
    QFETCH(int, contentSpacing);
    QFETCH(QList<int>, pictureMargins);
    const auto margins = [](const QLayout* layout) {
        const QMargins m = layout->contentsMargins();
        return QList<int>{m.left(), m.top(), m.right(), m.bottom()};
    };
    newPlayer(KVVideostreamer::KVVideoplayerMode(mode));
    // isVisible() is true only if the parents are shown too, which newPlayer() has seen to.
    QCOMPARE(part<QToolButton>("toolButtonSwitchToLearnview")->isVisible(), switchButton);
    QCOMPARE(part<QWidget>("resizeWidget")->isVisible(), resizeGrip);
    QLayout* content = part<QWidget>("contentWidgetVideoStreamer")->layout();
    QCOMPARE(margins(content), contentMargins);
    QCOMPARE(content->spacing(), contentSpacing);
    QCOMPARE(margins(part<QWidget>("playerPlaceholderWidget")->layout()), pictureMargins);
    QCOMPARE(part<QWidget>("titleWidget")->layout()->spacing(), 20);
    QCOMPARE(part<QWidget>("controlWidget")->layout()->spacing(), 4);
    QCOMPARE(part<QLabel>("labelPlayerTypeIcon")->pixmap(Qt::ReturnByValue).size(), QSize(42, 21));
    // A new player starts at a third of the volume.
    QCOMPARE(part<QSlider>("widgetVolumeSlider")->value(), 30);
    // Slider value 30 already means full volume for the engine, since its scale reaches 100 at 20.
    QCOMPARE(m_pPlayer->mediaPlayer()->volume(), 100);
    QVERIFY(m_pPlayer->minimumSize() == QSize(400, 200));
    QVERIFY(m_pPlayer->videoWidget()->parentWidget() == part<QWidget>("playerPlaceholderWidget"));
}

void TestKVVideostreamerDisplay::enteringFullscreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("button") << QStringLiteral("button");
    QTest::newRow("key F") << QStringLiteral("F");
    QTest::newRow("double click") << QStringLiteral("double click");
}

// Goes in by button, key or double click and always out by Escape, expecting one signal for each
// direction and the same widget arrangement afterwards. The lesson page is used because its switch
// button has to vanish and come back.
void TestKVVideostreamerDisplay::enteringFullscreen()
{
    QFETCH(QString, how);
    newPlayer(KVVideostreamer::VideoplayerModeLessonPage);
    QSignalSpy entering(KVGlobalObjectNotifier::instance(), SIGNAL(signalVideoplayerIsEnteringFullscreen()));
    QSignalSpy leaving(KVGlobalObjectNotifier::instance(), SIGNAL(signalVideoplayerIsLeavingFullscreen()));
    QVideoWidget* picture = m_pPlayer->videoWidget();
    if (how == QLatin1String("button"))
        QTest::mouseClick(part<QPushButton>("pushButtonFullscreen"), Qt::LeftButton);
    else if (how == QLatin1String("F"))
        QTest::keyClick(picture, Qt::Key_F);
    else
        QTest::mouseDClick(picture, Qt::LeftButton);
    QVERIFY(m_pPlayer->isFullscreen());
    QCOMPARE(entering.count(), 1);
    // The picture becomes a window of its own and the control bar moves into it as a child; left
    // in the player, the bar would be covered by the full-screen window.
    QVERIFY(picture->isWindow());
    QVERIFY(part<QWidget>("controlWidget")->parentWidget() == picture);
    QVERIFY(!part<QToolButton>("toolButtonSwitchToLearnview")->isVisible());
    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!m_pPlayer->isFullscreen());
    QCOMPARE(leaving.count(), 1);
    QVERIFY(!picture->isWindow());
    QVERIFY(picture->parentWidget() == part<QWidget>("playerPlaceholderWidget"));
    // Both have to return to their former parents, or the player would be left without a picture
    // or controls.
    QVERIFY(part<QWidget>("controlWidget")->parentWidget() == part<QWidget>("contentWidgetVideoStreamer"));
    QVERIFY(part<QToolButton>("toolButtonSwitchToLearnview")->isVisible());
    // The lesson page has no resize grip. Leaving full screen must restore what the mode shows,
    // not simply show everything that was hidden.
    QVERIFY(!part<QWidget>("resizeWidget")->isVisible());
}

void TestKVVideostreamerDisplay::singleClickOnThePictureDoesNothing()
{
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    QTest::mouseClick(m_pPlayer->videoWidget(), Qt::LeftButton);
    // Leaves time for a reaction that is delayed, such as one that waits to see whether a second
    // click follows.
    QTest::qWait(300);
    QVERIFY(!m_pPlayer->isFullscreen());
    QCOMPARE(m_pPlayer->mediaPlayer()->state(), QMediaPlayer::StoppedState);
}

// The signal matters as much as the state: listeners must not be told that full screen ended when
// it never began.
void TestKVVideostreamerDisplay::escapeOutsideFullscreenDoesNothing()
{
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    QSignalSpy events(KVGlobalObjectNotifier::instance(), SIGNAL(signalVideoplayerIsLeavingFullscreen()));
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_Escape);
    QVERIFY(!m_pPlayer->isFullscreen());
    QCOMPARE(events.count(), 0);
}

void TestKVVideostreamerDisplay::fullscreenBarCoversHalfTheScreen()
{
    if (!hasWindowSystem())
        QSKIP("full screen wants a window system");
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    QTest::mouseClick(part<QPushButton>("pushButtonFullscreen"), Qt::LeftButton);
    QWidget* bar = part<QWidget>("controlWidget");
    const QRect screen = m_pPlayer->videoWidget()->screen()->geometry();
    // The subtraction rounds half the width up: for a screen 1921 wide the bar needs at least 961.
    // It may be wider if its contents demand it.
    QVERIFY2(bar->width() >= screen.width() - screen.width() / 2, qPrintable(QString::number(bar->width())));
    QCOMPARE(bar->x(), (screen.width() - bar->width()) / 2);
    // The gap below the bar is 1.5 percent of the screen's height, and the result is cut to a
    // whole number. With a bar of 32 on a screen of 768 that is 768 - 32 - 11.52 = 724.48, so 724.
    QCOMPARE(bar->y(), int(screen.height() - bar->height() - screen.height() * 0.015));
    // The window system applies the new geometry in its own time, hence the repeated comparison.
    QTRY_COMPARE(m_pPlayer->videoWidget()->geometry(), screen);
}

// Without mouse movement the bar goes first and the cursor about a second later; a movement brings
// both back and starts the wait anew.
void TestKVVideostreamerDisplay::fullscreenBarAndCursorHideAndReturn()
{
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    QTest::mouseClick(part<QPushButton>("pushButtonFullscreen"), Qt::LeftButton);
    QWidget* bar = part<QWidget>("controlWidget");
    QElapsedTimer clock;
    clock.start();
    QVERIFY(bar->isVisible());
    // Coarse timers may fire up to 5 % early.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 2000);
    // 95 percent of 800 ms, the lower limit that the early firing of a coarse timer leaves. The
    // 1900 ms further down are 95 percent of 2000 in the same way.
    QVERIFY(clock.elapsed() >= 760);
    // The bar is hidden by now, but the cursor must still be there.
    QVERIFY(!QGuiApplication::overrideCursor());
    QTRY_VERIFY_WITH_TIMEOUT(QGuiApplication::overrideCursor(), 3000);
    QVERIFY(clock.elapsed() >= 1900);
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    // Sent straight to the picture, so the test does not depend on the real pointer. sendEvent()
    // returns after the handler has run, which is why the bar can be checked at once.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer->videoWidget(), &move);
    QVERIFY(bar->isVisible());
    QVERIFY(!QGuiApplication::overrideCursor());
    // Shows that the movement started the timer again; otherwise the bar would stay after its
    // first return.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 2000);
    KVScreenshot::saveScreen(QStringLiteral("video-fullscreen-bar-hidden"));
}

void TestKVVideostreamerDisplay::leavingFullscreen_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("playing resumes") << false;
    QTest::newRow("paused stays paused") << true;
}

// Moving the picture between windows must not change whether the video runs. F is used both ways
// here, as it also leaves full screen.
void TestKVVideostreamerDisplay::leavingFullscreen()
{
    QFETCH(bool, paused);
    newPlayer(KVVideostreamer::VideoplayerModeLessonPage);
    startPlaying();
    if (paused) {
        m_pPlayer->mediaPlayer()->pause();
        QTRY_COMPARE(m_pPlayer->mediaPlayer()->state(), QMediaPlayer::PausedState);
    }
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_F);
    QVERIFY(m_pPlayer->isFullscreen());
    if (!paused)
        KVScreenshot::saveScreen(QStringLiteral("video-fullscreen-with-bar"));
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_F);
    QVERIFY(!m_pPlayer->isFullscreen());
    QCOMPARE(m_pPlayer->mediaPlayer()->state(), paused ? QMediaPlayer::PausedState : QMediaPlayer::PlayingState);
    // The state alone could claim playback while the picture stands still. So the position is read
    // twice, 400 ms apart: it has to grow when playing and must not when paused.
    const qint64 position = m_pPlayer->mediaPlayer()->position();
    QTest::qWait(400);
    QCOMPARE(m_pPlayer->mediaPlayer()->position() > position, !paused);
}

// Closing the window by the window manager has to count as leaving full screen. The picture is
// still the player's widget, so it must survive and show up in its old place.
void TestKVVideostreamerDisplay::closingTheFullscreenWindowLeavesFullscreen()
{
    newPlayer(KVVideostreamer::VideoplayerModeLessonPage);
    QSignalSpy quitting(qApp, SIGNAL(aboutToQuit()));
    QSignalSpy leaving(KVGlobalObjectNotifier::instance(), SIGNAL(signalVideoplayerIsLeavingFullscreen()));
    // Becomes null if the widget is deleted, so the check below can tell without touching freed
    // memory.
    QPointer<QVideoWidget> picture = m_pPlayer->videoWidget();
    QTest::mouseClick(part<QPushButton>("pushButtonFullscreen"), Qt::LeftButton);
    // close() returns false when the close event was refused: the player puts the picture back
    // instead of letting it be closed.
    QVERIFY(!picture->close());
    QCoreApplication::processEvents();
    // processEvents() does not necessarily carry out a deleteLater(). Delivering these events
    // explicitly makes a scheduled deletion of the picture happen before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(picture);
    QVERIFY(!m_pPlayer->isFullscreen());
    QCOMPARE(leaving.count(), 1);
    QVERIFY(picture->isVisible());
    // Qt may end the application when a last window closes; this gives such a quit time to show up
    // in the spy.
    QTest::qWait(100);
    QCOMPARE(quitting.count(), 0);
}

// The blank cursor is the player's own; a busy cursor set elsewhere stays.
void TestKVVideostreamerDisplay::anotherPartsOverrideCursorStays()
{
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    // Set before full screen, so that it lies on the stack when the player shows its bar and
    // cursor again. restoreOverrideCursor() takes off the topmost cursor whoever set it, so the
    // player must call it only for a cursor of its own.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    QTest::mouseClick(part<QPushButton>("pushButtonFullscreen"), Qt::LeftButton);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer->videoWidget(), &move);
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_Escape);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    QGuiApplication::restoreOverrideCursor();
    // Empty after a single restore: the player has neither removed the busy cursor nor left one of
    // its own.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestKVVideostreamerDisplay::optionsPanelSlidesAndHidesOnFullscreen()
{
    newPlayer(KVVideostreamer::VideoplayerModeLessonPage);
    startPlaying();
    auto* options = part<QToolButton>("toolButtonVideoOptions");
    QWidget* panel = m_pPlayer->optionsPanel();
    QVERIFY(panel->isHidden());
    options->click();
    QVERIFY(panel->isVisible());
    // The panel hangs from the button's lower left corner: its right edge lies at the button's
    // left side, 5 pixels below it. As it slides there, the position is compared repeatedly.
    const QPoint anchor = options->mapTo(m_pPlayer, options->rect().bottomLeft());
    QTRY_COMPARE(panel->pos(), QPoint(anchor.x() - panel->width(), anchor.y() + 5));
    QCOMPARE(panel->size(), QSize(250, 40));
    if (hasWindowSystem())
        KVScreenshot::saveScreen(QStringLiteral("video-lesson-options"));
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_F);
    QVERIFY(panel->isHidden());
    // Full screen hides the panel without switching the button off, so the button's state and the
    // panel's visibility may differ here.
    QVERIFY(options->isChecked());
    QTest::keyClick(m_pPlayer->videoWidget(), Qt::Key_Escape);
    // The button is still checked, so this click switches it off: the panel slides back up to y 0
    // and has to be hidden when it gets there.
    options->click();
    QTRY_COMPARE(panel->y(), 0);
    QVERIFY(panel->isHidden());
}

// Targets are in the player's own coordinates and the corner pixel is included, so (559, 359)
// gives 560 x 360. (100, 60) would give 101 x 61 and is raised to the minimum of 400 x 200. In the
// last row x is 10, less than the player's x of 20 in its host, so the drag is ignored: the size
// stays and no signal is sent.
void TestKVVideostreamerDisplay::resizeDrag_data()
{
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("signalled");
    QTest::newRow("larger") << QPoint(559, 359) << QSize(560, 360) << true;
    QTest::newRow("below the smallest size") << QPoint(100, 60) << QSize(400, 200) << true;
    QTest::newRow("left of the player's position") << QPoint(10, 300) << QSize(480, 300) << false;
}

void TestKVVideostreamerDisplay::resizeDrag()
{
    QFETCH(QPoint, target);
    QFETCH(QSize, size);
    QFETCH(bool, signalled);
    newPlayer(KVVideostreamer::VideoplayerModeCard);
    QSignalSpy sizes(m_pPlayer, SIGNAL(signalSizeChanged(QSize)));
    QLabel* grip = part<QLabel>("labelResizeBottomRight");
    QVERIFY(grip->isVisible());
    // The player itself handles the drag, so the press is sent to it, at the place where the
    // grip's centre lies in its coordinates.
    const QPoint start = grip->mapTo(m_pPlayer, grip->rect().center());
    QTest::mousePress(m_pPlayer, Qt::LeftButton, Qt::NoModifier, start);
    QVERIFY(m_pPlayer->findChild<QRubberBand*>()->isVisible());
    // A move event names no button as its cause, but the left one has to be among those held down
    // for it to count as a drag.
    QMouseEvent move(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_pPlayer, &move);
    QTest::mouseRelease(m_pPlayer, Qt::LeftButton, Qt::NoModifier, target);
    QCOMPARE(m_pPlayer->size(), size);
    QCOMPARE(!sizes.isEmpty(), signalled);
    // The last signal has to report the size the player really took, after the minimum was applied
    // and not as it was dragged.
    if (!sizes.isEmpty())
        QCOMPARE(sizes.last().value(0).toSize(), m_pPlayer->size());
    QVERIFY(!m_pPlayer->findChild<QRubberBand*>()->isVisible());
}

KV_TEST_MAIN(TestKVVideostreamerDisplay)
#include "tst_kvvideostreamer_display.moc"
