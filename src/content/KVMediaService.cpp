/*
 * Copies media between ordinary files and the encrypted media store, and carries the imports built
 * on that. For a store copy, setFilenamesAndInitialize opens the source and settles the
 * destination, processSaving starts a worker, and the worker ends in finishCopy, which records the
 * outcome and emits signalFilesaved. The storing mode decides which of the two files is source and
 * which is destination. Both files, the stream and the outcome fields are shared with the worker,
 * so one service handles one copy at a time. Card videos and MP3 files without tags go through
 * KVBackgroundCopy instead and leave that state alone.
 */
#include "KVMediaService.h"

#include <stdexcept>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMediaContent>
#include <QMediaPlaylist>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent>

#include "KVBackgroundCopy.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVDiskFullWatch.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileDialogHandler.h"
#include "KVFileRefusal.h"
#include "KVIODevice.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaStoreFiles.h"
#include "KVMp3TagAreas.h"
#include "KVMultimediaLessonImport.h"
#include "KVPrivateFiles.h"
#include "KVRegularFile.h"
#include "KVSettingsService.h"
#include "KVShopDialogHandler.h"
#include "texts/editor.h"
#include "texts/editor-input.h"
#include "texts/lessons-views.h"
#include "texts/media.h"

// 500 * 1024 * 1024 bytes. An encrypting copy still takes a file of exactly this size; a card
// video must be smaller.
const qint64 KVMediaService::MaximumMediaFileSize = 524288000;

namespace {

QString askForMediaFile(const QString& filter)
{
    return KVFileDialogHandler::getOpenFileName(KVFileDialogHandler::DIALOG_MEDIA,
                                                KVLanguageText::ui(KVTextId::MediaImportChooseFile), QString(), filter,
                                                QApplication::activeWindow(), QString(), QFileDialog::Options());
}

// Builds a file dialog filter: a label "Audio" with mp3 and wav gives "Audio ( *.mp3 *.wav )".
QString extensionFilter(qint64 labelId, const QStringList& extensions)
{
    QString filter = QStringLiteral("%1 ( ").arg(KVLanguageText::ui(labelId));
    for (const QString& extension : extensions)
        filter += QStringLiteral("*.%1 ").arg(extension);
    return filter + QLatin1Char(')');
}

// Refused imports ask for no file.
bool importLessonThroughDialog(KVMediaService& service, KVLessonImportTarget* tree,
                               KVMultimediaLessonImport::Kind kind, const QString& filter)
{
    if (!tree)
        return false;
    KVMultimediaLessonImport import(service, *tree, kind);
    return import.lessonCanBeCreated() && import.run(askForMediaFile(filter));
}

}

KVMediaService::KVMediaService(StoringMode mode, QObject* parent)
    : QObject(parent)
    , m_pStoredFile(new QFile)
    , m_pDevice(std::make_unique<KVIODevice>(m_pStoredFile, nullptr))
    , m_storingMode(mode)
    // The relay must live on this thread: the copies call it from their worker.
    , m_pOverlayRelay(KVShopDialogHandler::getInstance())
{
    // The stream stays bound to this file object while its name changes from copy to copy. It is
    // used for raw bytes alone, so no length prefixes get into the files.
    m_plainStream.setDevice(&m_plainFile);
    try {
        // If this throws, the folder stays empty and mediaFilePath refuses every name, so the
        // service can exist but stores nothing.
        m_mediaFolder = KVSettingsService::getDefaultMediaDir();
    } catch (const KVException&) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService::KVMediaService: Could not get the default media directory path!"));
    }
    // Written without dots and compared without regard to case. These lists serve both the dialog
    // filters and checkIfMimetypeIsSupported, so an extension added here changes both.
    m_videoTypes = QStringList{"ogg", "ogv", "mp4", "mpg", "mpeg", "ps", "avi", "asf", "wmv", "wma",
                               "mkv", "mka", "webm", "divx", "m2ts", "mts", "mov", "qt", "flv", "3gp"};
    m_audioTypes = QStringList{"mp3", "wav", "aiff"};
    m_epubTypes = QStringList{"epub"};
    m_attachmentTypes = QStringList{"doc", "docx", "odt", "pdf", "txt", "rtf", "xls", "xlsx",
                                    "ods", "csv", "ppt", "pptx", "odp", "eml", "html", "md"};
}

