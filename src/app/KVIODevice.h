#pragma once

#include <memory>

#include <QIODevice>
#include <QMutex>
#include <QString>

class KVOpenSslAes;

// Stores a file as independently encrypted blocks with the signed-in user's
// cipher and hands out the plain bytes: 16,384 plain bytes become one stored
// block of 16,400 bytes, a shorter last block 16 × (r div 16 + 1) bytes. No
// header, no length. In pass-through mode the stored bytes travel unchanged.
class KVIODevice : public QIODevice
{
    Q_OBJECT

public:
    enum DeviceMode { EncryptedMode = 0, PassThroughMode = 1 };

    KVIODevice(const QString& fileName, QObject* parent, KVIODevice::DeviceMode mode);
    // Encrypted mode over the device, which this object owns from now on.
    KVIODevice(QIODevice* device, QObject* parent);
    ~KVIODevice() override;

    QString getFilename() const;
    void printDebugInformation();

    bool isSequential() const override;
    // Encrypted mode fails without the key material of a signed-in user.
    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    // The size of the stored file that holds plainSize plain bytes; a stored
    // file of another size is cut short or is no file of this device.
    static qint64 storedSize(qint64 plainSize);

    static const qint64 PlainBlockSize;
    static const qint64 StoredBlockSize;

protected:
    // -1 for a block that does not decrypt: another user's or machine's key,
    // or a damaged file.
    qint64 readData(char* data, qint64 maxSize) override;
    // Buffers the plain bytes and writes every full block at once; the last,
    // shorter block goes out on close, whatever the sizes of the writes.
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool createCipher();
    bool openUnderlyingDevice(QIODevice::OpenMode mode);
    qint64 computePlainSize();
    qint64 readDecrypted(char* data, qint64 maxSize);
    qint64 writeEncrypted(const char* data, qint64 len);
    bool writeBlock(const QByteArray& plain);
    void writePendingBlock();
    bool failOpen();

    QIODevice* m_pUnderlyingDevice = nullptr;
    qint64 m_plainSize = 0;
    std::unique_ptr<KVOpenSslAes> m_pCipher;
    QString m_fileName;
    DeviceMode m_mode;
    QMutex m_mutex;
    // Plain bytes written but not yet a full block.
    QByteArray m_pendingPlain;
};
