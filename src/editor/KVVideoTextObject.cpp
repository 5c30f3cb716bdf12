/*
 * Puts a video player into a label on the editor's viewport and keeps it registered with the
 * shared player controller from construction to destruction. The media's name becomes a source
 * only through videoFilePath(); without a path the player gets its title and size but no URL. Size
 * changes flow from the player to the text object.
 */
#include "KVVideoTextObject.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTextEdit>

#include "KVLogger.h"
#include "KVMedia.h"
#include "KVSettingsService.h"
#include "KVVideoPlayerController.h"
#include "KVVideostreamer.h"

KVVideoTextObject::KVVideoTextObject(QTextEdit* editor, KVMedia* media, QSize size)
    : KVTextObject(editor)
    , m_pFrame(new QLabel(editor->viewport()))
{
    setMedia(media);
    setViewport(m_pFrame);
    m_pPlayer = new KVVideostreamer(media, KVVideostreamer::VideoplayerModeCard, m_pFrame);
    m_pPlayer->resize(size);
    const QString name = media ? media->getMediaName() : QString();
    const QString path = videoFilePath(KVSettingsService::getDefaultMediaDir(), name);
    if (!path.isEmpty())
        m_pPlayer->setVideoUrl(path);
    m_pPlayer->setVideoTitle(media ? media->getOriginalMediaName() : QString());
    // The signal is connected only after this, so the starting size is taken over by hand.
    setSize(m_pPlayer->size());
    connect(m_pPlayer, SIGNAL(signalSizeChanged(QSize)), this, SLOT(setSize(QSize)));
    KVVideoPlayerController::instance()->addPlayer(m_pPlayer);
}

KVVideoTextObject::~KVVideoTextObject()
{
    KVVideoPlayerController::instance()->stopCurrentPlayback();
    KVVideoPlayerController::instance()->removePlayer(m_pPlayer);
}

// Media names come with synchronisation: only a plain name that stays inside
// the media folder becomes a source.
QString KVVideoTextObject::videoFilePath(const QString& mediaFolder, const QString& mediaName)
{
    const QString folder = QDir::cleanPath(mediaFolder);
    // cleanPath resolves ".." before the prefix test: in the folder "/m", "../x.mp4" becomes
    // "/x.mp4" and fails. The slash in the prefix also keeps a neighbour such as "/m2" out.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + mediaName);
    const bool inside = !mediaName.isEmpty() && KVMedia::isPlainMediaName(mediaName)
                        && path.startsWith(folder + QLatin1Char('/'));
    if (!inside) {
        KVLogger::instance()->logWarning(
            QStringLiteral("KVVideoTextObject: the video name \"%1\" is no plain media name; no source.").arg(mediaName));
        return QString();
    }
    // A missing file gives an empty path too, but without a warning.
    return QFileInfo(path).isFile() ? path : QString();
}

bool KVVideoTextObject::eventFilter(QObject*, QEvent*)
{
    // False lets each event go on to its target.
    return false;
}

QString KVVideoTextObject::sourceUrl() const
{
    return QStringLiteral("kvvideo_") + (media() ? media()->getMediaName() : QStringLiteral("0"));
}

void KVVideoTextObject::stopPlayerOnHide()
{
    m_pPlayer->stopPlayback();
}

KVVideostreamer* KVVideoTextObject::player() const
{
    return m_pPlayer;
}
