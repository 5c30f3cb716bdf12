/*
 * Plays one medium's video in a widget with its own controls, from a local file or from a stream
 * address that the server supplies. A click on play pauses or resumes, calls playLocalFile, or
 * asks for an address that arrives later in a slot; both ways of starting end in startEngine.
 * Stopping unloads the medium, so the next start begins afresh. The engine's signals move the seek
 * slider and report the current player to KVVideoPlayerController. In full screen the renderer
 * becomes a window and takes the control bar along, and leaving must put both back.
 */
#include "KVVideostreamer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QRubberBand>
#include <QScreen>
#include <QSlider>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "KVConnection.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVGlobalObjectNotifier.h"
#include "KVDeviceSource.h"
#include "KVIODevice.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerUrlProvider.h"
#include "KVVideoPlayerController.h"
#include "Ui_KVVideostreamer.h"
#include "texts/dao-cards.h"
#include "texts/media-video.h"

const QString KVVideostreamer::VideoCategoryIcon = QStringLiteral(":/AV/VideoCategory");
const QString KVVideostreamer::MusicCategoryIcon = QStringLiteral(":/AV/AudioCategory");
const QString KVVideostreamer::VideoStreamingCategoryIcon = QStringLiteral(":/AV/VideoCategory");
const QString KVVideostreamer::MusicStreamingCategoryIcon = QStringLiteral(":/AV/AudioCategory");
const QString KVVideostreamer::PlayButtonIcon = QStringLiteral(":/AV/ButtonPlay");
const QString KVVideostreamer::PauseButtonIcon = QStringLiteral(":/AV/ButtonPause");
const QString KVVideostreamer::StopButtonIcon = QStringLiteral(":/AV/ButtonStop");
const QString KVVideostreamer::FullScreenButtonIcon = QStringLiteral(":/AV/MaximizeVideo");
const QString KVVideostreamer::NormalScreenButtonIcon = QStringLiteral(":/AV/MinimizeVideo");
const QString KVVideostreamer::VolumeMute = QStringLiteral(":/AV/Mute");
const QString KVVideostreamer::VolumeSilent = QStringLiteral(":/AV/VolumeSilent");
const QString KVVideostreamer::VolumeMedium = QStringLiteral(":/AV/VolumeMedium");
const QString KVVideostreamer::VolumeLoud = QStringLiteral(":/AV/VolumeLoud");

namespace {

// The play button and the seek slider stay disabled this long after a play, pause, stop or seek,
// so quick repeated clicks cannot reach the engine while it changes state.
const int ControlsLockMs = 1000;
// Both full-screen delays count from the last mouse move: the control bar goes after 800 ms, the
// cursor after 2000 ms.
const int FullscreenControlsMs = 800;
const int FullscreenCursorMs = 2000;
const int OptionsSlideMs = 150;
const int PositionIntervalMs = 100;
const int StartVolume = 30;
// Equal to Qt's QWIDGETSIZE_MAX, the default maximum of a widget, so setting it lifts a width
// limit.
const int LargestSize = 16777215;
const QSize MinimumPlayerSize(400, 200);
// The selector names controlWidget, so the border and background do not spread to the buttons and
// sliders inside the bar.
const char* const FullscreenControlStyle =
    "QWidget#controlWidget { background: white; border: 1px solid gray; border-radius:3px }";

QString mediaTableName()
{
    return KVLanguageText::sys(KVTextId::CardsTableMedia);
}

}

