/*
 * Swaps the card area of the page for the medium of a multimedia lesson and back. open() loads the
 * medium from the database and builds the matching content, show() hides the cards and reveals the
 * media widget, and hide() takes everything down again. Audio and video players work on the medium
 * by pointer, so it is kept in m_pMedium until they are gone. hide() has to run between two calls
 * of open(), because the content pointers are overwritten without freeing what they held.
 */
#include "KVMediaLessonArea.h"

#include <stdexcept>

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVEbookReader.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaService.h"
#include "KVMediaplayerController.h"
#include "KVSettingsService.h"
#include "KVVideoPlayerController.h"
#include "KVVideostreamer.h"
#include "texts/lessons-page.h"

namespace {

const char* const AttachmentButtonStyle =
    "QPushButton:!pressed { border: 1px solid rgb(192, 188, 188); border-width: 4px; border-image: "
    "url(:/images/recources/img/assets/border-image/insetBorder_4px.png) 4 4 4 4 stretch stretch; } "
    "QPushButton:pressed {border: 1px solid rgb(192, 188, 188); border-width: 4px; padding-left:4px; "
    "padding-top: 1px; border-image: url(:/images/recources/img/assets/border-image/insetBorder_4px_disabled.png) 4 4 4 4 stretch "
    "stretch; }";

}

KVMediaLessonArea::KVMediaLessonArea(QWidget& mediaWidget, QHBoxLayout& layout, QSplitter& cardArea, QObject* parent)
    : QObject(parent)
    , m_mediaWidget(mediaWidget)
    , m_layout(layout)
    , m_cardArea(cardArea)
{
}

bool KVMediaLessonArea::open(KVLesson* lesson)
{
    // Held by a smart pointer so that an audio or video player can take it over with the move
    // below; in the other cases it ends with this method.
    auto medium = std::make_unique<KVMedia>();
    KVMedia& media = *medium;
    if (!KVDAOService::getDatabase()->loadMediaByMediaName(media, lesson->getAccordingMediaName(), false))
        return false;
    m_mediaWidget.setStyleSheet(QStringLiteral("background-color: #4C4C4C;"));
    switch (lesson->getMediaType()) {
    case KVConnection::KVMediaTypeAttachment:
        showAttachment(attachmentFile(media.getMediaName()));
        break;
    case KVConnection::KVMediaTypeAudio:
        // The only type whose opening can fail after the medium was found: without a player the
        // result is false and the card area stays visible.
        return showAudio(std::move(medium));
    case KVConnection::KVMediaTypeVideo:
    case KVConnection::KVMediaTypeStreamingVideo:
        showVideo(*lesson, std::move(medium));
        break;
    case KVConnection::KVMediaTypeEpub:
        showEbook(media);
        break;
    default:
        // A lesson with a stored medium of another type gets the empty media area instead of its
        // cards.
        show(nullptr);
        break;
    }
    return true;
}

QString KVMediaLessonArea::attachmentFile(const QString& mediaName)
{
    KVMediaService service(KVMediaService::StoringModeDecrypt);
    const QString path = service.mediaFilePath(mediaName);
    if (path.isEmpty())
        return QString();
    // The type is judged by the file's suffix in lower case, so "NOTES.PDF" is looked up as "pdf".
    // A suffix that belongs to audio or video is refused here as well.
    bool supported = false;
    KVConnection::KVMediaType type = KVConnection::KVMediaTypeInvalid;
    service.checkIfMimetypeIsSupported(supported, type, QFileInfo(path).suffix().toLower());
    if (!supported || type != KVConnection::KVMediaTypeAttachment)
        return QString();
    // A file marked executable is never handed to the system's opener.
    const QFileInfo file(path);
    if (file.exists() && file.isExecutable())
        return QString();
    // A path to a file that does not exist is returned too; slotOpenAttachment() checks for that
    // when the button is pressed.
    return path;
}

