#pragma once

#include <atomic>
#include <thread>

#include <QString>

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
    void answerReads();
    void changeBeforeRead();

    QString m_path;
    qint64 m_stepBytes;
    qint64 m_finalBytes;
    int m_file = -1;
    int m_notify = -1;
    int m_stop = -1;
    bool m_done = false;
    std::atomic<int> m_changes{0};
    std::thread m_answerer;
};
