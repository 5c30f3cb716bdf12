/*
 * Takes one file through the refusal, size and extension checks, puts it into the store, has the
 * tree create a lesson and then saves the medium and the lesson. Two members carry what a later
 * failure must undo: m_copiedFile for a plain copy, m_unpublishedName for an encrypted one. An
 * e-book sets neither, since its bytes travel inside the KVMedia until that is stored. An
 * encrypted copy is published only after both stores have succeeded. run() does not ask
 * lessonCanBeCreated() itself, so a caller has to ask it first.
 */
#include "KVMultimediaLessonImport.h"

#include <stdexcept>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVEbookArchive.h"
#include "KVEbookCheck.h"
#include "KVErrorObj.h"
#include "KVFileRefusal.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonImportTarget.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVMyLessonsGuiState.h"
#include "KVProgressDialog.h"
#include "KVRegularFile.h"
#include "texts/lessons-views.h"
#include "texts/media-ebook.h"
#include "texts/media.h"

// This is 10 * 1024 * 1024 bytes. Change it together with MaximumAttachmentMegabytes, which is the
// limit the notices name.
const qint64 KVMultimediaLessonImport::MaximumAttachmentSize = 10485760;
const int KVMultimediaLessonImport::MaximumAttachmentMegabytes = 10;
// Equal to 100 seconds, after which runEncryptedCopy() stops waiting for the copier's signal.
const int KVMultimediaLessonImport::CopyWaitMs = 100000;

KVMultimediaLessonImport::KVMultimediaLessonImport(KVMediaService& service, KVLessonImportTarget& tree, Kind kind)
    : m_service(service)
    , m_tree(tree)
    , m_kind(kind)
{
}

bool KVMultimediaLessonImport::lessonCanBeCreated() const
{
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    if (state->isCurrentCategoryNull())
        return false;
    // No current lesson at all is no obstacle; only a current multimedia lesson blocks the import.
    KVLesson* current = state->getCurrentLesson();
    // The tree would create nothing, and the import would then rewrite the
    // current lesson: refuse before anything is copied.
    if (current && current->isMultimediaLesson()) {
        showNotice(KVTextId::MediaImportNoticeTitle, KVLanguageText::ui(KVTextId::MediaImportBelowMultimedia));
        return false;
    }
    return true;
}

bool KVMultimediaLessonImport::run(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo file(fileName);
    if (!fileIsAccepted(file))
        return false;
    KVMedia medium;
    medium.appendMediaFiletype(file.suffix());
    // A step that fails here has noted no copy in either member, so there is nothing to remove
    // before returning.
    if (!putIntoStore(medium, file))
        return false;
    QString title = file.fileName();
    KVLesson* lesson = m_tree.createMultimediaLesson(title);
    if (!lesson) {
        // The tree has told the user why.
        removeCopiedFile();
        return false;
    }
    // The lesson exists in the tree by now, so a failure from here on has to undo the lesson as
    // well as the copied file.
    if (!storeMediumAndLesson(medium, *lesson, file)) {
        // The lesson is deleted here, so the notice below must use title and no longer the
        // pointer.
        takeBack(lesson);
        showNotice(KVTextId::MediaImportFailedTitle, KVLanguageText::ui(KVTextId::MediaImportStoreFailed).arg(title));
        return false;
    }
    // Only now, with medium and lesson stored, does the encrypted copy become final; until this
    // point removeCopiedFile() could still discard it.
    if (!m_unpublishedName.isEmpty())
        m_tree.copyService().publishStoredFile(m_unpublishedName);
    // A name left here would make a later removeCopiedFile() of this object discard a file that is
    // already published.
    m_unpublishedName.clear();
    m_tree.reselectCurrentLesson();
    return true;
}

bool KVMultimediaLessonImport::fileIsAccepted(const QFileInfo& file) const
{
    // The checks stop at the first that fails, so an attachment that is both too large and of a
    // wrong type draws one notice and not two.
    const QString refusal = KVFileRefusal::of(file.filePath());
    if (!refusal.isEmpty()) {
        showNotice(KVTextId::MediaImportFailedTitle, refusal);
        return false;
    }
    return sizeIsAccepted(file) && extensionIsAccepted(file.suffix());
}

