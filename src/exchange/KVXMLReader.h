#pragma once

#include <memory>

#include <QList>
#include <QMap>
#include <QVector>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVConnection.h"

struct _xmlDoc;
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
// and video copied into the encrypted media store, an e-book lesson's book
// read into its medium once the e-book check took it; every media element of a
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
    // The same in steps: reads on for about the given time, a card at a
    // time; true once the whole document is read. Each part read is taken
    // out of the document: nothing of the file is used afterwards.
    bool readFor(int milliseconds);
    // How far the reading got, in thousandths of the document.
    int readThousandths() const;
    // What was read whole so far (all of it once readFor gave true); what is
    // not taken goes with the reader.
    QList<KVBusinessLogicObject*> takeRead();

    // Store names of the files copied into the media store, so a failed store can remove them.
    QStringList copiedMediaFiles() const;
    // What was left out, by name: media files, multimedia lessons without
    // their medium (by title), attributes.
    QStringList droppedMedia() const;
    QStringList droppedLessons() const;
    QStringList droppedAttributes() const;
    // Why what was read cannot be stored: a medium that the file brings
    // could not be written into the media store, or the media of a card text
    // could not be read or rewritten (its text is never kept as written).
    // Such a failure fails the import whole. Empty when none failed.
    QString readFailure() const;

    // The images the editor's document shows in a card text that are none of
    // ours: the editor would load each as a file of the computer.
    static QStringList foreignImageNames(const QString& html);
    // False only for a text whose images foreignImageNames is sure not to
    // find: the editor's reading, which is slow, is then not needed.
    static bool mayShowForeignImages(const QString& html);

    KVBusinessLogicObject* createObject(const QString& tagName) const;
    QString convertToKVMediaFormat(QString& html, KVBusinessLogicObject* object, QList<KVMedia*>& media);

    static const int DefaultCopyTimeout;

private:
    static QString mediaFolderOf(const QFile& file);
    void init();
    // A lesson or category being read, child by child.
    struct Frame
    {
        const _xmlNode* element;
        KVBusinessLogicObject* object;
        const _xmlNode* next;
    };

    void startReading();
    bool readStep();
    void readTopLevelElement(const _xmlNode* element);
    void finishTopLevelObject(KVBusinessLogicObject* object);
    static void releaseNode(const _xmlNode* node);
    static bool isFrameElement(const _xmlNode* element);
    static int countSteps(const _xmlNode* element);
    // False when the object is left out as a whole; its children are then not read.
    bool xmlToObject(const _xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media);
    bool enterObject(const _xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media);
    void readChild(const _xmlNode* node, const QString& elementName, KVBusinessLogicObject* object,
                   QList<KVMedia*>& media, QVector<Frame>* frames);
    bool applyAttributes(const _xmlNode* element, KVBusinessLogicObject* object, QList<KVMedia*>& media);
    void applyText(const QString& elementName, const QString& text, KVBusinessLogicObject* object,
                   QList<KVMedia*>& media);
    // With frames, an accepted lesson is attached at once and read later, child by child.
    bool createObjectAndSetToProperty(const _xmlNode* element, KVBusinessLogicObject* parent,
                                      QList<KVMedia*>& media, QVector<Frame>* frames = nullptr);
    bool accepts(KVBusinessLogicObject* parent, const QString& property, KVBusinessLogicObject* child) const;
    QVariant createVariant(KVBusinessLogicObject* object) const;
    bool readLessonMedium(KVLesson* lesson, const QString& fileName, const QString& uniqueName,
                          QList<KVMedia*>& media);
    // An e-book's bytes into the medium; false, with the reason logged, when the check refuses it.
    bool readBook(const QString& path, KVMedia& medium);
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
    void failText(const QString& html, const char* step);

    QIODevice* m_pFile = nullptr;
    QString m_mediaFolder;
    KVFileCard* m_pCurrentCard = nullptr;
    KVXMLTextMedia* m_pTextMedia = nullptr;
    int m_copyTimeout;
    QStringList m_copiedMediaFiles;
    QStringList m_droppedMedia;
    QStringList m_droppedLessons;
    QStringList m_droppedAttributes;
    QString m_readFailure;
    // The reading in steps: the document, where it stands, what is done.
    std::unique_ptr<_xmlDoc, void (*)(_xmlDoc*)> m_parsed;
    bool m_started = false;
    bool m_done = false;
    const _xmlNode* m_pNextTopLevel = nullptr;
    QVector<Frame> m_frames;
    QList<KVMedia*> m_topLevelMedia;
    QList<KVBusinessLogicObject*> m_read;
    int m_steps = 0;
    int m_stepsDone = 0;
};
