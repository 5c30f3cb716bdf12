#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class KVBusinessLogicObject;
class KVDatabase;

// The local import of an exchange file, without its dialog: transform when a
// style sheet is given, check against our DTDs, read and store. Nothing of a
// failed import stays behind, neither rows nor media files.
class KVXMLLocalImport
{
public:
    KVXMLLocalImport(KVDatabase* database, int userId);

    // False with errorMessage() set when the import failed.
    bool importFile(const QString& xmlPath, const QString& xslPath, int categoryId, int lessonId);

    // The store step: the read objects in one transaction under the target;
    // a failure rolls back and removes the copied media files. The objects
    // are deleted and the list emptied on every path.
    static bool storeRead(KVDatabase* database, QList<KVBusinessLogicObject*>& objects,
                          const QStringList& copiedMediaFiles, int userId, int categoryId, int lessonId);

    // A media copy still running after this long is abandoned, and fails the import.
    void setCopyTimeout(int milliseconds);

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
    // Deletes what was read and removes the media files the reading copied.
    static void discardRead(QList<KVBusinessLogicObject*>& objects, const QStringList& copiedMediaFiles);
    bool fail(const QString& message);

    KVDatabase* m_pDatabase;
    int m_userId;
    QString m_errorMessage;
    int m_validatingDtd = 0;
    int m_copyTimeout;
    QStringList m_droppedMedia;
    QStringList m_droppedLessons;
    QStringList m_droppedAttributes;
};
