/*
 * Offers a random-access device over a file or another device and, in encrypted mode, stores the
 * plain bytes as separately encrypted blocks. Full blocks have a fixed stored size, so a plain
 * position leads straight to its block without decrypting what lies before it. open() makes the
 * cipher from the current user's key before it touches the file. Writes gather in m_pendingPlain
 * until a block is full, and close() writes the shorter last one, so the data are complete only
 * after close(). Pass-through mode hands the bytes on unchanged.
 */
#include "KVIODevice.h"

#include <algorithm>
#include <cstring>

#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include "KVCryptoService.h"
#include "KVDiskFull.h"
#include "KVLogger.h"
#include "KVOpenSslAes.h"
#include "KVUser.h"
#include "KVUserController.h"

// The two sizes belong together: the cipher's padding adds 16 bytes to a block whose length is a
// multiple of 16. Files already stored depend on both values.
const qint64 KVIODevice::PlainBlockSize = 16384;
const qint64 KVIODevice::StoredBlockSize = 16400;

KVIODevice::KVIODevice(const QString& fileName, QObject* parent, KVIODevice::DeviceMode mode)
    : QIODevice(parent)
    , m_fileName(fileName)
    , m_mode(mode)
{
}

// Takes the device over: the destructor closes and deletes it.
KVIODevice::KVIODevice(QIODevice* device, QObject* parent)
    : QIODevice(parent)
    , m_pUnderlyingDevice(device)
    , m_mode(EncryptedMode)
{
}

KVIODevice::~KVIODevice()
{
    // Writes the pending block and deletes a file opened by name; a device given to the
    // constructor is still there afterwards and goes below.
    close();
    if (m_pUnderlyingDevice && m_pUnderlyingDevice->isOpen())
        m_pUnderlyingDevice->close();
    delete m_pUnderlyingDevice;
}

QString KVIODevice::getFilename() const
{
    return m_fileName;
}

void KVIODevice::printDebugInformation()
{
    KVLogger* logger = KVLogger::instance();
    if (!m_pUnderlyingDevice) {
        logger->logError(QStringLiteral("UD is NULL"));
        return;
    }
    auto flag = [](bool value) { return QString::number(value ? 1 : 0); };
    logger->logInformation(QStringLiteral("UD filename: %1").arg(m_fileName));
    logger->logInformation(QStringLiteral("UD isOpen: %1").arg(flag(m_pUnderlyingDevice->isOpen())));
    logger->logInformation(QStringLiteral("UD isReadable: %1").arg(flag(m_pUnderlyingDevice->isReadable())));
    logger->logInformation(QStringLiteral("UD at end: %1").arg(flag(m_pUnderlyingDevice->atEnd())));
    logger->logInformation(QStringLiteral("PD at end: %1").arg(flag(atEnd())));
    logger->logInformation(QStringLiteral("UD size: %1").arg(m_pUnderlyingDevice->size()));
    logger->logInformation(QStringLiteral("PD size: %1").arg(size()));
    logger->logInformation(QStringLiteral("current position UD: %1").arg(m_pUnderlyingDevice->pos()));
    logger->logInformation(QStringLiteral("current position PD: %1").arg(pos()));
    logger->logInformation(QStringLiteral("bytesAvailable: %1").arg(bytesAvailable()));
}

qint64 KVIODevice::storedSize(qint64 plainSize)
{
    const qint64 rest = plainSize % PlainBlockSize;
    const qint64 cipherBlock = 16;
    // The rest is padded up to the next multiple of 16, by a full 16 bytes if it is one already.
    // For 20000 plain bytes: one whole block gives 16400, the rest of 3616 gives 16 * 227 = 3632,
    // together 20032.
    return plainSize / PlainBlockSize * StoredBlockSize + (rest ? cipherBlock * (rest / cipherBlock + 1) : 0);
}

bool KVIODevice::isSequential() const
{
    // pos() has a meaning only for a random-access device, and readDecrypted() finds its block by
    // it.
    return false;
}

bool KVIODevice::open(QIODevice::OpenMode mode)
{
    // Comes before the file is opened, as opening for writing could already empty it although no
    // key is there.
    if (m_mode == EncryptedMode && !m_pCipher && !createCipher())
        return failOpen();
    if (!m_pUnderlyingDevice)
        m_pUnderlyingDevice = new QFile(m_fileName);
    // Must precede openUnderlyingDevice(), which compares the mode of an open device with this
    // one's.
    if (!isOpen())
        QIODevice::open(mode);
    if (!openUnderlyingDevice(mode))
        return failOpen();
    // A device opened for writing only has nothing to read yet.
    m_plainSize = m_mode == EncryptedMode && m_pUnderlyingDevice->isReadable() ? computePlainSize() : 0;
    // computePlainSize() has moved the device to its last block.
    m_pUnderlyingDevice->seek(0);
    return true;
}

