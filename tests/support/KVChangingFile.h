#pragma once

#include <atomic>
#include <optional>

#include <QString>

#include "KVFanotifyReadGate.h"

// A regular file that changes its size while somebody reads it, as a file
// that another program still writes or cuts: a fanotify mark holds each read
// until a thread of the test has resized the file. Resizing makes holes, so
// a grown file costs no disk. Needs root; where the kernel refuses the mark,
// isWatching() is false and the test skips.
class KVChangingFile
{
public:
    // Before every read the file grows by stepBytes until it holds finalBytes;
    // with a step of 0 it is cut or grown to finalBytes before the first read.
    KVChangingFile(const QString& path, qint64 stepBytes, qint64 finalBytes);
    ~KVChangingFile();
    KVChangingFile(const KVChangingFile&) = delete;
    KVChangingFile& operator=(const KVChangingFile&) = delete;

    bool isWatching() const;
    // How many reads found the file changed before them.
    int changes() const;

private:
    // Whether the file has yet to reach its final size.
    bool changeBeforeRead();

    qint64 m_stepBytes;
    qint64 m_finalBytes;
    int m_file = -1;
    std::atomic<int> m_changes{0};
    std::optional<KVFanotifyReadGate> m_gate;
};
