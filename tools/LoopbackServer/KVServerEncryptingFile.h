#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include "KVServerCipher.h"

// A plain file read as a row of independent cipher messages, each of up to
// messageSize plain bytes, encrypted while it is read: the whole file is
// never in memory. A message size of 0 makes the whole file one message.
class KVServerEncryptingFile : public QIODevice
{
public:
    KVServerEncryptingFile(const QString& path, const KVServerCipher& cipher, qint64 messageSize);

    bool open(QIODevice::OpenMode mode) override;
    void close() override;
    // The length of the cipher text: 16 × (n div 16 + 1) bytes per message of n plain bytes.
    qint64 size() const override;

    static qint64 cipherSize(qint64 plainSize);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 length) override;

private:
    bool encryptNextMessage();

    QFile m_file;
    KVServerCipher m_cipher;
    qint64 m_messageSize;
    QByteArray m_pending;
    qint64 m_messagesDone = 0;
};
