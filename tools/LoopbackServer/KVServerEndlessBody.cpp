/*
 * Copies its pattern in a ring, so each read is filled completely.
 */
#include "KVServerEndlessBody.h"

#include <cstring>

KVServerEndlessBody::KVServerEndlessBody(const QByteArray& pattern)
    : m_pattern(pattern.isEmpty() ? QByteArray("e") : pattern)
{
    open(QIODevice::ReadOnly);
}

bool KVServerEndlessBody::isSequential() const
{
    return true;
}

qint64 KVServerEndlessBody::readData(char* data, qint64 maxSize)
{
    qint64 count = 0;
    // An empty pattern would never advance this loop, hence the constructor's substitute.
    while (count < maxSize) {
        const qint64 taken = qMin<qint64>(maxSize - count, m_pattern.size() - m_offset);
        std::memcpy(data + count, m_pattern.constData() + m_offset, static_cast<size_t>(taken));
        count += taken;
        // With "abc", a read of 5 gives "abcab" and the next starts at "c".
        m_offset = static_cast<int>((m_offset + taken) % m_pattern.size());
    }
    return count;
}

qint64 KVServerEndlessBody::writeData(const char*, qint64)
{
    return -1;
}
