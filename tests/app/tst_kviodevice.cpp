/*
 * Checks a device that encrypts what is written to a file or another device and decrypts it on
 * reading. Plain data is cut into blocks of 16,384 bytes, each stored as its own cipher block of
 * 16,400 bytes, with a shorter last one. Most tests make data with plainBytes(), store it with
 * writeStored() and read it back through a second device, through a plain QFile or through an
 * independent reference cipher. The key comes from the signed-in user and that user's registration
 * id, so init() must set up both before each test.
 */
#include <memory>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "KVCryptoService.h"
#include "KVFixedPlatformIdentity.h"
#include "KVIODevice.h"
#include "KVLogMessages.h"
#include "KVReferenceCipher.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");

// Gives repeatable test data without a short period. The term i * 131 alone repeats every 256
// bytes, which would make all blocks of 16,384 bytes equal and hide a mix-up between them. The
// term i / 251 shifts each stretch: with seed 0, byte 0 is 0 but byte 16,384 is 65. The product
// stays within an int up to a size of about 16 million.
QByteArray plainBytes(int size, int seed = 0)
{
    QByteArray bytes;
    bytes.reserve(size);
    for (int i = 0; i < size; ++i)
        bytes.append(static_cast<char>((i * 131 + seed * 17 + i / 251) % 256));
    return bytes;
}

// Copies the bytes, so the result does not depend on the life of the vector.
QByteArray toBytes(const QVector<unsigned char>& vector)
{
    return QByteArray(reinterpret_cast<const char*>(vector.constData()), vector.size());
}
}

class TestKVIODevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layoutOfTheStoredFile_data();
    void layoutOfTheStoredFile();
    void everyStoredBlockIsTheCipherOfItsPlainBlock();
    void writesOfAnySizeGiveTheStoredBlocks_data();
    void writesOfAnySizeGiveTheStoredBlocks();
    void readLoopsEndAtTheLastByte_data();
    void readLoopsEndAtTheLastByte();
    void readsFromAnyPosition_data();
    void readsFromAnyPosition();
    void seeksAllOverALargeFile_data();
    void seeksAllOverALargeFile();
    void passThroughMovesStoredBytesUnchanged();
    void reopeningAndHandedInDevices();
    void openModeMustMatchAnOpenDevice();
    void damagedOrForeignFileGivesAnError_data();
    void damagedOrForeignFileGivesAnError();
    void noKeyWithoutSignedInUser();

private:
    // With the default name each call overwrites the file of the call before.
    QString writeStored(const QByteArray& plain, const QString& name = QStringLiteral("media.dat"),
                        int pieceSize = KVIODevice::PlainBlockSize);
    QString path(const QString& name) const;

    QTemporaryDir m_folder;
};

void TestKVIODevice::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
}

