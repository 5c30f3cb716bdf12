/*
 * Checks KVOpenSslAes byte for byte against ciphertext that KVReferenceCipher produces apart from
 * it. The comparison covers both ways to set up a cipher: key data and salt, from which key and IV
 * are derived, and the legacy pair of strings, whose characters serve as key and IV directly.
 * Further tests look at the ok flag, refused padding, wrong keys and objects whose set-up failed.
 * initTestCase() runs first and ends the run when the openssl tool is missing. The tests build
 * their own cipher objects and share only the constants and helpers at the top.
 */
#include <QObject>
#include <QStandardPaths>
#include <QTest>

#include "KVException.h"
#include "KVOpenSslAes.h"
#include "KVReferenceCipher.h"
#include "KVTestMain.h"

namespace {

QVector<unsigned char> material(const QByteArray& bytes)
{
    return QVector<unsigned char>(bytes.cbegin(), bytes.cend());
}

// The pattern steps by 7 and wraps at 256: index 0 gives 3, index 36 gives 255 and index 37 gives
// 6. As 7 and 256 share no factor, 256 bytes run through all byte values, zero included, before it
// repeats.
QByteArray sampleBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    return bytes;
}

using KeyAndIv = KVReferenceCipher::KeyAndIv;

KeyAndIv deriveKeyAndIv(const QByteArray& keyData, const QByteArray& salt)
{
    return KVReferenceCipher::deriveKeyAndIv(keyData, salt);
}

// With pad off the caller supplies the padding and must pass whole 16-byte blocks;
// invalidPaddingIsAFailure_data() uses this to encrypt endings that regular padding would not
// produce.
QByteArray opensslEncrypt(const KeyAndIv& keyAndIv, const QByteArray& plain, bool pad = true)
{
    return KVReferenceCipher::encrypt(keyAndIv, plain, pad);
}

// The crypto service's split of a 40-character key text: salt bytes 0-7, key bytes 8-39.
const QByteArray ServiceKeyText = "3F2A9C0B7E61D4589A0C3B2E1F6D7A8B9C0D1E2F";
// The characters themselves serve as bytes; the hex digits are not decoded. Both parts must stay
// below ServiceKeyText, since these constants are initialised in order of definition.
const QByteArray ServiceSalt = ServiceKeyText.left(8);
const QByteArray ServiceKey = ServiceKeyText.mid(8, 32);

}

class TestKVOpenSslAes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void encryptedSizeAndRoundTrip_data();
    void encryptedSizeAndRoundTrip();
    void derivedCipherMatchesOpensslTool_data();
    void derivedCipherMatchesOpensslTool();
    void legacyCipherMatchesOpensslTool_data();
    void legacyCipherMatchesOpensslTool();
    void legacyKeyAndIvTooShortThrow();
    void onlyFirstEightSaltBytesMatter_data();
    void onlyFirstEightSaltBytesMatter();
    void invalidPaddingIsAFailure_data();
    void invalidPaddingIsAFailure();
    void wrongKeyIsRefusedOrHarmless();
    void emptyInputDecryptsToEmpty();
    void textRoundTrip_data();
    void textRoundTrip();
    void failedSetUpRefusesWork_data();
    void failedSetUpRefusesWork();
};

void TestKVOpenSslAes::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(),
             "the openssl command-line tool is needed as the independent check");
}

// Padding adds between 1 and 16 bytes, so the cipher length is (n / 16 + 1) * 16 in whole numbers:
// 15 gives 16, 16 gives 32 and 16384 gives 16400.
void TestKVOpenSslAes::encryptedSizeAndRoundTrip_data()
{
    QTest::addColumn<int>("plainLength");
    QTest::addColumn<int>("cipherLength");
    QTest::newRow("empty") << 0 << 16;
    QTest::newRow("one block short") << 15 << 16;
    QTest::newRow("one whole block") << 16 << 32;
    QTest::newRow("media block") << 16384 << 16400;
}

