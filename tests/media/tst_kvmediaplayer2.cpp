/*
 * Drives a KVMediaPlayer2 through its own buttons and sliders and checks what its QMediaPlayer
 * engine, labels and icons show afterwards. The playback tests put encrypted media into the store
 * through KVStoredMediaFixture, click the play button and wait for the engine with timeouts, since
 * decoding runs asynchronously. Other tests need no sound: they call the player's slots by name or
 * set a slider on a player with an empty medium. initTestCase() prepares the temporary folder,
 * language and sign-in that later tests rely on, and cleanup() checks that no player stays in the
 * shared KVMediaplayerController.
 */
#include <memory>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "KVConnection.h"
#include "KVLogCapture.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaService.h"
#include "KVMediaplayerController.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVStoredMediaFixture.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"

// kv-test: allow-warnings

namespace {

// An upper limit, not a delay: the waits that use it return as soon as their condition holds.
const int PlayWaitMs = 15000;

// Finds the button by its object name, so the names passed here must match those in the player's
// form. findChild() gives null for an unknown name, and callers use the result unchecked.
QPushButton* button(const KVMediaPlayer2& player, const char* name)
{
    return player.findChild<QPushButton*>(QString::fromLatin1(name));
}

QSlider* slider(const KVMediaPlayer2& player, const char* name)
{
    return player.findChild<QSlider*>(QString::fromLatin1(name));
}

QString shownTime(const KVMediaPlayer2& player)
{
    return player.findChild<QLabel*>(QStringLiteral("labelTime"))->text();
}

// QIcon has no comparison of its own, so both icons are drawn at the same size and their pixels
// compared. Converting both to one format keeps a mere difference in image format from counting as
// a different icon.
bool showsIcon(const QPushButton* button, const QString& resource)
{
    const QSize size(24, 24);
    return button->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32)
           == QIcon(resource).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

void click(const KVMediaPlayer2& player, const char* name)
{
    QTest::mouseClick(button(player, name), Qt::LeftButton);
}

// The playing state alone can be reported before any sound has moved, so a position above zero is
// asked for too. The event loop keeps running during the wait; false means the time ran out.
bool playing(const KVMediaPlayer2& player)
{
    return QTest::qWaitFor([&player] { return player.engine().state() == QMediaPlayer::PlayingState
                                              && player.engine().position() > 0; },
                           PlayWaitMs);
}

// Wired as the card audio object wires its player.
void wireAsCardPlayer(KVMediaPlayer2& player)
{
    // The registry is one shared object that outlives the single test. Tests that wire a player to
    // it hide the player before they end, and cleanup() then expects the registry to be empty.
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    QObject::connect(&player, &KVMediaPlayer2::signalMediaPlayerAboutToAppear, registry,
                     &KVMediaplayerController::addMediaPlayer);
    QObject::connect(&player, &KVMediaPlayer2::signalMediaPlayerAboutToDisappear, registry,
                     &KVMediaplayerController::removeMediaPlayer);
    QObject::connect(&player, &KVMediaPlayer2::signalMediaPlayerRequestedToBeginPlayback, registry,
                     &KVMediaplayerController::stopPlaybackOnAllPlayers);
}

// Files under the folder that begin as the plain medium does.
QStringList plainCopiesUnder(const QString& folder, const QByteArray& plainStart)
{
    // A match needs the whole of plainStart at the very beginning of a file: a shorter file, or
    // one that can't be opened, is passed over. plainStart must not be empty, since reading zero
    // bytes would match each file that opens.
    QStringList copies;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.read(plainStart.size()) == plainStart)
            copies.append(file.fileName());
    }
    return copies;
}

}

// QTest runs the private slots in the order declared. A slot with a partner ending in _data runs
// once for each row of it, with cleanup() after each run.
class TestKVMediaPlayer2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void playsFromTheStoreToItsEnd_data();
    void playsFromTheStoreToItsEnd();
    void pauseAndPlayResume_data();
    void pauseAndPlayResume();
    void secondCardPlayerStopsTheFirst();
    void stopAndEndRewind_data();
    void stopAndEndRewind();
    void heldSeekSliderKeepsItsValue();
    void farSeekIntoLongStoredAudioPlaysOn();
    void timeText_data();
    void timeText();
    void narrowPlayerKeepsItsControlsUsable_data();
    void narrowPlayerKeepsItsControlsUsable();
    void volumeBands_data();
    void volumeBands();
    void startsAtTheLoudestSliderValue();
    void muteOnOffOn();
    void deleteButtonByAncestors_data();
    void deleteButtonByAncestors();
    void typeIconFollowsTheMediaType();
    void nullMediumThrows();
    void unplayableFilesFailOnce_data();
    void unplayableFilesFailOnce();
    void engineErrorReleasesThePlayButton();

