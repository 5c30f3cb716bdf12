/*
 * Turns passwords into salted digests for the store and checks typed ones against them. The slow
 * derivation runs when a password is hashed and until a stored form has once been matched; after
 * that a keyed hash held in memory answers. The stored text is the key of that memory, so a
 * changed password, having a new salt and text, never meets the old entry.
 */
#include "KVServerPasswords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QMessageAuthenticationCode>
#include <QStringList>

namespace {
const QString Scheme = QStringLiteral("pbkdf2-sha256");
// Applies to new digests only. matches() takes the count from the stored text, so older entries
// still verify after a change here.
const int Iterations = 100000;
const int SaltBytes = 16;
const int DigestBytes = 32;
const int RememberedPasswords = 1000;

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // RAND_bytes returns 1 only on success. Going on otherwise would leave a salt or key of zero
    // bytes, so the process ends instead.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1)
        qFatal("The random number generator failed.");
    return bytes;
}
}

KVServerPasswords::KVServerPasswords()
    : m_processKey(randomBytes(DigestBytes))
{
}

QString KVServerPasswords::hashed(const QString& password) const
{
    // A fresh salt each time makes two digests of one password differ, so they can be checked only
    // through matches().
    const QByteArray salt = randomBytes(SaltBytes);
    return QStringList{Scheme, QString::number(Iterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derived(password, salt, Iterations).toBase64())}
        .join(QLatin1Char('$'));
}

bool KVServerPasswords::matches(const QString& password, const QString& stored)
{
    const auto right = m_rightPasswords.constFind(stored);
    if (right != m_rightPasswords.constEnd())
        return equalInConstantTime(remembered(password), right.value());
    // Base64 has no '$', so a well-formed value splits into exactly four parts.
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != Scheme)
        return false;
    const int iterations = parts.at(1).toInt();
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray digest = QByteArray::fromBase64(parts.at(3).toLatin1());
    if (iterations <= 0 || !equalInConstantTime(derived(password, salt, iterations), digest))
        return false;
    // Dropping everything bounds the memory simply; each password then costs one more derivation.
    if (m_rightPasswords.size() >= RememberedPasswords)
        m_rightPasswords.clear();
    m_rightPasswords.insert(stored, remembered(password));
    return true;
}

bool KVServerPasswords::isHashed(const QString& stored)
{
    return stored.startsWith(Scheme + QLatin1Char('$'));
}

// Differing lengths tell only the length, which is no secret here.
bool KVServerPasswords::equalInConstantTime(const QByteArray& left, const QByteArray& right)
{
    return left.size() == right.size() && CRYPTO_memcmp(left.constData(), right.constData(), size_t(left.size())) == 0;
}

QByteArray KVServerPasswords::derived(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray bytes = password.toUtf8();
    QByteArray digest(DigestBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(bytes.constData(), bytes.size(), reinterpret_cast<const unsigned char*>(salt.constData()),
                          salt.size(), iterations, EVP_sha256(), DigestBytes,
                          reinterpret_cast<unsigned char*>(digest.data()))
        != 1)
        qFatal("The key derivation failed.");
    return digest;
}

QByteArray KVServerPasswords::remembered(const QString& password) const
{
    return QMessageAuthenticationCode::hash(password.toUtf8(), m_processKey, QCryptographicHash::Sha256);
}
