/*
 * Keeps a descriptor of its own on the file and resizes through it whenever the gate calls back
 * before a read. Without that descriptor no gate is made, and isWatching() stays false.
 */
#include "KVChangingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

KVChangingFile::KVChangingFile(const QString& path, qint64 stepBytes, qint64 finalBytes)
    : m_stepBytes(stepBytes)
    , m_finalBytes(finalBytes)
    , m_file(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC))
{
    if (m_file >= 0)
        m_gate.emplace(path, [this](int) { return changeBeforeRead(); });
}

KVChangingFile::~KVChangingFile()
{
    // The gate's thread resizes through m_file until it ends.
    m_gate.reset();
    if (m_file >= 0)
        ::close(m_file);
}

bool KVChangingFile::isWatching() const
{
    return m_gate && m_gate->isWatching();
}

int KVChangingFile::changes() const
{
    return m_changes;
}

bool KVChangingFile::changeBeforeRead()
{
    struct stat status = {};
    ::fstat(m_file, &status);
    // With a step of 10 and a final size of 25, a file of 10 bytes goes to 20, then 25.
    const qint64 size = m_stepBytes > 0 ? qMin(m_finalBytes, qint64(status.st_size) + m_stepBytes) : m_finalBytes;
    if (::ftruncate(m_file, size) == 0)
        ++m_changes;
    return size != m_finalBytes;
}
