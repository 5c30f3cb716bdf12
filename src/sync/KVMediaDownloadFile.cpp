#include "KVMediaDownloadFile.h"

#include <memory>

#include "KVCryptoService.h"

const int KVMediaDownloadFile::EncryptedMessageSize = 16400;

KVMediaDownloadFile::KVMediaDownloadFile(const QString& path, bool decryptMessages, const QString& userName)
    : m_file(path)
    , m_decryptMessages(decryptMessages)
    , m_userName(userName)
{
}

// Without finish() the old file stays; the partial data are thrown away.
KVMediaDownloadFile::~KVMediaDownloadFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool KVMediaDownloadFile::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

bool KVMediaDownloadFile::write(const QByteArray& piece)
{
    if (!m_decryptMessages)
        return writePlain(piece);
    m_pending.append(piece);
    while (!m_failed && m_pending.size() >= EncryptedMessageSize) {
        decryptAndWrite(m_pending.left(EncryptedMessageSize));
        m_pending.remove(0, EncryptedMessageSize);
    }
    return !m_failed;
}

bool KVMediaDownloadFile::finish(const QByteArray& lastBytes)
{
    write(lastBytes);
    if (m_decryptMessages && !m_pending.isEmpty()) {
        decryptAndWrite(m_pending);
        m_pending.clear();
    }
    if (m_failed) {
        m_file.cancelWriting();
        return false;
    }
    return m_file.commit();
}

bool KVMediaDownloadFile::writePlain(const QByteArray& bytes)
{
    if (!m_failed && m_file.write(bytes) != bytes.size())
        m_failed = true;
    return !m_failed;
}

bool KVMediaDownloadFile::decryptAndWrite(const QByteArray& message)
{
    bool decrypted = false;
    const std::unique_ptr<QByteArray> plain(
        KVCryptoService::instance()->decryptHTTPMessageBody(message, m_userName, &decrypted));
    if (!decrypted)
        m_failed = true;
    return decrypted && writePlain(*plain);
}
