/*
 * Turns two identifiers into an AES key and IV with requesterKey, whose result run takes to
 * encrypt or decrypt a whole byte array in one call, with no state kept between calls.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QByteArray>

// The baselines' AES-256-CBC with raw EVP calls, keyed as the server keys a
// requester: from the hardware id and registration id a request carries.
namespace KVBenchRawCipher {

struct Key
{
    unsigned char key[32] = {};
    unsigned char iv[16] = {};
};

inline Key requesterKey(const QByteArray& hardwareId, const QByteArray& registrationId)
{
    QByteArray interleaved;
    // Pairs every hardware character with every registration character in turn, so "ab" and "12"
    // give "a1a2b1b2".
    for (const char identifierCharacter : hardwareId) {
        for (const char registrationCharacter : registrationId) {
            interleaved.append(identifierCharacter);
            interleaved.append(registrationCharacter);
        }
    }
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(interleaved.constData()), size_t(interleaved.size()), digest);
    const QByteArray keyText = QByteArray(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH).toHex().toUpper();
    Key key;
    // The 40 hex characters are used up exactly: the first 8 are the salt, the other 32 the data,
    // hashed in 5 rounds. Their upper case matters, as the characters themselves are hashed.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), reinterpret_cast<const unsigned char*>(keyText.constData()),
                   reinterpret_cast<const unsigned char*>(keyText.constData() + 8), 32, 5, key.key, key.iv);
    return key;
}

// An empty result when the padding check fails.
inline QByteArray run(const Key& key, const QByteArray& input, bool encrypt)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Encryption pads by 1 to 16 bytes, so 16 bytes in give 32 out; the extra block makes room for
    // that.
    QByteArray output(input.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int updateLength = 0;
    int finalLength = 0;
    const bool ok = EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, key.key, key.iv, encrypt ? 1 : 0)
                    && EVP_CipherUpdate(context, out, &updateLength,
                                        reinterpret_cast<const unsigned char*>(input.constData()), input.size())
                    && EVP_CipherFinal_ex(context, out + updateLength, &finalLength);
    EVP_CIPHER_CTX_free(context);
    output.resize(ok ? updateLength + finalLength : 0);
    return output;
}

} // namespace KVBenchRawCipher