KVMediaService::~KVMediaService()
{
    // A copy still running writes through the files below.
    m_copyFuture.waitForFinished();
    m_plainStream.setDevice(nullptr);
}

// Returns an empty string for a refused name, which callers must check. The file itself need not
// exist.
QString KVMediaService::mediaFilePath(const QString& mediaName) const
{
    if (m_mediaFolder.isEmpty() || !KVMedia::isPlainMediaName(mediaName))
        return QString();
    const QString folder = QDir::cleanPath(m_mediaFolder);
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + mediaName);
    // The cleaned path must lie directly in the media folder: for the folder "/m", a path
    // "/m/sub/x.mp4" has the parent "/m/sub" and is refused.
    if (QFileInfo(path).absolutePath() != QFileInfo(folder).absoluteFilePath())
        return QString();
    return path;
}

// Prepares one copy and throws std::runtime_error with text for the user when the source cannot be
// opened, is too large to encrypt, or the destination name is refused. It closes and renames the
// files the worker uses, so it must not be called while isCopyRunning() is true.
void KVMediaService::setFilenamesAndInitialize(const QString& source, const QString& destination,
                                               StoringDirectoryMode dirMode)
{
    // Encrypting reads the plain file and writes the stored one; decrypting goes the other way.
    QFile& sourceFile = m_storingMode == StoringModeEncrypt ? m_plainFile : *m_pStoredFile;
    QFile& destinationFile = m_storingMode == StoringModeEncrypt ? *m_pStoredFile : m_plainFile;
    // A QFile must not be given a new name while it is open.
    closeFiles();
    // Cleared before anything can throw; otherwise abandonCopy could delete the finished file of
    // the previous copy.
    m_destinationPath.clear();
    sourceFile.setFileName(QString());
    sourceFile.setFileName(source);
    if (!KVRegularFile::open(sourceFile)) {
        const QString message = KVLanguageText::ui(KVTextId::MediaFileCannotBeOpened)
                                    .arg(QFileInfo(source).fileName())
                                + QStringLiteral(" (%1)").arg(sourceFile.errorString());
        KVLogger::instance()->logError(message);
        throw std::runtime_error(message.toStdString());
    }
    // This size is the reference for the whole encrypting copy: copyPlainIntoStore reads exactly
    // so many bytes and then checks that no more have appeared.
    m_sourceBytes = sourceFile.size();
    // An error status from an earlier copy stays in a QDataStream until it is reset, and would
    // make later raw writes fail.
    m_plainStream.resetStatus();
    if (m_storingMode == StoringModeEncrypt && m_sourceBytes > MaximumMediaFileSize) {
        sourceFile.close();
        KVLogger::instance()->logError(QStringLiteral("KVMediaService: refused %1: %2 bytes, more than the %3 taken")
                                           .arg(source)
                                           .arg(m_sourceBytes)
                                           .arg(MaximumMediaFileSize));
        throw std::runtime_error(KVLanguageText::ui(KVTextId::EditorFileTooLargeText).toStdString());
    }
    // An encrypted copy into the media folder is written under a temporary name, so a half-written
    // file does not appear under the final one. finishCopy leaves a successful copy there, for
    // publishStoredFile or discardStoredFile to settle.
    m_destinationIsTemporary = m_storingMode == StoringModeEncrypt && dirMode == DirectoryModeMediaFolder;
    if (m_destinationIsTemporary)
        KVMediaStoreFiles::sweepMediaStore();
    QString destinationPath = dirMode == DirectoryModeMediaFolder ? mediaFilePath(destination) : destination;
    // The final name has passed mediaFilePath by now; the temporary name derived from it has to
    // pass as well.
    if (m_destinationIsTemporary && !destinationPath.isEmpty())
        destinationPath = mediaFilePath(KVMediaStoreFiles::temporaryName(destination));
    if (destinationPath.isEmpty()) {
        sourceFile.close();
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: refused the destination %1: not a plain name in the media folder.")
                .arg(destination));
        throw std::runtime_error(
            KVLanguageText::ui(KVTextId::MediaNameNotPlain).arg(destination).toStdString());
    }
    destinationFile.setFileName(QString());
    destinationFile.setFileName(destinationPath);
    m_destinationPath = destinationPath;
    // Held after the last refusal, so that a throw above leaves no hold behind. finishCopy and
    // abandonCopy release it when they remove the file.
    if (m_destinationIsTemporary)
        KVMediaStoreFiles::hold(destinationPath);
    // The result is not looked at here: the worker tries again if the device is closed, and
    // reports the failure through finishCopy.
    m_pDevice->open(m_storingMode == StoringModeEncrypt ? QIODevice::WriteOnly : QIODevice::ReadOnly);
    // The service is prepared once per copy; a unique connection keeps repeated calls from adding
    // further ones.
    connect(this, SIGNAL(signalFilesaved()), this, SLOT(slotFilesaved()), Qt::UniqueConnection);
}

