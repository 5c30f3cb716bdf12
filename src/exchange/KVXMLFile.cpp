#include "KVXMLFile.h"

#include <QCoreApplication>
#include <QFileInfo>

KVXMLFile::KVXMLFile(const QString& fileName)
    : QFile(fileName)
{
    init();
}

KVXMLFile::KVXMLFile(const QString& fileName, const QString& xslPath)
    : QFile(fileName)
{
    init();
    execXSL(xslPath);
}

KVXMLFile::~KVXMLFile() = default;

void KVXMLFile::init()
{
}

void KVXMLFile::execXSL(const QString&)
{
}

bool KVXMLFile::dtdValidate(const QString&, const QString&, bool)
{
    return false;
}

QString KVXMLFile::getLastErrorMsg()
{
    QString message;
    message.swap(m_pendingError);
    return message;
}

QString KVXMLFile::generateErrorMessage(const _xmlError* const&) const
{
    return QString();
}

QString KVXMLFile::resourcesFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/");
}

QString KVXMLFile::resultFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.path() + QLatin1Char('/') + info.baseName() + QStringLiteral("_result.") + info.completeSuffix();
}

void KVXmlCustomErrorHandler(void*, const char*, ...)
{
}

void KVXsltCustomErrorHandler(void*, const char*, ...)
{
}
