// Writes and reads back 256 MiB through KVIODevice (16,384-byte blocks, each
// encrypted by itself) and the same blocks with raw EVP AES-256-CBC into a
// plain QFile, and prints both throughputs and their ratio. Runs in a
// temporary home, so the real settings are never touched.
#include <cstdio>

#include <openssl/evp.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include "KVCryptoService.h"
#include "KVIODevice.h"
#include "KVSettingsService.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"

namespace {
// A whole number of blocks, 268,435,456 / 16,384 = 16,384, so the write loops, which step by
// BlockSize, end exactly at DataSize.
constexpr qint64 DataSize = 256LL * 1024 * 1024;
constexpr int BlockSize = 16384;

// Filled once in main and used unchanged for every raw block, in both directions.
struct RawCipher
{
    unsigned char key[32];
    unsigned char iv[16];
};

// Setting the key and IV again on each call restarts the CBC chain, so a block can be decrypted
// without its neighbours while the one context is reused.
QByteArray rawBlock(EVP_CIPHER_CTX* context, const RawCipher& raw, const QByteArray& input, bool encrypt)
{
    // Room for the padding: a 16,384-byte block is already a multiple of 16, so encryption adds a
    // full 16 bytes and gives 16,400. The resize below cuts the buffer to what was really written.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int updateLength = 0;
    int finalLength = 0;
    EVP_CipherInit_ex(context, EVP_aes_256_cbc(), nullptr, raw.key, raw.iv, encrypt ? 1 : 0);
    EVP_CipherUpdate(context, out, &updateLength, reinterpret_cast<const unsigned char*>(input.constData()),
                     input.size());
    // Writes the last padded block when encrypting, and checks and strips the padding when
    // decrypting; its output must follow directly after that of the update.
    EVP_CipherFinal_ex(context, out + updateLength, &finalLength);
    output.resize(updateLength + finalLength);
    return output;
}

double mebibytesPerSecond(qint64 nanoseconds)
{
    return DataSize / (1024.0 * 1024.0) / (nanoseconds / 1e9);
}

// Objects local to the work are destroyed before the clock is read, so closing the file counts
// towards the time.
template<typename Work>
qint64 timed(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

// A ratio above 1 means KVIODevice was the faster one.
void printLine(const char* operation, qint64 ours, qint64 raw)
{
    std::printf("%-18s KVIODevice %8.1f MiB/s   raw EVP %8.1f MiB/s   ratio %.3f\n", operation,
                mebibytesPerSecond(ours), mebibytesPerSecond(raw), mebibytesPerSecond(ours) / mebibytesPerSecond(raw));
}
}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // Set before the application and the services exist, so that paths derived from the home
    // directory already point into the temporary one.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    const QString user = QStringLiteral("bench@example.org");
    KVSettingsService::addUser(user, QUuid::createUuid());
    KVUserSettingsService::setRegId(user, QStringLiteral("bench-registration"));
    KVUserController::instance()->getCurrentUser()->setName(user);
    KVCryptoService* crypto = KVCryptoService::instance();
    const QByteArray keyText = crypto->getEncryptionKey(user);
    const QVector<unsigned char> keyData = crypto->calculateThirtyTwoByteKeyData(keyText);
    const QVector<unsigned char> salt = crypto->calculateEightByteSaltData(keyText);
    RawCipher raw;
    // Derives 48 bytes, the 32 of the key and the 16 of the IV, with five rounds of SHA-256; the
    // salt must hold eight bytes.
    EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), salt.constData(), keyData.constData(), keyData.size(), 5,
                   raw.key, raw.iv);

    // Starts uninitialized, so the loop must set each byte. The pattern repeats every 256 bytes;
    // index 9 gives 279, stored as 23.
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (int i = 0; i < BlockSize; ++i)
        block[i] = static_cast<char>(i * 31);
    const QString ourPath = home.filePath("ours.dat");
    const QString rawPath = home.filePath("raw.dat");

    const qint64 ourWrite = timed([&] {
        KVIODevice device(ourPath, nullptr, KVIODevice::EncryptedMode);
        device.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < DataSize; written += BlockSize)
            device.write(block);
    });
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const qint64 rawWrite = timed([&] {
        QFile file(rawPath);
        file.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < DataSize; written += BlockSize)
            file.write(rawBlock(context, raw, block, true));
    });

    qint64 ourBytes = 0;
    const qint64 ourRead = timed([&] {
        KVIODevice device(ourPath, nullptr, KVIODevice::EncryptedMode);
        device.open(QIODevice::ReadOnly);
        QByteArray piece;
        while (!(piece = device.read(BlockSize)).isEmpty())
            ourBytes += piece.size();
    });
    qint64 rawBytes = 0;
    const qint64 rawRead = timed([&] {
        QFile file(rawPath);
        file.open(QIODevice::ReadOnly);
        QByteArray stored;
        // Must read exactly one stored block, 16,400 bytes, because each was padded by itself;
        // another size would decrypt across block borders.
        while (!(stored = file.read(BlockSize + 16)).isEmpty())
            rawBytes += rawBlock(context, raw, stored, false).size();
    });
    EVP_CIPHER_CTX_free(context);

    // Throughputs are printed only if both sides read back DataSize bytes and their files are
    // equally long; the raw one takes 16,384 × 16,400 = 268,697,600 bytes.
    if (ourBytes != DataSize || rawBytes != DataSize || QFile(ourPath).size() != QFile(rawPath).size()) {
        std::fprintf(stderr, "KVIODevice and raw EVP disagree: %lld and %lld bytes read\n",
                     static_cast<long long>(ourBytes), static_cast<long long>(rawBytes));
        return 1;
    }
    printLine("write 256 MiB", ourWrite, rawWrite);
    printLine("sequential read", ourRead, rawRead);
    return 0;
}