KVVideostreamer::KVVideostreamer(KVMedia* media, KVVideostreamer::KVVideoplayerMode mode, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_pUi(new Ui_KVVideostreamer)
    , m_pMedia(media)
    , m_mode(mode)
{
    m_pUi->setupUi(this);
    initUserInterface();
    initConnections();
    // The slider got its value before initConnections tied valueChanged to this slot, so the slot
    // is called by hand. The first call leaves 100 in m_lastVolume; the second replaces it with
    // the slider's value unless that is 0, which the slot does not store. Unmuting therefore has a
    // volume to return to.
    on_widgetVolumeSlider_sliderMoved(100);
    on_widgetVolumeSlider_sliderMoved(m_pUi->widgetVolumeSlider->value());
    adjustUIToMode(mode);
}

KVVideostreamer::~KVVideostreamer()
{
    // Must come before the delete, because the clean-up still works on the sliders and buttons
    // through m_pUi.
    clearComponents();
    delete m_pUi;
}

void KVVideostreamer::initUserInterface()
{
    m_pRenderer = new QVideoWidget();
    m_pRenderer->setObjectName(QStringLiteral("videoRenderer"));
    // Without tracking, moves with no button pressed would not arrive, and eventFilter could not
    // bring back the bar and the cursor in full screen.
    m_pRenderer->setMouseTracking(true);
    m_pRenderer->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    m_pRenderer->setWindowFlags(Qt::FramelessWindowHint);
    // clearComponents relies on this: it closes the renderer, which deletes it, and only drops the
    // pointer. It is also why eventFilter must stop a close in full screen.
    m_pRenderer->setAttribute(Qt::WA_DeleteOnClose);
    // A click gives it the keys (Space, F, Escape) its filter reads.
    m_pRenderer->setFocusPolicy(Qt::ClickFocus);
    // Created without a parent, so clearComponents has to delete it.
    m_pPlayer = new QMediaPlayer();
    m_pPlayer->setVideoOutput(m_pRenderer);
    m_pPlayer->setNotifyInterval(PositionIntervalMs);
    m_pUi->playerPlaceholderLayout->addWidget(m_pRenderer);
    m_pUi->playerPlaceholderWidget->setMouseTracking(true);
    m_rendererSize = m_pRenderer->size();
    setCursor(Qt::PointingHandCursor);
    m_pRenderer->installEventFilter(this);

    // The logical size works out as 42 by 21; screenPixmap multiplies it by the screen's pixel
    // ratio.
    m_pUi->labelPlayerTypeIcon->setPixmap(screenPixmap(VideoCategoryIcon, QSize(252 / 6, 126 / 6)));
    m_pUi->pushButtonFullscreen->setIcon(QIcon(FullScreenButtonIcon));
    m_pUi->labelResizeBottomRight->setCursor(Qt::SizeFDiagCursor);

    m_pRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    QPalette palette;
    palette.setBrush(QPalette::Highlight, QBrush(QColor(255, 255, 255, 180)));
    m_pRubberBand->setPalette(palette);

    if (m_mode == VideoplayerModeCard) {
        m_pUi->toolButtonSwitchToLearnview->hide();
        m_pUi->resizeWidget->show();
    } else if (m_mode == VideoplayerModeLessonPage) {
        m_pUi->toolButtonSwitchToLearnview->show();
        m_pUi->resizeWidget->hide();
        m_pUi->contentWidgetVideoStreamer->setStyleSheet(QStringLiteral("border:none"));
    }
    // The widget and its rubber band share one minimum, so both stop shrinking together: a drag to
    // (300, 150) still gives 400 by 200.
    setMinimumSize(MinimumPlayerSize);
    m_pRubberBand->setMinimumSize(MinimumPlayerSize);

    initOptionsPanel();
    m_pUi->widgetVolumeSlider->setValue(StartVolume);

    // None of the three timers is single-shot; they fire again until stopped. So
    // slotActivateControls stops its own timer, and slotHideMouseCursor checks whether the cursor
    // is already blank.
    m_pFullscreenControlsTimer = new QTimer(this);
    m_pCursorTimer = new QTimer(this);
    m_pControlsLockTimer = new QTimer(this);
    connect(m_pControlsLockTimer, SIGNAL(timeout()), this, SLOT(slotActivateControls()));
}

void KVVideostreamer::initOptionsPanel()
{
    m_pOptionsWidget = new QWidget(this);
    m_pOptionsWidget->setFixedSize(250, 40);
    m_pOptionsWidget->setObjectName(QStringLiteral("optionsWidget"));
    m_pOptionsWidget->setStyleSheet(
        QStringLiteral("QLabel{color:white;}QWidget#optionsWidget{background:rgb(93,93,93);}"));
    auto* layout = new QFormLayout(m_pOptionsWidget);
    m_pResolutionBox = new QComboBox(m_pOptionsWidget);
    // These texts are values as well as labels: the chosen one is stored in m_resolution and
    // inserted into the stream address. Translating or renaming them changes what the server is
    // asked for.
    m_pResolutionBox->addItems({QStringLiteral("hi"), QStringLiteral("mid"), QStringLiteral("low")});
    m_pResolutionBox->setMaxVisibleItems(3);
    m_pResolutionBox->setFrame(true);
    layout->addRow(KVLanguageText::ui(KVTextId::VideoResolutionLabel), m_pResolutionBox);
    m_pOptionsWidget->hide();

    m_pUi->toolButtonVideoOptions->setCheckable(true);
    m_pUi->toolButtonVideoOptions->setStyleSheet(QStringLiteral("background:none;border:none"));
    m_pUi->toolButtonVideoOptions->setIcon(QIcon(QStringLiteral(":/images/Zahnrad_white")));
    // Both animations move the same property of the panel, one down to below the button and one
    // back up to the top edge.
    m_pOptionsShowAnimation = new QPropertyAnimation(m_pOptionsWidget, "pos", this);
    m_pOptionsHideAnimation = new QPropertyAnimation(m_pOptionsWidget, "pos", this);
}

void KVVideostreamer::initConnections()
{
    connect(m_pPlayer, SIGNAL(positionChanged(qint64)), this, SLOT(slotTick(qint64)), Qt::UniqueConnection);
    connect(m_pPlayer, SIGNAL(stateChanged(QMediaPlayer::State)), this,
            SLOT(slotEngineStateChanged(QMediaPlayer::State)));
    connect(m_pPlayer, SIGNAL(error(QMediaPlayer::Error)), this, SLOT(slotErrorInQtAVOccured(QMediaPlayer::Error)));
    connect(m_pUi->widgetVolumeSlider, SIGNAL(valueChanged(int)), this, SLOT(on_widgetVolumeSlider_sliderMoved(int)));
    // The length is known only once the engine has read the stream's head.
    connect(m_pPlayer, SIGNAL(durationChanged(qint64)), this, SLOT(slotPlaybackStarted()));
    // Connected after the entries were added, so filling the box does not call the slot;
    // m_resolution changes only with a later choice.
    connect(m_pResolutionBox, SIGNAL(currentTextChanged(QString)), this, SLOT(slotComboboxResolutionChanged(QString)));
    connect(m_pUi->toolButtonVideoOptions, SIGNAL(toggled(bool)), this, SLOT(slotOptionsButtonToggled(bool)));
    // The panel is hidden only when the slide back has ended, otherwise the movement would not be
    // seen.
    connect(m_pOptionsHideAnimation, SIGNAL(finished()), m_pOptionsWidget, SLOT(hide()));
    connect(m_pUi->toolButtonSwitchToLearnview, SIGNAL(clicked()), this, SIGNAL(signalSwitchToLearnview()));
}

// ---- Interface ----

void KVVideostreamer::setVideoUrl(const QString& url)
{
    m_sourceAddress = url;
}

QString KVVideostreamer::videoUrl() const
{
    return m_sourceAddress;
}

void KVVideostreamer::setVideoTitle(const QString& title)
{
    // Plain text, so that a title containing markup characters is shown as written and not
    // rendered as rich text.
    m_pUi->labelTitle->setTextFormat(Qt::PlainText);
    m_pUi->labelTitle->setText(title);
}

void KVVideostreamer::stopPlayback()
{
    // The signal follows even when there was nothing to stop. A click on the stop button itself
    // runs only the slot and does not emit it.
    on_toolButtonStop_clicked();
    emit signalPlaybackStopped();
}

void KVVideostreamer::setSwitchToLearnviewTooltip(const QString& title)
{
    // Tooltips accept rich text, so the title is escaped before it is put into the translated
    // sentence.
    m_pUi->toolButtonSwitchToLearnview->setToolTip(
        KVLanguageText::ui(KVTextId::VideoSwitchToLearnviewTooltip).arg(title.toHtmlEscaped()));
}

KVVideostreamer::KVVideoplayerMode KVVideostreamer::mode() const
{
    return m_mode;
}

bool KVVideostreamer::isFullscreen() const
{
    return m_isFullscreen;
}

bool KVVideostreamer::isBlocked() const
{
    return m_isBlocked;
}

QString KVVideostreamer::resolution() const
{
    return m_resolution;
}

QMediaPlayer* KVVideostreamer::mediaPlayer() const
{
    return m_pPlayer;
}

QVideoWidget* KVVideostreamer::videoWidget() const
{
    return m_pRenderer;
}

QWidget* KVVideostreamer::optionsPanel() const
{
    return m_pOptionsWidget;
}

int KVVideostreamer::engineVolume(int sliderValue)
{
    // A slider value of 12 gives 60; from 20 upwards the result stays at 100, and negative values
    // give 0.
    return qBound(0, 5 * sliderValue, 100);
}

QString KVVideostreamer::timeText(qint64 positionMs, qint64 durationMs)
{
    if (positionMs == 0 && durationMs == 0)
        return QStringLiteral("00:00 / 00:00");
    // Both times are cut to whole seconds, and the total alone picks the format, so the two halves
    // match. Position 65000 of 3725000 ms gives 65 and 3725 seconds; as 3725 is at least 3600, the
    // text is "00:01:05 / 01:02:05".
    const qint64 seconds = positionMs / 1000;
    const qint64 total = durationMs / 1000;
    const QString format = total >= 3600 ? QStringLiteral("hh:mm:ss") : QStringLiteral("mm:ss");
    const auto clock = [](qint64 s) { return QTime(int(s / 3600 % 60), int(s / 60 % 60), int(s % 60)); };
    return clock(seconds).toString(format) + QStringLiteral(" / ") + clock(total).toString(format);
}

// ---- Engine state ----

bool KVVideostreamer::isPlaying() const
{
    // A paused engine counts as playing here. Callers that mean a running picture must also test
    // isPaused, as setNormalMode does.
    return m_pPlayer && m_pPlayer->state() != QMediaPlayer::StoppedState;
}

bool KVVideostreamer::isPaused() const
{
    return m_pPlayer && m_pPlayer->state() == QMediaPlayer::PausedState;
}

// Playing, moved away from the start, or waiting to start.
bool KVVideostreamer::hasSomethingToStop() const
{
    return isPlaying() || m_pUi->widgetSeekSlider->value() >= 1 || m_playPauseIcon == PauseButtonIcon;
}

void KVVideostreamer::setPlayPauseIcon(const QString& path)
{
    // The path is kept as state, not just for drawing: hasSomethingToStop and refused clicks read
    // it to learn whether the player is meant to be running. setPlayPausePixmap must keep it in
    // the same way.
    m_playPauseIcon = path;
    m_pUi->toolButtonPlayPause->setIcon(QIcon(path));
    m_pUi->toolButtonPlayPause->setChecked(path == PauseButtonIcon);
}

void KVVideostreamer::setPlayPausePixmap(const QString& path)
{
    m_playPauseIcon = path;
    m_pUi->toolButtonPlayPause->setIcon(QIcon(screenPixmap(path, QSize(24, 44))));
    m_pUi->toolButtonPlayPause->setChecked(path == PauseButtonIcon);
}

// Sharp on the primary screen: the logical size times its pixel ratio.
QPixmap KVVideostreamer::screenPixmap(const QString& path, const QSize& logicalSize)
{
    // With a ratio of 2, a logical 42 by 21 becomes at most 84 by 42 device pixels; fractions are
    // cut off, so at 1.25 it is 52 by 26. The aspect ratio is kept, so one side may come out
    // smaller.
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    QPixmap pixmap(path);
    if (pixmap.isNull())
        return pixmap;
    pixmap.setDevicePixelRatio(ratio);
    return pixmap.scaled(int(logicalSize.width() * ratio), int(logicalSize.height() * ratio), Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
}

qlonglong KVVideostreamer::mediaId() const
{
    // 0 stands for no medium; clearComponents clears m_pMedia first, so log lines written during
    // clean-up carry 0.
    return m_pMedia ? m_pMedia->getID() : 0;
}

// ---- Play, pause, stop ----

void KVVideostreamer::on_toolButtonPlayPause_clicked()
{
    // The lock timer is tested as well as the button being disabled, because the space key reaches
    // this slot through eventFilter without going through the button.
    if (m_isBlocked || m_pControlsLockTimer->isActive() || !m_pPlayer) {
        // The button is checkable: a refused click leaves it as it was.
        m_pUi->toolButtonPlayPause->setChecked(m_playPauseIcon == PauseButtonIcon);
        return;
    }
    slotDeactivateControls();
    if (isPlaying()) {
        // The icon is chosen from the state before the change: a paused player is about to run and
        // gets the pause icon, a running one gets the play icon.
        setPlayPausePixmap(isPaused() ? PauseButtonIcon : PlayButtonIcon);
        if (isPaused())
            m_pPlayer->play();
        else
            m_pPlayer->pause();
    } else if (!m_sourceAddress.isEmpty() && QFileInfo(m_sourceAddress).isFile()) {
        const QFileInfo file(m_sourceAddress);
        playLocalFile(QDir::toNativeSeparators(file.absolutePath()) + QStringLiteral("/%1").arg(file.fileName()));
    } else {
        // Also reached after an earlier stream: its address is still in m_sourceAddress but is not
        // a file, so a new one is requested. The button stays unchecked until startEngine runs, as
        // the answer may fail or never come.
        m_pUi->toolButtonPlayPause->setChecked(false);
        retrieveStreamingURL();
    }
}

// A stored video is encrypted in the media store and never lies plain on
// disk: the engine reads it through the decrypting device. Streaming videos
// are kept as they came and play from their file.
void KVVideostreamer::playLocalFile(const QString& path)
{
    // Only a medium of the type KVMediaTypeVideo goes through the decrypting device; without a
    // medium the path is played as a plain file.
    const bool encrypted = m_pMedia && m_pMedia->getType() == KVConnection::KVMediaTypeVideo;
    if (!encrypted) {
        startEngine(QMediaContent(QUrl::fromLocalFile(path)));
        return;
    }
    // The previous device must be let go before m_pDevice is overwritten, or it would stay open
    // and attached.
    unloadMedium();
    m_pDevice = new KVIODevice(path, this, KVIODevice::EncryptedMode);
    // The device is opened and probed before the engine sees it. On failure it is unloaded again
    // and the player is blocked, so startEngine is not reached.
    if (!m_pDevice->open(QIODevice::ReadOnly) || !decryptsAtBothEnds(*m_pDevice)) {
        unloadMedium();
        refuse(QStringLiteral("its file in the media store cannot be decrypted"));
        return;
    }
    startEngine(QMediaContent(KVDeviceSource::attach(m_pDevice)));
}

// The engine waits forever on a read that fails: a damaged file or another
// user's is refused before it starts. The first and the last block tell.
bool KVVideostreamer::decryptsAtBothEnds(QIODevice& device)
{
    // One byte at each end is enough to have both blocks read. An empty device fails at once; with
    // a size of 1, both reads fetch the same byte.
    char byte = 0;
    const bool readable = device.size() > 0 && device.read(&byte, 1) == 1 && device.seek(device.size() - 1)
                          && device.read(&byte, 1) == 1;
    // The seek stands first so that the device is rewound even when the probe failed; the engine
    // has to start reading at 0.
    return device.seek(0) && readable;
}

void KVVideostreamer::startEngine(const QMediaContent& content)
{
    // The controls are reset before the medium is set, since setMedia and play can already send
    // signals that update the slider and the time.
    initializePlayerUI();
    setPlayPauseIcon(PauseButtonIcon);
    // Tells slotEngineStateChanged that the next PlayingState is a fresh start and not a resume
    // after a pause.
    m_startPending = true;
    m_pPlayer->setMedia(content);
    m_pPlayer->play();
}

// The engine lets go of the medium before its decrypting device closes.
void KVVideostreamer::unloadMedium()
{
    if (m_pPlayer && !m_pPlayer->media().isNull())
        m_pPlayer->setMedia(QMediaContent());
    KVDeviceSource::release(m_pDevice);
    delete m_pDevice;
    // clearComponents calls this again after a stop, so the pointer must not keep the deleted
    // device.
    m_pDevice = nullptr;
}

// What cannot be played blocks the player, as an engine error does.
void KVVideostreamer::refuse(const QString& reason)
{
    // No method here resets the flag: from now on on_toolButtonPlayPause_clicked turns every click
    // away. The slider at 0 and the play icon leave hasSomethingToStop with nothing to report
    // unless the engine still runs.
    m_isBlocked = true;
    slotTick(0);
    setPlayPauseIcon(PlayButtonIcon);
    KVLogger::instance()->logError(
        QStringLiteral("KVVideostreamer: the video of medium %1 does not play: %2.").arg(mediaId()).arg(reason));
}

void KVVideostreamer::initializePlayerUI()
{
    // In full screen the renderer has the size of the screen. Storing that would make
    // setNormalModeMac restore the wrong size.
    if (!m_isFullscreen)
        m_rendererSize = m_pRenderer->size();
    m_pUi->widgetSeekSlider->setRange(0, int(m_pPlayer->duration()));
    slotTick(0);
}

void KVVideostreamer::slotPlaybackStarted()
{
    // The slider's unit is the millisecond, the same as the engine's position, so values pass
    // between them without conversion.
    m_pUi->widgetSeekSlider->setRange(0, int(m_pPlayer->duration()));
}

void KVVideostreamer::slotEngineStateChanged(QMediaPlayer::State state)
{
    // The end of the medium; a stop of our own has been handled already.
    if (state == QMediaPlayer::StoppedState) {
        // At the natural end the pause icon is still set, so hasSomethingToStop is true and the
        // slot runs in full, unloading the medium and clearing the current player.
        if (m_pPlayer->mediaStatus() == QMediaPlayer::EndOfMedia)
            on_toolButtonStop_clicked();
        return;
    }
    if (state == QMediaPlayer::PlayingState && m_startPending) {
        m_startPending = false;
        slotPlaybackStarted();
    }
    // Also runs on a resume, so a player that goes on after a pause becomes the current one again.
    if (state == QMediaPlayer::PlayingState)
        KVVideoPlayerController::instance()->setCurrentPlayer(this);
}

void KVVideostreamer::on_toolButtonStop_clicked()
{
    // This also ends repeated calls: after a completed stop the engine is stopped, the slider is
    // at 0 and the play icon is set.
    if (!hasSomethingToStop())
        return;
    slotDeactivateControls();
    m_pUi->widgetSeekSlider->setValue(0);
    slotTick(0);
    // Set before the engine is told to stop, so the controls already show the stopped state when
    // its signals arrive.
    setPlayPauseIcon(PlayButtonIcon);
    KVVideoPlayerController::instance()->clearCurrentPlayer(this);
    if (!m_pPlayer)
        return;
    // Stopped means unloaded: the device closes, and the next play opens the
    // file again or asks for a new stream address at the chosen resolution.
    m_pPlayer->stop();
    unloadMedium();
}

// ---- Stream address ----

qlonglong KVVideostreamer::streamCloudId() const
{
    if (!m_pMedia)
        return 0;
    // The medium's own cloud id is preferred. Below 1 it counts as unknown, and the database is
    // asked for the one belonging to the local id; a result still below 1 means that no stream is
    // requested.
    qlonglong cloudId = m_pMedia->getMediaCloudID();
    if (cloudId < 1 && KVDAOService::getDatabase())
        cloudId = KVDAOService::getDatabase()->getCloudIDForLocalID(m_pMedia->getID(), mediaTableName());
    return cloudId;
}

void KVVideostreamer::retrieveStreamingURL()
{
    const qlonglong cloudId = streamCloudId();
    if (cloudId < 1)
        return;
    // Noted before the request goes out: the service and the error signal are shared by all
    // callers, and the slots recognise their own answer by this id.
    m_awaitedStreamId = cloudId;
    initServerConnections();
    KVRestfulCommunicationService::instance()->getVideostreamingUrl(cloudId);
}

void KVVideostreamer::initServerConnections()
{
    // Unique connections, because a second click before the answer arrives comes here again and
    // would otherwise have each answer handled twice.
    connect(KVRestfulCommunicationService::instance(), SIGNAL(signalVideostreamingUrlLoaded(qlonglong, QString)),
            this, SLOT(slotVideoStreamingURLRetrieved(qlonglong, QString)), Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotCouldNotRetrieveUrl(ErrorObject*)), Qt::UniqueConnection);
}

void KVVideostreamer::disconnectServerConnections()
{
    // With 0 no request is awaited. Callers that still need the id, such as
    // slotCouldNotRetrieveUrl, must copy it first.
    m_awaitedStreamId = 0;
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalVideostreamingUrlLoaded(qlonglong, QString)),
               this, SLOT(slotVideoStreamingURLRetrieved(qlonglong, QString)));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotCouldNotRetrieveUrl(ErrorObject*)));
}

