/*
 * Measures memory through the kernel's text files under /proc; start() must come before growth(),
 * which subtracts the resident size noted there from the peak.
 */
#include "KVPeakMemory.h"

#include <QFile>

KVPeakMemory::KVPeakMemory(qint64 processId)
    : m_processFolder(QStringLiteral("/proc/%1/").arg(processId > 0 ? QString::number(processId) : QStringLiteral("self")))
{
}

void KVPeakMemory::start()
{
    QFile clear(m_processFolder + QStringLiteral("clear_refs"));
    // If this cannot be opened, the old peak stays and growth() may include memory used before
    // start().
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    m_startBytes = residentBytes();
}

qint64 KVPeakMemory::growth() const
{
    return statusValue("VmHWM:") - m_startBytes;
}

qint64 KVPeakMemory::residentBytes() const
{
    return statusValue("VmRSS:");
}

// A "Name:   1234 kB" line of the process's status, in bytes.
qint64 KVPeakMemory::statusValue(const char* name) const
{
    QFile status(m_processFolder + QStringLiteral("status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616; a missing line gives 0.
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}