void TestKVOpenSslAes::encryptedSizeAndRoundTrip()
{
    QFETCH(int, plainLength);
    QFETCH(int, cipherLength);
    KVOpenSslAes aes(material(ServiceKey), material(ServiceSalt));
    QVERIFY(aes.isValid());
    const QByteArray plain = sampleBytes(plainLength);

    const QByteArray cipher = aes.encryptBytes(plain);
    QCOMPARE(cipher.size(), cipherLength);

    // Starts as the opposite of the expected value, so the check fails if decryptBytes() leaves
    // the flag alone.
    bool ok = false;
    QCOMPARE(aes.decryptBytes(cipher, &ok), plain);
    QVERIFY(ok);
}

void TestKVOpenSslAes::derivedCipherMatchesOpensslTool_data()
{
    QTest::addColumn<QByteArray>("keyData");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("service key, empty") << ServiceKey << ServiceSalt << QByteArray();
    QTest::newRow("service key, text") << ServiceKey << ServiceSalt << QByteArray("settings value");
    QTest::newRow("service key, media block") << ServiceKey << ServiceSalt << sampleBytes(16384);
    QTest::newRow("one-byte key") << QByteArray("k") << ServiceSalt << sampleBytes(33);
    // The explicit length is needed because the salt begins with a zero byte, at which the
    // constructor would otherwise end the string.
    QTest::newRow("long binary key") << sampleBytes(100) << QByteArray("\x00\x01\x02\x03\xfc\xfd\xfe\xff", 8)
                                     << sampleBytes(48);
    QTest::newRow("salt longer than eight") << ServiceKey << ServiceKeyText << sampleBytes(17);
}

void TestKVOpenSslAes::derivedCipherMatchesOpensslTool()
{
    QFETCH(QByteArray, keyData);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, plain);
    const QByteArray expected = opensslEncrypt(deriveKeyAndIv(keyData, salt), plain);

    KVOpenSslAes aes(material(keyData), material(salt));
    QCOMPARE(aes.encryptBytes(plain), expected);
    // Each call starts again from the IV: a second call must not chain on the first.
    QCOMPARE(aes.encryptBytes(plain), expected);
    // A fresh object with the same material must agree too: nothing random may enter the set-up,
    // or one object could not read what another wrote.
    KVOpenSslAes sameMaterial(material(keyData), material(salt));
    QCOMPARE(sameMaterial.encryptBytes(plain), expected);
}

void TestKVOpenSslAes::legacyCipherMatchesOpensslTool_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("iv");
    QTest::addColumn<QByteArray>("rawKey");
    QTest::addColumn<QByteArray>("rawIv");
    const QString key32 = QStringLiteral("0123456789abcdefghijklmnopqrstuv");
    QTest::newRow("whole key, no iv") << key32 << QString() << key32.toLatin1() << QByteArray(16, '\0');
    QTest::newRow("long key and iv are cut")
        << key32 + QStringLiteral("XYZ") << QStringLiteral("iviviviviviviviv-EXTRA") << key32.toLatin1()
        << QByteArray("iviviviviviviviv");
    // The 11 characters of the key and the 21 of the IV make 32 together, while a total of 31
    // makes the constructor throw in legacyKeyAndIvTooShortThrow(). The key becomes Latin-1, with
    // é as one byte, and 21 zero bytes fill it up to 32; the IV keeps its first 16 characters.
    QTest::newRow("short key is zero-filled")
        << QStringLiteral("short key é") << QStringLiteral("and a longer iv text!")
        << QByteArray("short key \xe9") + QByteArray(21, '\0') << QByteArray("and a longer iv ");
}

