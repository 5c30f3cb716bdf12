#pragma once

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "KVXMLFile.h"

class KVBusinessLogicObject;
class KVDatabase;
class KVXMLReader;
class KVXMLStoreRun;

// The local import of an exchange file, without its dialog: transform when a
// style sheet is given, check against our DTDs, read and store, behind a
// progress dialog whose cancel stores nothing. The window's events run while
// the file is read, before any transaction opens, and between the bounded
// parts of the store, which all run in one transaction that refuses other
// writers meanwhile. Nothing of a failed or cancelled import stays behind,
// neither rows nor media files.
class KVXMLLocalImport
{
public:
    static constexpr qint64 MaximumFileSize = KVXMLFile::MaximumDocumentBytes;

    KVXMLLocalImport(KVDatabase* database, int userId);
    ~KVXMLLocalImport();

    // False with errorMessage() set when the import failed, with cancelled() when the user cancelled it.
    bool importFile(const QString& xmlPath, const QString& xslPath, int categoryId, int lessonId);
    bool cancelled() const;

    // The store step: the read objects in one transaction under the target;
    // a failure rolls back and removes the copied media files. The objects
    // are deleted and the list emptied on every path.
    static bool storeRead(KVDatabase* database, QList<KVBusinessLogicObject*>& objects,
                          const QStringList& copiedMediaFiles, int userId, int categoryId, int lessonId);

    // A media copy still running after this long is abandoned, and fails the import.
    void setCopyTimeout(int milliseconds);
    // How long one slice of reading may keep the window waiting; a slice
    // always reads one card at least, so 0 reads one card a slice.
    void setReadSliceMilliseconds(int milliseconds);

    QString errorMessage() const;
    // Which of the three DTDs took the file (1, 2 or 3), 0 before one did.
    int validatingDtd() const;
    // Media, multimedia lessons without their medium and attributes the
    // reading left out, by name.
    QStringList droppedMedia() const;
    QStringList droppedLessons() const;
    QStringList droppedAttributes() const;

    static QStringList dtdPaths();

private:
    enum class Stage { Validate, Read, Store, Done };

    bool withinSizeBound(const QString& path);
    // One slice of the work behind the progress dialog; true once it ended.
    bool runStage(int categoryId, int lessonId);
    bool validate();
    bool read();
    bool store(int categoryId, int lessonId);
    // Publishes the copied media files of a stored import, or removes them
    // with the objects of a failed one; the objects go on both paths.
    static bool settleStore(bool stored, QList<KVBusinessLogicObject*>& objects, const QStringList& copiedMediaFiles);
    int progress() const;
    bool stopWith(const QString& message);
    // Deletes what was read and removes the media files the reading copied.
    static void discardRead(QList<KVBusinessLogicObject*>& objects, const QStringList& copiedMediaFiles);
    bool fail(const QString& message);

    KVDatabase* m_pDatabase;
    int m_userId;
    QString m_errorMessage;
    int m_validatingDtd = 0;
    int m_copyTimeout;
    int m_readSliceMilliseconds;
    QStringList m_droppedMedia;
    QStringList m_droppedLessons;
    QStringList m_droppedAttributes;
    bool m_cancelled = false;
    Stage m_stage = Stage::Validate;
    bool m_failed = false;
    std::unique_ptr<KVXMLFile> m_pFile;
    std::unique_ptr<KVXMLReader> m_pReader;
    QList<KVBusinessLogicObject*> m_objects;
    QStringList m_copiedMediaFiles;
    // Ends before the objects: its rollback gives them back their ids.
    std::unique_ptr<KVXMLStoreRun> m_pStoreRun;
    quint64 m_diskFullsBeforeStore = 0;
};
