/*
 * Checks the machine identifier and the version numbers that the KVSystemInformation singleton
 * reports. A test that needs platform values puts a fixed identity into the singleton through
 * installIdentity() and then asks for the identifier or for a single platform value. The singleton
 * outlives the tests, so cleanup() takes the override and the identity back after each of them.
 * Failures are compared as int error codes, which kvErrorCodeOf() obtains by running the failing
 * call.
 */
#include <functional>
#include <memory>

#include <QCryptographicHash>
#include <QObject>
#include <QTest>

#include "KVException.h"
#include "KVFixedPlatformIdentity.h"
#include "KVSystemInformation.h"
#include "KVExceptionCode.h"
#include "KVTestMain.h"

// The ReadResult columns of platformValueFaults_data() travel through Qt's metatype system, which
// has to know the enum.
Q_DECLARE_METATYPE(KVPlatformIdentity::ReadResult)

namespace {
using ReadResult = KVPlatformIdentity::ReadResult;

// Both results default to Read, so a test that is not about faults passes just the two values.
// Ownership of the identity goes to the singleton with the unique_ptr.
void installIdentity(const QString& uuid, const QString& serialNumber,
                     ReadResult uuidResult = ReadResult::Read, ReadResult serialNumberResult = ReadResult::Read)
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(uuid, serialNumber, uuidResult, serialNumberResult));
}

}

class TestKVSystemInformation : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void identifierIsUpperHexSha1OfUuidAndSerial_data();
    void identifierIsUpperHexSha1OfUuidAndSerial();
    void identifierIsStable();
    void overrideReplacesIdentifierUntilCleared();
    void versions();
    void platformValueFaults_data();
    void platformValueFaults();
    void unknownPlatformKeyIsMissing();
};

// Qt Test runs this after each data row too, and also after a failed check, so an early return
// from a test cannot leak its identity into the next one.
void TestKVSystemInformation::cleanup()
{
    KVSystemInformation::instance()->overrideUniqueSystemIdentifier(QString());
    KVSystemInformation::instance()->installPlatformIdentity(nullptr);
}

void TestKVSystemInformation::identifierIsUpperHexSha1OfUuidAndSerial_data()
{
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("identifier");
    // The digests are literals of 40 upper-case hex digits, the 20 bytes of a SHA-1. A change in
    // how the two values are joined or encoded shows up here as another digest.
    QTest::newRow("A and B") << "A" << "B" << "AFAFF9DD8D7B7228C16438267C6837FBD65EA343";
    QTest::newRow("machine id, empty serial")
        << "5f0c9e2a7b3d4e1f8a6c0b9d2e7f1a3c" << "" << "803DD762CF6FACCA01D320DBB1748FC8D7F6E576";
    // Letters outside ASCII take one byte each in Latin-1 but two in UTF-8, so this row pins the
    // encoding that is hashed.
    QTest::newRow("latin-1 bytes") << QStringLiteral("Ä") << QStringLiteral("ß")
                                   << "551B55FFEF1996A8B74EAB89EA1932BEF80D3CDA";
}

void TestKVSystemInformation::identifierIsUpperHexSha1OfUuidAndSerial()
{
    QFETCH(QString, uuid);
    QFETCH(QString, serialNumber);
    QFETCH(QString, identifier);
    installIdentity(uuid, serialNumber);

    QCOMPARE(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString(), identifier);
}

void TestKVSystemInformation::identifierIsStable()
{
    KVSystemInformation* systemInformation = KVSystemInformation::instance();
    installIdentity("A", "B");
    const QString first = systemInformation->getUniqueSystemIdentifierAsString();
    QCOMPARE(systemInformation->getUniqueSystemIdentifierAsString(), first);
    // A new identity object with equal values must lead to the same identifier as the first one.
    installIdentity("A", "B");
    QCOMPARE(systemInformation->getUniqueSystemIdentifierAsString(), first);
}

void TestKVSystemInformation::overrideReplacesIdentifierUntilCleared()
{
    KVSystemInformation* systemInformation = KVSystemInformation::instance();
    installIdentity("A", "B");
    const QString computed = systemInformation->getUniqueSystemIdentifierAsString();

    systemInformation->overrideUniqueSystemIdentifier("x");
    QCOMPARE(systemInformation->getUniqueSystemIdentifierAsString(), QStringLiteral("x"));

    // Sign-in clears the override; the installed identity must stay in force.
    systemInformation->overrideUniqueSystemIdentifier(QString());
    QCOMPARE(systemInformation->getUniqueSystemIdentifierAsString(), computed);
}

void TestKVSystemInformation::versions()
{
    KVSystemInformation* systemInformation = KVSystemInformation::instance();
    QCOMPARE(systemInformation->getProgramVersionString(), QStringLiteral("2.9.2.5132"));
    // The program version is the version text without its dots, 2.9.2.5132 giving 2925132, and the
    // internal number is the last component alone. A change of the program's version means
    // changing these literals.
    QCOMPARE(systemInformation->getProgramVersion(), 2925132L);
    QCOMPARE(systemInformation->getInternalVersionNumber(), 5132L);
    QCOMPARE(systemInformation->getDatabaseUserVersion(), 35LL);
}

void TestKVSystemInformation::platformValueFaults_data()
{
    QTest::addColumn<ReadResult>("uuidResult");
    QTest::addColumn<ReadResult>("serialNumberResult");
    QTest::addColumn<int>("errorCode");
    // A row spoils one value and leaves the other readable, so the expected code can only stem
    // from the spoilt one.
    QTest::newRow("uuid missing") << ReadResult::Missing << ReadResult::Read
                                  << int(KVException::RegistryValueMissing);
    QTest::newRow("serial missing") << ReadResult::Read << ReadResult::Missing
                                    << int(KVException::RegistryValueMissing);
    QTest::newRow("uuid unreadable") << ReadResult::Unreadable << ReadResult::Read
                                     << int(KVException::RegistryValueUnreadable);
    QTest::newRow("serial unreadable") << ReadResult::Read << ReadResult::Unreadable
                                       << int(KVException::RegistryValueUnreadable);
}

void TestKVSystemInformation::platformValueFaults()
{
    QFETCH(ReadResult, uuidResult);
    QFETCH(ReadResult, serialNumberResult);
    QFETCH(int, errorCode);
    installIdentity("A", "B", uuidResult, serialNumberResult);

    // The identifier itself is dropped, since only the error raised on the way to it counts here.
    QCOMPARE(kvErrorCodeOf([] { KVSystemInformation::instance()->getUniqueSystemIdentifierAsString(); }), errorCode);
}

void TestKVSystemInformation::unknownPlatformKeyIsMissing()
{
    installIdentity("A", "B");
    KVSystemInformation* systemInformation = KVSystemInformation::instance();
    QCOMPARE(systemInformation->getValueFromIORegistry("IOPlatformUUID"), QStringLiteral("A"));
    QCOMPARE(systemInformation->getValueFromIORegistry("IOPlatformSerialNumber"), QStringLiteral("B"));
    // The two keys above succeed with the same identity, so the error comes from the key and not
    // from the values.
    QCOMPARE(kvErrorCodeOf([systemInformation] { systemInformation->getValueFromIORegistry("IOPlatformModel"); }),
             int(KVException::RegistryValueMissing));
}

KV_TEST_MAIN(TestKVSystemInformation)
#include "tst_kvsysteminformation.moc"
