/*
 * Handles files dropped on the lesson tree one URL at a time. drop() accepts the event and hands
 * each URL to dropUrl, whose false result ends the whole drop, also after a document that was
 * imported. Audio files go on to dropAudioFiles, where m_bCopying and m_pendingAudio make a drop
 * that arrives during a copy wait for its turn.
 */
#include "KVLessonFileDrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVMediaService.h"
#include "KVMultimediaLessonImport.h"
#include "KVMyLessonsGuiState.h"
#include "KVTreeViewCategoryLesson.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

}

KVLessonFileDrop::KVLessonFileDrop(KVTreeViewCategoryLesson& tree)
    : QObject(&tree)
    , m_tree(tree)
{
}

bool KVLessonFileDrop::carriesFiles(const QDropEvent* event)
{
    return event->mimeData() && event->mimeData()->hasUrls();
}

void KVLessonFileDrop::showMessage(qint64 titleId, qint64 textId)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), KVLanguageText::ui(textId),
                               KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
}

void KVLessonFileDrop::drop(QDropEvent* event)
{
    if (guiState()->isCurrentCategoryNull()) {
        event->ignore();
        return;
    }
    m_tree.clearTreeSelection();
    // Accepted before the loop, so that dropUrl and the format check below can still withdraw it
    // with ignore().
    event->acceptProposedAction();
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!dropUrl(url, event))
            return;
    }
    // The drag source must not take an image as moved.
    for (const QString& format : event->mimeData()->formats()) {
        if (format.contains(QLatin1String("image")))
            event->ignore();
    }
}

bool KVLessonFileDrop::dropUrl(const QUrl& url, QDropEvent* event)
{
    // Qt lists its image formats in lower case, so "Photo.PNG" has to become "png" to match. The
    // test comes before the scheme check, so links to web images are refused as well.
    const QByteArray suffix = QFileInfo(url.path()).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix)) {
        showMessage(KVTextId::DropNoticeTitle, KVTextId::DropImageRefused);
        event->ignore();
        return false;
    }
    // Other links are skipped without a message and the drop goes on with the next URL.
    if (!url.scheme().contains(QLatin1String("file")))
        return true;
    bool supported = false;
    KVConnection::KVMediaType type = KVConnection::KVMediaTypeInvalid;
    m_tree.copyService().checkIfMimetypeIsSupported(supported, type, QString::fromLatin1(suffix));
    if (!supported) {
        showMessage(KVTextId::DropUnsupportedTitle, KVTextId::DropUnsupportedText);
        return false;
    }
    switch (type) {
    case KVConnection::KVMediaTypeEpub:
        showMessage(KVTextId::DropNoticeTitle, KVTextId::DropEpubNotice);
        return false;
    case KVConnection::KVMediaTypeVideo:
        showMessage(KVTextId::DropNoticeTitle, KVTextId::DropVideoNotice);
        return false;
    case KVConnection::KVMediaTypeAttachment:
        // The import reports its own failures; the drop ends either way.
        m_tree.copyService().importLessonAttachment(&m_tree, url.toLocalFile());
        return false;
    case KVConnection::KVMediaTypeAudio:
        if (m_bCopying) {
            // Returning true lets the later drop queue its remaining audio files too, instead of
            // starting a second copy inside the first.
            m_pendingAudio.append(url.toLocalFile());
            return true;
        }
        return dropAudioFiles(url.toLocalFile());
    default:
        return false;
    }
}

// A drop that comes while a copy runs leaves its audio files to this loop,
// so that one copy follows the other.
bool KVLessonFileDrop::dropAudioFiles(const QString& firstPath)
{
    m_bCopying = true;
    bool succeeded = dropAudio(firstPath);
    // If b and c are dropped while a is copied, they follow in that order. Should b fail, c is not
    // tried, and the list is cleared so that it cannot turn up after a later drop.
    while (succeeded && !m_pendingAudio.isEmpty())
        succeeded = dropAudio(m_pendingAudio.takeFirst());
    m_pendingAudio.clear();
    m_bCopying = false;
    return succeeded;
}

bool KVLessonFileDrop::dropAudio(const QString& path)
{
    // Each file gets a lesson of its own at the top of the category.
    guiState()->setCurrentLesson(nullptr);
    KVMultimediaLessonImport import(m_tree.copyService(), m_tree, KVMultimediaLessonImport::Audio);
    return import.run(path);
}