// Needs a preceding setFilenamesAndInitialize that did not throw. It returns at once;
// signalFilesaved announces the end, after success and failure alike.
void KVMediaService::processSaving()
{
    // The outcome fields are reset before the worker starts, because from then on the worker
    // writes them too.
    m_lastCopySucceeded = false;
    m_lastCopyError.clear();
    m_copyFinished = false;
    m_copyAbandoned = false;
    if (m_storingMode == StoringModeEncrypt)
        m_copyFuture = QtConcurrent::run(this, &KVMediaService::encryptingCopy);
    else
        m_copyFuture = QtConcurrent::run(this, &KVMediaService::decryptingCopy);
    m_copyWatcher.setFuture(m_copyFuture);
}

// The worker emits signalFilesaved shortly before it returns, so this can still be true for a
// moment when the signal is handled. Before the first copy it is false.
bool KVMediaService::isCopyRunning() const
{
    return !m_copyFuture.isFinished();
}

// Settled once signalFilesaved has been emitted; until then it reads false. A later abandonCopy
// turns a success back into false.
bool KVMediaService::lastCopySucceeded() const
{
    return m_lastCopySucceeded;
}

// Can be empty after a failed copy: stopping because of abandonCopy, or finding a stored file of
// the wrong size, sets no text.
QString KVMediaService::lastCopyError() const
{
    return m_lastCopyError;
}

bool KVMediaService::lastCopyRanOutOfSpace() const
{
    return !m_lastCopySucceeded && KVDiskFull::isDiskFullError(m_lastCopyError);
}

// A full disk is reported with the folder that was being written to; for other failures the
// caller's own text is returned.
QString KVMediaService::lastCopyFailureOr(const QString& otherwise) const
{
    return lastCopyRanOutOfSpace() ? KVDiskFull::message(QFileInfo(m_destinationPath).absolutePath()) : otherwise;
}

bool KVMediaService::publishStoredFile(const QString& mediaName) const
{
    return KVMediaStoreFiles::publish(m_mediaFolder, mediaName);
}

void KVMediaService::discardStoredFile(const QString& mediaName) const
{
    KVMediaStoreFiles::discard(m_mediaFolder, mediaName);
}

// The mutex shared with finishCopy leaves two orders. If the flag is set first, finishCopy sees it
// and removes the file; if finishCopy was first, the file is removed here. Either way an abandoned
// copy leaves no destination file for the caller to store.
void KVMediaService::abandonCopy()
{
    QMutexLocker locker(&m_finishMutex);
    m_copyAbandoned = true;
    // A copy that ended before the caller gave up left a complete file nobody stores.
    if (m_copyFinished && m_lastCopySucceeded && !m_destinationPath.isEmpty()) {
        QFile::remove(m_destinationPath);
        if (m_destinationIsTemporary)
            KVMediaStoreFiles::release(m_destinationPath);
        // Also keeps a second call from removing the file and releasing the hold again.
        m_lastCopySucceeded = false;
    }
}

