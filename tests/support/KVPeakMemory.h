#pragma once

#include <QtGlobal>

// The growth of this process's peak resident memory since start(): the
// kernel's high-water mark is reset to the present size first.
class KVPeakMemory
{
public:
    void start();
    qint64 growth() const;

private:
    static qint64 statusValue(const char* name);

    qint64 m_startBytes = 0;
};
