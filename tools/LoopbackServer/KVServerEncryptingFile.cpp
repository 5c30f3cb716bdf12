/*
 * Encrypts a file on demand: readData has encryptNextMessage add whole messages to m_pending until
 * a read can be served, then hands out bytes from its front. size works out the same total from
 * the plain size alone, so a length can be announced before anything is encrypted; both must cut
 * the file alike.
 */
#include "KVServerEncryptingFile.h"

#include <algorithm>
#include <cstring>

namespace {
const qint64 CipherBlockSize = 16;
}

KVServerEncryptingFile::KVServerEncryptingFile(const QString& path, const KVServerCipher& cipher, qint64 messageSize)
    : m_file(path)
    , m_cipher(cipher)
    , m_messageSize(messageSize)
{
}

bool KVServerEncryptingFile::open(QIODevice::OpenMode mode)
{
    if ((mode & QIODevice::WriteOnly) || !m_cipher.isValid() || !m_file.open(QIODevice::ReadOnly))
        return false;
    // At least 1, since size() divides by it even for an empty file.
    if (m_messageSize <= 0)
        m_messageSize = std::max<qint64>(m_file.size(), 1);
    m_pending.clear();
    m_messagesDone = 0;
    return QIODevice::open(mode);
}

void KVServerEncryptingFile::close()
{
    m_file.close();
    QIODevice::close();
}

qint64 KVServerEncryptingFile::cipherSize(qint64 plainSize)
{
    return (plainSize / CipherBlockSize + 1) * CipherBlockSize;
}

// With 40,000 plain bytes and messages of 16,384 there are two whole messages of 16,400 and a rest
// of 7,232, which becomes 7,248: 40,048 in all.
qint64 KVServerEncryptingFile::size() const
{
    const qint64 plainSize = m_file.size();
    const qint64 messageSize = m_messageSize > 0 ? m_messageSize : std::max<qint64>(plainSize, 1);
    const qint64 wholeMessages = plainSize / messageSize;
    const qint64 rest = plainSize % messageSize;
    // An empty file is still one message, of padding only.
    const bool lastMessage = rest > 0 || plainSize == 0;
    return wholeMessages * cipherSize(messageSize) + (lastMessage ? cipherSize(rest) : 0);
}

bool KVServerEncryptingFile::encryptNextMessage()
{
    if (m_file.atEnd() && m_messagesDone > 0)
        return false;
    const QByteArray plain = m_file.read(m_messageSize);
    if (plain.isEmpty() && m_messagesDone > 0)
        return false;
    m_pending += m_cipher.encrypt(plain);
    ++m_messagesDone;
    return true;
}

qint64 KVServerEncryptingFile::readData(char* data, qint64 maxSize)
{
    while (m_pending.size() < maxSize && encryptNextMessage()) {
    }
    const qint64 count = std::min<qint64>(maxSize, m_pending.size());
    std::memcpy(data, m_pending.constData(), static_cast<size_t>(count));
    m_pending.remove(0, static_cast<int>(count));
    return count;
}

qint64 KVServerEncryptingFile::writeData(const char*, qint64)
{
    return -1;
}
