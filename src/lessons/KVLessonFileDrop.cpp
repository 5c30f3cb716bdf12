#include "KVLessonFileDrop.h"

#include <memory>
#include <stdexcept>

#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMyLessonsGuiState.h"
#include "KVTreeViewCategoryLesson.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

// As long as the media container waits for a copy.
const int CopyWaitMs = 100000;

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

KVLogger* logger()
{
    return KVLogger::instance();
}

}

KVLessonFileDrop::KVLessonFileDrop(KVTreeViewCategoryLesson& tree)
    : QObject(&tree)
    , m_tree(tree)
    , m_copyService(KVMediaService::StoringModeEncrypt)
    , m_copyWaitMs(CopyWaitMs)
{
}

bool KVLessonFileDrop::carriesFiles(const QDropEvent* event)
{
    return event->mimeData() && event->mimeData()->hasUrls();
}

void KVLessonFileDrop::setCopyWaitMs(int milliseconds)
{
    m_copyWaitMs = milliseconds;
}

void KVLessonFileDrop::showMessage(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

void KVLessonFileDrop::drop(QDropEvent* event)
{
    if (guiState()->isCurrentCategoryNull()) {
        event->ignore();
        return;
    }
    m_tree.clearTreeSelection();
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
    const QString path = url.toLocalFile();
    const QByteArray suffix = QFileInfo(url.path()).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && QImageReader::supportedImageFormats().contains(suffix)) {
        showMessage(KVTextId::DropNoticeTitle, KVLanguageText::ui(KVTextId::DropImageRefused));
        event->ignore();
        return false;
    }
    if (!url.scheme().contains(QLatin1String("file")))
        return true;
    bool supported = false;
    KVConnection::KVMediaType type = KVConnection::KVMediaTypeInvalid;
    m_copyService.checkIfMimetypeIsSupported(supported, type, QString::fromLatin1(suffix));
    if (!supported) {
        showMessage(KVTextId::DropUnsupportedTitle, KVLanguageText::ui(KVTextId::DropUnsupportedText));
        return false;
    }
    switch (type) {
    case KVConnection::KVMediaTypeEpub:
        showMessage(KVTextId::DropNoticeTitle, KVLanguageText::ui(KVTextId::DropEpubNotice));
        return false;
    case KVConnection::KVMediaTypeVideo:
        showMessage(KVTextId::DropNoticeTitle, KVLanguageText::ui(KVTextId::DropVideoNotice));
        return false;
    case KVConnection::KVMediaTypeAttachment:
        showMessage(KVTextId::DropNoticeTitle, KVLanguageText::ui(KVTextId::DropAttachmentNotice));
        return false;
    case KVConnection::KVMediaTypeAudio:
        if (m_bCopying) {
            m_pendingAudio.append(path);
            return true;
        }
        return dropAudioFiles(path);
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
    while (succeeded && !m_pendingAudio.isEmpty())
        succeeded = dropAudio(m_pendingAudio.takeFirst());
    m_pendingAudio.clear();
    m_bCopying = false;
    return succeeded;
}

bool KVLessonFileDrop::dropAudio(const QString& path)
{
    auto medium = std::make_unique<KVMedia>();
    medium->setType(KVConnection::KVMediaTypeAudio);
    medium->setOriginalMediaName(QFileInfo(path).fileName());
    QString copyPath = path;
    bool tagFree = false;
    m_copyService.removeID3Tags(copyPath, tagFree);
    const bool copied = copyIntoStore(copyPath, medium->getMediaName());
    // The copy has ended: its tag-free source is not needed any more.
    if (tagFree && !QFile::remove(copyPath))
        logger()->logError(QStringLiteral("Deleting the temporary MP3 copy failed (%1)").arg(copyPath));
    if (!copied)
        return false;
    if (!createAudioLesson(*medium)) {
        removeStoredFile(medium->getMediaName());
        return false;
    }
    reselectCurrentLesson();
    return true;
}

bool KVLessonFileDrop::copyIntoStore(const QString& path, const QString& mediaName)
{
    try {
        m_copyService.setFilenamesAndInitialize(path, mediaName, KVMediaService::DirectoryModeMediaFolder);
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromStdString(error.what());
        logger()->logError(QStringLiteral("Media can not be imported into tree (%1)").arg(text));
        showMessage(KVTextId::DropMediaCopyErrorTitle, text);
        return false;
    }
    const bool ended = runCopy();
    if (ended && m_copyService.lastCopySucceeded())
        return true;
    logger()->logError(QStringLiteral("Media can not be imported into tree (%1): the copy %2")
                           .arg(mediaName, ended ? QStringLiteral("failed") : QStringLiteral("did not end in time")));
    if (ended)
        removeStoredFile(mediaName);
    showMessage(KVTextId::DropMediaCopyErrorTitle,
                KVLanguageText::ui(KVTextId::DropMediaCopyIncomplete).arg(QFileInfo(path).fileName()));
    return false;
}

// Waits for the copy as the media container does; the end is heard from
// before the copy starts, since the worker may finish at once.
bool KVLessonFileDrop::runCopy()
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&m_copyService, &KVMediaService::signalFilesaved, &loop, &QEventLoop::quit);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_copyService.processSaving();
    timeout.start(m_copyWaitMs);
    loop.exec();
    return timeout.isActive();
}

