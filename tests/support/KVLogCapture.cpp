#include "KVLogCapture.h"

#include <QFile>
#include <QRegularExpression>

#include "KVLogger.h"

KVLogCapture::KVLogCapture()
{
    restart();
}

QString KVLogCapture::logFilePath() const
{
    return KVLogger::instance()->logPath() + KVLogger::LogFileName;
}

void KVLogCapture::restart()
{
    KVLogger::instance()->logDebug(QStringLiteral("log capture starts"));
    QFile file(logFilePath());
    m_start = file.size();
}

QString KVLogCapture::text() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_start))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QStringList KVLogCapture::messages() const
{
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*\\]\\[[^\\]]*\\]: "));
    QStringList result;
    for (QString line : text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        result.append(line.remove(prefix));
    return result;
}
