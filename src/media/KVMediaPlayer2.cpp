/*
 * Plays one stored medium through a QMediaPlayer engine that reads its bytes from a decrypting
 * device. The play button's toggle is the one way into playback: it announces the start, loads the
 * medium if that has not been done, and starts or pauses the engine. The engine's signals bring
 * position, length, stops and errors back to slots that keep the slider, the time label and the
 * button in step. The stop button only rewinds, while stopPlayback also closes the device and
 * clears m_loaded, so that the next start loads again.
 */
#include "KVMediaPlayer2.h"

#include <algorithm>
#include <stdexcept>

#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMediaContent>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>

#include "KVApplicationName.h"
#include "KVCardPane.h"
#include "KVDeviceSource.h"
#include "KVErrorObj.h"
#include "KVIODevice.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVVocabMediaHolder.h"
#include "texts/account-signin.h"
#include "texts/media.h"
#include "ui_KVMediaPlayer2.h"

const QString KVMediaPlayer2::VideoCategoryIcon = QStringLiteral(":/AV/VideoCategory");
const QString KVMediaPlayer2::MusicCategoryIcon = QStringLiteral(":/AV/AudioCategory");
const QString KVMediaPlayer2::PlayButtonIcon = QStringLiteral(":/AV/ButtonPlay");
const QString KVMediaPlayer2::PauseButtonIcon = QStringLiteral(":/AV/ButtonPause");
const QString KVMediaPlayer2::StopButtonIcon = QStringLiteral(":/AV/ButtonStop");
const QString KVMediaPlayer2::VolumeMute = QStringLiteral(":/AV/Mute");
const QString KVMediaPlayer2::VolumeSilent = QStringLiteral(":/AV/VolumeSilent");
const QString KVMediaPlayer2::VolumeMedium = QStringLiteral(":/AV/VolumeMedium");
const QString KVMediaPlayer2::VolumeLoud = QStringLiteral(":/AV/VolumeLoud");