bool KVMultimediaLessonImport::sizeIsAccepted(const QFileInfo& file) const
{
    const qint64 size = file.size();
    switch (m_kind) {
    case Video:
    case Audio:
        // There is no upper bound for video and audio.
        return size > 0;
    case Epub:
        // An empty book is within this bound and is left to the steps that read and check it.
        if (size <= KVEbookArchive::MaximumFileBytes)
            return true;
        refuseBook(file, KVEbookArchive::Fault::FileSize);
        return false;
    case Attachment:
        break;
    }
    // The limit itself is still allowed: 10485760 bytes pass, 10485761 are refused.
    if (size > MaximumAttachmentSize) {
        showNotice(KVTextId::MediaImportNoticeTitle,
                   KVLanguageText::ui(KVTextId::MediaImportAttachmentTooLarge).arg(MaximumAttachmentMegabytes));
        return false;
    }
    if (size <= 0) {
        showNotice(KVTextId::MediaImportNoticeTitle,
                   KVLanguageText::ui(KVTextId::MediaImportAttachmentEmpty).arg(MaximumAttachmentMegabytes));
        return false;
    }
    return true;
}

bool KVMultimediaLessonImport::extensionIsAccepted(const QString& extension) const
{
    const QStringList accepted = acceptedExtensions();
    // QFileInfo::suffix() gives what follows the last dot, without the dot, so "Song.MP3" is
    // looked up as "MP3" and matches an accepted "mp3". A name without a suffix is refused before
    // the list is searched.
    if (!extension.isEmpty() && accepted.contains(extension, Qt::CaseInsensitive))
        return true;
    // The first dot is put in front and the others come from the separator: "pdf" and "txt" are
    // shown as ".pdf, .txt".
    if (m_kind == Attachment)
        showNotice(KVTextId::MediaImportNoticeTitle,
                   KVLanguageText::ui(KVTextId::MediaImportAttachmentUnsupported)
                       .arg(QLatin1Char('.') + accepted.join(QStringLiteral(", ."))));
    else
        showNotice(KVTextId::MediaImportUnsupportedTitle, KVLanguageText::ui(KVTextId::MediaImportUnsupported));
    return false;
}

QStringList KVMultimediaLessonImport::acceptedExtensions() const
{
    // Without a default label the compiler can warn about a new Kind that has no case here; the
    // same holds for mediaType().
    switch (m_kind) {
    case Video:
        return m_service.getSupportedVideoTypes();
    case Epub:
        return m_service.getSupportedEpubTypes();
    case Audio:
        return m_service.getSupportedAudioTypes();
    case Attachment:
        break;
    }
    return m_service.getSupportedAttachmentTypes();
}

bool KVMultimediaLessonImport::putIntoStore(KVMedia& medium, const QFileInfo& file)
{
    // The check runs on the very bytes that were read into the medium, not on a second reading of
    // the file, so what is checked is what gets stored.
    if (m_kind == Epub)
        return readIntoMedium(medium, file) && bookIsReadable(medium.getMediaAsBytes(), file);
    if (m_kind == Audio)
        return copyAudioIntoStore(medium, file);
    // Video and attachments share this plain copy; the other two kinds have returned above.
    QString failure;
    const KVBackgroundCopy::Result copied = m_service.storeStreamingVideoUnencrypted(
        file.filePath(), medium.getMediaName(), file.size(), m_tree.noticeParent(), &failure);
    if (copied == KVBackgroundCopy::Result::Cancelled) {
        return cancelled(file);
    }
    if (copied == KVBackgroundCopy::Result::Failed) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: the import could not copy %1 into the media store.").arg(file.fileName()));
        // The failure text of the copy and the target path go to KVDiskFull, with the general
        // sentence as the text to fall back on.
        showNotice(KVTextId::MediaImportFailedTitle,
                   KVDiskFull::messageOr(failure, m_service.mediaFilePath(medium.getMediaName()),
                                         KVLanguageText::ui(KVTextId::MediaImportCopyFailed).arg(file.fileName())));
        return false;
    }
    // Noted only once the copy is complete, for removeCopiedFile() to delete should the lesson or
    // its storing fail.
    m_copiedFile = m_service.mediaFilePath(medium.getMediaName());
    return true;
}

bool KVMultimediaLessonImport::copyAudioIntoStore(KVMedia& medium, const QFileInfo& file)
{
    // removeID3Tags() may point this variable at a tag-free copy. It has to be a separate
    // variable, because the comparison with the original path below tells whether such a copy was
    // made.
    QString source = file.filePath();
    switch (m_service.removeID3Tags(source, m_tree.noticeParent())) {
    // Where the tags cannot be told from the audio the import ends; the file is not copied with
    // its tags instead.
    case KVMediaService::TagRemoval::Damaged:
        showNotice(KVTextId::MediaImportFailedTitle, KVLanguageText::ui(KVTextId::MediaTagsDamaged).arg(file.fileName()));
        return false;
    case KVMediaService::TagRemoval::Cancelled:
        return cancelled(file);
    case KVMediaService::TagRemoval::Removed:
    case KVMediaService::TagRemoval::Untouched: break;
    }
    // An unchanged path is the user's own file, which must not reach removeTagFreeCopy().
    const bool tagFree = source != file.filePath();
    // The result is kept and not returned at once, so that the temporary source is deleted after a
    // failed copy as well as after a good one.
    const bool copied = runEncryptedCopy(source, medium.getMediaName());
    // The copy has ended: its tag-free source is not needed any more.
    if (tagFree && !m_service.removeTagFreeCopy(source))
        KVLogger::instance()->logError(QStringLiteral("Deleting the temporary MP3 copy failed (%1)").arg(source));
    return copied;
}

