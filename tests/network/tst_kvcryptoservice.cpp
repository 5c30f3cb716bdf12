#include <QCryptographicHash>
#include <QSettings>
#include <QTest>

#include "KVCryptoService.h"
#include "KVFixedPlatformIdentity.h"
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
};

void TestKVCryptoService::initTestCase()
{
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
    QCOMPARE(key, QCryptographicHash::hash(hashed, QCryptographicHash::Sha1).toHex().toUpper());
    QCOMPARE(key.size(), 40);
    QVERIFY(KVCryptoService::instance()->getEncryptionKey(QString(), systemIdentifier).isEmpty());
}

void TestKVCryptoService::saltAndKeyBytes_data()
{
    QTest::addColumn<QByteArray>("keyText");
    QTest::addColumn<int>("saltSize");
    QTest::addColumn<int>("keySize");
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
    KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PRIVATE_REGISTRY)
        ->writeToSystemRegistry("Users/" + id + "/RegId", QByteArray("registration-7"));
    const QString systemIdentifier = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    QCOMPARE(KVCryptoService::instance()->getEncryptionKey("anna@example.org"),
             KVCryptoService::instance()->getEncryptionKey("registration-7", systemIdentifier));
    QVERIFY(KVCryptoService::instance()->getEncryptionKey("nobody@example.org").isEmpty());
}

KV_TEST_MAIN(TestKVCryptoService)
#include "tst_kvcryptoservice.moc"