namespace {

// %1 is the font size, %2 the top margin and %3 a whole border declaration. %3 stands directly
// before margin-top, so its text must end with a semicolon.
const char* const GroupBoxTemplate =
    "QGroupBox { background: qlineargradient(spread:pad, x1:0.472, y1:1, x2:0.477364, y2:0, stop:0 rgba(227, 227, "
    "227, 255), stop:0.494318 rgba(201, 223, 255, 0)); font: italic %1 \"Arial\"; color: rgb(124, 124, 124); "
    "%3margin-top:%2; }\nQGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; }";
const char* const LabelTemplate = "background:none;border:none;font: %1 \"Arial\";color:black;";
const char* const CardBorder = "border: 1px solid lightgray;\n\tborder-radius:3px;\n";
const char* const LessonPanel = "background:white;border: 1px solid lightgray;\n\tborder-radius:3px;";
const QSize TypeIconSize(42, 21);
const int TitleMargin = 30;
const int SeekSliderLeastWidth = 48;
const int VolumeSliderLeastWidth = 40;
const int HourSeconds = 3600;
// Qt cannot amplify: the slider's 0 to 99 reach full volume from 20 up.
const int VolumeFactor = 5;
const int MaximumVolume = 100;

// Gives an empty string when the resource does not open; the player then has no style sheet of its
// own.
QString readStylesheet()
{
    QFile file(QStringLiteral(":/qss/recources/qss/general/phonon.css"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Minutes wrap at 60, so the caller must ask for hours from 3600 seconds on: 3725 gives 01:02:05
// with hours but 02:05 without.
QString clock(qint64 seconds, bool withHours)
{
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    const QString minutesAndSeconds = two((seconds / 60) % 60) + QLatin1Char(':') + two(seconds % 60);
    return withHours ? two(seconds / HourSeconds) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
}

// Marks the pixmap as drawn for the screen's density: at a ratio of 2, an image 48 pixels wide
// takes up 24 logical ones.
QPixmap screenPixmap(const QString& path)
{
    QPixmap pixmap(path);
    pixmap.setDevicePixelRatio(QGuiApplication::primaryScreen()->devicePixelRatio());
    return pixmap;
}

}

KVMediaPlayer2::KVMediaPlayer2(KVMedia* media, QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVMediaPlayer2)
    , m_pMedia(media)
    , m_pEngine(nullptr)
{
    m_pUi->setupUi(this);
    setStyleSheet(readStylesheet());
    // The destructor does not run after a throwing constructor, so m_pUi is freed by hand. The
    // engine is created only after this check and needs no such care.
    if (!m_pMedia) {
        delete m_pUi;
        throw std::runtime_error("Media object may not be NULL");
    }
    m_pEngine = new QMediaPlayer;
    m_pUi->widgetSeekSlider->setMinimumWidth(SeekSliderLeastWidth);
    m_pUi->widgetVolumeSlider->setMinimumWidth(VolumeSliderLeastWidth);
    showTypeIcon();
    updateDurationInfo(0);
    connectControls();
    m_pUi->widgetSeekSlider->setRange(0, 0);
    showTitle();
    applyCardStylesheet();
    // Set after connectControls, so that the change reaches slotVolumeChanged, which sets the icon
    // and the engine's volume.
    m_pUi->widgetVolumeSlider->setValue(MaximumVolume);
    decideDeleteButton();
    updateDurationInfo(0);
}

KVMediaPlayer2::~KVMediaPlayer2()
{
    m_pEngine->stop();
    // Unregisters the player, which stops it once more.
    hide();
    // Empties the engine, so it has to run while the engine still exists.
    closeDevice();
    // The engine goes before m_pUi, because the slots its signals reach write to the widgets.
    delete m_pEngine;
    delete m_pUi;
}

// QWidget::show and QWidget::hide are not virtual: a call through a QWidget pointer skips these
// two and sends no signal.
void KVMediaPlayer2::show()
{
    emit signalMediaPlayerAboutToAppear(this);
    QWidget::show();
}

void KVMediaPlayer2::hide()
{
    emit signalMediaPlayerAboutToDisappear(this);
    QWidget::hide();
}

// The play button comes up in slotPlaybackFinished, which also restores its icon. Without a device
// the last step does nothing, so repeated calls are allowed.
void KVMediaPlayer2::stopPlayback()
{
    m_pEngine->stop();
    slotPlaybackFinished();
    closeDevice();
}

// Fills the template kept by applyCardStylesheet a second time, now without a border, because the
// panel around the group box draws one itself.
void KVMediaPlayer2::setLessonStylesheet()
{
    m_pUi->groupBox->setStyleSheet(m_groupBoxStyle.arg(QStringLiteral("12pt"), QStringLiteral("1ex"),
                                                       QStringLiteral("border: none;\n")));
    m_pUi->widget->setStyleSheet(QString::fromLatin1(LessonPanel));
    m_pUi->labelTime->setStyleSheet(QString::fromLatin1(LabelTemplate).arg(QStringLiteral("11pt")));
    reloadStylesheet();
}

// Anything but a clear no counts as support, so an engine that answers "maybe" is accepted.
bool KVMediaPlayer2::hasSupport(const QString& mimeType)
{
    return QMediaPlayer::hasSupport(mimeType) != QMultimedia::NotSupported;
}

// The reference is valid only as long as the player, whose destructor deletes the engine.
const QMediaPlayer& KVMediaPlayer2::engine() const
{
    return *m_pEngine;
}

void KVMediaPlayer2::showTypeIcon()
{
    const bool audio = m_pMedia->getType() == KVConnection::KVMediaTypeAudio;
    QPixmap icon(audio ? MusicCategoryIcon : VideoCategoryIcon);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Scaled to real pixels and then marked with the ratio, so the icon stays sharp: at a ratio of
    // 2 it is fitted into 84 by 42 pixels and shown within 42 by 21.
    icon = icon.scaled(TypeIconSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    icon.setDevicePixelRatio(ratio);
    m_pUi->labelPlayerTypeIcon->setPixmap(icon);
}

void KVMediaPlayer2::connectControls()
{
    connect(m_pEngine, &QMediaPlayer::positionChanged, this, &KVMediaPlayer2::slotPositionChanged);
    connect(m_pEngine, &QMediaPlayer::durationChanged, this, &KVMediaPlayer2::slotDurationChanged);
    connect(m_pEngine, &QMediaPlayer::stateChanged, this, &KVMediaPlayer2::slotPlaybackStateChanged);
    connect(m_pEngine, QOverload<QMediaPlayer::Error>::of(&QMediaPlayer::error), this, &KVMediaPlayer2::sloterror);
    connect(m_pUi->widgetVolumeSlider, &QSlider::valueChanged, this, &KVMediaPlayer2::slotVolumeChanged);
    connect(m_pUi->toolButtonPlayPause, &QPushButton::toggled, this, &KVMediaPlayer2::slotToolButtonPlayPauseToggled);
    connect(m_pUi->toolButtonStop, &QPushButton::clicked, m_pEngine, &QMediaPlayer::stop);
    connect(m_pUi->toolButtonStop, &QPushButton::clicked, this, &KVMediaPlayer2::slotPlaybackFinished);
    connect(m_pUi->toolButtonMuteUnmute, &QPushButton::toggled, this, &KVMediaPlayer2::slotToolButtonMuteToggled);
    connect(m_pUi->toolButtonDeleteMedia, &QPushButton::clicked, this, &KVMediaPlayer2::slotToolButtonDeleteMedia);
    // sliderMoved comes only from the user's dragging, so the setValue calls that follow the
    // playback do not seek.
    connect(m_pUi->widgetSeekSlider, &QSlider::sliderMoved, this, &KVMediaPlayer2::slotSeeked);
}

// A player fitted to a narrow pane shortens its title with it.
void KVMediaPlayer2::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    showTitle();
    fitControlsToWidth();
}

// A narrow pane narrows the player. Squeezed below their least sizes the
// sliders would be empty squares and the time a few digits; so controls are
// left out instead, the least needed first, until the rest fit.
void KVMediaPlayer2::fitControlsToWidth()
{
    const QList<QWidget*> leftOutFirstToLast = {m_pUi->widgetVolumeSlider, m_pUi->labelPlayerTypeIcon,
                                                m_pUi->labelTime, m_pUi->toolButtonMuteUnmute};
    // Starts from all four shown, so that a player that has grown wider gets back what an earlier
    // run left out.
    for (QWidget* control : leftOutFirstToLast)
        control->setVisible(true);
    // With a least width of 300 and room for 250, the volume slider goes first, then the width is
    // measured again. If nothing helps, all four end up hidden.
    for (QWidget* control : leftOutFirstToLast) {
        if (leastControlsWidth() <= controlsRoom())
            return;
        control->setVisible(false);
    }
}

// Layouts cache their sizes. Without dropping both caches the sum would still count a control that
// has just been hidden.
int KVMediaPlayer2::leastControlsWidth() const
{
    m_pUi->horizontalLayout_3->invalidate();
    m_pUi->horizontalLayout->invalidate();
    return m_pUi->horizontalLayout->minimumSize().width();
}

// The width inside the group box, which its layout is given after a resize.
int KVMediaPlayer2::controlsRoom() const
{
    // Reckoned from the player's own width, which is already the new one during a resize; the
    // group box only lends the thickness of its frame. A width of 300 with margins of 9 and 9 and
    // a frame of 2 leaves 280.
    const QMargins outer = m_pUi->verticalLayout_2->contentsMargins();
    const int frame = m_pUi->groupBox->width() - m_pUi->groupBox->contentsRect().width();
    return width() - outer.left() - outer.right() - frame;
}

void KVMediaPlayer2::showTitle()
{
    const QFontMetrics metrics(m_pUi->groupBox->font());
    m_pUi->groupBox->setTitle(
        metrics.elidedText(m_pMedia->getOriginalMediaName(), Qt::ElideRight, width() - TitleMargin));
}

void KVMediaPlayer2::applyCardStylesheet()
{
    // The placeholders stay open in the member, since arg returns a filled copy;
    // setLessonStylesheet depends on that.
    m_groupBoxStyle = QString::fromLatin1(GroupBoxTemplate);
    m_pUi->groupBox->setStyleSheet(
        m_groupBoxStyle.arg(QStringLiteral("12pt"), QStringLiteral("1ex"), QString::fromLatin1(CardBorder)));
    m_pUi->labelTime->setStyleSheet(QString::fromLatin1(LabelTemplate).arg(QStringLiteral("11pt")));
    reloadStylesheet();
}

// Unpolishing and polishing again makes the style apply the changed sheets to both widgets.
void KVMediaPlayer2::reloadStylesheet()
{
    for (QWidget* widget : {static_cast<QWidget*>(m_pUi->groupBox), static_cast<QWidget*>(m_pUi->labelTime)}) {
        style()->unpolish(widget);
        style()->polish(widget);
    }
}

// Only a vocabulary pane of the card edit view offers to delete the medium;
// the learn view's panes, question and answer editors and the lesson page do not.
void KVMediaPlayer2::decideDeleteButton()
{
    // Decided once, in the constructor: the parent must already have its place in the widget tree,
    // and a later move to another parent changes nothing.
    bool wanted = false;
    QObject* holderObject = nullptr;
    KVVocabMediaHolder* holder = nullptr;
    for (QObject* ancestor = parent(); ancestor && !holder; ancestor = ancestor->parent()) {
        if ((holder = dynamic_cast<KVVocabMediaHolder*>(ancestor))) {
            holderObject = ancestor;
        } else if (auto* pane = dynamic_cast<const KVCardPane*>(ancestor)) {
            // The comparisons rely on the numeric order of the text edit types. Within the
            // vocabulary range, mode 0 asks for the connection, mode 1 withdraws it and higher
            // modes leave the choice as it was.
            const int role = pane->getTextEditType();
            if (role < KVConnection::KVTextEditTypeVocabQuestionImage)
                m_pUi->toolButtonDeleteMedia->hide();
            else if (role <= KVConnection::KVTextEditTypeVocabAnswerAudio && pane->learnViewMode() <= 1)
                wanted = pane->learnViewMode() == 0;
        }
    }
    // Outside a card edit view no card pane offers the deletion.
    if (!parent() || (!holder && hasCardPaneAncestor()))
        m_pUi->toolButtonDeleteMedia->hide();
    // The holder is reached by a cast and called through a lambda; passing its QObject as context
    // ends the connection when the holder is destroyed.
    if (wanted && holder)
        connect(this, &KVMediaPlayer2::signalDeleteAndUpdateVocabMedia, holderObject,
                [holder](KVMedia* media) { holder->slotDeleteAndUpdateVocabMedia(media); });
}

bool KVMediaPlayer2::hasCardPaneAncestor() const
{
    for (QObject* ancestor = parent(); ancestor; ancestor = ancestor->parent()) {
        if (dynamic_cast<const KVCardPane*>(ancestor))
            return true;
    }
    return false;
}

// Returns true only with an open device attached to the engine. Each failure ends in failLoad,
// which disables the player.
bool KVMediaPlayer2::load()
{
    m_duration = 0;
    m_pUi->widgetSeekSlider->setMaximum(0);
    const QString path = KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(m_pMedia->getMediaName());
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        failLoad(QStringLiteral("Requested media file \"%1\" which does not exist. Playback of non-existent files is "
                                "not supported.")
                     .arg(m_pMedia->getMediaName()));
        return false;
    }
    // A device left from an earlier load must leave the engine before openDevice replaces it.
    closeDevice();
    if (!openDevice(path)) {
        closeDevice();
        failLoad(QStringLiteral("The media file \"%1\" does not decrypt: it is damaged or belongs to another user or "
                                "computer.")
                     .arg(m_pMedia->getMediaName()));
        return false;
    }
    // Read at the offsets the engine asks for: a seek far into a long medium
    // lands where it should.
    m_pEngine->setMedia(QMediaContent(KVDeviceSource::attach(m_pDevice.get())));
    m_loaded = true;
    return true;
}

// A stored file cut short still opens: its size and first block tell.
bool KVMediaPlayer2::openDevice(const QString& path)
{
    // The checks run from left to right and stop at the first that fails. The device stays in
    // m_pDevice even then, so the caller has to close it.
    m_pDevice = std::make_unique<KVIODevice>(path, nullptr, KVIODevice::EncryptedMode);
    return m_pDevice->open(QIODevice::ReadOnly) && m_pDevice->size() > 0
           && KVIODevice::storedSize(m_pDevice->size()) == QFileInfo(path).size() && m_pDevice->peek(1).size() == 1;
}

// The log gets the exact reason, the user only the general message. Disabling the whole widget
// takes the play button with it, so a click cannot repeat the failed load.
void KVMediaPlayer2::failLoad(const QString& reason)
{
    KVLogger::instance()->logError(QStringLiteral("KVMediaPlayer2: %1: %2").arg(mediumText(), reason));
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::GeneralErrorTitle),
                               KVLanguageText::ui(KVTextId::GeneralFailureMessage).arg(KVApplicationName),
                               KVLanguageText::ui(KVTextId::SignInMessageButton), KVErrorObj());
    setEnabled(false);
}

