/*
 * Checks the crypto service against results made another way: the key text against a SHA-1 taken
 * in the test, the cipher text against a reference cipher. initTestCase fixes the platform
 * identity and empties the settings before any row runs, because the key text depends on the
 * system identifier. keyOfAUserComesFromItsProfile is a test and also the set-up of the body and
 * array tests, which call it to register the user and its registration id. annasKeyText then works
 * out the same key text from that id, and the tests cut it into salt and key for the reference
 * cipher.
 */
#include <memory>

#include <QCryptographicHash>
#include <QSettings>
#include <QTest>

#include "KVCryptoService.h"
#include "KVFixedPlatformIdentity.h"
#include "KVInterceptionHelpers.h"
#include "KVReferenceCipher.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestMain.h"

class TestKVCryptoService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void keyTextInterleavesBothInputs_data();
    void keyTextInterleavesBothInputs();
    void saltAndKeyBytes_data();
    void saltAndKeyBytes();
    void keyOfAUserComesFromItsProfile();
    void messageBodyIsTheReferenceCipherText_data();
    void messageBodyIsTheReferenceCipherText();
    void userWithoutKeyGetsNoCipherText();
    void jsonArrayElementsAreDecryptedOneByOne_data();
    void jsonArrayElementsAreDecryptedOneByOne();
    void firstHeaderOfANameDecides_data();
    void firstHeaderOfANameDecides();

private:
    static QByteArray annasKeyText();
};

namespace {
const QString Anna = QStringLiteral("anna@example.org");
}

// Must use the same registration id that keyOfAUserComesFromItsProfile writes to the registry, or
// the reference cipher gets another key than the service. Callers take left(8) as the salt and
// mid(8, 32) as the key, which together use up the 40 characters.
QByteArray TestKVCryptoService::annasKeyText()
{
    return KVCryptoService::instance()->getEncryptionKey(
        QStringLiteral("registration-7"), KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
}

void TestKVCryptoService::initTestCase()
{
    // The identity goes in before reloadSysId, so that the reload already meets the fixed values
    // and not those of the machine that runs the test.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QSettings().clear();
}

void TestKVCryptoService::keyTextInterleavesBothInputs_data()
{
    QTest::addColumn<QString>("registrationId");
    QTest::addColumn<QString>("systemIdentifier");
    QTest::addColumn<QByteArray>("hashed");
    // Each character of the system identifier is paired with each character of the registration
    // id, the identifier leading: "AB" with "rs" gives Ar, As, Br, Bs. A row of n by m characters
    // therefore hashes 2 * n * m bytes, 80 in the last row.
    QTest::newRow("one by two") << "r" << "AB" << QByteArray("ArBr");
    QTest::newRow("two by two") << "rs" << "AB" << QByteArray("ArAsBrBs");
    QTest::newRow("40 by 1") << "x" << QString(40, 'F') << QByteArray("Fx").repeated(40);
}

void TestKVCryptoService::keyTextInterleavesBothInputs()
{
    QFETCH(QString, registrationId);
    QFETCH(QString, systemIdentifier);
    QFETCH(QByteArray, hashed);
    const QByteArray key = KVCryptoService::instance()->getEncryptionKey(registrationId, systemIdentifier);
    // SHA-1 gives 20 bytes, so the hexadecimal text has 40 characters; the capitals matter, as the
    // text itself and not the digest is later cut into salt and key.
    QCOMPARE(key, QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().toUpper());
    QCOMPARE(key.size(), 40);
    QVERIFY(KVCryptoService::instance()->getEncryptionKey(QString(), systemIdentifier).isEmpty());
}

void TestKVCryptoService::saltAndKeyBytes_data()
{
    QTest::addColumn<QByteArray>("keyText");
    QTest::addColumn<int>("saltSize");
    QTest::addColumn<int>("keySize");
    // One byte short of 40 gives neither salt nor key, not a shortened one. In the 40-byte row the
    // salt is bytes 0 to 7, "01234567", and the key is bytes 8 to 39, from '8' to 'd'.
    QTest::newRow("39 bytes") << QByteArray(39, 'A') << 0 << 0;
    QTest::newRow("40 bytes") << QByteArray("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcd") << 8 << 32;
}

void TestKVCryptoService::saltAndKeyBytes()
{
    QFETCH(QByteArray, keyText);
    QFETCH(int, saltSize);
    QFETCH(int, keySize);
    const QVector<unsigned char> salt = KVCryptoService::instance()->calculateEightByteSaltData(keyText);
    const QVector<unsigned char> key = KVCryptoService::instance()->calculateThirtyTwoByteKeyData(keyText);
    QCOMPARE(salt.size(), saltSize);
    QCOMPARE(key.size(), keySize);
    // first() and last() need a vector that is not empty, so the 39-byte row must stop at the
    // sizes.
    if (saltSize > 0) {
        QCOMPARE(salt.first(), static_cast<unsigned char>('0'));
        QCOMPARE(key.first(), static_cast<unsigned char>('8'));
        QCOMPARE(key.last(), static_cast<unsigned char>('d'));
    }
}

void TestKVCryptoService::keyOfAUserComesFromItsProfile()
{
    const QString id = QStringLiteral("4a3e1b2c-0000-4000-8000-000000000001");
    KVSettingsService::addUser("anna@example.org", id, "/tmp/anna.bdb");
    // The service finds the registration id under the profile's id, not under the mail address, so
    // the path must hold the same id that addUser was given.
    KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PRIVATE_REGISTRY)
        ->writeToSystemRegistry("Users/" + id + "/RegId", QByteArray("registration-7"));
    const QString systemIdentifier = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    QCOMPARE(KVCryptoService::instance()->getEncryptionKey("anna@example.org"),
             KVCryptoService::instance()->getEncryptionKey("registration-7", systemIdentifier));
    QVERIFY(KVCryptoService::instance()->getEncryptionKey("nobody@example.org").isEmpty());
}

