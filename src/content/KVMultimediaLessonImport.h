#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "KVConnection.h"
#include "KVEbookArchive.h"

class KVLesson;
class KVMedia;
class KVMediaService;
class KVLessonImportTarget;
class QFileInfo;

// Turns one chosen file into a multimedia lesson of the lesson tree's current
// category: checks the file, puts it into the media store (a plain copy, an
// encrypted copy of an audio file without its tags, or its bytes in the
// database for an e-book), creates the lesson through the tree and stores
// the medium and the lesson. What fails part-way is taken
// back, so an import either completes or leaves nothing behind.
class KVMultimediaLessonImport
{
public:
    enum Kind { Video, Epub, Attachment, Audio };

    KVMultimediaLessonImport(KVMediaService& service, KVLessonImportTarget& tree, Kind kind);

    // False without a current category, and with a notice while a
    // multimedia lesson is current (nothing can be created below it).
    bool lessonCanBeCreated() const;
    // True when the lesson was completed and stored; false when the name is
    // empty or the file refused (with its notice) or when a step failed.
    bool run(const QString& fileName);

    static const qint64 MaximumAttachmentSize;
    static const int MaximumAttachmentMegabytes;
    // As long as the media container waits for a copy.
    static const int CopyWaitMs;

private:
    bool fileIsAccepted(const QFileInfo& file) const;
    bool sizeIsAccepted(const QFileInfo& file) const;
    bool extensionIsAccepted(const QString& extension) const;
    QStringList acceptedExtensions() const;
    bool putIntoStore(KVMedia& medium, const QFileInfo& file);
    bool copyAudioIntoStore(KVMedia& medium, const QFileInfo& file);
    // The tree's encrypted copy, waited for; false when it failed or did not end in time.
    bool runEncryptedCopy(const QString& source, const QString& mediaName);
    bool readIntoMedium(KVMedia& medium, const QFileInfo& file) const;
    bool bookIsReadable(const QByteArray& book, const QFileInfo& file) const;
    // The archive check on a worker, behind a progress dialog whose cancel ends it.
    KVEbookArchive::Fault checkBook(const QByteArray& book, const QFileInfo& file) const;
    void refuseBook(const QFileInfo& file, KVEbookArchive::Fault fault) const;
    // The user cancelled a copy: logged, nothing said, false.
    bool cancelled(const QFileInfo& file) const;
    bool storeMediumAndLesson(KVMedia& medium, KVLesson& lesson, const QFileInfo& file) const;
    void takeBack(KVLesson* lesson);
    void removeCopiedFile();
    void showNotice(qint64 titleId, const QString& text) const;
    KVConnection::KVMediaType mediaType() const;

    KVMediaService& m_service;
    KVLessonImportTarget& m_tree;
    Kind m_kind;
    // The plain copy in the media store, empty until one was made.
    QString m_copiedFile;
    // The media name of an encrypted copy that waits for its row under a temporary name.
    QString m_unpublishedName;
};