void KVVideostreamer::slotVideoStreamingURLRetrieved(qlonglong mediaCloudId, QString url)
{
    // Another player's answer arrives here too; it is ignored, and the connection stays for the
    // one awaited.
    if (mediaCloudId != m_awaitedStreamId)
        return;
    disconnectServerConnections();
    // The resolution is read when the answer arrives, so a choice made during the request still
    // counts, while one made during playback waits for the next start.
    const QString address = url + KVLanguageText::sys(KVTextId::VideoStreamResolutionPattern).arg(m_resolution);
    if (!isAcceptableStream(QUrl(address, QUrl::StrictMode))) {
        refuse(QStringLiteral("the server's stream address is refused"));
        return;
    }
    setVideoUrl(address);
    stream();
}

// The engine opens files and many protocols: only the server's own kind of
// address is played, https, or http while the program talks to a local
// server over http.
bool KVVideostreamer::isAcceptableStream(const QUrl& url) const
{
    // Local file addresses have no host and normally end here, before the scheme is compared.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QUrl server(KVServerUrlProvider::instance()->getBaseUrl());
    return scheme == QLatin1String("http") && server.scheme().toLower() == QLatin1String("http");
}

void KVVideostreamer::stream()
{
    // A medium and a decrypting device left from earlier are released before the stream replaces
    // them.
    unloadMedium();
    connect(m_pPlayer, SIGNAL(positionChanged(qint64)), this, SLOT(slotTick(qint64)), Qt::UniqueConnection);
    startEngine(QMediaContent(QUrl(m_sourceAddress)));
}

