#include "KVXMLWriter.h"

#include "KVBusinessLogicObject.h"
#include "KVHtmlScriptRunner.h"
#include "KVMedia.h"
#include "KVXMLWrapperTypes.h"

const int KVXMLWriter::DefaultCopyTimeout = 1000000;

KVXMLWriter::KVXMLWriter(QIODevice* device)
    : m_pDevice(device)
    , m_xml(device)
    , m_pScriptRunner(new KVHtmlScriptRunner(this))
    , m_copyTimeout(DefaultCopyTimeout)
{
    KVXMLWrapperTypes::registerWriterNames();
    m_xml.setAutoFormatting(true);
}

KVXMLWriter::~KVXMLWriter() = default;

void KVXMLWriter::setExportAttributesForReimport(bool reimport)
{
    m_reimport = reimport;
}

bool KVXMLWriter::getExportAttributesForReimport() const
{
    return m_reimport;
}

void KVXMLWriter::setPath(const QString& path)
{
    m_mediaPath = path;
}

void KVXMLWriter::setMediaContent(const QList<KVMedia*>& media)
{
    m_media = media;
}

void KVXMLWriter::setCopyTimeout(int milliseconds)
{
    m_copyTimeout = milliseconds;
}

void KVXMLWriter::startDocument()
{
}

void KVXMLWriter::write(KVBusinessLogicObject*)
{
}

void KVXMLWriter::endDocument()
{
}

bool KVXMLWriter::hasFailed() const
{
    return m_failed;
}

QStringList KVXMLWriter::droppedMediaNames() const
{
    return m_droppedMedia;
}

int KVXMLWriter::skippedVocabularyCardCount() const
{
    return m_skippedVocabularyCards;
}

int KVXMLWriter::skippedMultimediaLessonCount() const
{
    return m_skippedMultimediaLessons;
}

void KVXMLWriter::removeWrittenMedia()
{
}

QString KVXMLWriter::getElementName(KVBusinessLogicObject*, const QString&) const
{
    return QString();
}

bool KVXMLWriter::isAttribute(KVBusinessLogicObject*, const QString&) const
{
    return false;
}

QList<QByteArray> KVXMLWriter::getOrderedPropertyList(KVBusinessLogicObject*) const
{
    return {};
}

bool KVXMLWriter::propertyCompareForXMLExport(const QByteArray&, const QByteArray&)
{
    return false;
}

QString KVXMLWriter::convertKVImgTagToHTML(const QString& html)
{
    return html;
}