bool KVMultimediaLessonImport::runEncryptedCopy(const QString& source, const QString& mediaName)
{
    // The tree's copy runs on its own and reports by signal. A local event loop turns it into a
    // call that returns when the copy has ended or the time is up, while events are still handled
    // in between.
    KVMediaService& copier = m_tree.copyService();
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // Heard from before the copy starts: the worker may finish at once.
    QObject::connect(&copier, &KVMediaService::signalFilesaved, &loop, &QEventLoop::quit);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // An exception here means there is no copy to wait for, so its text is shown and the method
    // returns without entering the loop.
    try {
        m_tree.startMediaCopy(source, mediaName);
    } catch (const std::runtime_error& error) {
        const QString text = QString::fromStdString(error.what());
        KVLogger::instance()->logError(QStringLiteral("Media can not be imported into tree (%1)").arg(text));
        showNotice(KVTextId::MediaImportFailedTitle, text);
        return false;
    }
    timeout.start(CopyWaitMs);
    loop.exec();
    // A single-shot timer is inactive once it has fired. If it is still active, the loop was ended
    // by the copier's signal and not by the timeout.
    const bool ended = timeout.isActive();
    if (ended && copier.lastCopySucceeded()) {
        // From here on run() must either publish this name or have removeCopiedFile() discard it.
        m_unpublishedName = mediaName;
        return true;
    }
    KVLogger::instance()->logError(QStringLiteral("Media can not be imported into tree (%1): the copy %2")
                                       .arg(mediaName, ended ? QStringLiteral("failed")
                                                             : QStringLiteral("did not end in time")));
    const QString otherwise = KVLanguageText::ui(KVTextId::MediaImportCopyFailed).arg(QFileInfo(source).fileName());
    // The copier is asked for its failure only when the copy has ended; after a timeout this copy
    // has no result yet, so the general text is used.
    showNotice(KVTextId::MediaImportFailedTitle, ended ? copier.lastCopyFailureOr(otherwise) : otherwise);
    return false;
}

// The bound holds for what is read, whatever the size said before.
bool KVMultimediaLessonImport::readIntoMedium(KVMedia& medium, const QFileInfo& file) const
{
    QByteArray bytes;
    switch (KVRegularFile::read(file.filePath(), KVEbookArchive::MaximumFileBytes, bytes)) {
    case KVRegularFile::Read::Done:
        medium.setData(bytes);
        return true;
    case KVRegularFile::Read::Special:
        showNotice(KVTextId::MediaImportFailedTitle, KVFileRefusal::notRegular(file.filePath()));
        return false;
    // A file that grew past the limit after sizeIsAccepted() gets the same refusal as one that was
    // too large from the start.
    case KVRegularFile::Read::TooLarge:
        refuseBook(file, KVEbookArchive::Fault::FileSize);
        return false;
    case KVRegularFile::Read::Changed:
        showNotice(KVTextId::MediaImportFailedTitle, KVFileRefusal::changedWhileRead(file.filePath()));
        return false;
    // Failed alone leaves the switch; the other results have returned with their own notice or
    // with the data.
    case KVRegularFile::Read::Failed:
        break;
    }
    const QString message = KVLanguageText::ui(KVTextId::MediaFileCannotBeOpened).arg(file.fileName());
    KVLogger::instance()->logError(message);
    showNotice(KVTextId::MediaImportFailedTitle, message);
    return false;
}

// A book the reader could not show is refused with the reason, before anything is stored.
bool KVMultimediaLessonImport::bookIsReadable(const QByteArray& book, const QFileInfo& file) const
{
    const KVEbookArchive::Fault fault = checkBook(book, file);
    if (fault == KVEbookArchive::Fault::None)
        return true;
    // A cancel arrives as a fault like the others, but it was the user's choice, so it is logged
    // as information and no notice follows.
    if (fault == KVEbookArchive::Fault::Cancelled)
        KVLogger::instance()->logInformation(QStringLiteral("The import of the e-book %1 was cancelled").arg(file.fileName()));
    else
        refuseBook(file, fault);
    return false;
}