private:
    // Gives the caller ownership of a medium whose file is already in the store, or null if the
    // fixture couldn't make one. The player gets only a raw pointer, so the medium has to outlive
    // it.
    std::unique_ptr<KVMedia> stored(KVStoredMediaFixture::Kind kind, int seconds = 2);

    // Lives as long as the test object, and QTemporaryDir removes it with its contents at the end.
    QTemporaryDir m_temporaryFolder;
    std::vector<std::unique_ptr<KVMedia>> m_media;
};

void TestKVMediaPlayer2::initTestCase()
{
    // Whatever the player wrote into the temporary folder would land here.
    QVERIFY(m_temporaryFolder.isValid());
    // Has to be set before anything asks for a temporary file. The comparison below proves that Qt
    // really took the new folder; otherwise the later search for plain copies would look in the
    // wrong place.
    qputenv("TMPDIR", QFile::encodeName(m_temporaryFolder.path()));
    QCOMPARE(QDir::tempPath(), m_temporaryFolder.path());
    KVStoredMediaFixture::keepTime();
    // unplayableFilesFailOnce() compares a dialog title with its German text, so the language
    // can't be left to the machine's setting.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
}

void TestKVMediaPlayer2::cleanup()
{
    // Runs after each data row as well, when the players on the test's stack are already
    // destroyed. An entry left here would be a pointer to a dead player that the next test's
    // playback request could reach.
    QVERIFY(KVMediaplayerController::getInstance()->mediaPlayers().isEmpty());
    m_media.clear();
}

// QVERIFY can't be used here, because on failure it returns without a value. Null is handed out
// instead, and the tests verify the pointer before they use it.
std::unique_ptr<KVMedia> TestKVMediaPlayer2::stored(KVStoredMediaFixture::Kind kind, int seconds)
{
    std::unique_ptr<KVMedia> medium = KVStoredMediaFixture::storedMedium(kind, seconds);
    if (medium)
        medium->setID(int(m_media.size()) + 41);
    return medium;
}

void TestKVMediaPlayer2::playsFromTheStoreToItsEnd_data()
{
    // The kind travels as an int, which needs no metatype registration for the enum, and is cast
    // back in the test.
    QTest::addColumn<int>("kind");
    QTest::newRow("WAV") << int(KVStoredMediaFixture::Wav);
    QTest::newRow("MP3") << int(KVStoredMediaFixture::Mp3);
    QTest::newRow("WebM") << int(KVStoredMediaFixture::WebM);
}

// Plays a stored medium to its end and then proves that no decrypted copy was left on disk. The
// first bytes of the plain file serve as the mark to search for.
void TestKVMediaPlayer2::playsFromTheStoreToItsEnd()
{
    QFETCH(int, kind);
    const QString plainPath = m_temporaryFolder.filePath(QStringLiteral("plain"));
    QVERIFY(KVStoredMediaFixture::makePlainFile(KVStoredMediaFixture::Kind(kind), 2, plainPath));
    QFile plain(plainPath);
    QVERIFY(plain.open(QIODevice::ReadOnly));
    // Must be read before the plain file is removed below; up to 4096 bytes are enough to tell
    // this medium from other files.
    const QByteArray plainStart = plain.read(4096);
    plain.close();
    KVMedia medium;
    // The extension goes in before getMediaName() is read, so the file is stored under the name
    // the medium finally carries.
    medium.appendMediaFiletype(KVStoredMediaFixture::extension(KVStoredMediaFixture::Kind(kind)));
    medium.setType(KVStoredMediaFixture::mediaType(KVStoredMediaFixture::Kind(kind)));
    QVERIFY(!KVStoredMediaFixture::storeEncrypted(plainPath, medium.getMediaName()).isEmpty());
    // The plain file lies in the very folder searched at the end, so leaving it there would make
    // the search find it.
    QVERIFY(QFile::remove(plainPath));

    // The card is declared before the player and so destroyed after it. The other way round, the
    // card would delete a child that lives on the stack.
    QWidget card;
    KVMediaPlayer2 player(&medium, &card);
    card.show();
    click(player, "toolButtonPlayPause");
    QVERIFY(playing(player));
    QVERIFY(button(player, "toolButtonPlayPause")->isChecked());
    // The button releasing itself is the sign that the end was reached; nobody clicks it a second
    // time here.
    QTRY_VERIFY_WITH_TIMEOUT(!button(player, "toolButtonPlayPause")->isChecked(), PlayWaitMs);
    QCOMPARE(player.engine().error(), QMediaPlayer::NoError);
    QCOMPARE(slider(player, "widgetSeekSlider")->value(), 0);
    // The last digit is left open, so any length below ten seconds passes: containers may report
    // slightly more or less than the two seconds asked for.
    QVERIFY(shownTime(player).startsWith(QStringLiteral("00:00 / 00:0")));
    QCOMPARE(plainCopiesUnder(QDir::tempPath(), plainStart), QStringList());
    QCOMPARE(plainCopiesUnder(KVSettingsService::getDefaultMediaDir(), plainStart), QStringList());
}