// Asked before each block, so an abandoned copy stops after the block in hand. Removing the
// partial file is left to finishCopy.
bool KVMediaService::copyAbandoned(qint64 copiedBytes) const
{
    if (!m_copyAbandoned)
        return false;
    KVLogger::instance()->logError(
        QStringLiteral("KVMediaService: the copy was abandoned after %1 bytes.").arg(copiedBytes));
    return true;
}

// Runs on the worker thread. Both ways out must restore the window opacity, or the overlay shown
// at the start would stay.
void KVMediaService::encryptingCopy()
{
    m_pOverlayRelay->slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain);
    if (!m_pDevice->isOpen())
        m_pDevice->open(QIODevice::WriteOnly);
    if (!m_pDevice->isOpen()) {
        KVLogger::instance()->logDebug(QStringLiteral("KVMediaService: can't open destination file for writing."));
        failCopy(m_pStoredFile->errorString());
        finishCopy(false);
        m_pOverlayRelay->slotRestoreWindowOpacity();
        return;
    }
    // The signal carries an int. The size limit checked on opening keeps an encrypting copy at
    // 524,288,000 bytes or less, well within its range.
    emit signalBytesTotal(static_cast<int>(m_sourceBytes));
    const bool copied = copyPlainIntoStore();
    finishCopy(copied);
    m_pOverlayRelay->slotRestoreWindowOpacity();
}

// The source as it was when opened: one byte past its size then is enough
// to know that it grew, and fewer bytes that it was cut short.
bool KVMediaService::copyPlainIntoStore()
{
    QByteArray block(static_cast<int>(KVIODevice::PlainBlockSize), Qt::Uninitialized);
    qint64 total = 0;
    // An empty source skips the loop and succeeds if it is still empty at the check below.
    while (total < m_sourceBytes) {
        if (copyAbandoned(total))
            return false;
        // Each write becomes one stored block: every one but the last must be whole.
        const int want = static_cast<int>(qMin<qint64>(block.size(), m_sourceBytes - total));
        const int count = m_plainStream.readRawData(block.data(), want);
        // The count is tested first, so a failed or empty read is not passed on to write, and the
        // error text comes from the side that failed.
        if (count <= 0 || m_pDevice->write(block.constData(), count) != count)
            return stopCopy(count <= 0 ? sourceReadError() : KVDiskFull::reasonOf(*m_pStoredFile), total);
        total += count;
        emit signalBytesProcessed(static_cast<int>(total));
    }
    char beyond = 0;
    // Any result but 0 stops the copy: 1 means that the file has grown, -1 that the read itself
    // failed.
    if (m_plainStream.readRawData(&beyond, 1) != 0)
        return stopCopy(KVFileRefusal::changedWhileRead(m_plainFile.fileName()), total);
    return true;
}

// A read that ended early without an error of its own found the file cut short.
QString KVMediaService::sourceReadError() const
{
    return m_plainFile.error() == QFileDevice::NoError ? KVFileRefusal::changedWhileRead(m_plainFile.fileName())
                                                       : m_plainFile.errorString();
}

// Returns false in every case, so that the copy loop can record, log and leave in one statement.
bool KVMediaService::stopCopy(const QString& error, qint64 copiedBytes)
{
    failCopy(error);
    KVLogger::instance()->logError(
        QStringLiteral("KVMediaService: the copy into the media store stopped after %1 bytes: %2")
            .arg(copiedBytes)
            .arg(m_lastCopyError));
    return false;
}

void KVMediaService::decryptingCopy()
{
    if (!m_pDevice->isOpen())
        m_pDevice->open(QIODevice::ReadOnly);
    // Opening for writing creates or empties the destination. This happens here and not during
    // preparation, so a refused source leaves an existing file untouched.
    if (!m_plainFile.isOpen())
        m_plainFile.open(QIODevice::WriteOnly);
    if (!m_plainFile.isOpen()) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService::processFileSourceEncrypted: cannot open destination file for writing. "
                           "Path: ")
            + m_plainFile.fileName()
            + QStringLiteral("\nError: %1, Report: %2").arg(m_plainFile.error()).arg(m_plainFile.errorString()));
        failCopy(m_plainFile.errorString());
        finishCopy(false);
        return;
    }
    finishCopy(copyStoredOutOfStore());
}