// Errors of other calls that fail meanwhile stay with their own handlers.
void KVVideostreamer::slotCouldNotRetrieveUrl(ErrorObject* error_obj)
{
    // The function type and the request tag must both match, so a failed request for another
    // medium's stream is left alone too.
    if (!error_obj || error_obj->getFunctionType() != KVConnection::KVFunctionTypeGetVideostreamingUrl
        || error_obj->getRequestTag() != QString::number(m_awaitedStreamId))
        return;
    error_obj->setHandledBy(QStringLiteral("KVVideostreamer"), QStringLiteral("slotCouldNotRetrieveUrl"), true);
    // Copied because disconnectServerConnections sets the member to 0 and the log line below needs
    // the id.
    const qlonglong cloudId = m_awaitedStreamId;
    m_isBlocked = true;
    disconnectServerConnections();
    KVLogger::instance()->logError(
        QStringLiteral("KVVideoStreamer: Could not retrieve the Video URL for %1, id %2 from the server.")
            .arg(m_pMedia ? m_pMedia->getOriginalMediaName() : QString())
            .arg(cloudId));
}

// ---- Seek, position, volume ----

void KVVideostreamer::on_widgetSeekSlider_sliderMoved(int position)
{
    // While the slider is dragged only the time under the pointer is shown; the engine is moved
    // once, on release.
    QToolTip::showText(QCursor::pos(), timeText(position, m_pPlayer ? m_pPlayer->duration() : 0), this, rect());
}