void TestKVCryptoService::messageBodyIsTheReferenceCipherText_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one block") << QByteArray("0123456789abcdef");
    // Both umlauts take two bytes in UTF-8, so a length counted in characters would be too short
    // here.
    QTest::newRow("json with umlauts") << QString::fromUtf8(R"([{"category":{"title":"Übung ä"}}])").toUtf8();
}

void TestKVCryptoService::messageBodyIsTheReferenceCipherText()
{
    QFETCH(QByteArray, body);
    // A failed check inside this call marks the test as failed but returns from the called
    // function only; the lines below still run.
    keyOfAUserComesFromItsProfile();
    const QByteArray cipherText = KVCryptoService::instance()->encryptHTTPMessageBody(body, Anna);
    QCOMPARE(cipherText, KVReferenceCipher::encrypt(annasKeyText().mid(8, 32), annasKeyText().left(8), body));
    bool ok = false;
    // The caller owns the returned array, hence the unique_ptr here and the unnamed ones below,
    // which free the result of a refused decryption as well.
    const std::unique_ptr<QByteArray> plain(KVCryptoService::instance()->decryptHTTPMessageBody(cipherText, Anna, &ok));
    QVERIFY(ok);
    QCOMPARE(*plain, body);
    std::unique_ptr<QByteArray>(KVCryptoService::instance()->decryptHTTPMessageBody(cipherText.left(cipherText.size() - 1), Anna, &ok));
    QVERIFY(!ok);
}

void TestKVCryptoService::userWithoutKeyGetsNoCipherText()
{
    QVERIFY(KVCryptoService::instance()->encryptHTTPMessageBody("body", "nobody@example.org").isEmpty());
    // Starts as true, so that the check shows the call really sets it to false.
    bool ok = true;
    std::unique_ptr<QByteArray>(KVCryptoService::instance()->decryptHTTPMessageBody("body", "nobody@example.org", &ok));
    QVERIFY(!ok);
}

void TestKVCryptoService::jsonArrayElementsAreDecryptedOneByOne_data()
{
    QTest::addColumn<QList<QByteArray>>("elements");
    QTest::newRow("one element") << QList<QByteArray>{R"({"a":1})"};
    QTest::newRow("three elements") << QList<QByteArray>{R"({"a":1})", R"({"b":"zwei"})", "3"};
}

void TestKVCryptoService::jsonArrayElementsAreDecryptedOneByOne()
{
    QFETCH(QList<QByteArray>, elements);
    keyOfAUserComesFromItsProfile();
    QList<QByteArray> encoded;
    for (const QByteArray& element : elements)
        encoded.append(
            KVReferenceCipher::encrypt(annasKeyText().mid(8, 32), annasKeyText().left(8), element).toBase64());
    bool ok = false;
    // The encoded elements stand in the array bare, without quotes. Base64 has no comma, so each
    // comma separates two elements, while the decrypted elements may hold quotes and braces of
    // their own.
    const std::unique_ptr<QByteArray> plain(
        KVCryptoService::instance()->decryptJSONArray('[' + encoded.join(',') + ']', Anna, &ok));
    QVERIFY(ok);
    QCOMPARE(*plain, '[' + elements.join(',') + ']');
}

void TestKVCryptoService::firstHeaderOfANameDecides_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("matches");
    QTest::newRow("first matches") << QByteArray("message-body") << QByteArray("other") << true;
    QTest::newRow("only second matches") << QByteArray("other") << QByteArray("message-body") << false;
}

void TestKVCryptoService::firstHeaderOfANameDecides()
{
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(bool, matches);
    const QList<QPair<QByteArray, QByteArray>> headers{
        {"Content-Type", "application/json"}, {"KVEncryptionType", first}, {"KVEncryptionType", second}};
    QCOMPARE(KVInterceptionHelpers::containsMatchingHeaderKV("KVEncryptionType", "message-body", headers), matches);
    // The value asked for is that of the first header, so only the spelling of the name can make
    // this fail: names are compared with their case.
    QVERIFY(!KVInterceptionHelpers::containsMatchingHeaderKV("kvencryptiontype", QString::fromLatin1(first), headers));
}

KV_TEST_MAIN(TestKVCryptoService)
#include "tst_kvcryptoservice.moc"