bool KVMediaService::copyStoredOutOfStore()
{
    // Checked before the first byte is written, so a truncated stored file is not passed off as a
    // shorter but complete one.
    if (!m_pDevice->isOpen() || !storedSizeMatchesPlainSize()) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: the stored file %1 is damaged or truncated.").arg(m_pStoredFile->fileName()));
        return false;
    }
    m_pDevice->seek(0);
    QByteArray block(static_cast<int>(KVIODevice::PlainBlockSize), Qt::Uninitialized);
    qint64 done = 0;
    const qint64 plainSize = m_pDevice->size();
    while (done < plainSize) {
        if (copyAbandoned(done))
            return false;
        // A damaged block reads as -1, a truncated file as 0: either ends the copy.
        const qint64 count = m_pDevice->read(block.data(), block.size());
        if (count <= 0 || m_plainStream.writeRawData(block.constData(), static_cast<int>(count)) != count) {
            failCopy(count <= 0 ? m_pStoredFile->errorString() : KVDiskFull::reasonOf(m_plainFile));
            KVLogger::instance()->logError(
                QStringLiteral("KVMediaService: the copy out of the media store stopped after %1 of %2 bytes of %3.")
                    .arg(done)
                    .arg(plainSize)
                    .arg(m_pStoredFile->fileName()));
            return false;
        }
        done += count;
        emit signalBytesProcessed(static_cast<int>(KVIODevice::PlainBlockSize));
    }
    return true;
}

bool KVMediaService::storedSizeMatchesPlainSize() const
{
    // A last block that fails its check is left out of the plain size; the
    // stored bytes then outnumber what the plain size accounts for.
    const qint64 plainSize = m_pDevice->size();
    const qint64 rest = plainSize % KVIODevice::PlainBlockSize;
    // Whole blocks count with their full stored size. A rest grows to the next multiple of 16, by
    // at least one byte: 15 bytes take 16, 16 take 32 and 20 take 32. Without a rest nothing is
    // added, so a plain size of 0 expects an empty stored file.
    const qint64 expected = plainSize / KVIODevice::PlainBlockSize * KVIODevice::StoredBlockSize
                            + (rest > 0 ? 16 * (rest / 16 + 1) : 0);
    return expected == m_pStoredFile->size();
}

void KVMediaService::failCopy(const QString& error)
{
    // A device of its own says nothing: the file under it knows why.
    m_lastCopyError = error.isEmpty() ? QStringLiteral("Unknown error") : error;
}

// The common end of both copy directions, run on the worker. It must be called exactly once per
// copy, since it closes the files, settles whether the destination stays, and wakes whoever waits
// for signalFilesaved.
void KVMediaService::finishCopy(bool succeeded)
{
    closeFiles();
    // Buffered bytes reach the disk only when the file closes.
    QFile& destinationFile = m_storingMode == StoringModeEncrypt ? *m_pStoredFile : m_plainFile;
    if (succeeded && destinationFile.error() != QFileDevice::NoError) {
        failCopy(destinationFile.errorString());
        KVLogger::instance()->logError(QStringLiteral("KVMediaService: the copy could not be completed: %1")
                                           .arg(m_lastCopyError));
        succeeded = false;
    }
    {
        QMutexLocker locker(&m_finishMutex);
        // A complete copy is removed as well if the caller gave up before this point.
        const bool kept = succeeded && !m_copyAbandoned;
        if (!kept && !m_destinationPath.isEmpty()) {
            QFile::remove(m_destinationPath);
            if (m_destinationIsTemporary)
                KVMediaStoreFiles::release(m_destinationPath);
        }
        // Both fields change under the lock, so abandonCopy sees either a copy still open or one
        // fully settled.
        m_lastCopySucceeded = kept;
        m_copyFinished = true;
    }
    // Emitted after the lock is released, because a directly connected slot may call abandonCopy,
    // which takes the same mutex.
    emit signalFilesaved();
}