void TestKVMediaPlayer2::pauseAndPlayResume_data()
{
    QTest::addColumn<bool>("onLessonPage");
    QTest::newRow("card") << false;
    QTest::newRow("lesson page") << true;
}

// Pauses in the middle and checks that the second click on play goes on from there. The lesson
// page row differs in having no parent and in its stylesheet.
void TestKVMediaPlayer2::pauseAndPlayResume()
{
    QFETCH(bool, onLessonPage);
    std::unique_ptr<KVMedia> medium = stored(KVStoredMediaFixture::Wav, 4);
    QVERIFY(medium);
    QWidget card;
    KVMediaPlayer2 player(medium.get(), onLessonPage ? nullptr : &card);
    // Wired before show(), so that nothing the player signals from then on misses the registry.
    wireAsCardPlayer(player);
    if (onLessonPage)
        player.setLessonStylesheet();
    player.show();
    click(player, "toolButtonPlayPause");
    QVERIFY(playing(player));
    // Far enough in that going on from the pause can't be mistaken for a fresh start at zero,
    // while about 2.5 of the 4 seconds remain to play after it.
    QTRY_VERIFY(player.engine().position() >= 1500);
    click(player, "toolButtonPlayPause");
    QTRY_COMPARE(player.engine().state(), QMediaPlayer::PausedState);
    // Read only once the engine reports the pause, since the position may still move between the
    // click and that state.
    const qint64 paused = player.engine().position();
    click(player, "toolButtonPlayPause");
    QTRY_COMPARE(player.engine().state(), QMediaPlayer::PlayingState);
    QVERIFY(button(player, "toolButtonPlayPause")->isChecked());
    QVERIFY(showsIcon(button(player, "toolButtonPlayPause"), KVMediaPlayer2::PauseButtonIcon));
    QVERIFY(KVStoredMediaFixture::resumesWherePaused(player.engine(), paused, PlayWaitMs));
    QCOMPARE(player.engine().state(), QMediaPlayer::PlayingState);
    player.hide();
}

// Two players on one card share the registry: starting one must stop the other, in both
// directions, and a stopped player begins again from the start.
void TestKVMediaPlayer2::secondCardPlayerStopsTheFirst()
{
    std::unique_ptr<KVMedia> firstMedium = stored(KVStoredMediaFixture::Wav, 4);
    std::unique_ptr<KVMedia> secondMedium = stored(KVStoredMediaFixture::Mp3, 4);
    QVERIFY(firstMedium && secondMedium);
    QWidget card;
    KVMediaPlayer2 first(firstMedium.get(), &card);
    KVMediaPlayer2 second(secondMedium.get(), &card);
    for (KVMediaPlayer2* player : {&first, &second}) {
        wireAsCardPlayer(*player);
        player->show();
    }
    click(first, "toolButtonPlayPause");
    QVERIFY(playing(first));
    // The first player must be past one second before it is stopped, or the check below 900 ms
    // couldn't tell a restart from a continuation.
    QTRY_VERIFY(first.engine().position() >= 1000);
    click(second, "toolButtonPlayPause");
    QVERIFY(playing(second));
    QCOMPARE(first.engine().state(), QMediaPlayer::StoppedState);
    QVERIFY(!button(first, "toolButtonPlayPause")->isChecked());
    click(first, "toolButtonPlayPause");
    QVERIFY(playing(first));
    // Had the first player gone on from where it was stopped, it would stand at 1000 ms or more.
    // playing() returns soon after the position leaves zero, so a restart stays below 900.
    QVERIFY2(first.engine().position() < 900, qPrintable(QString::number(first.engine().position())));
    QCOMPARE(second.engine().state(), QMediaPlayer::StoppedState);
    first.hide();
    second.hide();
}

void TestKVMediaPlayer2::stopAndEndRewind_data()
{
    QTest::addColumn<bool>("byStopButton");
    QTest::newRow("stop button") << true;
    QTest::newRow("end of the medium") << false;
}

