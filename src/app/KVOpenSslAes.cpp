/*
 * Wraps OpenSSL's EVP interface around one encryption and one decryption context, keyed once and
 * reused for every call. Both constructors lead to setUpContexts, one through the key derivation
 * in aesInit, the other with bytes taken straight from two strings, and m_valid keeps the outcome.
 * encryptBytes and decryptBytes test that flag before they touch a context; the text variants go
 * through them with UTF-8 in between. Bad key data ends in a log line and an unusable object,
 * while legacy strings that are too short throw.
 */
#include "KVOpenSslAes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <QtGlobal>

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/app-crypto.h"

namespace {
constexpr int KeyLength = 32;
constexpr int IvLength = 16;
constexpr int BlockLength = 16;
constexpr int SaltLength = 8;
// Part of the stored formats, like the digest and the cipher: another value derives another key
// and IV, and existing data no longer decrypts.
constexpr int DerivationRounds = 5;

void logSetUpFailure()
{
    KVLogger::instance()->logError(QStringLiteral("KVOpenSslAes::KVOpenSslAes: Could not initialize AES Cipher"));
}

unsigned char* bytesOf(QByteArray& array)
{
    return reinterpret_cast<unsigned char*>(array.data());
}

const unsigned char* bytesOf(const QByteArray& array)
{
    return reinterpret_cast<const unsigned char*>(array.constData());
}

// Returns exactly length bytes: for 32, an input of 40 is cut and one of 20 gets 12 zeros. OpenSSL
// reads key and IV through bare pointers without a length, so a shorter array would be read past
// its end.
QByteArray cutOrZeroFilled(const QByteArray& bytes, int length)
{
    const QByteArray cut = bytes.left(length);
    return cut + QByteArray(length - cut.size(), '\0');
}

void report(bool* ok, bool value)
{
    if (ok)
        *ok = value;
}
}

KVOpenSslAes::KVOpenSslAes(const QVector<unsigned char>& keyData, const QVector<unsigned char>& saltData)
{
    try {
        // The exception stops here, so the object exists even after a failed set-up; callers learn
        // of it through isValid. Its destructor therefore still runs and frees whatever contexts
        // were made.
        aesInit(keyData, saltData);
    } catch (const KVException&) {
        logSetUpFailure();
    }
}

KVOpenSslAes::KVOpenSslAes(const QString& key, const QString& iv)
{
    // Only the sum is tested: 20 plus 12 characters pass, and each part is then brought to its own
    // length.
    if (key.size() + iv.size() < KeyLength) {
        qDebug("Legacy Key+Iv length must be not less than 32 bytes in total.");
        throw KVException(KVLanguageText::ui(KVTextId::AesLegacyKeyTooShort), KVException::NoSpecificError);
    }
    QByteArray keyBytes = cutOrZeroFilled(key.toLatin1(), KeyLength);
    QByteArray ivBytes = cutOrZeroFilled(iv.toLatin1(), IvLength);
    if (!setUpContexts(bytesOf(keyBytes), bytesOf(ivBytes)))
        logSetUpFailure();
    OPENSSL_cleanse(keyBytes.data(), keyBytes.size());
    OPENSSL_cleanse(ivBytes.data(), ivBytes.size());
}

KVOpenSslAes::~KVOpenSslAes()
{
    // Freeing null does nothing, so a set-up that never began or stopped halfway needs no special
    // case.
    EVP_CIPHER_CTX_free(m_pEncryptionContext);
    EVP_CIPHER_CTX_free(m_pDecryptionContext);
}

bool KVOpenSslAes::isValid() const
{
    return m_valid;
}

QByteArray KVOpenSslAes::encryptBytes(const QByteArray& plain)
{
    if (!m_valid) {
        KVLogger::instance()->logError(QStringLiteral("KVOpenSslAes::encryptBytes: the cipher is not set up"));
        return {};
    }
    return aesEncrypt(plain);
}

QByteArray KVOpenSslAes::decryptBytes(const QByteArray& cipher, bool* ok)
{
    if (!m_valid) {
        KVLogger::instance()->logError(QStringLiteral("KVOpenSslAes::decryptBytes: the cipher is not set up"));
        report(ok, false);
        return {};
    }
    return aesDecrypt(cipher, ok);
}

QByteArray KVOpenSslAes::encryptText(const QString& text)
{
    return encryptBytes(text.toUtf8());
}

QString KVOpenSslAes::decryptText(const QByteArray& cipher, bool* ok)
{
    // A failed decryption and an encrypted empty text both give an empty string; only ok tells
    // them apart.
    return QString::fromUtf8(decryptBytes(cipher, ok));
}

