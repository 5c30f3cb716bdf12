/*
 * Derives key and IV from key data and salt with plain SHA-256 calls, then pipes the data through
 * the openssl program to encrypt or decrypt it. Failures come back as text in place of the result,
 * so a failed comparison in a test shows the reason.
 */
#include "KVReferenceCipher.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStringList>

namespace {
// With 5 rounds the data is hashed once and the digest four more times; 0 rounds return the data
// unchanged.
QByteArray sha256Rounds(const QByteArray& data, int rounds)
{
    QByteArray digest = data;
    for (int round = 0; round < rounds; ++round)
        digest = QCryptographicHash::hash(digest, QCryptographicHash::Sha256);
    return digest;
}
}

KVReferenceCipher::KeyAndIv KVReferenceCipher::deriveKeyAndIv(const QByteArray& keyData, const QByteArray& salt)
{
    // EVP_BytesToKey takes 8 bytes of salt; left() drops the rest of a longer one.
    const QByteArray salt8 = salt.left(8);
    const QByteArray d1 = sha256Rounds(keyData + salt8, 5);
    const QByteArray d2 = sha256Rounds(d1 + keyData + salt8, 5);
    // D1's 32 bytes are the whole AES-256 key, and half of D2 fills the 16-byte IV.
    return {d1, d2.left(16)};
}

QByteArray KVReferenceCipher::encrypt(const KeyAndIv& keyAndIv, const QByteArray& plain, bool pad)
{
    // Without padding the input must be a multiple of 16 bytes long, or openssl fails.
    return runOpenssl(keyAndIv, plain, pad ? QStringList() : QStringList{QStringLiteral("-nopad")});
}

QByteArray KVReferenceCipher::decrypt(const QByteArray& keyData, const QByteArray& salt, const QByteArray& stored)
{
    return runOpenssl(deriveKeyAndIv(keyData, salt), stored, {QStringLiteral("-d")});
}

QByteArray KVReferenceCipher::runOpenssl(const KeyAndIv& keyAndIv, const QByteArray& input,
                                         const QStringList& extraArguments)
{
    // openssl expects key and IV as hex digits, 64 and 32 of them here. Given both, it derives
    // nothing from a password.
    QStringList arguments{QStringLiteral("enc"), QStringLiteral("-aes-256-cbc"),
                          QStringLiteral("-K"), QString::fromLatin1(keyAndIv.key.toHex()),
                          QStringLiteral("-iv"), QString::fromLatin1(keyAndIv.iv.toHex())};
    arguments << extraArguments;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted())
        return "openssl did not start";
    openssl.write(input);
    // openssl reads until its input ends; without this the unlimited wait below would not return.
    openssl.closeWriteChannel();
    openssl.waitForFinished(-1);
    if (openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return "openssl failed: " + openssl.readAllStandardError();
    return openssl.readAllStandardOutput();
}

QByteArray KVReferenceCipher::encrypt(const QByteArray& keyData, const QByteArray& salt, const QByteArray& plain)
{
    return encrypt(deriveKeyAndIv(keyData, salt), plain);
}
