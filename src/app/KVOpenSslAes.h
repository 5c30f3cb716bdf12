#pragma once

#include <openssl/types.h>

#include <QByteArray>
#include <QString>
#include <QVector>

// The program's one symmetric cipher: AES-256-CBC with PKCS#7 padding. Key and IV are
// derived once from the key data and an 8-byte salt; every call starts again from that
// IV, so equal input always gives equal output (stored files and settings rely on it).
// A cipher whose set-up failed refuses to work: its results are empty and never ok.
// Not thread-safe: each call runs one of the object's two contexts.
class KVOpenSslAes
{
public:
    KVOpenSslAes(const QVector<unsigned char>& keyData, const QVector<unsigned char>& saltData);
    // Without derivation: the Latin-1 bytes of key and IV, cut or zero-filled to 32 and 16.
    // Throws KVException when both together have fewer than 32 characters.
    KVOpenSslAes(const QString& key, const QString& iv);
    ~KVOpenSslAes();

    KVOpenSslAes(const KVOpenSslAes&) = delete;
    KVOpenSslAes& operator=(const KVOpenSslAes&) = delete;

    bool isValid() const;

    QByteArray encryptBytes(const QByteArray& plain);
    // An empty input decrypts to an empty result that is ok.
    QByteArray decryptBytes(const QByteArray& cipher, bool* ok = nullptr);
    QByteArray encryptText(const QString& text);
    QString decryptText(const QByteArray& cipher, bool* ok = nullptr);

private:
    void aesInit(const QVector<unsigned char>& keyData, const QVector<unsigned char>& saltData);
    bool setUpContexts(const unsigned char* key, const unsigned char* iv);
    QByteArray aesEncrypt(const QByteArray& plain);
    QByteArray aesDecrypt(const QByteArray& cipher, bool* ok);

    EVP_CIPHER_CTX* m_pEncryptionContext = nullptr;
    EVP_CIPHER_CTX* m_pDecryptionContext = nullptr;
    bool m_valid = false;
};
