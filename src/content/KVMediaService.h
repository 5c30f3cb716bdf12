#pragma once

#include <atomic>
#include <memory>

#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVBackgroundCopy.h"
#include "KVConnection.h"

class KVFileCard;
class KVIODevice;
class KVMedia;
class KVShopDialogHandler;
class KVLessonImportTarget;
class QWidget;

// Copies media files into and out of the per-user media store on a worker
// thread: plain files are written encrypted by the encrypted file device,
// stored files are written back plain. Also classifies extensions, asks the
// media player whether it takes a file and strips the tags of MP3 files.
class KVMediaService : public QObject
{
    Q_OBJECT

public:
    enum StoringMode { StoringModeDecrypt = 0, StoringModeEncrypt = 1 };
    enum StoringDirectoryMode { DirectoryModeMediaFolder = 0, DirectoryModeFullPath = 1 };

    explicit KVMediaService(StoringMode mode, QObject* parent = nullptr);
    ~KVMediaService() override;

    // Throws std::runtime_error with a user-readable text when the source
    // cannot be opened, is to be stored and holds more than
    // MaximumMediaFileSize, or the destination is not a plain media name.
    void setFilenamesAndInitialize(const QString& source, const QString& destination, StoringDirectoryMode dirMode);
    // Starts the copy and returns at once; signalFilesaved ends it.
    void processSaving();
    bool isCopyRunning() const;
    // Whether the last copy wrote its whole destination; valid after signalFilesaved.
    bool lastCopySucceeded() const;
    // Why the last copy failed, in the words of the file that failed; empty
    // after a success.
    QString lastCopyError() const;
    // Whether the last copy failed because its disk is full.
    bool lastCopyRanOutOfSpace() const;
    // The full-disk message naming the destination's folder when the last
    // copy ran out of space, else otherwise.
    QString lastCopyFailureOr(const QString& otherwise) const;
    // The caller gave up waiting and stores nothing: a running copy stops,
    // and whatever the copy wrote, finished or not, is removed.
    void abandonCopy();
    // An encrypted copy into the media folder stays under a temporary name
    // until the caller has committed the row that names it: then it is
    // published under its final name, or discarded when the row failed.
    bool publishStoredFile(const QString& mediaName) const;
    void discardStoredFile(const QString& mediaName) const;

    // A plain copy of source into the media folder, of no more than maximumBytes
    // (what its caller's check accepted) and as the source was when opened,
    // made on a worker behind a progress dialog over progressParent. failure
    // (when given) gets why a failed copy could not be written.
    KVBackgroundCopy::Result storeStreamingVideoUnencrypted(const QString& source, const QString& mediaName,
                                                            qint64 maximumBytes, QWidget* progressParent = nullptr,
                                                            QString* failure = nullptr);

    void checkIfMimetypeIsSupported(bool& supported, KVConnection::KVMediaType& type, const QString& suffix) const;
    QStringList getSupportedVideoTypes() const;
    QStringList getSupportedAudioTypes() const;
    QStringList getSupportedEpubTypes() const;
    QStringList getSupportedAttachmentTypes() const;
    void testMediafile(const QString& path, bool& playable, QString& error, bool& tooLarge) const;
    enum class TagRemoval {
        // path now names the tag-free copy.
        Removed,
        // No tags to remove, or the copy failed: path is unchanged.
        Untouched,
        // The tags claim more than the file holds: the file is to be refused.
        Damaged,
        // The user cancelled the copy: nothing is to be stored.
        Cancelled
    };
    // The tag-free copy keeps the file's name in a temporary folder inside
    // the media folder until removeTagFreeCopy. It is made on a worker behind
    // a progress dialog over progressParent.
    TagRemoval removeID3Tags(QString& path, QWidget* progressParent) const;
    bool removeTagFreeCopy(const QString& path) const;

    // A store file of a plain name inside the media folder, else an empty path.
    QString mediaFilePath(const QString& mediaName) const;

    // Ask for a video and store it for the card: the stored medium, which the
    // caller takes over to insert it into the side being edited; null when
    // none was chosen or it could not be stored.
    KVMedia* importFilecardVideo(KVFileCard* card);

    // The file dialogs of video and audio files: the chosen path, empty when cancelled.
    void prepareFiledialogAndGetFilename(QString& fileName) const;
    void prepareFiledialogAndGetFilenameAudio(QString& fileName) const;

    // Ask for a file and make it a multimedia lesson of the tree's current
    // category; true when the lesson was completed and stored.
    bool importLessonVideo(KVLessonImportTarget* tree);
    bool importLessonEpub(KVLessonImportTarget* tree);
    bool importLessonAttachmentDialog(KVLessonImportTarget* tree);
    bool importLessonAttachment(KVLessonImportTarget* tree, const QString& fileName);

    static const qint64 MaximumMediaFileSize;

signals:
    void signalBytesTotal(int total);
    void signalBytesProcessed(int processed);
    void signalFilesaved();

private slots:
    void slotFilesaved();

private:
    void encryptingCopy();
    void decryptingCopy();
    bool copyPlainIntoStore();
    bool copyStoredOutOfStore();
    QString sourceReadError() const;
    bool stopCopy(const QString& error, qint64 copiedBytes);
    bool storedSizeMatchesPlainSize() const;
    bool copyAbandoned(qint64 copiedBytes) const;
    void failCopy(const QString& error);
    void finishCopy(bool succeeded);
    void closeFiles();
    static void showCardVideoFailure(const QString& text);

    QFile m_plainFile;
    // Owned by the encrypting device.
    QFile* m_pStoredFile;
    std::unique_ptr<KVIODevice> m_pDevice;
    QDataStream m_plainStream;
    QFuture<void> m_copyFuture;
    QFutureWatcher<void> m_copyWatcher;
    StoringMode m_storingMode;
    QString m_mediaFolder;
    QStringList m_videoTypes;
    QStringList m_audioTypes;
    QStringList m_epubTypes;
    QStringList m_attachmentTypes;
    KVShopDialogHandler* m_pOverlayRelay;
    bool m_lastCopySucceeded = false;
    QString m_lastCopyError;
    bool m_destinationIsTemporary = false;
    std::atomic<bool> m_copyAbandoned{false};
    // Orders the end of a copy against its abandonment.
    QMutex m_finishMutex;
    bool m_copyFinished = false;
    QString m_destinationPath;
    // The size of the source when it was opened: the copy takes exactly that.
    qint64 m_sourceBytes = 0;
};