void KVVideostreamer::on_widgetSeekSlider_sliderReleased()
{
    // The slider value is already a position in milliseconds. Playback is started after the jump,
    // so a paused video runs on from the new place.
    const int value = m_pUi->widgetSeekSlider->value();
    slotTick(value);
    if (m_pPlayer) {
        m_pPlayer->setPosition(value);
        m_pPlayer->play();
    }
    slotDeactivateControls();
}

void KVVideostreamer::slotTick(qint64 position)
{
    // During a drag the engine keeps reporting its position; without this test the handle would
    // jump away from under the mouse. The time label is updated all the same.
    if (!m_pUi->widgetSeekSlider->isSliderDown())
        m_pUi->widgetSeekSlider->setValue(int(position));
    m_pUi->labelTime->setText(timeText(position, m_pPlayer ? m_pPlayer->duration() : 0));
}

void KVVideostreamer::on_widgetVolumeSlider_sliderMoved(int position)
{
    if (m_pPlayer)
        m_pPlayer->setVolume(engineVolume(position));
    QString icon;
    if (position >= 0 && position <= 25)
        icon = VolumeMute;
    else if (position <= 50)
        icon = VolumeSilent;
    else if (position <= 75)
        icon = VolumeMedium;
    else if (position <= 100)
        icon = VolumeLoud;
    if (!icon.isEmpty())
        m_pUi->toolButtonMuteUnmute->setIcon(QIcon(icon));
    // 0 is not remembered, so muting leaves the last audible value in place. From 30, muting moves
    // the slider to 0 and m_lastVolume stays 30, which unmuting puts back.
    if (position > 0)
        m_lastVolume = position;
}