void TestKVOpenSslAes::legacyCipherMatchesOpensslTool()
{
    QFETCH(QString, key);
    QFETCH(QString, iv);
    QFETCH(QByteArray, rawKey);
    QFETCH(QByteArray, rawIv);
    const QByteArray plain = sampleBytes(40);

    KVOpenSslAes aes(key, iv);
    QVERIFY(aes.isValid());
    // The raw bytes go to the reference without deriveKeyAndIv(), so the row passes only if the
    // legacy constructor derives nothing either.
    QCOMPARE(aes.encryptBytes(plain), opensslEncrypt({rawKey, rawIv}, plain));
}

void TestKVOpenSslAes::legacyKeyAndIvTooShortThrow()
{
    try {
        KVOpenSslAes aes(QStringLiteral("0123456789"), QStringLiteral("abcdefghijklmnopqrstu"));
        QFAIL("31 characters of key and IV were accepted");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::NoSpecificError);
    }
}

void TestKVOpenSslAes::onlyFirstEightSaltBytesMatter_data()
{
    QTest::addColumn<QByteArray>("otherSalt");
    QTest::addColumn<bool>("sameCipher");
    QTest::newRow("bytes after the eighth differ") << ServiceSalt + "anything" << true;
    QTest::newRow("eighth byte differs") << ServiceSalt.left(7) + 'x' << false;
    QTest::newRow("first byte differs") << 'x' + ServiceSalt.mid(1) << false;
}

void TestKVOpenSslAes::onlyFirstEightSaltBytesMatter()
{
    QFETCH(QByteArray, otherSalt);
    QFETCH(bool, sameCipher);
    const QByteArray plain("one block of text");
    KVOpenSslAes reference(material(ServiceKey), material(ServiceSalt));
    KVOpenSslAes other(material(ServiceKey), material(otherSalt));

    QCOMPARE(other.encryptBytes(plain) == reference.encryptBytes(plain), sameCipher);
}

void TestKVOpenSslAes::invalidPaddingIsAFailure_data()
{
    QTest::addColumn<QByteArray>("cipher");
    const KeyAndIv keyAndIv = deriveKeyAndIv(ServiceKey, ServiceSalt);
    const QByteArray fifteenBytes = sampleBytes(15);
    // The last plain byte is the padding count and must lie between 1 and 16. Adding a char
    // appends even a zero byte, where a string literal would add nothing.
    QTest::newRow("padding byte 0") << opensslEncrypt(keyAndIv, fifteenBytes + '\x00', false);
    QTest::newRow("padding byte above 16") << opensslEncrypt(keyAndIv, fifteenBytes + '\x11', false);
    // The last byte announces two padding bytes of value 2, but the one before it is 1.
    QTest::newRow("padding bytes disagree")
        << opensslEncrypt(keyAndIv, sampleBytes(30) + "\x01\x02", false);
    // 40 bytes become 48 of cipher; without the last one, 47 are no whole number of blocks.
    const QByteArray valid = opensslEncrypt(keyAndIv, sampleBytes(40));
    QTest::newRow("cut inside a block") << valid.left(valid.size() - 1);
}

// The key is the right one in each row, so padding or length alone causes the refusal. The result
// must be empty even where earlier blocks decrypt well: the caller gets no partial plaintext.
void TestKVOpenSslAes::invalidPaddingIsAFailure()
{
    QFETCH(QByteArray, cipher);
    KVOpenSslAes aes(material(ServiceKey), material(ServiceSalt));

    bool ok = true;
    QCOMPARE(aes.decryptBytes(cipher, &ok), QByteArray());
    QVERIFY(!ok);
}

