/*
 * Checks how a passphrase becomes a raw SQLCipher key by comparing it with published vectors and
 * with a second derivation made directly through OpenSSL. Each _data slot fills the rows that the
 * slot of the same name runs through. derive is tested alone, while rawKeyFor is given database
 * files that hold a salt, lack one or do not exist. The files share one path in a temporary
 * folder, so a path from fileWith keeps its content only until the next call.
 */
#include <openssl/evp.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "KVSqlCipherKey.h"
#include "KVTestMain.h"

namespace {
// Used as 40 characters of text, not decoded from hex as the 16-byte salt below is.
const QByteArray ProgramKey = "0123456789ABCDEF0123456789ABCDEF01234567";
const QByteArray Salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");

QByteArray referenceDerivation(const QByteArray& passphrase, const QByteArray& salt, int rounds, int length)
{
    // Sized beforehand because OpenSSL writes length bytes straight into this buffer.
    QByteArray key(length, '\0');
    PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), passphrase.size(),
                           reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), rounds, length,
                           reinterpret_cast<unsigned char*>(key.data()));
    return key;
}
}

class TestKVSqlCipherKey : public QObject
{
    Q_OBJECT

private slots:
    void derivationIsPbkdf2HmacSha1_data();
    void derivationIsPbkdf2HmacSha1();
    void rawKeyTakesTheSaltOfTheFile_data();
    void rawKeyTakesTheSaltOfTheFile();
    void rawKeysAndMissingSaltsAreLeftToSqlCipher_data();
    void rawKeysAndMissingSaltsAreLeftToSqlCipher();
    void newFilesGetANewSaltEachTime();

private:
    QString fileWith(const QByteArray& content);

    QTemporaryDir m_folder;
};

