#pragma once

#include <QtGlobal>

#include <QString>

// The growth of a process's peak resident memory since start(), this
// process's unless another one's id is given: the kernel's high-water mark
// is reset to the present size first.
class KVPeakMemory
{
public:
    explicit KVPeakMemory(qint64 processId = 0);

    void start();
    qint64 growth() const;
    // The process's resident bytes now (VmRSS).
    qint64 residentBytes() const;

private:
    qint64 statusValue(const char* name) const;

    QString m_processFolder;
    qint64 m_startBytes = 0;
};
