#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaProperty>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include <memory>
#include <vector>

#include "KVXMLDocumentText.h"

class KVBusinessLogicObject;
class KVXMLMediaFileWrite;
class KVXMLSideForms;
class KVXMLTextMedia;
class KVMedia;
class KVMediaService;

// Writes one category or lesson with everything below it as an exchange file
// onto an open device, and the media of its cards as plain files beside it.
// Which property becomes an attribute, which an element and in which order
// follows from three small rules over the wrappers' Qt properties. A failure
// that would leave the export incomplete (a media file not written, a copy
// that never ended, a card text the page could not rewrite) marks the writer
// failed; the caller then discards the document and removeWrittenMedia().
class KVXMLWriter : public QObject
{
    Q_OBJECT

public:
    explicit KVXMLWriter(QIODevice* device);
    ~KVXMLWriter() override;

    void setExportAttributesForReimport(bool reimport);
    bool getExportAttributesForReimport() const;
    // The folder of the XML file, where the media files go.
    void setPath(const QString& path);
    void setMediaContent(const QList<KVMedia*>& media);
    // A copy of an audio or video file still running after this long fails the export.
    void setCopyTimeout(int milliseconds);

    // The media files are written while the document is made; endDocument
    // waits for them.
    void startDocument();
    void write(KVBusinessLogicObject* object);
    void endDocument();

    bool hasFailed() const;
    // The export failed because the disk of the document or of a media file ran out of space.
    bool ranOutOfSpace() const;
    // Media whose stored file was missing: left out, the export goes on.
    QStringList droppedMediaNames() const;
    // Media of a kind the exchange file has no file for (fonts, e-books,
    // attachments), by the name their file would have had: left out.
    QStringList leftOutKindNames() const;
    int skippedVocabularyCardCount() const;
    int skippedMultimediaLessonCount() const;
    // Removes the media files this export wrote.
    void removeWrittenMedia();

    QString getElementName(KVBusinessLogicObject* object, const QString& property) const;
    bool isAttribute(KVBusinessLogicObject* object, const QString& property) const;
    QList<QByteArray> getOrderedPropertyList(KVBusinessLogicObject* object) const;
    static bool propertyCompareForXMLExport(const QByteArray& left, const QByteArray& right);
    // The card text with its media references rewritten to the exported file names.
    QString convertKVImgTagToHTML(const QString& html);

    static const int DefaultCopyTimeout;

private:
    struct Attribute
    {
        QMetaProperty property;
        QString name;
    };
    struct Child
    {
        QMetaProperty property;
        // Empty for a list whose items stand directly in the parent.
        QString elementName;
        bool isList;
    };
    // What the three rules give for one wrapper class and card type. Every
    // card of a kind asks the same, so each is worked out once per export.
    struct ClassLayout
    {
        QString elementName;
        QVector<Attribute> attributes;
        QVector<Child> children;
    };

    KVBusinessLogicObject* createWrapperObj(KVBusinessLogicObject* object) const;
    ClassLayout layoutOf(KVBusinessLogicObject* object);
    ClassLayout makeLayout(KVBusinessLogicObject* object) const;
    void objectToXML(KVBusinessLogicObject* object);
    void writePropertiesAsAttributes(KVBusinessLogicObject* object, const ClassLayout& layout);
    void writePropertiesAsElements(KVBusinessLogicObject* object, const ClassLayout& layout);
    void flushDocumentText();
    void writeListProperty(const QVariantList& items);
    QString elementText(KVBusinessLogicObject* object, const QString& elementName) const;
    void writeText(const QString& text);
    KVBusinessLogicObject* variantToObject(const QVariant& item) const;
    void writeMedia(KVMedia* media);
    bool makeMediaFolder();
    QString freeFileName(const QString& startName);
    bool writeImageFile(KVMedia* media, const QString& path);
    bool copyStoredFile(KVMedia* media, const QString& path);
    bool copyPlainFile(KVMedia* media, const QString& path);
    QString storedFileOf(KVMedia* media, const KVMediaService& service);
    QString partPathFor(const QString& path) const;
    void finishMediaFiles();
    void fail(const QString& reason);
    static QString exportedName(KVMedia* media);

    bool m_reimport = false;
    QIODevice* m_pDevice;
    // The document as written so far and not yet sent to the device.
    QString m_documentText;
    KVXMLDocumentText m_xml;
    bool m_deviceFailed = false;
    QHash<QPair<const QMetaObject*, int>, ClassLayout> m_layouts;
    QString m_mediaPath;
    bool m_mediaFolderMade = false;
    QMap<QString, QString> m_mediaNames;
    // The LaTeX source of each formula made in the formula dialog, by media
    // name: the file carries it beside the picture, so the import gives an
    // editable formula again.
    QMap<QString, QString> m_formulaSources;
    // Per start name of a media file, how far its search for a free name got.
    QHash<QString, int> m_nameCandidates;
    // The names the folder held when the export began and those it writes:
    // one look at the folder instead of one per candidate name.
    QSet<QString> m_takenNames;
    std::vector<std::unique_ptr<KVXMLMediaFileWrite>> m_pendingMedia;
    // One image or plain copy after the other: more threads gain nothing on one disk.
    QThreadPool m_fileWriters;
    QList<KVMedia*> m_media;
    KVXMLTextMedia* m_pTextMedia;
    // The texts of the object being written.
    std::unique_ptr<KVXMLSideForms> m_pSideForms;
    int m_copyTimeout;
    bool m_failed = false;
    bool m_ranOutOfSpace = false;
    QStringList m_droppedMedia;
    QStringList m_leftOutKinds;
    QStringList m_writtenFiles;
    int m_skippedVocabularyCards = 0;
    int m_skippedMultimediaLessons = 0;
};
