/*
 * Shows part of a file as a device of its own: open moves the file to the offset, after which
 * positions count from the slice's start.
 */
#include "KVServerFileSlice.h"

KVServerFileSlice::KVServerFileSlice(const QString& path, qint64 offset, qint64 length)
    : m_file(path)
    , m_offset(offset)
    , m_length(length)
{
}

bool KVServerFileSlice::open(QIODevice::OpenMode mode)
{
    if (mode != QIODevice::ReadOnly || !m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_offset))
        return false;
    return QIODevice::open(mode);
}

void KVServerFileSlice::close()
{
    m_file.close();
    QIODevice::close();
}

qint64 KVServerFileSlice::size() const
{
    return m_length;
}

qint64 KVServerFileSlice::readData(char* data, qint64 maxSize)
{
    // With a length of 800 and 700 bytes read, at most 100 more are handed out, even if the file
    // goes on.
    const qint64 rest = m_length - pos();
    if (rest <= 0)
        return -1;
    return m_file.read(data, qMin(maxSize, rest));
}

qint64 KVServerFileSlice::writeData(const char*, qint64)
{
    return -1;
}