void KVVideostreamer::on_toolButtonMuteUnmute_toggled(bool checked)
{
    m_pUi->widgetVolumeSlider->setValue(checked ? 0 : m_lastVolume);
    // setValue sends no signal when the value does not change, so the slot is called directly to
    // bring the engine and the icon into line.
    on_widgetVolumeSlider_sliderMoved(m_pUi->widgetVolumeSlider->value());
}

void KVVideostreamer::slotComboboxResolutionChanged(QString text)
{
    // Affects the next stream address only; a running stream is not reloaded.
    m_resolution = text;
}

void KVVideostreamer::slotDeactivateControls()
{
    m_pUi->toolButtonPlayPause->setEnabled(false);
    m_pUi->widgetSeekSlider->setEnabled(false);
    // Starting an active timer begins its interval again, so a further action prolongs the lock to
    // a full second from that moment.
    m_pControlsLockTimer->start(ControlsLockMs);
}

void KVVideostreamer::slotActivateControls()
{
    m_pUi->toolButtonPlayPause->setEnabled(true);
    m_pUi->widgetSeekSlider->setEnabled(true);
    m_pControlsLockTimer->stop();
}

// ---- Errors and clean-up ----

void KVVideostreamer::slotErrorInQtAVOccured(QMediaPlayer::Error error)
{
    m_isBlocked = true;
    // Each error blocks the player, but only these four also reset the slider, the time and the
    // play icon.
    if (error == QMediaPlayer::ResourceError || error == QMediaPlayer::NetworkError
        || error == QMediaPlayer::FormatError || error == QMediaPlayer::AccessDeniedError) {
        slotTick(0);
        setPlayPauseIcon(PlayButtonIcon);
    }
    // A stream's address carries its access token: it never reaches the log.
    QString text = m_pPlayer->errorString();
    text.replace(QRegularExpression(QStringLiteral("[a-zA-Z][a-zA-Z0-9+.-]*://\\S*")), QStringLiteral("<address>"));
    KVLogger::instance()->logError(
        QStringLiteral("Error in KVVideostreamer occured: %1 (medium %2)").arg(text).arg(mediaId()));
}

void KVVideostreamer::clearComponents()
{
    m_pMedia = nullptr;
    disconnectServerConnections();
    restoreOwnOverrideCursor();
    // The main window hides itself while a picture is full screen.
    if (m_isFullscreen) {
        // setNormalMode is not run during clean-up, so the notice that full screen has ended is
        // sent from here.
        m_isFullscreen = false;
        KVGlobalObjectNotifier::instance()->postEvent(KVNotificationEvents::VideoplayerIsLeavingFullscreen);
    }
    if (!m_pRenderer || !m_pPlayer)
        return;
    m_pRenderer->removeEventFilter(this);
    // Returns early when there is nothing to stop, which is why unloadMedium is called once more
    // below.
    on_toolButtonStop_clicked();
    // Unloading can make the engine report changes; from here on they no longer reach this
    // object's slots.
    disconnect(m_pPlayer, nullptr, this, nullptr);
    unloadMedium();
    // The engine goes first, because the renderer closed below is its video output.
    delete m_pPlayer;
    m_pPlayer = nullptr;
    m_pRenderer->close();
    m_pRenderer = nullptr;
}

// ---- Display modes ----

void KVVideostreamer::adjustUIToMode(KVVideoplayerMode mode)
{
    if (mode == VideoplayerModeCard)
        setUIFilecardMode();
    else if (mode == VideoplayerModeLessonPage)
        setUILessonMode();
    else if (mode == VideoplayerModeFullScreen)
        setUIFullscreenMode();
    // Runs after each of the three modes and sets the spacings they have in common.
    setUICommon();
}

void KVVideostreamer::setUIFilecardMode()
{
    m_pUi->verticalLayout_3->setContentsMargins(6, 6, 6, 4);
    m_pUi->verticalLayout_3->setSpacing(4);
    m_pUi->playerPlaceholderLayout->setContentsMargins(0, 0, 0, 0);
    m_pUi->horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_pUi->layoutResizeLabel->setContentsMargins(8, 0, 0, 4);
    m_pUi->titleWidget->show();
    returnControlBar();
}

void KVVideostreamer::setUILessonMode()
{
    m_pUi->verticalLayout_3->setContentsMargins(6, 6, 6, 6);
    m_pUi->verticalLayout_3->setSpacing(11);
    m_pUi->playerPlaceholderLayout->setContentsMargins(6, 0, 2, 0);
    m_pUi->horizontalLayout->setContentsMargins(6, 0, 0, 0);
    m_pUi->titleWidget->show();
    returnControlBar();
}

void KVVideostreamer::setUICommon()
{
    m_pUi->horizontalLayout->setSpacing(20);
    m_pUi->controlLayout->setContentsMargins(0, 0, 0, 0);
    m_pUi->controlLayout->setSpacing(4);
    m_pUi->playerPlaceholderLayout->setSpacing(0);
}

// Back from full screen the control bar floats over the picture no more.
void KVVideostreamer::returnControlBar()
{
    QWidget* bar = m_pUi->controlWidget;
    // The bar is a child of the renderer only in full screen. When the constructor sets the mode,
    // it is still in its place and nothing is moved.
    if (!m_pRenderer || bar->parentWidget() != m_pRenderer)
        return;
    bar->show();
    bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bar->setStyleSheet(QString());
    bar->setParent(m_pUi->contentWidgetVideoStreamer);
    // Undoes the half-screen minimum width set for full screen, which would otherwise force the
    // whole player to stay that wide.
    bar->setMinimumWidth(0);
    bar->setMaximumWidth(LargestSize);
    m_pUi->verticalLayout_3->addWidget(bar);
    bar->show();
}

