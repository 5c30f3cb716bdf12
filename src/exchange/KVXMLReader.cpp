#include "KVXMLReader.h"

#include <QFile>
#include <QFileInfo>

#include "KVBusinessLogicObject.h"
#include "KVHtmlScriptRunner.h"
#include "KVXMLFile.h"
#include "KVXMLWrapperTypes.h"

const int KVXMLReader::DefaultCopyTimeout = 1000000;

KVXMLReader::KVXMLReader(QFile* file)
    : m_pFile(file)
    , m_mediaFolder(QFileInfo(*file).absolutePath() + QLatin1Char('/'))
    , m_copyTimeout(DefaultCopyTimeout)
{
    init();
}

KVXMLReader::KVXMLReader(QIODevice* device, const QString& path)
    : m_pFile(device)
    , m_mediaFolder(path)
    , m_copyTimeout(DefaultCopyTimeout)
{
    init();
}

KVXMLReader::~KVXMLReader() = default;

void KVXMLReader::init()
{
    KVXMLWrapperTypes::registerReaderNames();
    if (!m_pScriptRunner)
        m_pScriptRunner = new KVHtmlScriptRunner(this);
}

void KVXMLReader::setFile(KVXMLFile* file)
{
    m_pFile = file;
    m_mediaFolder = QFileInfo(*file).absolutePath() + QLatin1Char('/');
    init();
}

void KVXMLReader::setCopyTimeout(int milliseconds)
{
    m_copyTimeout = milliseconds;
}

QList<KVBusinessLogicObject*> KVXMLReader::readAll()
{
    return {};
}

QStringList KVXMLReader::copiedMediaFiles() const
{
    return m_copiedMediaFiles;
}

QStringList KVXMLReader::droppedMedia() const
{
    return m_droppedMedia;
}

QStringList KVXMLReader::droppedAttributes() const
{
    return m_droppedAttributes;
}

KVBusinessLogicObject* KVXMLReader::createObject(const QString&) const
{
    return nullptr;
}

QString KVXMLReader::convertToKVMediaFormat(QString& html, KVBusinessLogicObject*, QList<KVMedia*>&)
{
    return html;
}
