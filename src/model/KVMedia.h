#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariant>

#include "KVBusinessLogicObject.h"
#include "KVConnection.h"

// A medium of a card or a multimedia lesson, known everywhere by its media
// name: card HTML refers to it as "kvimage_", "kvaudio_", "kvvideo_" or
// "kvformula_" followed by that name.
class KVMedia : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 cloudID READ getMediaCloudID WRITE setMediaCloudID)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString type READ getMediaTypeForJSON WRITE setMediaTypeForJSON)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 card_ref READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(qint64 lesson_ref READ getLessonCloudID WRITE setLessonCloudID)
    Q_PROPERTY(QString mediaName READ getMediaName WRITE setMedianame)
    Q_PROPERTY(QString originalName READ getOriginalMediaName WRITE setOriginalMediaName)
    Q_PROPERTY(QString latexFormula READ getLatexFormula WRITE setLatexFormula)
    Q_PROPERTY(bool isWebFormula READ isWebFormula WRITE setWebFormula)

public:
    enum InternalMediaState {
        MediaStateUnset = -1,
        MediaStateCreated = 0,
        MediaStateUploaded = 1,
        MediaStateReceived = 3,
        MediaStateReceivedRemoved = 4
    };
    Q_ENUM(InternalMediaState)

    enum KVImageType { JPG = 0, PNG = 1, BMP = 2, GIF = 3, SVG = 4, UNKNOWN = 42 };
    Q_ENUM(KVImageType)

    explicit KVMedia(QObject* parent = nullptr);
    KVMedia(const QString& prefix, QObject* parent = nullptr);
    ~KVMedia() override;

    bool generateNewMediaName();
    void appendMediaFiletype(KVImageType imageType);
    void appendMediaFiletype(const QString& extension);

    static QByteArray mapImageCodecEnumValueToString(KVImageType imageType);
    static KVImageType mapStringToImageCodecEnumValue(const QString& formatName);
    static QByteArray getMediaAsBytesFromImage(const QImage& image, KVImageType imageType);
    void setMediaFromImageAsVariantAndBytes(const QImage& image, KVImageType imageType);

    const QByteArray& getMediaAsBytes() const;
    void setData(const QByteArray& bytes);
    void setMediaFromBytearray(const QByteArray& bytes);
    QString getMediaToBase64() const;
    QVariant media() const;
    void setMedia(const QVariant& media);
    QSize getMediaSize() const;
    // The picture as it shows in a box of that size, keeping its proportions;
    // a null image when the bytes are no picture.
    QImage imageFittedInto(const QSize& box) const;

    int refcount() const;
    void setRefCount(int count);
    void incrementRef();
    void decrementRef();

    void copyContent(KVMedia* source);
    bool operator==(const KVMedia& other) const;

    KVConnection::KVMediaType getType() const;
    KVConnection::KVMediaType type() const;
    void setType(KVConnection::KVMediaType type);
    QString getMediaTypeForJSON() const;
    void setMediaTypeForJSON(const QString& typeName);
    QString getMediaName() const;
    // A name that is not a plain file name is refused and the old one kept.
    void setMedianame(const QString& mediaName);
    QString getOriginalMediaName() const;
    void setOriginalMediaName(const QString& originalName);
    int getFKFilecard() const;
    void setFKFilecard(int cardId);
    int getFKLesson() const;
    void setFKLesson(int lessonId);
    qint64 getMediaCloudID() const;
    void setMediaCloudID(qint64 cloudID);
    qint64 getFilecardCloudID() const;
    void setFilecardCloudID(qint64 cloudID);
    qint64 getLessonCloudID() const;
    void setLessonCloudID(qint64 cloudID);
    InternalMediaState getInternalMediaState() const;
    void setInternalMediaState(InternalMediaState state);
    QString getLatexFormula() const;
    void setLatexFormula(const QString& latexFormula);
    bool isWebFormula() const;
    void setWebFormula(bool webFormula);

    bool isMediaOwner() const;
    bool isUploaded() const;
    bool isCreated() const;

    void clear() override;

    // Media names become file names in the media folder: only plain names
    // pass (no "/", "\" or "..").
    static bool isPlainMediaName(const QString& name);
    // isPlainMediaName, with a log line naming the refusing record when it fails.
    static bool acceptMediaName(const QString& name, const char* recordName);

private:
    static QByteArray writeImage(const QImage& image, KVImageType imageType, int quality);

    QVariant m_mediaVariant;
    QByteArray m_bytes;
    int m_refCount = 0;
    KVConnection::KVMediaType m_type = KVConnection::KVMediaTypeInvalid;
    qint64 m_mediaCloudID = 0;
    qint64 m_filecardCloudID = 0;
    qint64 m_lessonCloudID = 0;
    QString m_mediaName;
    int m_filecardId = 0;
    int m_lessonId = 0;
    QString m_originalMediaName;
    InternalMediaState m_internalMediaState = MediaStateUnset;
    QString m_latexFormula;
    bool m_webFormula = false;
};