void KVVideostreamer::setUIFullscreenMode()
{
    QWidget* bar = m_pUi->controlWidget;
    QScreen* screen = bar->screen() ? bar->screen() : QGuiApplication::primaryScreen();
    const QRect geometry = screen->geometry();
    m_pUi->verticalLayout_3->removeWidget(bar);
    // Changing the parent hides a widget, so the bar has to be shown again below.
    bar->setParent(m_pRenderer);
    bar->setStyleSheet(QString::fromLatin1(FullscreenControlStyle));
    bar->setContentsMargins(4, 4, 4, 4);
    bar->setCursor(Qt::PointingHandCursor);
    // At least half the screen, rounded up: 960 of 1920, 684 of 1367. adjustSize must follow
    // before the move, which needs the final width and height.
    bar->setMinimumWidth(geometry.width() - geometry.width() / 2);
    bar->adjustSize();
    // Centred, and 1.5 percent of the height above the bottom edge. On 1920 by 1080, a bar of 960
    // by 40 lands at x = 480 and y = 1080 - 40 - 16.2, cut to 1023. The coordinates are relative
    // to the renderer, which fills the screen.
    bar->move((geometry.width() - bar->width()) / 2,
              int((geometry.height() - bar->height()) + geometry.height() * -0.015));
    bar->show();
    bar->raise();
}

void KVVideostreamer::on_pushButtonFullscreen_clicked()
{
    if (m_isFullscreen)
        setNormalMode();
    else
        setFullscreenMode();
}

void KVVideostreamer::setFullscreenMode()
{
    if (!m_pRenderer)
        return;
    KVGlobalObjectNotifier::instance()->postEvent(KVNotificationEvents::VideoplayerIsEnteringFullscreen);
    if (m_pOptionsWidget->isVisible())
        m_pOptionsWidget->hide();
    // The renderer becomes a window first; the bar is then moved into it and placed by
    // adjustUIToMode.
    storeGeometryAndChangeToWindow();
    m_isFullscreen = true;
    m_pUi->pushButtonFullscreen->setIcon(QIcon(NormalScreenButtonIcon));
    m_pUi->resizeWidget->hide();
    m_pUi->toolButtonSwitchToLearnview->hide();
    // m_mode is left unchanged, so setNormalMode can use it to find the way back to the card or
    // lesson layout.
    adjustUIToMode(VideoplayerModeFullScreen);
    startAndConnectFullscreenTimer();
}

void KVVideostreamer::storeGeometryAndChangeToWindow()
{
    // Must be read before the renderer is enlarged, since setNormalModeMac restores this size.
    m_rendererSize = m_pRenderer->size();
    m_pUi->playerPlaceholderLayout->removeWidget(m_pRenderer);
    QScreen* screen = m_pRenderer->screen() ? m_pRenderer->screen() : QGuiApplication::primaryScreen();
    const QPoint centre = screen->geometry().center();
    // Centres the picture on its screen before it becomes a window. On 1920 by 1080 the centre is
    // (959, 539), so a renderer of 400 by 200 goes to (759, 439).
    m_pRenderer->move(centre.x() - m_pRenderer->width() / 2, centre.y() - m_pRenderer->height() / 2);
    // Changing the window flags hides the widget, so the calls that show it have to come
    // afterwards.
    m_pRenderer->setWindowFlags(Qt::Window);
    m_pRenderer->setWindowState(Qt::WindowFullScreen);
    m_pRenderer->showFullScreen();
    m_pRenderer->show();
    // The picture scales itself; the window takes the whole screen.
    m_pRenderer->setGeometry(screen->geometry());
}

void KVVideostreamer::setNormalMode()
{
    m_isFullscreen = false;
    const bool wasPlaying = isPlaying() && !isPaused();
    // The engine is paused while its output changes from window to child widget and is resumed
    // afterwards. A video the user had paused stays paused.
    if (wasPlaying)
        m_pPlayer->pause();
    stopAndDisconnectFullscreenTimer();
    setNormalModeMac();
    adjustUIToMode(m_mode);
    if (wasPlaying)
        m_pPlayer->play();
    KVGlobalObjectNotifier::instance()->postEvent(KVNotificationEvents::VideoplayerIsLeavingFullscreen);
    restoreOwnOverrideCursor();
    m_pRenderer->setFocus();
    m_pRenderer->raise();
}

void KVVideostreamer::setNormalModeMac()
{
    m_pRenderer->showNormal();
    m_pUi->playerPlaceholderLayout->addWidget(m_pRenderer);
    m_pUi->pushButtonFullscreen->setIcon(QIcon(FullScreenButtonIcon));
    m_pUi->resizeWidget->setVisible(m_mode == VideoplayerModeCard);
    m_pUi->toolButtonSwitchToLearnview->setVisible(m_mode == VideoplayerModeLessonPage);
    m_pUi->labelResizeBottomRight->setFixedSize(15, 15);
    m_isFullscreen = false;
    // This makes the renderer a child widget again and hides it, hence the show that follows; the
    // stored size is applied last.
    m_pRenderer->setWindowFlags(Qt::Widget);
    m_pRenderer->show();
    m_pRenderer->resize(m_rendererSize);
}

void KVVideostreamer::startAndConnectFullscreenTimer()
{
    connect(m_pFullscreenControlsTimer, SIGNAL(timeout()), this, SLOT(slotHideFullscreenControls()),
            Qt::UniqueConnection);
    connect(m_pCursorTimer, SIGNAL(timeout()), this, SLOT(slotHideMouseCursor()), Qt::UniqueConnection);
    m_pFullscreenControlsTimer->start(FullscreenControlsMs);
    m_pCursorTimer->start(FullscreenCursorMs);
}

