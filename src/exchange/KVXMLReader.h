#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVConnection.h"

struct _xmlNode;
class QFile;
class QIODevice;
class QJsonObject;
class KVBusinessLogicObject;
class KVFileCard;
class KVXMLTextMedia;
class KVLesson;
class KVMedia;
class KVXML_Media;
class KVXMLFile;

// Turns an exchange file into wrapper objects and the media their card texts
// name. Media files are taken from the exchange folder only: relative names
// whose real path stays inside it. Images are read into their medium, audio
// and video copied into the encrypted media store; every media element of a
// card text becomes a reference of our own or disappears. Only the
// attributes of the format (and the user ids) are taken.
class KVXMLReader : public QObject
{
    Q_OBJECT

public:
    explicit KVXMLReader(QFile* file);
    KVXMLReader(QIODevice* device, const QString& path);
    ~KVXMLReader() override;

    void setFile(KVXMLFile* file);
    // A copy of an audio or video file still running after this long is abandoned.
    void setCopyTimeout(int milliseconds);

    // For each top-level object the media made while reading it, then the
    // object; all of it belongs to the caller.
    QList<KVBusinessLogicObject*> readAll();

    // Store names of the files copied into the media store, so a failed store can remove them.
    QStringList copiedMediaFiles() const;
    // What was left out, by name: media files, multimedia lessons without
    // their medium (by title), attributes.
    QStringList droppedMedia() const;
    QStringList droppedLessons() const;
    QStringList droppedAttributes() const;
    // Why a medium that the file brings could not be written into the media
    // store; such a failure fails the import whole. Empty when none failed.
    QString storeFailure() const;

    KVBusinessLogicObject* createObject(const QString& tagName) const;
    QString convertToKVMediaFormat(QString& html, KVBusinessLogicObject* object, QList<KVMedia*>& media);

    static const int DefaultCopyTimeout;

private:
    static QString mediaFolderOf(const QFile& file);
    void init();
    void readElements(const _xmlNode* root, QList<KVBusinessLogicObject*>& result);
    // False when the object is left out as a whole; its children are then not read.
    bool xmlToObject(const _xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media);
    bool applyAttributes(const _xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media);
    void applyText(const QString& elementName, const QString& text, KVBusinessLogicObject* object,
                   QList<KVMedia*>& media);
    bool createObjectAndSetToProperty(const _xmlNode* element, KVBusinessLogicObject* parent,
                                      QList<KVMedia*>& media);
    bool accepts(KVBusinessLogicObject* parent, const QString& property, KVBusinessLogicObject* child) const;
    QVariant createVariant(KVBusinessLogicObject* object) const;
    bool readLessonMedium(KVLesson* lesson, const QString& fileName, const QString& uniqueName,
                          QList<KVMedia*>& media);
    bool markedElementToSource(const QJsonObject& mark, KVBusinessLogicObject* object, QList<KVMedia*>& media,
                               QString& source);
    KVXML_Media* createKVMedia(const QString& path, const QString& typeText, KVBusinessLogicObject* object);
    KVXML_Media* createKVMedia(const QString& path, KVConnection::KVMediaType type, KVBusinessLogicObject* object);
    KVXML_Media* createImageMedia(const QString& path);
    bool copyIntoStore(const QString& path, const QString& mediaName);
    KVFileCard* cardFor(KVBusinessLogicObject* object) const;
    // The file a media name of the exchange file stands for, or empty when it is refused.
    QString mediaPathInExchangeFolder(const QString& name);
    void dropMedium(const QString& name, const char* reason);

    QIODevice* m_pFile = nullptr;
    QString m_mediaFolder;
    KVFileCard* m_pCurrentCard = nullptr;
    KVXMLTextMedia* m_pTextMedia = nullptr;
    int m_copyTimeout;
    QStringList m_copiedMediaFiles;
    QStringList m_droppedMedia;
    QStringList m_droppedLessons;
    QStringList m_droppedAttributes;
    QString m_storeFailure;
};