void KVMediaPlayer2::closeDevice()
{
    if (!m_pDevice)
        return;
    // The engine lets go of the device before it closes.
    m_pEngine->setMedia(QMediaContent());
    KVDeviceSource::release(m_pDevice.get());
    m_pDevice->close();
    m_pDevice.reset();
    m_loaded = false;
}

void KVMediaPlayer2::setPlayIcon(const QString& icon)
{
    m_pUi->toolButtonPlayPause->setIcon(QIcon(screenPixmap(icon)));
}

QString KVMediaPlayer2::mediumText() const
{
    return QStringLiteral("medium %1").arg(m_pMedia->getID());
}

// Takes whole seconds, as m_duration holds them, not the engine's milliseconds.
void KVMediaPlayer2::updateDurationInfo(qint64 seconds)
{
    if (seconds == 0 && m_duration == 0) {
        m_pUi->labelTime->setText(QStringLiteral("00:00 / 00:00"));
        return;
    }
    // The length decides the form of both halves, so they match: 65 seconds into 3725 reads
    // 00:01:05 / 01:02:05.
    const bool withHours = m_duration >= HourSeconds;
    m_pUi->labelTime->setText(clock(seconds, withHours) + QStringLiteral(" / ") + clock(m_duration, withHours));
}

void KVMediaPlayer2::slotVolumeChanged(int value)
{
    if (value >= 0 && value <= 25)
        m_pUi->toolButtonMuteUnmute->setIcon(QIcon(VolumeMute));
    else if (value <= 50)
        m_pUi->toolButtonMuteUnmute->setIcon(QIcon(VolumeSilent));
    else if (value <= 75)
        m_pUi->toolButtonMuteUnmute->setIcon(QIcon(VolumeMedium));
    else if (value <= 100)
        m_pUi->toolButtonMuteUnmute->setIcon(QIcon(VolumeLoud));
    // Zero is not remembered, so unmuting finds the last audible value: with the slider at 40,
    // muting sets 0 and unmuting returns to 40.
    if (value > 0)
        m_rememberedVolume = value;
    {
        // The mute button shows whether the sound is off, however it went off.
        const QSignalBlocker blocker(m_pUi->toolButtonMuteUnmute);
        m_pUi->toolButtonMuteUnmute->setChecked(value == 0);
    }
    // A slider value of 10 gives 50, 19 gives 95, and from 20 on the cap holds it at 100.
    m_pEngine->setVolume(std::min(MaximumVolume, VolumeFactor * value));
}

