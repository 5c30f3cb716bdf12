/*
 * Holds the bytes of a medium together with its name, its references to a card or lesson and its
 * upload state. Pictures are encoded into the byte array on the way in and decoded from it
 * whenever a size or an image is asked for, so no decoded picture is kept in step with the bytes.
 * A medium has a generated name from construction on; the file extension is added in a separate
 * step once the format is known. The upload state is an ordered number, and the ownership and
 * upload queries compare against that order.
 */
#include "KVMedia.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "KVFreshIdText.h"
#include "KVLogger.h"
#include "KVMapping.h"

KVMedia::KVMedia(QObject* parent)
    : KVMedia(QString(), parent)
{
}

// The generated name has no extension yet; appendMediaFiletype() adds it. The name is set
// directly, so the prefix does not pass through acceptMediaName().
KVMedia::KVMedia(const QString& prefix, QObject* parent)
    : KVBusinessLogicObject(parent)
    , m_mediaName(prefix + KVFreshIdText::create())
{
}

KVMedia::~KVMedia() = default;

// Works for formulas only: without LaTeX text it returns false and keeps the old name. The new
// name already ends in .svg and drops any prefix given to the constructor.
bool KVMedia::generateNewMediaName()
{
    if (m_latexFormula.isEmpty())
        return false;
    m_mediaName = KVFreshIdText::create() + QStringLiteral(".svg");
    return true;
}

// JPG becomes ".jpg", and UNKNOWN becomes ".dat" through the default case of the mapping.
void KVMedia::appendMediaFiletype(KVImageType imageType)
{
    appendMediaFiletype(QString::fromLatin1(mapImageCodecEnumValueToString(imageType).toLower()));
}

void KVMedia::appendMediaFiletype(const QString& extension)
{
    // Pass the extension without its dot. Each call adds another one: "png" twice turns "x" into
    // "x.png.png".
    m_mediaName += QLatin1Char('.') + extension;
}

QByteArray KVMedia::mapImageCodecEnumValueToString(KVImageType imageType)
{
    switch (imageType) {
    case JPG:
        return "JPG";
    case PNG:
        return "PNG";
    case BMP:
        return "BMP";
    case GIF:
        return "GIF";
    case SVG:
        return "SVG";
    default:
        return "DAT";
    }
}

// Ignores case and accepts both spellings of JPEG, so "jpeg" and "JPG" both give JPG. Anything
// unlisted, such as "tiff", gives UNKNOWN.
KVMedia::KVImageType KVMedia::mapStringToImageCodecEnumValue(const QString& formatName)
{
    const QString name = formatName.toUpper();
    if (name == QLatin1String("JPG") || name == QLatin1String("JPEG"))
        return JPG;
    if (name == QLatin1String("BMP"))
        return BMP;
    if (name == QLatin1String("PNG"))
        return PNG;
    if (name == QLatin1String("GIF"))
        return GIF;
    if (name == QLatin1String("SVG"))
        return SVG;
    return UNKNOWN;
}

QByteArray KVMedia::getMediaAsBytesFromImage(const QImage& image, KVImageType imageType)
{
    // A quality of -1 leaves the choice to Qt's default for the format.
    return writeImage(image, imageType, -1);
}

void KVMedia::setMediaFromImageAsVariantAndBytes(const QImage& image, KVImageType imageType)
{
    // The type must be set to image before this call, otherwise the old bytes stay and nothing is
    // logged.
    if (m_type != KVConnection::KVMediaTypeImage)
        return;
    // JPG is written at 100, Qt's highest quality, to lose as little as possible. The old bytes
    // are replaced even when writing fails, which leaves the medium empty.
    m_bytes = writeImage(image, imageType, imageType == JPG ? 100 : -1);
    if (m_bytes.isEmpty())
        KVLogger::instance()->logDebug(QStringLiteral("Speichern des Bildes fehlgeschlagen."));
}