// Builds the button and its label between two stretches, which keeps them centred vertically. An
// empty path is accepted: the button appears all the same and reports the missing file when
// clicked.
void KVMediaLessonArea::showAttachment(const QString& path)
{
    m_mediaWidget.setStyleSheet(QStringLiteral("background-color:white;"));
    m_pAttachmentButton = new QPushButton();
    m_pAttachmentButton->setObjectName(QStringLiteral("attachmentButton"));
    m_pAttachmentButton->setIcon(QIcon(QStringLiteral(":/images/recources/img/assets/icons/external_link.png")));
    m_pAttachmentButton->setIconSize(QSize(100, 100));
    m_pAttachmentButton->setProperty("overrideGlobalButtonStyle", true);
    m_pAttachmentButton->setStyleSheet(QString::fromLatin1(AttachmentButtonStyle));
    m_pLabel = new QLabel(KVLanguageText::ui(KVTextId::PageAttachmentOpen));
    m_pLabel->setStyleSheet(QStringLiteral("color: #4C4C4C;"));
    m_sAttachmentPath = path;
    connect(m_pAttachmentButton, &QPushButton::clicked, this, &KVMediaLessonArea::slotOpenAttachment);
    m_pContentLayout = new QVBoxLayout();
    m_pContentLayout->addStretch();
    m_pContentLayout->addWidget(m_pAttachmentButton, 0, Qt::AlignHCenter);
    m_pContentLayout->addWidget(m_pLabel, 0, Qt::AlignHCenter);
    m_pContentLayout->addStretch();
    show(m_pContentLayout);
}

void KVMediaLessonArea::showEbook(KVMedia& media)
{
    // Shown before the book loads, so that the page's loader turns meanwhile.
    m_pEbookReader = new KVEbookReader();
    m_layout.insertWidget(0, m_pEbookReader, 1);
    show(nullptr);
    // hide() may take the reader while it loads; it is not touched after.
    m_pEbookReader->initialize(&media);
}

// The lesson's player spares itself when it starts: stopping it there would
// rewind a paused medium and leave it playing with its button released.
bool KVMediaLessonArea::showAudio(std::unique_ptr<KVMedia> medium)
{
    try {
        m_pAudioPlayer = new KVMediaPlayer2(medium.get(), nullptr);
    } catch (const std::runtime_error& error) {
        KVLogger::instance()->logError(
            QStringLiteral("Media player could not be created due to an error (%1)").arg(QString::fromUtf8(error.what())));
        return false;
    }
    // Taken over only after the player exists. If its constructor throws, the local pointer frees
    // the medium and the area keeps no half-made state.
    m_pMedium = std::move(medium);
    m_pAudioPlayer->setLessonStylesheet();
    KVMediaplayerController* registry = KVMediaplayerController::getInstance();
    // Connected before show(), so that a signal sent while the player appears already reaches the
    // registry. A request to play is passed to the registry, which stops playback on the players
    // it knows.
    connect(m_pAudioPlayer, &KVMediaPlayer2::signalMediaPlayerAboutToAppear, registry,
            &KVMediaplayerController::addMediaPlayer, Qt::UniqueConnection);
    connect(m_pAudioPlayer, &KVMediaPlayer2::signalMediaPlayerAboutToDisappear, registry,
            &KVMediaplayerController::removeMediaPlayer, Qt::UniqueConnection);
    connect(m_pAudioPlayer, &KVMediaPlayer2::signalMediaPlayerRequestedToBeginPlayback, registry,
            &KVMediaplayerController::stopPlaybackOnAllPlayers, Qt::UniqueConnection);
    m_layout.insertWidget(0, m_pAudioPlayer, 1);
    m_pAudioPlayer->show();
    show(nullptr);
    return true;
}

// Without its file in the media store the player asks the server for a
// stream. The main window stops it with the file players.
void KVMediaLessonArea::showVideo(const KVLesson& lesson, std::unique_ptr<KVMedia> medium)
{
    // Moved into the member first, since the streamer is constructed with a plain pointer to it.
    m_pMedium = std::move(medium);
    m_pVideostreamer = new KVVideostreamer(m_pMedium.get(), KVVideostreamer::VideoplayerModeLessonPage, nullptr);
    connect(m_pVideostreamer, SIGNAL(signalSwitchToLearnview()), this, SIGNAL(signalSwitchToLearnview()),
            Qt::UniqueConnection);
    const QString path = KVMediaService(KVMediaService::StoringModeDecrypt).mediaFilePath(m_pMedium->getMediaName());
    if (!path.isEmpty() && QFileInfo(path).isFile())
        m_pVideostreamer->setVideoUrl(path);
    m_pVideostreamer->setVideoTitle(m_pMedium->getOriginalMediaName());
    m_pVideostreamer->setSwitchToLearnviewTooltip(switchToLearnviewTitle(lesson));
    KVVideoPlayerController::instance()->setLessonPlayer(m_pVideostreamer);
    m_layout.insertWidget(0, m_pVideostreamer, 1);
    show(nullptr);
}