// A stop that changes the engine's state comes back here through slotPlaybackStateChanged; that
// inner run finds the engine stopped already.
void KVMediaPlayer2::slotPlaybackFinished()
{
    m_pEngine->stop();
    m_pEngine->setPosition(0);
    m_pUi->toolButtonPlayPause->setChecked(false);
    // A handle the user is holding must not jump away under the mouse.
    if (!m_pUi->widgetSeekSlider->isSliderDown())
        m_pUi->widgetSeekSlider->setValue(0);
    updateDurationInfo(0);
}

void KVMediaPlayer2::slotPlaybackStateChanged(QMediaPlayer::State state)
{
    // A late report of a stop that a new start has overtaken is not an end.
    if (state == QMediaPlayer::StoppedState && m_pEngine->state() == QMediaPlayer::StoppedState)
        slotPlaybackFinished();
}

// Unchecking serves both a pause by the user and the reset after a stop, so the engine is paused
// only if it is really playing.
void KVMediaPlayer2::slotToolButtonPlayPauseToggled(bool checked)
{
    if (!checked) {
        setPlayIcon(PlayButtonIcon);
        if (m_pEngine->state() == QMediaPlayer::PlayingState)
            m_pEngine->pause();
        return;
    }
    // Sent before loading, so that a listener can stop other players before this one sounds.
    emit signalMediaPlayerRequestedToBeginPlayback(this);
    setPlayIcon(PauseButtonIcon);
    // After a pause the medium is still loaded, and play goes on from where it was. If loading
    // fails, unchecking runs this slot again and restores the play icon.
    if (!m_loaded && !load()) {
        m_pUi->toolButtonPlayPause->setChecked(false);
        return;
    }
    m_pEngine->play();
}