void KVVideostreamer::stopAndDisconnectFullscreenTimer()
{
    m_pFullscreenControlsTimer->stop();
    m_pCursorTimer->stop();
    disconnect(m_pFullscreenControlsTimer, SIGNAL(timeout()), this, SLOT(slotHideFullscreenControls()));
    disconnect(m_pCursorTimer, SIGNAL(timeout()), this, SLOT(slotHideMouseCursor()));
}

void KVVideostreamer::slotHideFullscreenControls()
{
    m_pUi->controlWidget->hide();
}

void KVVideostreamer::slotHideMouseCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    // The timer fires again every two seconds, and override cursors form a stack. Without this
    // test, more blank cursors would pile up than the single restore takes off.
    if (cursor && cursor->shape() == Qt::BlankCursor)
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_ownsOverrideCursor = true;
}

// Another part's override cursor is not ours to take away.
void KVVideostreamer::restoreOwnOverrideCursor()
{
    if (!m_ownsOverrideCursor)
        return;
    m_ownsOverrideCursor = false;
    QGuiApplication::restoreOverrideCursor();
}

void KVVideostreamer::showFullscreenControlsAgain()
{
    restoreOwnOverrideCursor();
    // Each mouse move begins both delays anew, so the bar and the cursor stay while the mouse is
    // in motion.
    m_pFullscreenControlsTimer->start(FullscreenControlsMs);
    m_pCursorTimer->start(FullscreenCursorMs);
    if (m_pUi->controlWidget->isHidden()) {
        m_pUi->controlWidget->show();
        m_pUi->controlWidget->raise();
    }
}

bool KVVideostreamer::eventFilter(QObject* watched, QEvent* event)
{
    const bool onRenderer = m_pRenderer && watched == m_pRenderer;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The press is consumed here, so it does not travel up to mousePressEvent of the player.
        if (onRenderer)
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (onRenderer) {
            event->accept();
            on_pushButtonFullscreen_clicked();
            return true;
        }
        break;
    case QEvent::Close:
        // Closing the full-screen window leaves full screen; the program goes on.
        if (onRenderer && m_isFullscreen) {
            // An ignored close keeps the renderer alive; an accepted one would delete it because
            // of WA_DeleteOnClose, while m_pRenderer is still in use.
            event->ignore();
            setNormalMode();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (m_isFullscreen)
            showFullscreenControlsAgain();
        break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Space and Escape act and then let the event go on to the renderer, whereas F is
        // consumed. Escape counts only in full screen, so it cannot switch full screen on.
        if (key == Qt::Key_Space) {
            on_toolButtonPlayPause_clicked();
        } else if (key == Qt::Key_F) {
            on_pushButtonFullscreen_clicked();
            return true;
        } else if (key == Qt::Key_Escape && m_isFullscreen) {
            on_pushButtonFullscreen_clicked();
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Resize drag ----

bool KVVideostreamer::isOverResizeGrip(const QPoint& position) const
{
    const QLabel* grip = m_pUi->labelResizeBottomRight;
    // The grip's rectangle is mapped into this widget's coordinates, the ones mouse events use.
    // While the grip is hidden, no drag can begin.
    return grip->isVisible() && QRect(grip->mapTo(this, QPoint(0, 0)), grip->size()).contains(position);
}

void KVVideostreamer::mousePressEvent(QMouseEvent* event)
{
    if (isOverResizeGrip(event->pos())) {
        m_isResizing = true;
        m_resizeOrigin = rect().topLeft();
        m_pRubberBand->setGeometry(QRect(m_resizeOrigin, rect().bottomRight()));
        m_pRubberBand->show();
    }
    QWidget::mousePressEvent(event);
}

void KVVideostreamer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_isResizing && event->pos().x() > x() && event->pos().y() > y()) {
        m_pRubberBand->setGeometry(QRect(m_resizeOrigin, event->pos()).normalized());
        setGeometry(m_pRubberBand->geometry());
        // Sent for each step of the drag and not only at its end; size() already respects the
        // minimum.
        emit signalSizeChanged(size());
    }
    QWidget::mouseMoveEvent(event);
}

void KVVideostreamer::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_isResizing) {
        m_pRubberBand->hide();
        m_isResizing = false;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- Options panel ----

void KVVideostreamer::slotOptionsButtonToggled(bool checked)
{
    QToolButton* button = m_pUi->toolButtonVideoOptions;
    if (checked) {
        button->setIcon(QIcon(QStringLiteral(":/images/Zahnrad")));
        const QPoint anchor = button->mapTo(this, button->rect().bottomLeft());
        // The panel starts at the top edge with its right side at the button's left. With the
        // button's lower left corner at (600, 29) and a panel 250 wide, it slides from (350, 0) to
        // (350, 34).
        m_pOptionsWidget->move(anchor.x() - m_pOptionsWidget->width(), 0);
        m_pOptionsShowAnimation->setDuration(OptionsSlideMs);
        m_pOptionsShowAnimation->setStartValue(m_pOptionsWidget->pos());
        m_pOptionsShowAnimation->setEndValue(QPoint(m_pOptionsWidget->x(), anchor.y() + 5));
        m_pOptionsWidget->show();
        m_pOptionsWidget->raise();
        m_pOptionsShowAnimation->start();
    } else {
        button->setIcon(QIcon(QStringLiteral(":/images/Zahnrad_white")));
        m_pOptionsHideAnimation->setDuration(OptionsSlideMs);
        // Starts from where the panel is now, so closing it before it has fully opened does not
        // make it jump.
        m_pOptionsHideAnimation->setStartValue(m_pOptionsWidget->pos());
        m_pOptionsHideAnimation->setEndValue(QPoint(m_pOptionsWidget->x(), 0));
        m_pOptionsHideAnimation->start();
    }
}