KVEbookArchive::Fault KVMultimediaLessonImport::checkBook(const QByteArray& book, const QFileInfo& file) const
{
    KVEbookCheck check(book);
    QFuture<KVEbookArchive::Fault> checked = check.future();
    KVProgressDialog dialog(KVLanguageText::ui(KVTextId::EbookCheckProgressTitle),
                            KVLanguageText::ui(KVTextId::EbookCheckProgressText).arg(file.fileName()),
                            KVLanguageText::ui(KVTextId::EbookCheckProgressCancel), m_tree.noticeParent());
    // Both functions capture locals by reference, which is sound because waitFor() runs them only
    // while this method waits in it.
    const bool ended =
        dialog.waitFor([&checked]() { return checked.isFinished(); }, [&check]() { return check.thousandths(); });
    if (!ended)
        check.cancel();
    // Waited for after a cancel too: the worker has to be done before check and the book it was
    // given can go away.
    checked.waitForFinished();
    // A cancel counts even if the check finished at the last moment; its result is then not looked
    // at.
    return ended ? checked.result() : KVEbookArchive::Fault::Cancelled;
}

bool KVMultimediaLessonImport::cancelled(const QFileInfo& file) const
{
    KVLogger::instance()->logInformation(QStringLiteral("The import of %1 was cancelled").arg(file.fileName()));
    return false;
}

void KVMultimediaLessonImport::refuseBook(const QFileInfo& file, KVEbookArchive::Fault fault) const
{
    KVLogger::instance()->logError(
        QStringLiteral("The e-book %1 is refused at its import (%2)").arg(file.fileName(), KVEbookArchive::word(fault)));
    showNotice(KVTextId::MediaImportFailedTitle,
               KVLanguageText::ui(KVTextId::EbookImportRefused).arg(file.fileName(), KVEbookArchive::reason(fault)));
}

bool KVMultimediaLessonImport::storeMediumAndLesson(KVMedia& medium, KVLesson& lesson, const QFileInfo& file) const
{
    KVDatabase* database = KVDAOService::getDatabase();
    lesson.setMultimediaType(mediaType());
    // The medium refers to the lesson by its ID, which is why the tree has to create the lesson
    // before the medium can be stored.
    medium.setFKLesson(lesson.getID());
    medium.setOriginalMediaName(file.fileName());
    medium.setType(mediaType());
    medium.setModified(true);
    // The medium goes first: the lesson is marked as a multimedia lesson and stored only when
    // there is a medium for it to show.
    if (!database->storeMedia(medium, true)) {
        KVLogger::instance()->logError(QStringLiteral("StoreMedia failed"));
        return false;
    }
    // The title stays the one the tree made unique among the lesson's siblings.
    lesson.setMultimediaLesson(true);
    lesson.setAccordingMediaName(medium.getMediaName());
    lesson.setModified(true);
    // Needs a current category, the condition lessonCanBeCreated() asks about.
    lesson.setCategoryForeignKey(KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getID());
    if (!database->storeLesson(&lesson, lesson.getCategoryForeignKey(), lesson.getParentlessonForeignkey())) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: the imported multimedia lesson %1 could not be stored.").arg(lesson.getID()));
        return false;
    }
    return true;
}

void KVMultimediaLessonImport::takeBack(KVLesson* lesson)
{
    // Deleting the lesson also deletes a medium stored for it.
    const int lessonId = lesson->getID();
    // The ID was read beforehand because the lesson must not be touched once deleteLesson() has
    // had it.
    if (!m_tree.deleteLesson(lesson))
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: the unfinished multimedia lesson %1 could not be deleted.").arg(lessonId));
    // Runs even when the lesson could not be deleted, so the copy does not stay behind as well.
    removeCopiedFile();
}

// Undoes whichever copy was noted and does nothing when none was, as for an e-book. Both members
// end up empty, so a second call has no effect.
void KVMultimediaLessonImport::removeCopiedFile()
{
    if (!m_unpublishedName.isEmpty())
        m_tree.copyService().discardStoredFile(m_unpublishedName);
    m_unpublishedName.clear();
    // A file that cannot be removed is only logged; its path is forgotten below and not tried
    // again.
    if (!m_copiedFile.isEmpty() && !QFile::remove(m_copiedFile))
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: the copy %1 of a failed import could not be removed.").arg(m_copiedFile));
    m_copiedFile.clear();
}

void KVMultimediaLessonImport::showNotice(qint64 titleId, const QString& text) const
{
    KVInputDialog::showMessage(m_tree.noticeParent(), KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

// storeMediumAndLesson() sets this one value on both the lesson and its medium, so the two agree.
KVConnection::KVMediaType KVMultimediaLessonImport::mediaType() const
{
    switch (m_kind) {
    case Video:
        return KVConnection::KVMediaTypeStreamingVideo;
    case Epub:
        return KVConnection::KVMediaTypeEpub;
    case Audio:
        return KVConnection::KVMediaTypeAudio;
    case Attachment:
        break;
    }
    return KVConnection::KVMediaTypeAttachment;
}