void KVIODevice::close()
{
    QMutexLocker locker(&m_mutex);
    // Needs the underlying device still open, so it comes before everything else is closed.
    writePendingBlock();
    QIODevice::close();
    if (!m_pUnderlyingDevice)
        return;
    if (auto* written = qobject_cast<QFileDevice*>(m_pUnderlyingDevice))
        KVDiskFull::flush(*written);
    m_pUnderlyingDevice->close();
    auto* file = qobject_cast<QFile*>(m_pUnderlyingDevice);
    // Only the file that open() created from m_fileName is deleted here, and the next open()
    // creates it anew. Another device stays for the destructor.
    if (!file || file->fileName() != m_fileName)
        return;
    while (file->isOpen()) {
        KVLogger::instance()->logNotice(QStringLiteral("Waiting until file ") + m_fileName + QStringLiteral(" is closed..."));
        QThread::msleep(10);
    }
    delete m_pUnderlyingDevice;
    m_pUnderlyingDevice = nullptr;
}

qint64 KVIODevice::size() const
{
    if (m_mode == PassThroughMode)
        return m_pUnderlyingDevice ? m_pUnderlyingDevice->size() : 0;
    // The size as open() computed it; finding it again would mean decrypting the last block.
    return m_plainSize;
}

bool KVIODevice::seek(qint64 pos)
{
    if (!isOpen() || !m_pUnderlyingDevice)
        return false;
    const bool moved = QIODevice::seek(pos);
    if (!m_pUnderlyingDevice->isOpen())
        return false;
    // In encrypted mode this plain position is not where the block is stored; readDecrypted()
    // moves the device itself before it reads.
    return m_pUnderlyingDevice->seek(pos) && moved;
}

bool KVIODevice::atEnd() const
{
    // The underlying file ends long before a buffered reader has handed out
    // the plain bytes it read ahead.
    return !m_pUnderlyingDevice || pos() >= size();
}

qint64 KVIODevice::bytesAvailable() const
{
    if (!m_pUnderlyingDevice)
        return 0;
    // A position behind the end gives 0, not a negative count.
    return std::max<qint64>(0, size() - pos());
}

qint64 KVIODevice::readData(char* data, qint64 maxSize)
{
    if (!m_pUnderlyingDevice)
        return -1;
    QMutexLocker locker(&m_mutex);
    if (m_mode == PassThroughMode) {
        if (!m_pUnderlyingDevice->isOpen())
            open(QIODevice::ReadOnly);
        return m_pUnderlyingDevice->read(data, maxSize);
    }
    return readDecrypted(data, maxSize);
}

qint64 KVIODevice::writeData(const char* data, qint64 len)
{
    if (!m_pUnderlyingDevice)
        return -1;
    if (m_mode == PassThroughMode)
        return m_pUnderlyingDevice->write(data, len);
    return writeEncrypted(data, len);
}

bool KVIODevice::createCipher()
{
    KVCryptoService* crypto = KVCryptoService::instance();
    const QByteArray keyText = crypto->getEncryptionKey(KVUserController::instance()->getCurrentUser()->getName());
    const QVector<unsigned char> keyData = crypto->calculateThirtyTwoByteKeyData(keyText);
    const QVector<unsigned char> saltData = crypto->calculateEightByteSaltData(keyText);
    // Without a signed-in user with a registration id there is no key: the
    // file must not be opened, least of all for writing.
    if (keyData.size() != 32 || saltData.size() != 8) {
        KVLogger::instance()->logError(
            QStringLiteral("KVIODevice: There is no key for %1: no user with a registration id is signed in.")
                .arg(m_fileName));
        return false;
    }
    m_pCipher = std::make_unique<KVOpenSslAes>(keyData, saltData);
    return m_pCipher->isValid();
}

bool KVIODevice::openUnderlyingDevice(QIODevice::OpenMode mode)
{
    // A device that came open is accepted only in the same mode: one opened for reading alone
    // fails a request for reading and writing.
    if (m_pUnderlyingDevice->isOpen())
        return m_pUnderlyingDevice->openMode() == openMode();
    return m_pUnderlyingDevice->open(mode);
}

