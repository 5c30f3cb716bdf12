/*
 * Encrypts and decrypts message bodies with AES-256 in CBC mode, under a key and IV derived from
 * the hardware id and the registration id. The constructor derives both once, and the same two ids
 * give the same pair, so either side can compute it. Without a valid key each run fails and
 * returns an empty array.
 */
#include "KVServerCipher.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

KVServerCipher::KVServerCipher(const QString& hardwareId, const QString& registrationId)
{
    if (registrationId.isEmpty())
        return;
    QByteArray interleaved;
    // Each hardware id character is paired with each registration id character: "ab" and "12" give
    // "a1a2b1b2".
    for (const QChar identifierCharacter : hardwareId) {
        for (const QChar registrationCharacter : registrationId) {
            interleaved.append(static_cast<char>(identifierCharacter.toLatin1()));
            interleaved.append(static_cast<char>(registrationCharacter.toLatin1()));
        }
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(interleaved.constData()), interleaved.size(), digest);
    const QByteArray keyText =
        QByteArray(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH).toHex().toUpper();
    const auto* salt = reinterpret_cast<const unsigned char*>(keyText.constData());
    // The 40 hexadecimal digits are used up exactly: 8 as the salt and the other 32 as the key
    // data.
    const auto* keyData = reinterpret_cast<const unsigned char*>(keyText.constData() + 8);
    m_valid = EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), salt, keyData, 32, 5, m_key, m_iv) == 32;
}

bool KVServerCipher::isValid() const
{
    return m_valid;
}

QByteArray KVServerCipher::encrypt(const QByteArray& plain) const
{
    return run(plain, true, nullptr);
}

QByteArray KVServerCipher::decrypt(const QByteArray& cipherText, bool* ok) const
{
    return run(cipherText, false, ok);
}

QByteArray KVServerCipher::run(const QByteArray& input, bool encrypting, bool* ok) const
{
    bool succeeded = false;
    QByteArray output;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    if (m_valid && context && EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, m_key, m_iv, encrypting ? 1 : 0)) {
        // Padding adds at most one block: 20 bytes encrypt to 32.
        output.resize(input.size() + EVP_MAX_BLOCK_LENGTH);
        int written = 0;
        int finalWritten = 0;
        auto* out = reinterpret_cast<unsigned char*>(output.data());
        // When decrypting, the final step fails on wrong padding or an incomplete last block.
        succeeded = EVP_CipherUpdate(context, out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                                     input.size())
                    && EVP_CipherFinal_ex(context, out + written, &finalWritten);
        output.resize(succeeded ? written + finalWritten : 0);
    }
    EVP_CIPHER_CTX_free(context);
    if (ok)
        *ok = succeeded;
    return succeeded ? output : QByteArray();
}
