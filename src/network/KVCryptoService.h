#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

class KVOpenSslAes;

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

    // The body under the user's key; empty when the key cannot be set up
    // (then nothing may be sent).
    QByteArray encryptHTTPMessageBody(const QByteArray& body, const QString& userName);
    // A new heap array the caller takes over; *ok is false when the body does
    // not decrypt under the user's key (a failed padding check or no key).
    QByteArray* decryptHTTPMessageBody(const QByteArray& body, const QString& userName, bool* ok = nullptr);
    // An array whose elements are Base64 ciphertexts, each decrypted in place.
    QByteArray* decryptJSONArray(const QByteArray& body, const QString& userName, bool* ok = nullptr);

    static const int KeyTextLength;

private:
    KVCryptoService();
    ~KVCryptoService() override;

    std::unique_ptr<KVOpenSslAes> cipherOf(const QString& userName);
    static QString registrationIdOf(const QString& userName);
    static QVector<unsigned char> bytesOf(const QByteArray& keyText, int from, int count);
};
