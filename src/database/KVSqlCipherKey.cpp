#include "KVSqlCipherKey.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

// SHA1_Transform is the one call that hashes a block without OpenSSL 3's
// per-call allocations; it is deprecated there, not gone.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <QFile>

namespace {

constexpr int HashLength = SHA_DIGEST_LENGTH;
constexpr int BlockLength = SHA_CBLOCK;

// Into room reserved already: neither a temporary nor a grown buffer holds
// the key's digits unwiped.
void appendHex(QByteArray& target, const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (const char byte : bytes) {
        target.append(digits[(uchar(byte) >> 4) & 0xf]);
        target.append(digits[uchar(byte) & 0xf]);
    }
}

// The hash states after the inner and the outer padded key: every HMAC of the
// derivation starts from them.
struct HmacStart
{
    SHA_CTX inner;
    SHA_CTX outer;
};

HmacStart hmacStart(const QByteArray& key)
{
    unsigned char block[BlockLength] = {};
    if (key.size() > BlockLength)
        SHA1(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), block);
    else
        std::memcpy(block, key.constData(), size_t(key.size()));
    HmacStart start;
    unsigned char pad[BlockLength];
    for (int index = 0; index < BlockLength; ++index)
        pad[index] = block[index] ^ 0x36;
    SHA1_Init(&start.inner);
    SHA1_Update(&start.inner, pad, BlockLength);
    for (int index = 0; index < BlockLength; ++index)
        pad[index] = block[index] ^ 0x5c;
    SHA1_Init(&start.outer);
    SHA1_Update(&start.outer, pad, BlockLength);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
    return start;
}

void writeState(const SHA_CTX& state, unsigned char* out)
{
    const SHA_LONG words[5] = {state.h0, state.h1, state.h2, state.h3, state.h4};
    for (int word = 0; word < 5; ++word) {
        out[4 * word] = static_cast<unsigned char>(words[word] >> 24);
        out[4 * word + 1] = static_cast<unsigned char>(words[word] >> 16);
        out[4 * word + 2] = static_cast<unsigned char>(words[word] >> 8);
        out[4 * word + 3] = static_cast<unsigned char>(words[word]);
    }
}

// HMAC of a 20-byte message: one block after the padded key, the message
// with its padding and its length in bits (64 + 20 bytes) filled in once.
class ShortHmac
{
public:
    explicit ShortHmac(const HmacStart& start)
        : m_start(start)
    {
        m_block[HashLength] = 0x80;
        const unsigned bits = (BlockLength + HashLength) * 8;
        m_block[BlockLength - 2] = static_cast<unsigned char>(bits >> 8);
        m_block[BlockLength - 1] = static_cast<unsigned char>(bits);
    }
    ~ShortHmac() { OPENSSL_cleanse(m_block, sizeof m_block); }

    void apply(unsigned char* message)
    {
        std::memcpy(m_block, message, HashLength);
        SHA_CTX state = m_start.inner;
        SHA1_Transform(&state, m_block);
        writeState(state, m_block);
        state = m_start.outer;
        SHA1_Transform(&state, m_block);
        writeState(state, message);
        OPENSSL_cleanse(&state, sizeof state);
    }

private:
    const HmacStart& m_start;
    unsigned char m_block[BlockLength] = {};
};

// One 20-byte block of the derived key: U1 = HMAC(salt || index), Un = HMAC(Un-1), their xor.
void deriveBlock(const HmacStart& start, const QByteArray& salt, quint32 index, int rounds, unsigned char* out)
{
    const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                      static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    unsigned char message[HashLength];
    SHA_CTX state = start.inner;
    SHA1_Update(&state, salt.constData(), size_t(salt.size()));
    SHA1_Update(&state, counter, sizeof counter);
    SHA1_Final(message, &state);
    state = start.outer;
    SHA1_Update(&state, message, HashLength);
    SHA1_Final(message, &state);
    std::memcpy(out, message, HashLength);
    ShortHmac hmac(start);
    for (int round = 1; round < rounds; ++round) {
        hmac.apply(message);
        for (int byte = 0; byte < HashLength; ++byte)
            out[byte] ^= message[byte];
    }
    OPENSSL_cleanse(message, sizeof message);
    OPENSSL_cleanse(&state, sizeof state);
}

}

QByteArray KVSqlCipherKey::derive(const QByteArray& passphrase, const QByteArray& salt, int rounds, int length)
{
    const HmacStart start = hmacStart(passphrase);
    const int blocks = (length + HashLength - 1) / HashLength;
    std::vector<unsigned char> derived(size_t(blocks * HashLength));
    // The blocks do not depend on each other: all but the first are derived
    // on threads of their own, so that a key of two blocks takes the time of one.
    std::vector<std::future<void>> others;
    for (int block = 1; block < blocks; ++block)
        others.push_back(std::async(std::launch::async, deriveBlock, std::cref(start), std::cref(salt),
                                    quint32(block + 1), rounds, derived.data() + block * HashLength));
    deriveBlock(start, salt, 1, rounds, derived.data());
    for (std::future<void>& other : others)
        other.wait();
    const QByteArray key(reinterpret_cast<const char*>(derived.data()), length);
    OPENSSL_cleanse(derived.data(), derived.size());
    return key;
}

QByteArray KVSqlCipherKey::rawKeyFor(const QByteArray& passphrase, const QString& databaseFile, SaltSource source)
{
    if (passphrase.startsWith("x'") || passphrase.startsWith("X'"))
        return QByteArray();
    QByteArray salt = saltOf(databaseFile);
    if (salt.isEmpty() && source == SaltOfFileOrNew)
        salt = newSalt();
    if (salt.isEmpty())
        return QByteArray();
    QByteArray key = derive(passphrase, salt, Rounds, KeyLength);
    QByteArray raw;
    raw.reserve(2 + 2 * (key.size() + salt.size()) + 1);
    raw.append("x'");
    appendHex(raw, key);
    appendHex(raw, salt);
    raw.append('\'');
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    return raw;
}

// SQLCipher keeps the salt in the first bytes of the file, in the clear.
QByteArray KVSqlCipherKey::saltOf(const QString& databaseFile)
{
    QFile file(databaseFile);
    if (databaseFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray salt = file.read(SaltLength);
    return salt.size() == SaltLength ? salt : QByteArray();
}

QByteArray KVSqlCipherKey::newSalt()
{
    QByteArray salt(SaltLength, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltLength) != 1)
        return QByteArray();
    return salt;
}
