/*
 * Notes the log file's size at a restart and returns what was written after it, as raw text or as
 * messages without their prefix.
 */
#include "KVLogMessages.h"

#include <QFile>
#include <QRegularExpression>

#include "KVLogger.h"

KVLogMessages::KVLogMessages()
{
    restart();
}

QString KVLogMessages::logFilePath() const
{
    return KVLogger::instance()->logPath() + KVLogger::LogFileName;
}

void KVLogMessages::restart()
{
    // Logged before the size is taken, so the marker belongs to the old part.
    KVLogger::instance()->logDebug(QStringLiteral("log messages start"));
    QFile file(logFilePath());
    m_start = file.size();
}

QString KVLogMessages::text() const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_start))
        return QString();
    return QString::fromLocal8Bit(file.readAll());
}

QStringList KVLogMessages::messages() const
{
    // Turns "[a][b]: text" into "text"; a line without that prefix stays whole.
    static const QRegularExpression prefix(QStringLiteral("^\\[[^\\]]*\\]\\[[^\\]]*\\]: "));
    QStringList result;
    for (QString line : text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        result.append(line.remove(prefix));
    return result;
}
