#pragma once

#include <QByteArray>
#include <QStringList>

// An independent computation of the program's cipher for tests: the key
// derivation written out from its definition, the encryption done by the
// openssl command-line tool.
class KVReferenceCipher
{
public:
    struct KeyAndIv
    {
        QByteArray key;
        QByteArray iv;
    };

    // EVP_BytesToKey with SHA-256 and 5 rounds: key = D1, IV = D2[0..15].
    static KeyAndIv deriveKeyAndIv(const QByteArray& keyData, const QByteArray& salt);
    // The openssl tool's AES-256-CBC output, or a text starting "openssl" on failure.
    static QByteArray encrypt(const KeyAndIv& keyAndIv, const QByteArray& plain, bool pad = true);
    static QByteArray encrypt(const QByteArray& keyData, const QByteArray& salt, const QByteArray& plain);
    // The openssl tool's decryption of one stored block.
    static QByteArray decrypt(const QByteArray& keyData, const QByteArray& salt, const QByteArray& stored);

private:
    static QByteArray runOpenssl(const KeyAndIv& keyAndIv, const QByteArray& input, const QStringList& extraArguments);
};
