#include "KVMediaDownloadFile.h"

#include <memory>

#include <QFileInfo>
#include <QStorageInfo>

#include "KVCryptoService.h"
#include "KVDiskFull.h"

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
    if (m_file.commit())
        return true;
    noteWriteFailure();
    return false;
}

bool KVMediaDownloadFile::diskFull() const
{
    return m_diskFull;
}

// A write that the disk takes only in part has no error text of its own: the
// space left beside the unfinished file tells. The figure is read afresh, as
// the mount table may have changed since the folder was first looked at.
void KVMediaDownloadFile::noteWriteFailure()
{
    m_failed = true;
    QStorageInfo disk(QFileInfo(m_file.fileName()).absolutePath());
    disk.refresh();
    const qint64 left = disk.bytesAvailable();
    m_diskFull = KVDiskFull::isDiskFullError(m_file.errorString()) || (left >= 0 && left < 4 * EncryptedMessageSize);
}

bool KVMediaDownloadFile::writePlain(const QByteArray& bytes)
{
    if (!m_failed && m_file.write(bytes) != bytes.size())
        noteWriteFailure();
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
