// Encrypts and decrypts 64 MiB with KVOpenSslAes and with raw EVP calls on the same key,
// and prints both throughputs and their ratio.
#include <cstdio>

#include <openssl/evp.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVector>

#include "KVOpenSslAes.h"

namespace {
// 67,108,864 bytes, a whole number of 16-byte AES blocks, and small enough for the int lengths
// that QByteArray and EVP_CipherUpdate are given here.
constexpr int DataSize = 64 * 1024 * 1024;
constexpr int Repetitions = 3;

// EVP_BytesToKey fills both arrays to the lengths of the cipher, so the sizes must stay those of
// AES-256-CBC.
struct RawCipher
{
    unsigned char key[32];
    unsigned char iv[16];
};

QByteArray rawRun(const RawCipher& raw, const QByteArray& input, bool encrypt)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // Padding adds 1 to 16 bytes when encrypting: the 64 MiB input, already block-aligned, grows
    // by a full 16. The resize below cuts the buffer to the bytes written.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    int updateLength = 0;
    int finalLength = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, raw.key, raw.iv, encrypt ? 1 : 0);
    EVP_CipherUpdate(context, out, &updateLength, in, input.size());
    // The last block goes directly behind what the update wrote, hence the offset.
    EVP_CipherFinal_ex(context, out + updateLength, &finalLength);
    EVP_CIPHER_CTX_free(context);
    output.resize(updateLength + finalLength);
    return output;
}

// Takes the fastest run, the one least disturbed by other load. The work must process DataSize
// bytes, as the figure is computed from that constant: 0.05 s gives 1280 MiB/s.
template<typename Work>
double mebibytesPerSecond(Work work)
{
    double best = 0;
    for (int i = 0; i < Repetitions; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = qMax(best, DataSize / (1024.0 * 1024.0) / seconds);
    }
    return best;
}

void printLine(const char* operation, double ours, double raw)
{
    std::printf("%-8s KVOpenSslAes %8.1f MiB/s   raw EVP %8.1f MiB/s   ratio %.3f\n", operation, ours, raw,
                ours / raw);
}
}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QByteArray keyText = "3F2A9C0B7E61D4589A0C3B2E1F6D7A8B9C0D1E2F";
    // The first 8 characters are the salt, the length EVP_BytesToKey reads; the other 32 are the
    // key data.
    const QVector<unsigned char> salt(keyText.cbegin(), keyText.cbegin() + 8);
    const QVector<unsigned char> keyData(keyText.cbegin() + 8, keyText.cend());
    KVOpenSslAes aes(keyData, salt);

    RawCipher raw;
    // Cipher, digest, salt and the count of 5 must match the derivation in KVOpenSslAes, or the
    // comparison below ends the run.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), salt.constData(), keyData.constData(), keyData.size(), 5,
                   raw.key, raw.iv);

    QByteArray plain(DataSize, Qt::Uninitialized);
    // The largest product, 67,108,863 * 31 = 2,080,374,753, still fits an int.
    for (int i = 0; i < DataSize; ++i)
        plain[i] = static_cast<char>(i * 31);

    const QByteArray cipher = aes.encryptBytes(plain);
    // Checked before any timing, so that both sides are known to do the same work.
    if (cipher != rawRun(raw, plain, true) || aes.decryptBytes(cipher) != plain) {
        std::fprintf(stderr, "KVOpenSslAes and raw EVP disagree\n");
        return 1;
    }

    std::printf("AES-256-CBC over %d MiB, best of %d runs\n", DataSize / (1024 * 1024), Repetitions);
    const double oursEncrypt = mebibytesPerSecond([&] { aes.encryptBytes(plain); });
    const double rawEncrypt = mebibytesPerSecond([&] { rawRun(raw, plain, true); });
    printLine("encrypt", oursEncrypt, rawEncrypt);
    const double oursDecrypt = mebibytesPerSecond([&] { aes.decryptBytes(cipher); });
    const double rawDecrypt = mebibytesPerSecond([&] { rawRun(raw, cipher, false); });
    printLine("decrypt", oursDecrypt, rawDecrypt);
    return 0;
}