// Without a MAC a wrong key shows only in the padding: most wrong keys fail the check, the
// few that pass yield garbage no longer than the input.
void TestKVOpenSslAes::wrongKeyIsRefusedOrHarmless()
{
    const QByteArray plain = sampleBytes(100);
    const QByteArray cipher = KVOpenSslAes(material(ServiceKey), material(ServiceSalt)).encryptBytes(plain);
    const int keyCount = 64;
    int refused = 0;
    for (int i = 0; i < keyCount; ++i) {
        KVOpenSslAes wrong(material(ServiceKey + QByteArray::number(i)), material(ServiceSalt));
        bool ok = true;
        const QByteArray result = wrong.decryptBytes(cipher, &ok);
        if (!ok) {
            QCOMPARE(result, QByteArray());
            ++refused;
        } else {
            QVERIFY(result.size() <= cipher.size());
            QVERIFY(result != plain);
        }
    }
    // A garbage last byte of 1 turns up about once in 256, so hardly any of the 64 keys should
    // pass. Keys, salt and text are fixed, which makes the count the same on every run.
    QVERIFY2(refused > keyCount / 2, qPrintable(QStringLiteral("only %1 wrong keys refused").arg(refused)));
}

// Success on empty input is a special case, as even empty plaintext encrypts to 16 bytes. It needs
// a valid object: failedSetUpRefusesWork() expects ok to be false for the same call.
void TestKVOpenSslAes::emptyInputDecryptsToEmpty()
{
    KVOpenSslAes aes(material(ServiceKey), material(ServiceSalt));
    bool ok = false;
    QCOMPARE(aes.decryptBytes(QByteArray(), &ok), QByteArray());
    QVERIFY(ok);
    ok = false;
    QCOMPARE(aes.decryptText(QByteArray(), &ok), QString());
    QVERIFY(ok);
}

void TestKVOpenSslAes::textRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("latin-1") << QStringLiteral("Grüße, ça va?");
    QTest::newRow("beyond latin-1") << QStringLiteral("Ωμέγα · 日本語 · \U0001F642 · €");
}

void TestKVOpenSslAes::textRoundTrip()
{
    QFETCH(QString, text);
    KVOpenSslAes aes(material(ServiceKey), material(ServiceSalt));
    const QByteArray cipher = aes.encryptText(text);
    // Pins the text format to UTF-8: encryptText() may add nothing of its own to the bytes.
    QCOMPARE(cipher, aes.encryptBytes(text.toUtf8()));

    bool ok = false;
    QCOMPARE(aes.decryptText(cipher, &ok), text);
    QVERIFY(ok);
}

void TestKVOpenSslAes::failedSetUpRefusesWork_data()
{
    QTest::addColumn<QByteArray>("keyData");
    QTest::addColumn<QByteArray>("salt");
    QTest::newRow("no key data") << QByteArray() << ServiceSalt;
    QTest::newRow("seven salt bytes") << ServiceKey << ServiceSalt.left(7);
    QTest::newRow("no salt") << ServiceKey << QByteArray();
    QTest::newRow("no key material at all") << QByteArray() << QByteArray();
}

// Unlike the legacy constructor with too few characters, this one does not throw: the object
// exists, but isValid() is false. The encrypt calls pass no flag and report by an empty array,
// which cannot be mistaken for a cipher, since even empty plaintext gives 16 bytes.
void TestKVOpenSslAes::failedSetUpRefusesWork()
{
    QFETCH(QByteArray, keyData);
    QFETCH(QByteArray, salt);
    const QByteArray cipher = KVOpenSslAes(material(ServiceKey), material(ServiceSalt)).encryptBytes("data");
    KVOpenSslAes aes(material(keyData), material(salt));

    QVERIFY(!aes.isValid());
    QCOMPARE(aes.encryptBytes("data"), QByteArray());
    QCOMPARE(aes.encryptText(QStringLiteral("data")), QByteArray());
    bool ok = true;
    QCOMPARE(aes.decryptBytes(cipher, &ok), QByteArray());
    QVERIFY(!ok);
    ok = true;
    QCOMPARE(aes.decryptBytes(QByteArray(), &ok), QByteArray());
    QVERIFY(!ok);
}

KV_TEST_MAIN(TestKVOpenSslAes)
#include "tst_kvopensslaes.moc"
