#include "KVFileWriteback.h"

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>

KVFileWriteback::KVFileWriteback(const QString& path)
    : m_descriptor(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    if (m_descriptor >= 0)
        m_thread = std::thread(&KVFileWriteback::startWritingUntilStopped, this);
}

KVFileWriteback::~KVFileWriteback()
{
    if (m_descriptor < 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopped.notify_one();
    m_thread.join();
    ::close(m_descriptor);
}

// The request starts the writing of every page then changed and returns;
// it never waits for the disk, so a slow disk costs this thread alone.
void KVFileWriteback::startWritingUntilStopped()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped.wait_for(lock, std::chrono::milliseconds(IntervalMilliseconds), [this] { return m_stop; }))
        ::sync_file_range(m_descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
}
