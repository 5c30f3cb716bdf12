/*
 * Notes the log file's size at construction and later returns the bytes written after it.
 */
#include "KVLogCapture.h"

#include <QFile>
#include <QFileInfo>

#include "KVLogger.h"

// The size is 0 while the file does not exist, so a log created later counts in full.
KVLogCapture::KVLogCapture()
    : m_startSize(QFileInfo(logFilePath()).size())
{
}

QString KVLogCapture::text() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_startSize))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

int KVLogCapture::count(const QString& part) const
{
    return text().count(part);
}

QString KVLogCapture::logFilePath() const
{
    return KVLogger::instance()->logPath() + KVLogger::LogFileName;
}