// The position reaches the slider once a second: in a short sound its mark
// for one second can stand for a few milliseconds only. Thirty seconds of
// sound keep it from the first second on, and the end is reached by seeking.
void TestKVMediaPlayer2::stopAndEndRewind()
{
    // Both ways of ending must leave the same state: button released, slider at 0, time at zero
    // and the play icon back. Only the engine's end-of-media status tells them apart.
    QFETCH(bool, byStopButton);
    const int seconds = 30;
    std::unique_ptr<KVMedia> medium = stored(KVStoredMediaFixture::Wav, seconds);
    QVERIFY(medium);
    QWidget card;
    KVMediaPlayer2 player(medium.get(), &card);
    card.show();
    // Once set, the flag stays set, because the status can move on from EndOfMedia before the test
    // looks at it.
    bool ended = false;
    connect(&player.engine(), &QMediaPlayer::mediaStatusChanged, &player,
            [&ended](QMediaPlayer::MediaStatus status) { ended = ended || status == QMediaPlayer::EndOfMedia; });
    click(player, "toolButtonPlayPause");
    QVERIFY(playing(player));
    QSlider* seek = slider(player, "widgetSeekSlider");
    // A busy machine may take seconds to start the pipeline.
    QTRY_VERIFY_WITH_TIMEOUT(seek->value() >= 1, PlayWaitMs);
    if (byStopButton) {
        click(player, "toolButtonStop");
    } else {
        // The slider counts whole seconds, so thirty seconds of sound give a maximum of 30. The
        // drag needs that range first, since QSlider cuts a position to its maximum.
        QCOMPARE(seek->maximum(), seconds);
        // Press, move and release, as a dragging mouse would do it. Position 29 leaves about one
        // second to play, so the end comes by itself.
        seek->setSliderDown(true);
        seek->setSliderPosition(seconds - 1);
        seek->setSliderDown(false);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!button(player, "toolButtonPlayPause")->isChecked(), PlayWaitMs);
    QCOMPARE(ended, !byStopButton);
    QCOMPARE(player.engine().state(), QMediaPlayer::StoppedState);
    QCOMPARE(seek->value(), 0);
    QCOMPARE(shownTime(player), QStringLiteral("00:00 / 00:30"));
    QVERIFY(showsIcon(button(player, "toolButtonPlayPause"), KVMediaPlayer2::PlayButtonIcon));
}

void TestKVMediaPlayer2::heldSeekSliderKeepsItsValue()
{
    // Long enough that the shown time stands past two seconds while the row looks.
    std::unique_ptr<KVMedia> medium = stored(KVStoredMediaFixture::Wav, 30);
    QVERIFY(medium);
    QWidget card;
    KVMediaPlayer2 player(medium.get(), &card);
    card.show();
    // Pressed before playback starts and not released, so that each position update during the run
    // meets a held slider.
    slider(player, "widgetSeekSlider")->setSliderDown(true);
    click(player, "toolButtonPlayPause");
    QVERIFY(playing(player));
    // Comparing text works here because minutes and seconds have two digits each: "00:02 / 00:30"
    // gives "00:02", and "00:10" sorts after it. By then an unheld slider would have left 0.
    QTRY_VERIFY_WITH_TIMEOUT(shownTime(player).left(5) >= QStringLiteral("00:02"), PlayWaitMs);
    QCOMPARE(slider(player, "widgetSeekSlider")->value(), 0);
    click(player, "toolButtonStop");
}

// Ten minutes of MP3, sought to nine: playback goes on from there, read
// through the device source at the offsets the engine asks for.
void TestKVMediaPlayer2::farSeekIntoLongStoredAudioPlaysOn()
{
    std::unique_ptr<KVMedia> medium = stored(KVStoredMediaFixture::Mp3, 600);
    QVERIFY(medium);
    QWidget card;
    KVMediaPlayer2 player(medium.get(), &card);
    card.show();
    click(player, "toolButtonPlayPause");
    QVERIFY(playing(player));
    // Confirms that the engine reads through the device source and not from an ordinary file
    // address.
    QCOMPARE(player.engine().media().request().url().scheme(), QStringLiteral("kvdevice"));
    // The length must be known before the drag, or the slider's range wouldn't reach 540. The
    // limit lies ten seconds below the nominal 600000 ms to allow for an inexact duration.
    QTRY_VERIFY_WITH_TIMEOUT(player.engine().duration() >= 590000, PlayWaitMs);
    QSlider* seek = slider(player, "widgetSeekSlider");
    seek->setSliderDown(true);
    seek->setSliderPosition(540);
    seek->setSliderDown(false);
    QTRY_VERIFY_WITH_TIMEOUT(player.engine().position() >= 540000, PlayWaitMs);
    const qint64 landed = player.engine().position();
    // The lower bound shows that the seek took effect, this upper one that it didn't land far
    // beyond the target.
    QVERIFY2(landed < 545000, qPrintable(QString::number(landed)));
    // Arriving isn't enough: the sound must go on. From a landing at 540200 ms, say, the position
    // has to reach 541700.
    QTRY_VERIFY_WITH_TIMEOUT(player.engine().position() >= landed + 1500, PlayWaitMs);
    QCOMPARE(player.engine().state(), QMediaPlayer::PlayingState);
    QCOMPARE(player.engine().error(), QMediaPlayer::NoError);
    QVERIFY(button(player, "toolButtonPlayPause")->isChecked());
    click(player, "toolButtonStop");
}