QByteArray KVMedia::writeImage(const QImage& image, KVImageType imageType, int quality)
{
    // Images are not written as GIF.
    const QByteArray format = imageType == GIF ? mapImageCodecEnumValueToString(PNG)
                                               : mapImageCodecEnumValueToString(imageType);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The result of save() is not passed on; for a format Qt cannot write, such as "DAT", the
    // caller gets an empty array.
    image.save(&buffer, format.constData(), quality);
    return bytes;
}

const QByteArray& KVMedia::getMediaAsBytes() const
{
    return m_bytes;
}

void KVMedia::setData(const QByteArray& bytes)
{
    m_bytes = bytes;
}

void KVMedia::setMediaFromBytearray(const QByteArray& bytes)
{
    m_bytes = bytes;
}

QString KVMedia::getMediaToBase64() const
{
    return QString::fromLatin1(m_bytes.toBase64());
}

QVariant KVMedia::media() const
{
    // Decodes anew on each call. If the bytes are no picture, the variant still holds a QImage, a
    // null one, so test the image and not the variant.
    return QVariant(QImage::fromData(m_bytes));
}

void KVMedia::setMedia(const QVariant& media)
{
    m_mediaVariant = media;
}

// From the picture's header where its format states the size, so that no
// picture is decoded once for its size and again for its pixels.
QSize KVMedia::getMediaSize() const
{
    // No bytes give an invalid size (-1, -1), whereas bytes that cannot be decoded give (0, 0)
    // below. isEmpty() is true for both, isValid() only for the second.
    if (m_bytes.isEmpty())
        return QSize();
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stated = reader.size();
    if (stated.isValid())
        return stated;
    const QImage image = reader.read();
    return image.isNull() ? QSize(0, 0) : image.size();
}

