#pragma once

#include <QByteArray>
#include <QString>

// The server's side of the message-body cipher, written directly over
// OpenSSL so that a fault in the program's cipher classes cannot cancel out
// between client and server: the key text is the upper-case hexadecimal
// SHA-1 of the system identifier's and the registration id's characters
// interleaved; AES-256-CBC with key and IV from EVP_BytesToKey (SHA-256,
// 5 rounds) over key bytes 8-39 and salt bytes 0-7.
class KVServerCipher
{
public:
    KVServerCipher(const QString& hardwareId, const QString& registrationId);

    bool isValid() const;
    QByteArray encrypt(const QByteArray& plain) const;
    // ok is false when the padding check fails or the key is missing.
    QByteArray decrypt(const QByteArray& cipherText, bool* ok) const;

private:
    QByteArray run(const QByteArray& input, bool encrypting, bool* ok) const;

    unsigned char m_key[32] = {};
    unsigned char m_iv[16] = {};
    bool m_valid = false;
};