// Milliseconds are cut, not rounded: 2500 shows as 00:02 and 61999 as 61 seconds, 00:01:01. A
// duration of an hour or more gives both times an hour part, so 3599000 still shows 59:59 while
// 3600000 shows 01:00:00.
void TestKVMediaPlayer2::timeText_data()
{
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<qint64>("positionMs");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing loaded") << qint64(0) << qint64(0) << "00:00 / 00:00";
    QTest::newRow("start of a short medium") << qint64(2500) << qint64(0) << "00:00 / 00:02";
    QTest::newRow("one hour") << qint64(3600000) << qint64(61999) << "00:01:01 / 01:00:00";
    QTest::newRow("a second short of an hour") << qint64(3599000) << qint64(3598000) << "59:58 / 59:59";
    QTest::newRow("past two hours") << qint64(9000000) << qint64(7322000) << "02:02:02 / 02:30:00";
}

void TestKVMediaPlayer2::timeText()
{
    QFETCH(qint64, durationMs);
    QFETCH(qint64, positionMs);
    QFETCH(QString, text);
    KVMedia medium;
    KVMediaPlayer2 player(&medium, nullptr);
    // Calls the slots by name through the meta-object, so no engine or file is involved.
    // invokeMethod() returns false if the name or argument types don't fit, which makes a renamed
    // slot fail here. The duration goes in first, so the text read afterwards reflects both
    // values.
    QVERIFY(QMetaObject::invokeMethod(&player, "slotDurationChanged", Q_ARG(qint64, durationMs)));
    QVERIFY(QMetaObject::invokeMethod(&player, "slotPositionChanged", Q_ARG(qint64, positionMs)));
    QCOMPARE(shownTime(player), text);
    QCOMPARE(slider(player, "widgetSeekSlider")->maximum(), int(durationMs / 1000));
}

void TestKVMediaPlayer2::narrowPlayerKeepsItsControlsUsable_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("time");
    // The widths run from the full form downwards. The width 220 appears twice because the longer
    // time text takes more room than the short one.
    QTest::newRow("form width") << 537 << "00:00 / 00:00";
    QTest::newRow("half a pane") << 300 << "00:00 / 00:00";
    QTest::newRow("narrow pane") << 220 << "00:00 / 00:00";
    QTest::newRow("narrow pane, long medium") << 220 << "00:01:01 / 01:00:00";
    QTest::newRow("very narrow pane") << 150 << "00:00 / 00:00";
}