// Decoded at the shown size where the format allows it (a JPEG at a fraction
// of its size, an SVG drawn straight at it); other formats are decoded whole
// and scaled smoothly, as the reader does for them.
QImage KVMedia::imageFittedInto(const QSize& box) const
{
    QBuffer buffer;
    buffer.setData(m_bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize own = reader.size();
    // Small pictures are enlarged too. A 400x200 picture in a 100x100 box becomes 100x50; a 1000x1
    // one would become 100x0, which expandedTo() lifts to 100x1 so that no side is zero.
    if (own.isValid())
        reader.setScaledSize(own.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage picture = reader.read();
    // With a stated size the reader has already scaled the picture, so only pictures whose size
    // was unknown beforehand go on to the scaling below.
    if (picture.isNull() || own.isValid())
        return picture;
    return picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

int KVMedia::refcount() const
{
    return m_refCount;
}

void KVMedia::setRefCount(int count)
{
    m_refCount = count;
}

void KVMedia::incrementRef()
{
    ++m_refCount;
}

void KVMedia::decrementRef()
{
    // Only counts: reaching zero frees nothing here, and nothing stops the count from going below
    // zero.
    --m_refCount;
}

// Copies the content but keeps this medium's own name, ID, cloud IDs and card and lesson
// references. The state becomes created whatever the source's was, so the copy counts as owned and
// not yet uploaded. The source must not be null.
void KVMedia::copyContent(KVMedia* source)
{
    m_bytes = source->m_bytes;
    m_type = source->m_type;
    m_originalMediaName = source->m_originalMediaName;
    m_internalMediaState = MediaStateCreated;
    m_latexFormula = source->m_latexFormula;
    m_webFormula = source->m_webFormula;
    setStatus(source->getStatus());
    setModified(true);
}

// The bytes, the reference count and the internal state are not compared, so two media with
// different pictures can still be equal.
bool KVMedia::operator==(const KVMedia& other) const
{
    return getID() == other.getID() && isModified() == other.isModified() && getStatus() == other.getStatus()
        && getLastModified() == other.getLastModified() && m_type == other.m_type
        && m_mediaCloudID == other.m_mediaCloudID && m_filecardCloudID == other.m_filecardCloudID
        && m_lessonCloudID == other.m_lessonCloudID && m_mediaName == other.m_mediaName
        && m_filecardId == other.m_filecardId && m_lessonId == other.m_lessonId
        && m_originalMediaName == other.m_originalMediaName && m_latexFormula == other.m_latexFormula
        && m_webFormula == other.m_webFormula;
}

KVConnection::KVMediaType KVMedia::getType() const
{
    return m_type;
}

KVConnection::KVMediaType KVMedia::type() const
{
    return m_type;
}

void KVMedia::setType(KVConnection::KVMediaType type)
{
    m_type = type;
}

QString KVMedia::getMediaTypeForJSON() const
{
    return KVConnection::KVMapping::instance()->getMediaTypeForEnum(m_type);
}

void KVMedia::setMediaTypeForJSON(const QString& typeName)
{
    m_type = KVConnection::KVMapping::instance()->getMediaTypeForString(typeName);
}

QString KVMedia::getMediaName() const
{
    return m_mediaName;
}

void KVMedia::setMedianame(const QString& mediaName)
{
    // metaObject() is virtual, so the log line names the actual class of the object, even for a
    // subclass.
    if (acceptMediaName(mediaName, metaObject()->className()))
        m_mediaName = mediaName;
}

QString KVMedia::getOriginalMediaName() const
{
    return m_originalMediaName;
}

void KVMedia::setOriginalMediaName(const QString& originalName)
{
    m_originalMediaName = originalName;
}

int KVMedia::getFKFilecard() const
{
    return m_filecardId;
}

void KVMedia::setFKFilecard(int cardId)
{
    m_filecardId = cardId;
}

int KVMedia::getFKLesson() const
{
    return m_lessonId;
}

void KVMedia::setFKLesson(int lessonId)
{
    m_lessonId = lessonId;
}

qint64 KVMedia::getMediaCloudID() const
{
    return m_mediaCloudID;
}

void KVMedia::setMediaCloudID(qint64 cloudID)
{
    m_mediaCloudID = cloudID;
}

qint64 KVMedia::getFilecardCloudID() const
{
    return m_filecardCloudID;
}

void KVMedia::setFilecardCloudID(qint64 cloudID)
{
    m_filecardCloudID = cloudID;
}

qint64 KVMedia::getLessonCloudID() const
{
    return m_lessonCloudID;
}

void KVMedia::setLessonCloudID(qint64 cloudID)
{
    m_lessonCloudID = cloudID;
}

KVMedia::InternalMediaState KVMedia::getInternalMediaState() const
{
    return m_internalMediaState;
}

void KVMedia::setInternalMediaState(InternalMediaState state)
{
    m_internalMediaState = state;
}

QString KVMedia::getLatexFormula() const
{
    return m_latexFormula;
}

void KVMedia::setLatexFormula(const QString& latexFormula)
{
    m_latexFormula = latexFormula;
}

bool KVMedia::isWebFormula() const
{
    return m_webFormula;
}

void KVMedia::setWebFormula(bool webFormula)
{
    m_webFormula = webFormula;
}

bool KVMedia::isMediaOwner() const
{
    // Relies on the order of the enum values: unset (-1), created (0) and uploaded (1) count as
    // owned, received (3) and received-removed (4) do not.
    return m_internalMediaState < MediaStateReceived;
}

bool KVMedia::isUploaded() const
{
    // Received media count as uploaded too. An unset medium is neither uploaded nor created,
    // although isMediaOwner() is true for it.
    return m_internalMediaState > MediaStateCreated;
}

bool KVMedia::isCreated() const
{
    return m_internalMediaState == MediaStateCreated;
}

void KVMedia::clear()
{
}

bool KVMedia::isPlainMediaName(const QString& name)
{
    // Two dots are refused anywhere in the name, so "a..b.png" fails while "a.b.png" passes. An
    // empty name passes as well.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QLatin1String(".."));
}

bool KVMedia::acceptMediaName(const QString& name, const char* recordName)
{
    if (isPlainMediaName(name))
        return true;
    // Both values go into one arg() call, which fills the placeholders in a single pass; with
    // chained calls, a "%2" inside the first value would be replaced too.
    KVLogger::instance()->logWarning(QStringLiteral("%1: refused the media name \"%2\": not a plain file name.")
                                         .arg(QString::fromLatin1(recordName), name));
    return false;
}