// Names the lesson that the switch to learning leads to: the parent if there is one, otherwise the
// lesson itself. The title is empty when the parent cannot be loaded.
QString KVMediaLessonArea::switchToLearnviewTitle(const KVLesson& lesson)
{
    if (lesson.getParentlessonForeignkey() <= 0)
        return lesson.getTitle();
    KVLesson parent;
    if (!KVDAOService::getDatabase()->loadLesson(nullptr, lesson.getParentlessonForeignkey(), parent, false))
        return QString();
    return parent.getTitle();
}

// Players and the reader insert themselves into the layout beforehand and pass null; only the
// attachment hands over a layout to insert.
void KVMediaLessonArea::show(QLayout* content)
{
    m_cardArea.hide();
    if (content)
        m_layout.insertLayout(0, content, 1);
    m_mediaWidget.show();
    emit signalShown();
}

// May be called with nothing open: each part is taken down only if it exists, but the cards are
// shown and signalHidden is sent every time.
void KVMediaLessonArea::hide()
{
    if (m_pAudioPlayer) {
        m_pAudioPlayer->close();
        m_layout.removeWidget(m_pAudioPlayer);
        delete m_pAudioPlayer;
        m_pAudioPlayer = nullptr;
    }
    if (m_pVideostreamer) {
        // The controller must let go of the player before it is deleted, or it would keep a
        // dangling pointer.
        KVVideoPlayerController::instance()->setLessonPlayer(nullptr);
        m_layout.removeWidget(m_pVideostreamer);
        delete m_pVideostreamer;
        m_pVideostreamer = nullptr;
    }
    // Only now, after both players are deleted, is the medium they point to released.
    m_pMedium.reset();
    if (m_pContentLayout) {
        // removeItem() merely detaches the layout, so the button, the label and the layout itself
        // are deleted by hand.
        m_layout.removeItem(m_pContentLayout);
        delete m_pAttachmentButton;
        delete m_pLabel;
        delete m_pContentLayout;
    }
    if (m_pEbookReader) {
        // The reader is shut down before it is deleted. Its guarded pointer then becomes null by
        // itself and needs no reset below.
        m_layout.removeWidget(m_pEbookReader);
        m_pEbookReader->shutdown();
        m_pEbookReader->hide();
        delete m_pEbookReader;
    }
    m_pContentLayout = nullptr;
    m_pAttachmentButton = nullptr;
    m_pLabel = nullptr;
    m_sAttachmentPath = QString();
    m_mediaWidget.hide();
    m_cardArea.show();
    emit signalHidden();
}

bool KVMediaLessonArea::isShown() const
{
    // Asks for the widget's own hidden flag. isVisible() would also say no when the page around it
    // is not on screen.
    return !m_mediaWidget.isHidden();
}

QString KVMediaLessonArea::attachmentPath() const
{
    return m_sAttachmentPath;
}

QPushButton* KVMediaLessonArea::attachmentButton() const
{
    return m_pAttachmentButton;
}

QLabel* KVMediaLessonArea::notice() const
{
    return m_pLabel;
}

KVEbookReader* KVMediaLessonArea::ebookReader() const
{
    return m_pEbookReader;
}

KVMediaPlayer2* KVMediaLessonArea::audioPlayer() const
{
    return m_pAudioPlayer;
}

KVVideostreamer* KVMediaLessonArea::videoPlayer() const
{
    return m_pVideostreamer;
}

void KVMediaLessonArea::slotOpenAttachment()
{
    // Checked at the click and not only when the lesson was opened, because the file may have gone
    // in between.
    if (m_sAttachmentPath.isEmpty() || !QFileInfo::exists(m_sAttachmentPath)) {
        KVLogger::instance()->logError(QStringLiteral("The attachment file of the lesson is missing or refused."));
        emit signalError(KVLanguageText::ui(KVTextId::PageAttachmentMissing));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_sAttachmentPath));
}