// Called before new names are set and again at the end of a copy, so it has to cope with files
// that are already closed.
void KVMediaService::closeFiles()
{
    // The device deletes an unnamed underlying file when it is closed unopened.
    if (m_pDevice->isOpen())
        m_pDevice->close();
    KVDiskFull::flush(m_plainFile);
    m_plainFile.close();
    m_pStoredFile->close();
}

void KVMediaService::slotFilesaved()
{
}

// Copies straight to the final name, without encryption or a temporary file. The outcome lies in
// the returned value and in failure, not in the lastCopy methods; a refused name returns Failed
// and leaves failure unwritten.
KVBackgroundCopy::Result KVMediaService::storeStreamingVideoUnencrypted(const QString& source,
                                                                        const QString& mediaName,
                                                                        qint64 maximumBytes, QWidget* progressParent,
                                                                        QString* failure)
{
    const QString destination = mediaFilePath(mediaName);
    if (destination.isEmpty()) {
        KVLogger::instance()->logError(
            QStringLiteral("KVMediaService: refused the media name %1: not a plain name in the media folder.")
                .arg(mediaName));
        return KVBackgroundCopy::Result::Failed;
    }
    return KVBackgroundCopy::run(source, destination, maximumBytes, KVPrivateFiles::Excerpt(), progressParent, failure);
}

// The suffix comes without its dot. type is written only when a list contains the suffix, so
// callers must look at supported first.
void KVMediaService::checkIfMimetypeIsSupported(bool& supported, KVConnection::KVMediaType& type,
                                                const QString& suffix) const
{
    struct Class
    {
        const QStringList& list;
        KVConnection::KVMediaType type;
    };
    // The first list that matches decides, so the order matters if an extension ever stands in two
    // of them.
    const Class classes[] = {{m_audioTypes, KVConnection::KVMediaTypeAudio},
                             {m_epubTypes, KVConnection::KVMediaTypeEpub},
                             {m_videoTypes, KVConnection::KVMediaTypeVideo},
                             {m_attachmentTypes, KVConnection::KVMediaTypeAttachment}};
    for (const Class& mediaClass : classes) {
        if (mediaClass.list.contains(suffix, Qt::CaseInsensitive)) {
            supported = true;
            type = mediaClass.type;
            return;
        }
    }
    supported = false;
}

QStringList KVMediaService::getSupportedVideoTypes() const
{
    return m_videoTypes;
}

QStringList KVMediaService::getSupportedAudioTypes() const
{
    return m_audioTypes;
}

QStringList KVMediaService::getSupportedEpubTypes() const
{
    return m_epubTypes;
}

QStringList KVMediaService::getSupportedAttachmentTypes() const
{
    return m_attachmentTypes;
}

void KVMediaService::prepareFiledialogAndGetFilename(QString& fileName) const
{
    fileName = askForMediaFile(extensionFilter(KVTextId::MediaImportVideoFiles, m_videoTypes));
}

void KVMediaService::prepareFiledialogAndGetFilenameAudio(QString& fileName) const
{
    fileName = askForMediaFile(extensionFilter(KVTextId::MediaImportAudioFiles, m_audioTypes));
}

bool KVMediaService::importLessonVideo(KVLessonImportTarget* tree)
{
    return importLessonThroughDialog(*this, tree, KVMultimediaLessonImport::Video,
                                     extensionFilter(KVTextId::MediaImportVideoFiles, m_videoTypes));
}

bool KVMediaService::importLessonEpub(KVLessonImportTarget* tree)
{
    return importLessonThroughDialog(*this, tree, KVMultimediaLessonImport::Epub, QStringLiteral("Epub (*.epub) "));
}

bool KVMediaService::importLessonAttachmentDialog(KVLessonImportTarget* tree)
{
    return importLessonThroughDialog(*this, tree, KVMultimediaLessonImport::Attachment, QString());
}