void TestKVIODevice::init()
{
    // Some tests change the registration id or clear the user's name. Starting from empty settings
    // and setting all of it again keeps that from reaching the next test.
    QSettings().clear();
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVUserSettingsService::setRegId(Anna, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(Anna);
}

QString TestKVIODevice::path(const QString& name) const
{
    return m_folder.filePath(name);
}

// Writes the plain bytes in pieces of pieceSize, which must be above 0 or the loop never ends. An
// empty array skips the loop and leaves an empty file. The result is the full path, or an empty
// string if opening or a write fails.
QString TestKVIODevice::writeStored(const QByteArray& plain, const QString& name, int pieceSize)
{
    KVIODevice device(path(name), nullptr, KVIODevice::EncryptedMode);
    if (!device.open(QIODevice::WriteOnly))
        return QString();
    for (int offset = 0; offset < plain.size(); offset += pieceSize) {
        const QByteArray piece = plain.mid(offset, pieceSize);
        if (device.write(piece) != piece.size())
            return QString();
    }
    // A last block that is not full can be padded only when no more bytes can follow, which is
    // known at close().
    device.close();
    return path(name);
}

void TestKVIODevice::layoutOfTheStoredFile_data()
{
    QTest::addColumn<int>("plainSize");
    QTest::addColumn<qint64>("storedSize");
    // Padding fills each block up to the next multiple of 16 and adds a whole 16 bytes if it
    // already is one. So 100 bytes become 112 and 16,384 become 16,400, while 16,385 need a second
    // block: 16,400 + 16 = 16,416. An empty file gets no block at all.
    QTest::newRow("empty") << 0 << qint64(0);
    QTest::newRow("1 byte") << 1 << qint64(16);
    QTest::newRow("100 bytes") << 100 << qint64(112);
    QTest::newRow("16,383 bytes") << 16383 << qint64(16384);
    QTest::newRow("16,384 bytes") << 16384 << qint64(16400);
    QTest::newRow("16,385 bytes") << 16385 << qint64(16416);
    QTest::newRow("32,768 bytes") << 32768 << qint64(32800);
}

void TestKVIODevice::layoutOfTheStoredFile()
{
    QFETCH(int, plainSize);
    QFETCH(qint64, storedSize);
    const QByteArray plain = plainBytes(plainSize);
    const QString stored = writeStored(plain);
    QVERIFY(!stored.isEmpty());
    QCOMPARE(QFileInfo(stored).size(), storedSize);
    KVIODevice device(stored, nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // The size is given in plain bytes although the file on disk is larger.
    QCOMPARE(device.size(), qint64(plainSize));
    QCOMPARE(device.readAll(), plain);
    char byte;
    // Reading at the end gives 0; -1 is kept for blocks that fail to decrypt.
    QCOMPARE(device.read(&byte, 1), qint64(0));
}

void TestKVIODevice::everyStoredBlockIsTheCipherOfItsPlainBlock()
{
    const QByteArray plain = plainBytes(40000, 3);
    const QString stored = writeStored(plain);
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray storedBytes = file.readAll();
    KVCryptoService* crypto = KVCryptoService::instance();
    // The expected blocks must use the key and salt the device derives for the signed-in user, so
    // both are calculated from the same key text.
    const QByteArray keyText = crypto->getEncryptionKey(Anna);
    const QByteArray keyData = toBytes(crypto->calculateThirtyTwoByteKeyData(keyText));
    const QByteArray salt = toBytes(crypto->calculateEightByteSaltData(keyText));
    int storedOffset = 0;
    // Each block is encrypted by itself with the same key and salt, so a block can be decrypted
    // without those before it. Seeking relies on this.
    for (int plainOffset = 0; plainOffset < plain.size(); plainOffset += KVIODevice::PlainBlockSize) {
        // The openssl command-line tool encrypts the plain block by itself.
        const QByteArray expected = KVReferenceCipher::encrypt(keyData, salt, plain.mid(plainOffset, 16384));
        QCOMPARE(storedBytes.mid(storedOffset, expected.size()), expected);
        storedOffset += expected.size();
    }
    // Nothing may follow the last block: 16,400 + 16,400 + 7,248 = 40,048 bytes.
    QCOMPARE(storedOffset, storedBytes.size());
}

void TestKVIODevice::writesOfAnySizeGiveTheStoredBlocks_data()
{
    QTest::addColumn<int>("pieceSize");
    // The sizes lie just below, at and just above a block, and far from it on both sides. A piece
    // of 40,000 bytes fills two blocks in a single write.
    for (int pieceSize : {1, 1000, 16383, 16384, 16385, 40000})
        QTest::newRow(qPrintable(QStringLiteral("pieces of %1 bytes").arg(pieceSize))) << pieceSize;
}

void TestKVIODevice::writesOfAnySizeGiveTheStoredBlocks()
{
    QFETCH(int, pieceSize);
    const QByteArray plain = plainBytes(40000, pieceSize);
    const QString stored = writeStored(plain, QStringLiteral("pieces.dat"), pieceSize);
    QVERIFY(!stored.isEmpty());
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray storedBytes = file.readAll();
    // Two full blocks and a last one of 7,232 plain bytes.
    QCOMPARE(storedBytes.size(), 16400 + 16400 + 16 * (7232 / 16 + 1));
    KVCryptoService* crypto = KVCryptoService::instance();
    const QByteArray keyText = crypto->getEncryptionKey(Anna);
    const QByteArray keyData = toBytes(crypto->calculateThirtyTwoByteKeyData(keyText));
    const QByteArray salt = toBytes(crypto->calculateEightByteSaltData(keyText));
    // The block starts are 0, 16,400 and 32,800. The last block is shorter, and mid() cuts it at
    // the end of the array, so it needs no case of its own.
    for (int block = 0; block * KVIODevice::StoredBlockSize < storedBytes.size(); ++block) {
        const QByteArray storedBlock = storedBytes.mid(block * KVIODevice::StoredBlockSize, KVIODevice::StoredBlockSize);
        QCOMPARE(KVReferenceCipher::decrypt(keyData, salt, storedBlock),
                 plain.mid(block * KVIODevice::PlainBlockSize, KVIODevice::PlainBlockSize));
    }
    KVIODevice device(stored, nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.size(), qint64(plain.size()));
    QCOMPARE(device.readAll(), plain);
}

void TestKVIODevice::readLoopsEndAtTheLastByte_data()
{
    QTest::addColumn<int>("plainSize");
    QTest::addColumn<int>("chunk");
    // Covers no data, part of a block, exactly one block, and two full blocks with a rest.
    for (int plainSize : {0, 100, 16384, 40000}) {
        for (int chunk : {1, 1000}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes read by %2").arg(plainSize).arg(chunk)))
                << plainSize << chunk;
        }
    }
}

void TestKVIODevice::readLoopsEndAtTheLastByte()
{
    QFETCH(int, plainSize);
    QFETCH(int, chunk);
    const QByteArray plain = plainBytes(plainSize, 13);
    KVIODevice device(writeStored(plain), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QByteArray read;
    // The end has to be reported right after the last byte. If it came later, the next getChar()
    // or read() would deliver nothing and the check inside the loop would fail, which also keeps
    // the loop from running forever.
    while (!device.atEnd()) {
        if (chunk == 1) {
            char byte;
            QVERIFY(device.getChar(&byte));
            read.append(byte);
        } else {
            const QByteArray piece = device.read(chunk);
            QVERIFY(!piece.isEmpty());
            read += piece;
        }
    }
    QCOMPARE(read.size(), plain.size());
    QCOMPARE(read, plain);
    QCOMPARE(device.bytesAvailable(), qint64(0));
}

void TestKVIODevice::readsFromAnyPosition_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("expectedCount");
    QTest::newRow("second block") << qint64(20000) << qint64(10) << qint64(10);
    // Four bytes come from the first block and six from the second.
    QTest::newRow("across a block boundary") << qint64(16380) << qint64(10) << qint64(10);
    QTest::newRow("start") << qint64(0) << qint64(16384) << qint64(16384);
    QTest::newRow("last bytes") << qint64(40000 - 5) << qint64(10) << qint64(5);
    QTest::newRow("at the end") << qint64(40000) << qint64(10) << qint64(0);
    // Seeking past the end succeeds; only the read that follows comes back empty.
    QTest::newRow("beyond the end") << qint64(50000) << qint64(10) << qint64(0);
}

void TestKVIODevice::readsFromAnyPosition()
{
    QFETCH(qint64, position);
    QFETCH(qint64, count);
    QFETCH(qint64, expectedCount);
    const QByteArray plain = plainBytes(40000, 5);
    KVIODevice device(writeStored(plain), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(QIODevice::ReadOnly));
    // This read leaves a decrypted block and buffered bytes behind, which the seek must not serve
    // for the new position.
    device.read(100);
    QVERIFY(device.seek(position));
    const QByteArray read = device.read(count);
    QCOMPARE(qint64(read.size()), expectedCount);
    QCOMPARE(read, plain.mid(position, expectedCount));
}

void TestKVIODevice::seeksAllOverALargeFile_data()
{
    QTest::addColumn<bool>("unbuffered");
    QTest::addColumn<qint64>("count");
    // 4,096 bytes mostly stay within one block, while 70,000 need at least five unless the file
    // ends first. Unbuffered mode bypasses the buffer of QIODevice, so the device itself has to
    // serve each request.
    QTest::newRow("buffered, small reads") << false << qint64(4096);
    QTest::newRow("buffered, reads over several blocks") << false << qint64(70000);
    QTest::newRow("unbuffered, small reads") << true << qint64(4096);
    QTest::newRow("unbuffered, reads over several blocks") << true << qint64(70000);
}

// A player jumps between the clusters and the index at the end of a video:
// every seek must land on the plain bytes whatever was read before.
void TestKVIODevice::seeksAllOverALargeFile()
{
    QFETCH(bool, unbuffered);
    QFETCH(qint64, count);
    // A fixed seed gives the same data and positions in each run, so a failing position can be
    // reproduced.
    QRandomGenerator random(7);
    QByteArray plain(3 * 1024 * 1024 + 1234, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(plain.data()), plain.size() / int(sizeof(quint32)));
    KVIODevice device(writeStored(plain), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(device.open(unbuffered ? QIODevice::ReadOnly | QIODevice::Unbuffered : QIODevice::ReadOnly));
    QCOMPARE(device.size(), qint64(plain.size()));
    QVector<qint64> positions;
    // Takes the byte before, at and after a block boundary. Steps of 37 blocks give the boundaries
    // 16,384, 622,592 and so on up to 3,047,424, six in all.
    for (qint64 boundary = KVIODevice::PlainBlockSize; boundary < plain.size(); boundary += 37 * KVIODevice::PlainBlockSize)
        positions << boundary - 1 << boundary << boundary + 1;
    // Distances from the end. 15, 16 and 17 lie around the cipher's 16-byte step, and 1,234 is the
    // first byte of the last block, because the file is 192 full blocks plus 1,234 bytes long.
    for (qint64 back : {1, 15, 16, 17, 1234, 16384, 16385, 100000})
        positions << plain.size() - back;
    for (int i = 0; i < 100; ++i)
        positions << random.bounded(plain.size());
    for (qint64 position : positions) {
        // A read across a block boundary elsewhere comes first.
        QVERIFY(device.seek((position + plain.size() / 2) % plain.size()));
        // 20,000 bytes are more than a block, so the read crosses a boundary wherever it starts,
        // unless the file ends first. It starts half a file away, so the block in memory is not
        // the one wanted next.
        device.read(20000);
        QVERIFY(device.seek(position));
        QCOMPARE(device.pos(), position);
        QCOMPARE(device.bytesAvailable(), plain.size() - position);
        QVERIFY(!device.atEnd());
        const QByteArray read = device.read(count);
        QVERIFY2(read == plain.mid(position, count), qPrintable(QStringLiteral("at %1").arg(position)));
        // The end is reached exactly when the read asked for all remaining bytes or more.
        QCOMPARE(device.atEnd(), position + count >= plain.size());
    }
}

void TestKVIODevice::passThroughMovesStoredBytesUnchanged()
{
    const QString stored = writeStored(plainBytes(20000, 7));
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray storedBytes = file.readAll();
    KVIODevice source(stored, nullptr, KVIODevice::PassThroughMode);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // In this mode the size counts stored bytes: 20,000 plain bytes give 16,400 + 3,632 = 20,032.
    QCOMPARE(source.size(), qint64(storedBytes.size()));
    const QByteArray passed = source.readAll();
    QCOMPARE(passed, storedBytes);
    KVIODevice copy(path("copy.dat"), nullptr, KVIODevice::PassThroughMode);
    QVERIFY(copy.open(QIODevice::WriteOnly));
    QCOMPARE(copy.write(passed), qint64(passed.size()));
    copy.close();
    // The copy was never decrypted on the way, so it opens with the same user's key like the
    // source.
    KVIODevice decrypted(path("copy.dat"), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(decrypted.open(QIODevice::ReadOnly));
    QCOMPARE(decrypted.readAll(), plainBytes(20000, 7));
}

void TestKVIODevice::reopeningAndHandedInDevices()
{
    const QByteArray plain = plainBytes(17000, 9);
    KVIODevice device(writeStored(plain), nullptr, KVIODevice::EncryptedMode);
    // The second round gets the full data only if open() starts again at the first block with
    // nothing left from the round before. 17,000 bytes take two blocks, so the first round ends in
    // the second one.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(device.open(QIODevice::ReadOnly));
        QCOMPARE(device.readAll(), plain);
        device.close();
    }
    auto* buffer = new QBuffer;
    QPointer<QBuffer> watched(buffer);
    {
        // The device takes ownership of the buffer, which must therefore be on the heap. No mode
        // is given, and the stored size below shows that this encrypts.
        KVIODevice overBuffer(buffer, nullptr);
        QVERIFY(overBuffer.open(QIODevice::WriteOnly));
        QCOMPARE(overBuffer.write(plain.left(16384)), qint64(16384));
        // A full block is passed on during the write, before close().
        QCOMPARE(buffer->size(), qint64(16400));
        overBuffer.close();
        // Closing leaves the inner device alive; it is deleted together with the KVIODevice at the
        // end of the scope.
        QVERIFY(!watched.isNull());
    }
    QVERIFY(watched.isNull());
}

void TestKVIODevice::openModeMustMatchAnOpenDevice()
{
    auto* buffer = new QBuffer;
    // The inner device is already open for reading, so a request to write must be refused and
    // leave the outer device closed with size 0.
    QVERIFY(buffer->open(QIODevice::ReadOnly));
    KVIODevice device(buffer, nullptr);
    QVERIFY(!device.open(QIODevice::WriteOnly));
    QVERIFY(!device.isOpen());
    QCOMPARE(device.size(), qint64(0));
}

void TestKVIODevice::damagedOrForeignFileGivesAnError_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<qint64>("expectedSize");
    // The size depends on decrypting the last block, since only that shows how much padding it
    // has. If it fails, just the full blocks before it count, here 16,384 bytes. Damage in the
    // first block goes unnoticed by size(), which stays 20,000.
    QTest::newRow("another user's key") << "other key" << qint64(16384);
    QTest::newRow("truncated inside the last block") << "truncate" << qint64(16384);
    QTest::newRow("flipped byte in the first block") << "flip" << qint64(20000);
}

void TestKVIODevice::damagedOrForeignFileGivesAnError()
{
    QFETCH(QString, damage);
    QFETCH(qint64, expectedSize);
    const QString stored = writeStored(plainBytes(20000, 11));
    QFile file(stored);
    QVERIFY(file.open(QIODevice::ReadWrite));
    if (damage == QLatin1String("truncate"))
        QVERIFY(file.resize(16400 + 10));
    if (damage == QLatin1String("flip")) {
        // Offset 16,399 is the last byte of the first stored block. Changing it spoils the padding
        // at the block's end, so the block no longer decrypts.
        QVERIFY(file.seek(16400 - 1));
        char last;
        QVERIFY(file.getChar(&last));
        QVERIFY(file.seek(16400 - 1));
        QVERIFY(file.putChar(static_cast<char>(last ^ 0x5a)));
    }
    file.close();
    // The file was written under the first registration id, so the key derived from now on does
    // not fit it.
    if (damage == QLatin1String("other key"))
        KVUserSettingsService::setRegId(Anna, QStringLiteral("registration-2"));

    const KVLogMessages log;
    KVIODevice device(stored, nullptr, KVIODevice::EncryptedMode);
    // Opening succeeds even for a damaged file; the error shows up in size() and in the reads.
    QVERIFY(device.open(QIODevice::ReadOnly));
    QCOMPARE(device.size(), expectedSize);
    char buffer[100];
    // After truncation the first block is still whole and can be read. In the other two cases the
    // first block itself fails.
    QCOMPARE(device.read(buffer, sizeof(buffer)), damage == QLatin1String("truncate") ? qint64(100) : qint64(-1));
    if (damage == QLatin1String("truncate")) {
        // This position equals the reported size, yet the read must give -1 and not 0, so that a
        // broken last block is not taken for the normal end.
        QVERIFY(device.seek(16384));
        QCOMPARE(device.read(buffer, sizeof(buffer)), qint64(-1));
    }
    QVERIFY(log.text().contains("does not decrypt"));
}

void TestKVIODevice::noKeyWithoutSignedInUser()
{
    const QString stored = writeStored(plainBytes(100));
    // The name is cleared only now, because writing the file above needed a key.
    KVUserController::instance()->getCurrentUser()->setName(QString());
    KVIODevice reader(stored, nullptr, KVIODevice::EncryptedMode);
    QVERIFY(!reader.open(QIODevice::ReadOnly));
    KVIODevice writer(path("new.dat"), nullptr, KVIODevice::EncryptedMode);
    QVERIFY(!writer.open(QIODevice::WriteOnly));
    // A refused open must not leave an empty file behind.
    QVERIFY(!QFile::exists(path("new.dat")));
    // Moving stored bytes needs no key, so this mode opens without a user and reports the 112
    // stored bytes of the 100 plain ones.
    KVIODevice passing(stored, nullptr, KVIODevice::PassThroughMode);
    QVERIFY(passing.open(QIODevice::ReadOnly));
    QCOMPARE(passing.size(), qint64(112));
}

KV_TEST_MAIN(TestKVIODevice)
#include "tst_kviodevice.moc"