qint64 KVIODevice::computePlainSize()
{
    const qint64 storedSize = m_pUnderlyingDevice->size();
    const qint64 wholeBlocks = storedSize / StoredBlockSize;
    if (!m_pUnderlyingDevice->seek(wholeBlocks * StoredBlockSize))
        return 0;
    // Only the last, shorter block must be decrypted, because its padding hides its plain length.
    // With 20032 stored bytes, one whole block counts 16384 and the remaining 3632 decrypt to
    // 3616, which makes 20000. If they do not decrypt, the whole blocks alone count.
    const QByteArray lastBlock = m_pUnderlyingDevice->read(storedSize % StoredBlockSize);
    bool ok = true;
    const QByteArray plain = m_pCipher->decryptBytes(lastBlock, &ok);
    if (!ok)
        KVLogger::instance()->logError(
            QStringLiteral("KVIODevice: The last block of %1 does not decrypt; the file is damaged or belongs to "
                           "another user or computer.")
                .arg(m_fileName));
    return wholeBlocks * PlainBlockSize + (ok ? plain.size() : 0);
}

qint64 KVIODevice::readDecrypted(char* data, qint64 maxSize)
{
    // Position 20000 lies in block 1 at offset 3616, so reading starts at the stored byte 16400.
    const qint64 block = pos() / PlainBlockSize;
    const qint64 offset = pos() % PlainBlockSize;
    if (!m_pUnderlyingDevice->seek(block * StoredBlockSize))
        return -1;
    QByteArray plain;
    // A block decrypts only as a whole, so blocks are added until they cover the offset and the
    // wanted bytes, or the file ends.
    while (plain.size() < offset + maxSize) {
        const QByteArray stored = m_pUnderlyingDevice->read(StoredBlockSize);
        if (stored.isEmpty())
            break;
        bool ok = true;
        plain += m_pCipher->decryptBytes(stored, &ok);
        if (!ok) {
            KVLogger::instance()->logError(
                QStringLiteral("KVIODevice: A block of %1 does not decrypt; the file is damaged or belongs to "
                               "another user or computer.")
                    .arg(m_fileName));
            return -1;
        }
    }
    if (plain.size() <= offset)
        return 0;
    // Fewer bytes than asked are returned at the end: for 100 bytes from position 20000 of 20050,
    // the block holds 3666 plain bytes, and 50 are left behind the offset.
    const qint64 count = std::min<qint64>(maxSize, plain.size() - offset);
    std::memcpy(data, plain.constData() + offset, static_cast<size_t>(count));
    return count;
}

qint64 KVIODevice::writeEncrypted(const char* data, qint64 len)
{
    // All bytes are taken at once, though up to 16383 of them wait for the next write or close().
    // Two writes of 10000 bytes store one block at the second and leave 3616 pending.
    m_pendingPlain.append(data, static_cast<int>(len));
    int written = 0;
    while (m_pendingPlain.size() - written >= PlainBlockSize) {
        if (!writeBlock(m_pendingPlain.mid(written, PlainBlockSize))) {
            // Otherwise close() would still append the rest behind the block that failed.
            m_pendingPlain.clear();
            return -1;
        }
        written += PlainBlockSize;
    }
    // Removed in one step after the loop, so the buffer is not shifted for each block.
    m_pendingPlain.remove(0, written);
    return len;
}

bool KVIODevice::writeBlock(const QByteArray& plain)
{
    const QByteArray stored = m_pCipher->encryptBytes(plain);
    // A cipher that failed gives nothing: no plain bytes are ever written instead.
    if (stored.isEmpty())
        return false;
    // A short write has no error of its own (a full disk takes part of a
    // block); writing the rest brings the file's reason.
    qint64 written = 0;
    while (written < stored.size()) {
        const qint64 count = m_pUnderlyingDevice->write(stored.constData() + written, stored.size() - written);
        if (count <= 0) {
            // The caller of write() sees this device alone, so the reason must be passed up to it.
            setErrorString(m_pUnderlyingDevice->errorString());
            return false;
        }
        written += count;
    }
    return true;
}

void KVIODevice::writePendingBlock()
{
    if (m_pendingPlain.isEmpty())
        return;
    const QByteArray last = m_pendingPlain;
    // Cleared before the attempt, so that a second close(), as from the destructor, does not write
    // the block again.
    m_pendingPlain.clear();
    if (!m_pUnderlyingDevice || !writeBlock(last))
        KVLogger::instance()->logError(
            QStringLiteral("KVIODevice: The last %1 bytes of %2 could not be written.").arg(last.size()).arg(m_fileName));
}

bool KVIODevice::failOpen()
{
    m_plainSize = 0;
    // The base class's close() only takes back the mode set by open(); the underlying device is
    // left as it is.
    QIODevice::close();
    return false;
}