void KVMediaPlayer2::slotToolButtonMuteToggled(bool checked)
{
    // Goes through the slider, so that icon, remembered value and engine volume are all set in
    // slotVolumeChanged.
    m_pUi->widgetVolumeSlider->setValue(checked ? 0 : m_rememberedVolume);
}

void KVMediaPlayer2::slotSeeked(int seconds)
{
    // Widened before multiplying, since milliseconds overflow an int at about 2.1 million seconds.
    m_pEngine->setPosition(qint64(seconds) * 1000);
}

// The slider counts whole seconds and fractions are dropped: 61900 milliseconds give a maximum of
// 61.
void KVMediaPlayer2::slotDurationChanged(qint64 milliseconds)
{
    m_duration = milliseconds / 1000;
    m_pUi->widgetSeekSlider->setMaximum(int(m_duration));
}

// During a drag the handle is left alone, but the label goes on showing the engine's position.
void KVMediaPlayer2::slotPositionChanged(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    if (!m_pUi->widgetSeekSlider->isSliderDown())
        m_pUi->widgetSeekSlider->setValue(int(seconds));
    updateDurationInfo(seconds);
}

void KVMediaPlayer2::slotToolButtonDeleteMedia()
{
    // Reaches the holder only if decideDeleteButton made the connection.
    emit signalDeleteAndUpdateVocabMedia(m_pMedia);
}

// The engine's text may name the file; the medium's id says which one.
void KVMediaPlayer2::sloterror(QMediaPlayer::Error error)
{
    KVLogger::instance()->logError(
        QStringLiteral("KVMediaPlayer2: %1 could not be played (error %2: %3)")
            .arg(mediumText())
            .arg(int(error))
            .arg(m_pEngine->errorString()));
    // Unlike a failed load, an engine error leaves the player enabled and the device open, so the
    // user can press play again.
    m_pEngine->stop();
    m_pUi->toolButtonPlayPause->setChecked(false);
}
