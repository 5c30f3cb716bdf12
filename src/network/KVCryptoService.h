#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

// The per-user key on this computer, built from the account's registration id
// and the system identifier. It keys the user's database, the media store and
// the encrypted message bodies, and it is built anew for every use, never stored.
class KVCryptoService : public QObject
{
    Q_OBJECT

public:
    static KVCryptoService* instance();

    // 40 upper-case hexadecimal characters; empty for an account without a
    // registration id or without a profile on this computer.
    QByteArray getEncryptionKey(const QString& userName);
    QByteArray getEncryptionKey(const QString& registrationId, const QString& systemIdentifier);
    // Key bytes 0-7 and 8-39; empty for a key text shorter than 40 bytes.
    QVector<unsigned char> calculateEightByteSaltData(const QByteArray& keyText);
    QVector<unsigned char> calculateThirtyTwoByteKeyData(const QByteArray& keyText);

    static const int KeyTextLength;

private:
    KVCryptoService();
    ~KVCryptoService() override;

    static QString registrationIdOf(const QString& userName);
    static QVector<unsigned char> bytesOf(const QByteArray& keyText, int from, int count);
};