// The lesson and its medium are stored together or not at all.
KVLesson* KVLessonFileDrop::createAudioLesson(KVMedia& medium)
{
    KVCategory* category = guiState()->getCurrentCategory();
    // Each file gets a lesson of its own at the top of the category.
    guiState()->setCurrentLesson(nullptr);
    QString title = medium.getOriginalMediaName();
    KVLesson* lesson = category ? m_tree.slotMenuActionAddLesson(title, true) : nullptr;
    if (!lesson)
        return nullptr;
    lesson->setMultimediaType(KVConnection::KVMediaTypeAudio);
    medium.setFKLesson(lesson->getID());
    medium.setModified(true);
    KVDatabase* database = KVDAOService::getDatabase();
    if (!database->storeMedia(medium, true)) {
        logger()->logError(QStringLiteral("The medium of the dropped file %1 was not stored").arg(title));
        removeLesson(lesson);
        showMessage(KVTextId::DropMediaCopyErrorTitle, KVLanguageText::ui(KVTextId::DropMediaNotStored).arg(title));
        return nullptr;
    }
    lesson->setTitle(medium.getOriginalMediaName());
    lesson->setMultimediaLesson(true);
    lesson->setAccordingMediaName(medium.getMediaName());
    lesson->setModified(true);
    lesson->setCategoryForeignKey(category->getID());
    database->storeLesson(lesson, lesson->getCategoryForeignKey(), lesson->getParentlessonForeignkey());
    return lesson;
}

void KVLessonFileDrop::removeLesson(KVLesson* lesson)
{
    KVCategoryLessonModel& model = m_tree.categoryLessonModel();
    QModelIndex index;
    if (model.findLessonIndex(index, lesson))
        model.removeRow(index.row(), index.parent());
    KVDAOService::getDatabase()->deleteLessonWithAllSubobjects(lesson);
    if (KVCategory* category = guiState()->getCurrentCategory())
        category->getLessons().remove(lesson);
    m_tree.clearTreeSelection();
    delete lesson;
}

void KVLessonFileDrop::removeStoredFile(const QString& mediaName)
{
    const QString stored = m_copyService.mediaFilePath(mediaName);
    if (!stored.isEmpty() && QFile::exists(stored) && !QFile::remove(stored))
        logger()->logError(QStringLiteral("The copy of a dropped file could not be removed (%1)").arg(mediaName));
}

// Runs the selection handling once more, so that the new lesson shows.
void KVLessonFileDrop::reselectCurrentLesson()
{
    QItemSelectionModel* selection = m_tree.selectionModel();
    if (!selection || !selection->currentIndex().isValid())
        return;
    const QModelIndex current = selection->currentIndex();
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    selection->setCurrentIndex(current, QItemSelectionModel::Select);
}