// For a file that is already chosen; the lesson check still comes before the import, as on the
// dialog route.
bool KVMediaService::importLessonAttachment(KVLessonImportTarget* tree, const QString& fileName)
{
    if (!tree)
        return false;
    KVMultimediaLessonImport import(*this, *tree, KVMultimediaLessonImport::Attachment);
    return import.lessonCanBeCreated() && import.run(fileName);
}

// playable and tooLarge are not set on every path, so the caller must initialise both, normally to
// false. tooLarge is only ever raised here.
void KVMediaService::testMediafile(const QString& path, bool& playable, QString& error, bool& tooLarge) const
{
    QMediaPlaylist playlist;
    // An existing file is taken as a local path; anything else is tried as an address. Being
    // accepted by the playlist is the whole test, nothing is played.
    if (QFileInfo::exists(path)) {
        playable = playlist.addMedia(QMediaContent(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
    } else {
        const QUrl url(path, QUrl::TolerantMode);
        if (url.isValid())
            playable = playlist.addMedia(QMediaContent(url));
    }
    QFile file(path);
    // An address does not open as a file, so the size limit is applied to local files alone.
    if (file.open(QIODevice::ReadOnly)) {
        if (file.size() > MaximumMediaFileSize)
            tooLarge = true;
        file.close();
    }
    if (!playable)
        error = playlist.errorString();
}

// path is both input and output: on Removed it names the copy without tags, which the caller later
// deletes with removeTagFreeCopy. With any other result it still names the user's file.
KVMediaService::TagRemoval KVMediaService::removeID3Tags(QString& path, QWidget* progressParent) const
{
    if (QFileInfo(path).suffix().compare(QLatin1String("mp3"), Qt::CaseInsensitive) != 0)
        return TagRemoval::Untouched;
    // The user's file is read in its tag areas alone, and the copy leaves out
    // just those: a search of its audio would read a file that is no MP3 to
    // its end, however large it is.
    const KVMp3TagAreas areas(path);
    switch (areas.finding()) {
    case KVMp3TagAreas::Finding::Untagged: return TagRemoval::Untouched;
    case KVMp3TagAreas::Finding::Damaged:
        KVLogger::instance()->logError(
            QStringLiteral("The MP3 file %1 is refused: its tags claim more than its %2 bytes").arg(path).arg(areas.fileSize()));
        return TagRemoval::Damaged;
    case KVMp3TagAreas::Finding::Tagged: break;
    }
    // Without a media folder there is no place for a copy, so the caller goes on with the original
    // file, tags included.
    if (m_mediaFolder.isEmpty()) {
        KVLogger::instance()->logError(QStringLiteral(
            "KVTextEdit::insertFromMimeData: There is no media-directory to store the media to. Aborting import!"));
        return TagRemoval::Untouched;
    }
    // The copy keeps the user's file name, in a folder of its own that no row
    // ever names: a start after a kill removes it.
    const QString copyFolder = m_mediaFolder + QLatin1Char('/')
        + KVMediaStoreFiles::temporaryName(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString copyPath = copyFolder + QLatin1Char('/') + QFileInfo(path).fileName();
    // Held before the folder is created; removeTagFreeCopy is the counterpart that releases it.
    KVMediaStoreFiles::hold(copyFolder);
    const KVPrivateFiles::Excerpt audio{areas.audioStart(), areas.audioEnd(), areas.fileSize()};
    const KVBackgroundCopy::Result copied =
        QDir().mkdir(copyFolder)
            ? KVBackgroundCopy::run(path, copyPath, MaximumMediaFileSize, audio, progressParent)
            : KVBackgroundCopy::Result::Failed;
    // This also covers a failed mkdir: there is then nothing to delete, but the hold still has to
    // be released.
    if (copied != KVBackgroundCopy::Result::Copied) {
        removeTagFreeCopy(copyPath);
        // A failed copy counts as Untouched, so the import can continue with the original; a
        // cancelled one is reported as such.
        return copied == KVBackgroundCopy::Result::Cancelled ? TagRemoval::Cancelled : TagRemoval::Untouched;
    }
    path = copyPath;
    return TagRemoval::Removed;
}

// Expects a path that removeID3Tags produced, because the hold is released on the folder around
// the file. The result speaks of the file alone, not of the folder.
bool KVMediaService::removeTagFreeCopy(const QString& path) const
{
    const bool removedFile = QFile::remove(path);
    const QString copyFolder = QFileInfo(path).absolutePath();
    // rmdir removes only an empty folder, so the file has to go first.
    QDir().rmdir(copyFolder);
    KVMediaStoreFiles::release(copyFolder);
    return removedFile;
}

// Lets the user choose a video, copies it into the media folder and stores its record for the
// card. The new medium passes to the caller; null means that the user cancelled, the file was
// refused, or copying or storing failed.
KVMedia* KVMediaService::importFilecardVideo(KVFileCard* card)
{
    // The dialog runs the event loop, in which a reload may free the card.
    const QPointer<KVFileCard> chosenFor(card);
    QString fileName;
    prepareFiledialogAndGetFilename(fileName);
    if (fileName.isEmpty() || !chosenFor)
        return nullptr;
    const QFileInfo file(fileName);
    const QString refusal = file.isDir() ? KVLanguageText::ui(KVTextId::MediaFileCannotBeOpened).arg(file.fileName())
                                         : KVFileRefusal::of(fileName);
    if (!refusal.isEmpty()) {
        showCardVideoFailure(refusal);
        return nullptr;
    }
    // Both ends are excluded: 0 and 524,288,000 bytes are refused, 1 and 524,287,999 pass.
    if (file.size() <= 0 || file.size() >= MaximumMediaFileSize
        || !m_videoTypes.contains(file.suffix(), Qt::CaseInsensitive)) {
        KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::MediaImportNoticeTitle),
                                   KVLanguageText::ui(KVTextId::EditorFileTooLargeText),
                                   KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
        return nullptr;
    }
    auto* medium = new KVMedia;
    // The file type is added before getMediaName supplies the name of the destination.
    medium->appendMediaFiletype(file.suffix());
    QString failure;
    // The size just checked is passed as the maximum, not the general limit.
    const KVBackgroundCopy::Result copied = storeStreamingVideoUnencrypted(
        file.filePath(), medium->getMediaName(), file.size(), QApplication::activeWindow(), &failure);
    if (copied != KVBackgroundCopy::Result::Copied) {
        // A cancelled copy ends without a message, since the user asked for it.
        if (copied == KVBackgroundCopy::Result::Failed) {
            KVLogger::instance()->logError(
                QStringLiteral("KVMediaService: the card video %1 could not be copied into the media store.")
                    .arg(file.fileName()));
            showCardVideoFailure(KVDiskFull::messageOr(failure, mediaFilePath(medium->getMediaName()),
                                                       KVLanguageText::ui(KVTextId::MediaImportCopyFailed).arg(file.fileName())));
        }
        delete medium;
        return nullptr;
    }
    medium->setFKFilecard(chosenFor->getID());
    medium->setOriginalMediaName(file.fileName());
    medium->setType(KVConnection::KVMediaTypeStreamingVideo);
    medium->setModified(true);
    // Created before the database call, so that it covers the write whose failure it may have to
    // explain.
    const KVDiskFullWatch storeWatch;
    // The record is stored after the copy has succeeded, so it does not refer to a file that was
    // not copied.
    if (!KVDAOService::getDatabase()->storeMedia(*medium, true)) {
        // Nothing refers to the fresh name of the copy: it must not stay behind.
        QFile::remove(mediaFilePath(medium->getMediaName()));
        KVLogger::instance()->logError(QStringLiteral("KVMediaService: the card video %1 could not be stored.")
                                           .arg(file.fileName()));
        showCardVideoFailure(storeWatch.messageOr(KVLanguageText::ui(KVTextId::EditorMediaStoreFailedText),
                                                  KVDAOService::getDatabase()->connectionName()));
        delete medium;
        return nullptr;
    }
    return medium;
}

void KVMediaService::showCardVideoFailure(const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::MediaImportFailedTitle), text,
                               KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
}