// A card pane narrows the player to its own width: what the player still
// shows keeps its use, a slider its length and the time its whole text.
void TestKVMediaPlayer2::narrowPlayerKeepsItsControlsUsable()
{
    QFETCH(int, width);
    QFETCH(QString, time);
    KVMedia medium;
    medium.setOriginalMediaName(QStringLiteral("Aufnahme.mp3"));
    medium.setType(KVConnection::KVMediaTypeAudio);
    // Inside a pane, as a card's audio object holds it: nothing keeps it at its layout's width.
    QWidget pane;
    // The pane has no layout, so the player keeps the size it is given by hand below.
    pane.resize(width, 80);
    // Created with new because the pane owns its children and deletes the player with itself.
    KVMediaPlayer2& player = *new KVMediaPlayer2(&medium, &pane);
    // "00:00 / 00:00" has 13 characters, so only the row with hours gets here. Its values, 3600000
    // and 61999 ms, produce the 19 characters the row expects.
    if (time.size() > 13) {
        QVERIFY(QMetaObject::invokeMethod(&player, "slotDurationChanged", Q_ARG(qint64, 3600000)));
        QVERIFY(QMetaObject::invokeMethod(&player, "slotPositionChanged", Q_ARG(qint64, 61999)));
    }
    player.resize(width, player.height());
    pane.show();
    // Visibility and geometry mean something only once the pane is on screen and the layouts have
    // run.
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    // The text length is part of the name, so the two rows of width 220 write different pictures:
    // 220-13 and 220-19.
    KVScreenshot::save(pane, QStringLiteral("audio-player-%1-%2").arg(width).arg(time.size()));
    const QRect inside = player.rect();
    QSlider* seek = slider(player, "widgetSeekSlider");
    QVERIFY(seek->isVisible());
    QVERIFY2(seek->width() >= 40, qPrintable(QString::number(seek->width())));
    // A narrow player may hide the volume slider or the time, but what it shows must be usable;
    // hence the checks that depend on isVisible().
    QSlider* volume = slider(player, "widgetVolumeSlider");
    if (volume->isVisible())
        QVERIFY2(volume->width() >= 40, qPrintable(QString::number(volume->width())));
    auto* label = player.findChild<QLabel*>(QStringLiteral("labelTime"));
    QCOMPARE(label->text(), time);
    if (label->isVisible())
        QVERIFY(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(time));
    // Collects the visible controls met so far, so each new one is compared with its predecessors
    // and each pair is looked at once.
    QList<QWidget*> shown;
    for (QWidget* control : player.findChildren<QWidget*>()) {
        if (control->isVisible() && (qobject_cast<QSlider*>(control) || qobject_cast<QPushButton*>(control)
                                     || qobject_cast<QLabel*>(control))) {
            // Controls may sit in nested containers with coordinates of their own. Mapping them to
            // the player puts their rectangles into one system, where they can be compared with
            // each other and with its edges.
            const QRect place(control->mapTo(&player, QPoint()), control->size());
            QVERIFY2(inside.contains(place), qPrintable(control->objectName()));
            for (const QWidget* other : qAsConst(shown))
                QVERIFY2(!place.intersects(QRect(other->mapTo(&player, QPoint()), other->size())),
                         qPrintable(control->objectName() + QStringLiteral(" over ") + other->objectName()));
            shown.append(control);
        }
    }
    for (const char* name : {"toolButtonPlayPause", "toolButtonStop"})
        QVERIFY(button(player, name)->isVisible());
    // The full form shows every control.
    if (width == 537) {
        QVERIFY(volume->isVisible());
        QVERIFY(label->isVisible());
    }
}

// The engine gets five times the slider value, capped at 100: 19 gives 95, and from 20 on it stays
// at 100. The icon follows the slider instead, changing after 25, 50 and 75, so the rows sit on
// both sides of each border.
void TestKVMediaPlayer2::volumeBands_data()
{
    QTest::addColumn<int>("sliderValue");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("engineVolume");
    QTest::newRow("0") << 0 << KVMediaPlayer2::VolumeMute << 0;
    QTest::newRow("1") << 1 << KVMediaPlayer2::VolumeMute << 5;
    QTest::newRow("19") << 19 << KVMediaPlayer2::VolumeMute << 95;
    QTest::newRow("20") << 20 << KVMediaPlayer2::VolumeMute << 100;
    QTest::newRow("25") << 25 << KVMediaPlayer2::VolumeMute << 100;
    QTest::newRow("26") << 26 << KVMediaPlayer2::VolumeSilent << 100;
    QTest::newRow("50") << 50 << KVMediaPlayer2::VolumeSilent << 100;
    QTest::newRow("51") << 51 << KVMediaPlayer2::VolumeMedium << 100;
    QTest::newRow("75") << 75 << KVMediaPlayer2::VolumeMedium << 100;
    QTest::newRow("76") << 76 << KVMediaPlayer2::VolumeLoud << 100;
}

void TestKVMediaPlayer2::volumeBands()
{
    QFETCH(int, sliderValue);
    QFETCH(QString, icon);
    QFETCH(int, engineVolume);
    KVMedia medium;
    KVMediaPlayer2 player(&medium, nullptr);
    slider(player, "widgetVolumeSlider")->setValue(sliderValue);
    QVERIFY(showsIcon(button(player, "toolButtonMuteUnmute"), icon));
    QCOMPARE(player.engine().volume(), engineVolume);
    // The mute icon covers values up to 25, but only 0 counts as muted: at 1 the icon is the same,
    // yet the button stays unchecked and the engine plays at 5.
    QCOMPARE(button(player, "toolButtonMuteUnmute")->isChecked(), sliderValue == 0);
}

void TestKVMediaPlayer2::startsAtTheLoudestSliderValue()
{
    KVMedia medium;
    KVMediaPlayer2 player(&medium, nullptr);
    // 99 is the top of QSlider's default range. It lies in the loudest icon band, and five times
    // 99 is capped to 100 for the engine.
    QCOMPARE(slider(player, "widgetVolumeSlider")->value(), 99);
    QCOMPARE(player.engine().volume(), 100);
    QVERIFY(showsIcon(button(player, "toolButtonMuteUnmute"), KVMediaPlayer2::VolumeLoud));
    QVERIFY(!button(player, "toolButtonMuteUnmute")->isChecked());
}

