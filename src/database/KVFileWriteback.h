#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QString>

// Has the system write a file's changed pages to the disk while a large
// transaction goes on changing them. A commit syncs the file: after a first
// download that is some hundred megabytes written at once, while the writes
// themselves only reached the page cache. Started early, the disk's writing
// runs beside the transaction's work and the commit waits for its last
// pages alone. What reaches the disk, and when it is durable, stays the
// same: the commit's own sync still decides.
class KVFileWriteback
{
public:
    explicit KVFileWriteback(const QString& path);
    ~KVFileWriteback();
    KVFileWriteback(const KVFileWriteback&) = delete;
    KVFileWriteback& operator=(const KVFileWriteback&) = delete;

    static constexpr int IntervalMilliseconds = 50;

private:
    void startWritingUntilStopped();

    int m_descriptor = -1;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::thread m_thread;
};