// The derivation of the stored formats: key = D1, IV = the first 16 bytes of D2, where
// D1 is SHA-256 applied 5 times to (key data || salt) and D2 the same over (D1 || key data || salt).
void KVOpenSslAes::aesInit(const QVector<unsigned char>& keyData, const QVector<unsigned char>& saltData)
{
    // The derivation reads exactly 8 salt bytes; shorter material must not be read past its end.
    if (keyData.isEmpty() || saltData.size() < SaltLength)
        throw KVException(KVLanguageText::ui(KVTextId::AesKeyMaterialTooShort), KVException::NoSpecificError);

    unsigned char key[KeyLength];
    unsigned char iv[IvLength];
    // The call takes no salt length and uses the first 8 bytes; further salt bytes have no effect.
    const int keyLength = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), saltData.constData(),
                                         keyData.constData(), keyData.size(), DerivationRounds, key, iv);
    // The outcome is kept instead of thrown at once so that both wipes run before either exception
    // leaves. With a wrong key length the contexts are not set up at all.
    const bool ready = keyLength == KeyLength && setUpContexts(key, iv);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(iv, sizeof iv);
    if (keyLength != KeyLength) {
        qDebug("Keysize not valid. Is: %d, should be: %d", keyLength, 256);
        throw KVException(KVLanguageText::ui(KVTextId::AesKeySizeInvalid).arg(keyLength),
                          KVException::NoSpecificError);
    }
    if (!ready)
        throw KVException(KVLanguageText::ui(KVTextId::AesContextNotSetUp), KVException::NoSpecificError);
}

// To be called once per object: it overwrites both context pointers without freeing what they
// held.
bool KVOpenSslAes::setUpContexts(const unsigned char* key, const unsigned char* iv)
{
    m_pEncryptionContext = EVP_CIPHER_CTX_new();
    m_pDecryptionContext = EVP_CIPHER_CTX_new();
    m_valid = m_pEncryptionContext && m_pDecryptionContext
        && EVP_EncryptInit_ex(m_pEncryptionContext, EVP_aes_256_cbc(), nullptr, key, iv) == 1
        && EVP_DecryptInit_ex(m_pDecryptionContext, EVP_aes_256_cbc(), nullptr, key, iv) == 1;
    return m_valid;
}

QByteArray KVOpenSslAes::aesEncrypt(const QByteArray& plain)
{
    // Padding adds 1 to 16 bytes, so one extra block is enough: 5 plain bytes get a buffer of 21
    // and end as 16, while 16 become 32.
    QByteArray cipher(plain.size() + BlockLength, Qt::Uninitialized);
    int updateLength = 0;
    int finalLength = 0;
    // Initialising without cipher and key keeps the key schedule and resets the chaining value to the IV.
    const bool done = EVP_EncryptInit_ex(m_pEncryptionContext, nullptr, nullptr, nullptr, nullptr) == 1
        && EVP_EncryptUpdate(m_pEncryptionContext, bytesOf(cipher), &updateLength, bytesOf(plain), plain.size()) == 1
        && EVP_EncryptFinal_ex(m_pEncryptionContext, bytesOf(cipher) + updateLength, &finalLength) == 1;
    if (!done) {
        KVLogger::instance()->logError(QStringLiteral("KVOpenSslAes::encryptBytes: encryption failed"));
        return {};
    }
    cipher.resize(updateLength + finalLength);
    return cipher;
}

// The formats carry no MAC: a wrong key or damaged data is caught only where the padding
// check fails. Now and then the padding of a wrong decryption looks valid, and its garbage
// cannot be told from data.
QByteArray KVOpenSslAes::aesDecrypt(const QByteArray& cipher, bool* ok)
{
    // Padded output has at least one block, so empty input cannot come from aesEncrypt; without
    // this case the final step would reject it.
    if (cipher.isEmpty()) {
        report(ok, true);
        return {};
    }
    QByteArray plain(cipher.size() + BlockLength, Qt::Uninitialized);
    int updateLength = 0;
    int finalLength = 0;
    const bool done = EVP_DecryptInit_ex(m_pDecryptionContext, nullptr, nullptr, nullptr, nullptr) == 1
        && EVP_DecryptUpdate(m_pDecryptionContext, bytesOf(plain), &updateLength, bytesOf(cipher), cipher.size()) == 1
        && EVP_DecryptFinal_ex(m_pDecryptionContext, bytesOf(plain) + updateLength, &finalLength) == 1;
    if (!done) {
        // The update step may have written plain bytes before the padding check failed, so they
        // are wiped before the buffer is released.
        OPENSSL_cleanse(plain.data(), plain.size());
        KVLogger::instance()->logWarning(
            QStringLiteral("KVOpenSslAes::decryptBytes: decryption failed (wrong key or damaged data)"));
        report(ok, false);
        return {};
    }
    report(ok, true);
    // The update step holds back the last block until its padding is checked: 32 stored bytes with
    // 26 of data give 16 there and 10 in the final step.
    plain.resize(updateLength + finalLength);
    return plain;
}