void TestKVMediaPlayer2::muteOnOffOn()
{
    KVMedia medium;
    QWidget card;
    KVMediaPlayer2 player(&medium, &card);
    card.show();
    // Differs from the starting value 99, so unmuting has to bring back the user's own setting. 40
    // lies in the band of the second icon and still gives the engine its full 100.
    slider(player, "widgetVolumeSlider")->setValue(40);
    // The third round shows that muting works again after the value was restored once.
    for (bool muted : {true, false, true}) {
        click(player, "toolButtonMuteUnmute");
        QCOMPARE(button(player, "toolButtonMuteUnmute")->isChecked(), muted);
        QCOMPARE(player.engine().volume(), muted ? 0 : 100);
        QCOMPARE(slider(player, "widgetVolumeSlider")->value(), muted ? 0 : 40);
        QVERIFY(showsIcon(button(player, "toolButtonMuteUnmute"),
                          muted ? KVMediaPlayer2::VolumeMute : KVMediaPlayer2::VolumeSilent));
    }
}

void TestKVMediaPlayer2::deleteButtonByAncestors_data()
{
    // Chooses the player's parent: -2 stands for none, -1 for the plain window, and 0 or more is
    // the text edit type of an editor around the player.
    QTest::addColumn<int>("editorRole");
    QTest::addColumn<int>("learnViewMode");
    QTest::addColumn<bool>("shown");
    const int noEditor = -1;
    QTest::newRow("lesson page, no parent") << -2 << 0 << false;
    QTest::newRow("plain widget") << noEditor << 0 << true;
    QTest::newRow("answer editor") << int(KVConnection::KVTextEditTypeAnswer) << 0 << false;
    QTest::newRow("question editor") << int(KVConnection::KVTextEditTypeQuestion) << 0 << false;
    QTest::newRow("vocabulary pane outside the card edit view")
        << int(KVConnection::KVTextEditTypeVocabAnswerAudio) << 0 << false;
    QTest::newRow("learn view's vocabulary pane") << int(KVConnection::KVTextEditTypeVocabQuestionAudio) << 1 << false;
}

void TestKVMediaPlayer2::deleteButtonByAncestors()
{
    QFETCH(int, editorRole);
    QFETCH(int, learnViewMode);
    QFETCH(bool, shown);
    QWidget window;
    KVTextEdit editor(&window);
    // The negative codes become 0 only to give the cast a valid number. In those rows the editor
    // isn't an ancestor of the player, so its type plays no part.
    editor.setTextEditType(KVConnection::KVTextEditType(editorRole < 0 ? 0 : editorRole));
    editor.m_learnViewMode = learnViewMode;
    // Widgets inside a text edit are children of its viewport, so the player has to climb past
    // that to find the editor.
    QWidget* parent = editorRole == -2 ? nullptr : editorRole == -1 ? &window : editor.viewport();
    KVMedia medium;
    KVMediaPlayer2 player(&medium, parent);
    // Both calls are needed: a player without a parent is a window of its own, and a child is
    // visible only if its window is. Without them isVisible() would be false in each row and the
    // rows expecting false would prove nothing.
    window.show();
    player.show();
    QCOMPARE(button(player, "toolButtonDeleteMedia")->isVisible(), shown);
}

// Checks the icon for both media types and, with a name too long for the title, that the title is
// shortened.
void TestKVMediaPlayer2::typeIconFollowsTheMediaType()
{
    for (KVConnection::KVMediaType type : {KVConnection::KVMediaTypeAudio, KVConnection::KVMediaTypeVideo}) {
        KVMedia medium;
        medium.setType(type);
        medium.setOriginalMediaName(QStringLiteral("Ein sehr langer Name einer Aufnahme, der nicht in den Titel "
                                                   "des Spielers passt und deshalb gekürzt wird.mp3"));
        KVMediaPlayer2 player(&medium, nullptr);
        const QPixmap* icon = player.findChild<QLabel*>(QStringLiteral("labelPlayerTypeIcon"))->pixmap();
        QVERIFY(icon && !icon->isNull());
        const QPixmap expected = QPixmap(type == KVConnection::KVMediaTypeAudio ? KVMediaPlayer2::MusicCategoryIcon
                                                                                : KVMediaPlayer2::VideoCategoryIcon);
        // The expected picture is scaled the same way as the label's, fitted into 42 by 21 with
        // its proportions kept, because another size or smoothing would change the pixels.
        QCOMPARE(icon->toImage().convertToFormat(QImage::Format_ARGB32),
                 expected.scaled(42, 21, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32));
        const QString title = player.findChild<QGroupBox*>(QStringLiteral("groupBox"))->title();
        // 0x2026 is the ellipsis character, a single one and not three dots.
        QVERIFY2(title.endsWith(QChar(0x2026)), qPrintable(title));
    }
}

