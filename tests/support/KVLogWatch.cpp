/*
 * Remembers the log file's size when made and returns the text added since, or an empty string if
 * reading fails.
 */
#include "KVLogWatch.h"

#include <QFile>

#include "KVLogger.h"

KVLogWatch::KVLogWatch()
    : m_start(QFile(logFilePath()).size())
{
}

QString KVLogWatch::newText() const
{
    QFile log(logFilePath());
    if (!log.open(QIODevice::ReadOnly) || !log.seek(m_start))
        return QString();
    return QString::fromUtf8(log.readAll());
}

QString KVLogWatch::logFilePath()
{
    return KVLogger::instance()->logPath() + KVLogger::LogFileName;
}