QString TestKVSqlCipherKey::fileWith(const QByteArray& content)
{
    const QString path = m_folder.filePath(QStringLiteral("database.bdb"));
    // Truncating leaves no bytes of an earlier row behind. The local QFile closes on return, which
    // flushes the content before the caller passes the path on.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestKVSqlCipherKey::derivationIsPbkdf2HmacSha1_data()
{
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("RFC 6070, two rounds") << QByteArray("password") << QByteArray("salt") << 2 << 20
                                          << QByteArray::fromHex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    // 25 bytes need two SHA-1 blocks of 20, with the second cut to 5, so block counting and
    // truncation are both covered.
    QTest::newRow("RFC 6070, 4096 rounds, 25 bytes")
        << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096 << 25
        << QByteArray::fromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    QTest::newRow("the program's key, SQLCipher's rounds")
        << ProgramKey << Salt << KVSqlCipherKey::Rounds << KVSqlCipherKey::KeyLength
        << referenceDerivation(ProgramKey, Salt, KVSqlCipherKey::Rounds, KVSqlCipherKey::KeyLength);
    // HMAC-SHA1 first hashes a key longer than its 64-byte block; 100 bytes take that path.
    const QByteArray longPassphrase(100, 'k');
    QTest::newRow("a passphrase longer than a hash block")
        << longPassphrase << Salt << 1000 << 32 << referenceDerivation(longPassphrase, Salt, 1000, 32);
    // 60 bytes are exactly three blocks of 20, and a single round leaves the block number as the
    // main thing tested.
    QTest::newRow("one round, three blocks") << ProgramKey << Salt << 1 << 60 << referenceDerivation(ProgramKey, Salt, 1, 60);
}

void TestKVSqlCipherKey::derivationIsPbkdf2HmacSha1()
{
    QFETCH(QByteArray, passphrase);
    QFETCH(QByteArray, salt);
    QFETCH(int, rounds);
    QFETCH(int, length);
    QFETCH(QByteArray, expected);
    QCOMPARE(KVSqlCipherKey::derive(passphrase, salt, rounds, length).toHex(), expected.toHex());
}

void TestKVSqlCipherKey::rawKeyTakesTheSaltOfTheFile_data()
{
    QTest::addColumn<int>("source");
    QTest::newRow("file or new") << int(KVSqlCipherKey::SaltOfFileOrNew);
    QTest::newRow("file only") << int(KVSqlCipherKey::SaltOfFileOnly);
}

void TestKVSqlCipherKey::rawKeyTakesTheSaltOfTheFile()
{
    QFETCH(int, source);
    // The file has 16 + 1008 = 1024 bytes, of which only the first 16 may end up in the key. The
    // expected text spells out 64000 rounds and 32 bytes instead of using the class constants, so
    // a changed constant cannot change both sides.
    const QString path = fileWith(Salt + QByteArray(1008, '\x5a'));
    const QByteArray expected =
        "x'" + referenceDerivation(ProgramKey, Salt, 64000, 32).toHex() + Salt.toHex() + "'";
    QCOMPARE(KVSqlCipherKey::rawKeyFor(ProgramKey, path, KVSqlCipherKey::SaltSource(source)), expected);
}

void TestKVSqlCipherKey::rawKeysAndMissingSaltsAreLeftToSqlCipher_data()
{
    QTest::addColumn<QByteArray>("passphrase");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("source");
    // Already in raw form: 64 hex digits of key and 32 of salt between x' and the closing quote.
    // An empty result means that nothing was derived.
    const QByteArray rawKey = "x'" + QByteArray(64, 'a') + Salt.toHex() + "'";
    QTest::newRow("raw key") << rawKey << (Salt + Salt) << true << int(KVSqlCipherKey::SaltOfFileOrNew);
    QTest::newRow("raw key, capital X") << QByteArray("X'" + rawKey.mid(2)) << (Salt + Salt) << true
                                        << int(KVSqlCipherKey::SaltOfFileOrNew);
    QTest::newRow("no file, only its salt") << ProgramKey << QByteArray() << false << int(KVSqlCipherKey::SaltOfFileOnly);
    QTest::newRow("empty file, only its salt") << ProgramKey << QByteArray() << true << int(KVSqlCipherKey::SaltOfFileOnly);
    // 15 bytes are one short of a salt.
    QTest::newRow("file shorter than a salt, only its salt")
        << ProgramKey << Salt.left(15) << true << int(KVSqlCipherKey::SaltOfFileOnly);
}

void TestKVSqlCipherKey::rawKeysAndMissingSaltsAreLeftToSqlCipher()
{
    QFETCH(QByteArray, passphrase);
    QFETCH(QByteArray, content);
    QFETCH(bool, fileExists);
    QFETCH(int, source);
    // No test creates missing.bdb, so it stays absent whatever order the rows run in.
    const QString path = fileExists ? fileWith(content) : m_folder.filePath(QStringLiteral("missing.bdb"));
    QVERIFY(KVSqlCipherKey::rawKeyFor(passphrase, path, KVSqlCipherKey::SaltSource(source)).isEmpty());
}

void TestKVSqlCipherKey::newFilesGetANewSaltEachTime()
{
    const QString path = fileWith(QByteArray());
    const QByteArray first = KVSqlCipherKey::rawKeyFor(ProgramKey, path, KVSqlCipherKey::SaltOfFileOrNew);
    const QByteArray second = KVSqlCipherKey::rawKeyFor(ProgramKey, path, KVSqlCipherKey::SaltOfFileOrNew);
    // With a 32-byte key and a 16-byte salt this is 2 + 2 * 48 + 1 = 99 characters.
    QCOMPARE(first.size(), 2 + 2 * (KVSqlCipherKey::KeyLength + KVSqlCipherKey::SaltLength) + 1);
    // The salt's 32 digits start at 2 + 64 = 66. Deriving again with them proves that the key part
    // belongs to the salt that is handed out with it.
    const QByteArray salt = QByteArray::fromHex(first.mid(2 + 2 * KVSqlCipherKey::KeyLength, 32));
    QCOMPARE(first.mid(2, 64), referenceDerivation(ProgramKey, salt, 64000, 32).toHex());
    // Passphrase and path are the same in both calls, so only a fresh salt can make the results
    // differ.
    QVERIFY(first != second);
}

KV_TEST_MAIN(TestKVSqlCipherKey)
#include "tst_kvsqlcipherkey.moc"