void TestKVMediaPlayer2::nullMediumThrows()
{
    // The refusal comes from the constructor, so a player without a medium never exists. Another
    // exception type, unless derived from runtime_error, would fail the test.
    QVERIFY_EXCEPTION_THROWN(KVMediaPlayer2(nullptr, nullptr), std::runtime_error);
}

// Three ways for a medium to be unreadable before the engine gets any sound: no such file, a name
// leading out of the store folder, and a stored file cut short. The last row uses a real medium
// and ignores mediaName.
void TestKVMediaPlayer2::unplayableFilesFailOnce_data()
{
    QTest::addColumn<QString>("mediaName");
    QTest::addColumn<bool>("truncate");
    QTest::newRow("missing file") << "a0b1c2d3e4f5.wav" << false;
    QTest::newRow("parent folder") << "../x.wav" << false;
    QTest::newRow("truncated store file") << QString() << true;
}

void TestKVMediaPlayer2::unplayableFilesFailOnce()
{
    QFETCH(QString, mediaName);
    QFETCH(bool, truncate);
    std::unique_ptr<KVMedia> medium = truncate ? stored(KVStoredMediaFixture::Wav, 2) : std::make_unique<KVMedia>();
    QVERIFY(medium);
    // A fixed number that the log line can be searched for below; it replaces any number given by
    // stored().
    medium->setID(77);
    if (truncate) {
        QFile file(KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(medium->getMediaName()));
        // Cuts the stored file to a little over half, 1000 bytes to 505 for example, before the
        // player exists to open it.
        QVERIFY(file.resize(file.size() / 2 + 5));
    } else {
        medium->setMedianame(mediaName);
    }
    // Dialogs and log are set up before the click so that they record what it causes.
    KVScriptedDialogPresenter dialogs;
    KVLogCapture log;
    QWidget card;
    KVMediaPlayer2 player(medium.get(), &card);
    card.show();
    click(player, "toolButtonPlayPause");
    // No waiting here: the failure is reported within the click itself. The counts of exactly one
    // catch a second report of the same failure.
    QCOMPARE(log.count(QStringLiteral("KVMediaPlayer2")), 1);
    QCOMPARE(log.count(QStringLiteral("medium 77")), 1);
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(dialogs.presented().constFirst().title, QStringLiteral("Fehler"));
    QVERIFY(dialogs.presented().constFirst().text.contains(QStringLiteral("Oskerra-Raduzereri")));
    QVERIFY(!button(player, "toolButtonPlayPause")->isChecked());
    // The whole player is switched off, so the user can't try the unreadable medium again and
    // again.
    QVERIFY(!player.isEnabled());
    QCOMPARE(player.engine().state(), QMediaPlayer::StoppedState);
}

// The counterpart to unplayableFilesFailOnce(): the store file can be read, but its content is no
// sound, so the engine fails. That is logged once, without a dialog, and the player stays enabled.
void TestKVMediaPlayer2::engineErrorReleasesThePlayButton()
{
    const QString plainPath = m_temporaryFolder.filePath(QStringLiteral("noise.mp3"));
    QFile plain(plainPath);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    // Forty thousand equal letters are no MP3 data despite the file's extension, so decoding has
    // to fail.
    plain.write(QByteArray(40000, 'x'));
    plain.close();
    KVMedia medium;
    medium.setID(78);
    medium.appendMediaFiletype(QStringLiteral("mp3"));
    medium.setType(KVConnection::KVMediaTypeAudio);
    QVERIFY(!KVStoredMediaFixture::storeEncrypted(plainPath, medium.getMediaName()).isEmpty());
    KVScriptedDialogPresenter dialogs;
    KVLogCapture log;
    QWidget card;
    KVMediaPlayer2 player(&medium, &card);
    card.show();
    click(player, "toolButtonPlayPause");
    // The engine reports its error later, from the event loop, so the test has to wait for the
    // button to be released and for the log line after it.
    QTRY_VERIFY_WITH_TIMEOUT(!button(player, "toolButtonPlayPause")->isChecked(), PlayWaitMs);
    QTRY_COMPARE(log.count(QStringLiteral("medium 78")), 1);
    QVERIFY(player.engine().error() != QMediaPlayer::NoError);
    QCOMPARE(dialogs.presented().size(), 0);
    QVERIFY(player.isEnabled());
}

// The moc include below is needed because the class with Q_OBJECT is defined in this .cpp and not
// in a header.
KV_TEST_MAIN(TestKVMediaPlayer2)
#include "tst_kvmediaplayer2.moc"
