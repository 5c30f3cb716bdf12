#include "KVPeakMemory.h"

#include <QFile>

void KVPeakMemory::start()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    m_startBytes = statusValue("VmRSS:");
}

qint64 KVPeakMemory::growth() const
{
    return statusValue("VmHWM:") - m_startBytes;
}

// A "Name:   1234 kB" line of /proc/self/status, in bytes.
qint64 KVPeakMemory::statusValue(const char* name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}
