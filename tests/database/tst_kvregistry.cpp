/*
 * Checks the two settings stores that the accessor hands out. The public store keeps values in
 * clear form in the settings file, and the private store keeps byte arrays there as the Base64
 * text of their AES cipher bytes. Both work on the same settings, so many tests write through one
 * store and look at the result through the other. The private store takes its key from a machine
 * identifier of at least 40 characters, which initTestCase() fixes before the tests run. init()
 * empties the settings before each test, while nothing here clears the log that some tests search.
 */
#include <memory>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include "KVException.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLogger.h"
#include "KVOpenSslAes.h"
#include "KVPrivateSystemRegistryDAO.h"
#include "KVPublicSystemRegistryDAO.h"
#include "KVReferenceCipher.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRegistryWriteGroup.h"
#include "KVSmallDisk.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"

namespace {
// Has 39 characters, one less than a private store needs for its key.
const QString TooShortIdentifier = QStringLiteral("0123456789ABCDEF0123456789ABCDEF0123456");
// This and IdentifierB are both 40 characters long and differ in the first eight as well as in the
// other 32, so they act as two different computers.
const QString IdentifierA = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString IdentifierB = QStringLiteral("76543210FEDCBA9876543210FEDCBA9876543210");

// The cipher bytes of the command-line tool for the key the identifier names.
QByteArray opensslEncryption(const QString& identifier, const QByteArray& plain)
{
    // Splits the identifier as the private store must: characters 8 to 39 give 32 bytes and
    // characters 0 to 7 give 8 bytes. For IdentifierA these are "89ABCDEF0123456789ABCDEF01234567"
    // and "01234567".
    return KVReferenceCipher::encrypt(identifier.mid(8, 32).toLatin1(), identifier.left(8).toLatin1(), plain);
}

// Reads the whole log from disk on each call, so a check that a text is absent covers what earlier
// tests logged as well. A log that cannot be opened gives an empty text; the tests therefore pair
// an absence check with a check for an expected message.
QString logText()
{
    QFile log(KVLogger::instance()->logPath() + KVLogger::LogFileName);
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}
}

// Qt Test runs the private slots in the order of their declaration, and a slot with a matching
// _data function once for each row.
class TestKVRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void storeWithoutKeyReadsEmptyAndRefusesWrites();
    void typeSelectsStore_data();
    void typeSelectsStore();
    void publicWriteOfTheStoredValueLeavesTheFile_data();
    void publicWriteOfTheStoredValueLeavesTheFile();
    void privateValueIsBase64OfAes_data();
    void privateValueIsBase64OfAes();
    void privateWriteReachesStorageAtOnce();
    void writeGroupSavesWhenTheOutermostGroupEnds();
    void saveSucceedsAgainOnceTheDiskHasRoom();
    void sameBytesGiveSameTextUnderTwoKeys();
    void nonByteArrayWriteIsRefused_data();
    void nonByteArrayWriteIsRefused();
    void missingKeyReadsEmptyBytes_data();
    void missingKeyReadsEmptyBytes();
    void identifierBuildsKey_data();
    void identifierBuildsKey();
    void identifierShorterThan40BuildsNoStore();
    void undecryptableValueReadsEmpty_data();
    void undecryptableValueReadsEmpty();
    void removeKeyOfProfileGroupRemovesBothStores();
    void reloadKeepsValuesReadable();
    void reloadWithTooShortIdentifierKeepsStore();

private:
    KVSystemRegistryDAO* publicStore();
    KVSystemRegistryDAO* privateStore();

    // The store built in initTestCase() from TooShortIdentifier. It is used after reloadSysId()
    // has put another store in its place, so the accessor must keep a replaced store alive. The
    // test does not delete it.
    KVSystemRegistryDAO* m_pStoreAtStart = nullptr;
    // The identifier behind the private store in use; the reference encryption needs the same one.
    QString m_machineIdentifier;
    // Path of the file behind a default QSettings object, read directly to see what has reached
    // the disk.
    QString m_settingsFileName;
};

// The order matters: the platform identity comes first, then a private store with an unusable
// identifier, then the reload that builds the store the other tests use.
void TestKVRegistry::initTestCase()
{
    KVSystemInformation* information = KVSystemInformation::instance();
    // Fixed values take the place of the real hardware's, so the identifier does not depend on the
    // computer the test runs on.
    information->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    // The first private store is built while the identifier is unusable.
    information->overrideUniqueSystemIdentifier(TooShortIdentifier);
    m_pStoreAtStart = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
    information->overrideUniqueSystemIdentifier(QString());
    // Makes the accessor build a new private store, now that the short override is gone. Without
    // this the tests would go on with the store that has no key.
    KVRegistryDAOAccessor::instance()->reloadSysId();
    m_machineIdentifier = information->getUniqueSystemIdentifierAsString();
    QCOMPARE(m_machineIdentifier.size(), 40);
    m_settingsFileName = QSettings().fileName();
}

// Runs before each test function and each data row. QSettings objects on one file share their data
// within a process, so the stores see the clearing too, and sync() brings it to the file for the
// tests that read that directly.
void TestKVRegistry::init()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

KVSystemRegistryDAO* TestKVRegistry::publicStore()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

// Asks the accessor on each call, because reloadSysId() may have replaced the store; a pointer
// taken before a reload can be the old one.
KVSystemRegistryDAO* TestKVRegistry::privateStore()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
}

// A store that got no key is still a usable object: its writes return false and leave no entry
// behind, and its reads give an empty byte array.
void TestKVRegistry::storeWithoutKeyReadsEmptyAndRefusesWrites()
{
    QVERIFY(m_pStoreAtStart);
    QVERIFY(m_pStoreAtStart != privateStore());
    QVERIFY(!m_pStoreAtStart->writeToSystemRegistry(QStringLiteral("Wndg"), QByteArray("geometry")));
    QVERIFY(!publicStore()->readFromSystemRegistry(QStringLiteral("Wndg"), QVariant()).isValid());

    // Written by the store that has a key, so that the read below meets an existing entry and not
    // just a missing one.
    privateStore()->writeToSystemRegistry(QStringLiteral("Wndg"), QByteArray("geometry"));
    const QVariant read = m_pStoreAtStart->readFromSystemRegistry(QStringLiteral("Wndg"), QVariant());
    QCOMPARE(read.userType(), int(QMetaType::QByteArray));
    QVERIFY(read.toByteArray().isEmpty());
}

// Of the four numbers, 1 alone selects the private store; 2 and -1 give the public one and no null
// pointer.
void TestKVRegistry::typeSelectsStore_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("public") << 0 << false;
    QTest::newRow("private") << 1 << true;
    QTest::newRow("2 is public") << 2 << false;
    QTest::newRow("-1 is public") << -1 << false;
}

void TestKVRegistry::typeSelectsStore()
{
    QFETCH(int, type);
    QFETCH(bool, isPrivate);
    KVSystemRegistryDAO* store = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(KVSystemRegistryType(type));
    QVERIFY(store);
    // qobject_cast gives null for an object of another class, so the two checks together tell
    // which of the two classes was built.
    QCOMPARE(qobject_cast<KVPrivateSystemRegistryDAO*>(store) != nullptr, isPrivate);
    QCOMPARE(qobject_cast<KVPublicSystemRegistryDAO*>(store) != nullptr, !isPrivate);
}

void TestKVRegistry::publicWriteOfTheStoredValueLeavesTheFile_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<bool>("fileWritten");
    QTest::newRow("same text") << QVariant(QStringLiteral("DE")) << QVariant(QStringLiteral("DE")) << false;
    QTest::newRow("other text") << QVariant(QStringLiteral("DE")) << QVariant(QStringLiteral("EN")) << true;
    // Both values have the text "true", but one is a QString and the other a bool. A comparison by
    // text alone would skip this write, which is expected to reach the file.
    QTest::newRow("same text, other type") << QVariant(QStringLiteral("true")) << QVariant(true) << true;
}

// The settings file is replaced by a new one on every write.
void TestKVRegistry::publicWriteOfTheStoredValueLeavesTheFile()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, written);
    QFETCH(bool, fileWritten);
    const QString key = QStringLiteral("Language");
    QVERIFY(publicStore()->writeToSystemRegistry(key, stored));
    // Gives the inode number of the settings file, which changes when a new file takes the place
    // of the old one. A failed stat() gives 0, which the check on the first number rules out.
    const auto fileNumber = [this] {
        struct stat status = {};
        return ::stat(QFile::encodeName(m_settingsFileName).constData(), &status) == 0 ? status.st_ino : ino_t(0);
    };
    const ino_t before = fileNumber();
    QVERIFY(before != 0);
    QVERIFY(publicStore()->writeToSystemRegistry(key, written));
    QCOMPARE(fileNumber() != before, fileWritten);
    QCOMPARE(QSettings().value(key).toString(), written.toString());
}

// 15 and 16 bytes lie on the two sides of an AES block boundary, where the padding changes, and
// the empty value has no bytes of its own at all.
void TestKVRegistry::privateValueIsBase64OfAes_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("15 bytes") << QByteArray("placeholderEnro");
    QTest::newRow("16 bytes") << QByteArray("placeholderEnrol");
    // Starts with a zero byte and holds ff, which does not occur in UTF-8, so the value would be
    // damaged if it were treated as text on its way.
    QTest::newRow("zero and high bytes") << QByteArray::fromHex("00ff80417f00c3a9");
}

void TestKVRegistry::privateValueIsBase64OfAes()
{
    QFETCH(QByteArray, plain);
    QVERIFY(privateStore()->writeToSystemRegistry(QStringLiteral("Users/p/RegId"), plain));

    // The public store does not decrypt, so it shows the text exactly as the private store left
    // it.
    const QVariant stored = publicStore()->readFromSystemRegistry(QStringLiteral("Users/p/RegId"), QVariant());
    QCOMPARE(stored.userType(), int(QMetaType::QString));
    // The expected text comes from the reference encryption with the same identifier, so a change
    // of cipher, key split or encoding fails here even if writing and reading still agree with
    // each other.
    QCOMPARE(stored.toString(), QString::fromLatin1(opensslEncryption(m_machineIdentifier, plain).toBase64()));

    const QVariant read = privateStore()->readFromSystemRegistry(QStringLiteral("Users/p/RegId"), QVariant());
    QCOMPARE(read.userType(), int(QMetaType::QByteArray));
    QCOMPARE(read.toByteArray(), plain);
}

void TestKVRegistry::privateWriteReachesStorageAtOnce()
{
    privateStore()->writeToSystemRegistry(QStringLiteral("Wnds"), QByteArray("state"));
    // No settings object here: destroying one would write out pending values.
    QFile file(m_settingsFileName);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks for the key's name, since the value itself is stored as cipher text.
    QVERIFY(file.readAll().contains("Wnds="));
}

// Two nested groups collect writes of both stores and a removal. The end of the inner group must
// not save; the end of the outer one saves all three changes.
void TestKVRegistry::writeGroupSavesWhenTheOutermostGroupEnds()
{
    // No settings object here: destroying one would write out pending values.
    const auto savedText = [this] {
        QFile file(m_settingsFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Written outside a group, so it is in the file before the groups begin. The check on unsaved
    // text uses it to show that the removal is still pending.
    publicStore()->writeToSystemRegistry(QStringLiteral("Language"), QStringLiteral("EN"));
    {
        KVRegistryWriteGroup action;
        {
            KVRegistryWriteGroup part;
            publicStore()->writeToSystemRegistry(QStringLiteral("Lastuser"), QStringLiteral("grouped"));
            privateStore()->writeToSystemRegistry(QStringLiteral("Wnds"), QByteArray("state"));
        }
        publicStore()->removeKey(QStringLiteral("Language"));
        // The inner group has ended here and the outer one has not: the file must still be the old
        // one, while a read through the store already gives the new value.
        const QByteArray unsaved = savedText();
        QVERIFY(unsaved.contains("Language=EN"));
        QVERIFY(!unsaved.contains("Lastuser") && !unsaved.contains("Wnds"));
        QCOMPARE(publicStore()->readFromSystemRegistry(QStringLiteral("Lastuser"), QVariant()).toString(),
                 QStringLiteral("grouped"));
    }
    const QByteArray saved = savedText();
    QVERIFY(saved.contains("Lastuser=grouped"));
    QVERIFY(saved.contains("Wnds="));
    QVERIFY(!saved.contains("Language"));
}

// A failed write of the settings file must not fail every later save.
void TestKVRegistry::saveSucceedsAgainOnceTheDiskHasRoom()
{
    const QString folder = QFileInfo(m_settingsFileName).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    // The settings folder itself becomes a file system of 256k, so that filling it makes a save
    // fail. Where mounting is not possible the test is skipped.
    KVSmallDisk disk(folder, QStringLiteral("256k"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    const auto savedText = [this] {
        QFile file(m_settingsFileName);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QVERIFY(disk.fill());
    publicStore()->writeToSystemRegistry(QStringLiteral("Lastuser"), QStringLiteral("voll"));
    QVERIFY(!publicStore()->save());
    QVERIFY(!savedText().contains("Lastuser"));

    QVERIFY(disk.removeFiller());
    // Saves without writing the value again, so the value must have stayed pending through the
    // failed save.
    QVERIFY(publicStore()->save());
    QVERIFY(savedText().contains("Lastuser=voll"));
    privateStore()->writeToSystemRegistry(QStringLiteral("Wnds"), QByteArray("state"));
    QVERIFY(privateStore()->save());
    QVERIFY(savedText().contains("Wnds="));
}

// Equal bytes give equal stored text whatever the settings key, so the text depends on the
// identifier and the bytes and on nothing random.
void TestKVRegistry::sameBytesGiveSameTextUnderTwoKeys()
{
    privateStore()->writeToSystemRegistry(QStringLiteral("first"), QByteArray("same bytes"));
    privateStore()->writeToSystemRegistry(QStringLiteral("second"), QByteArray("same bytes"));
    const QString first = publicStore()->readFromSystemRegistry(QStringLiteral("first"), QVariant()).toString();
    // Two missing entries would also compare as equal, so the first one must hold something.
    QVERIFY(!first.isEmpty());
    QCOMPARE(publicStore()->readFromSystemRegistry(QStringLiteral("second"), QVariant()).toString(), first);
}

// The text and the number both contain 4711, so one search of the log shows whether a refused
// value was written there.
void TestKVRegistry::nonByteArrayWriteIsRefused_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << QVariant(QStringLiteral("geheim-4711"));
    QTest::newRow("number") << QVariant(4711);
    QTest::newRow("invalid") << QVariant();
}

// The private store takes byte arrays only. A refused value leaves no entry, and the log names the
// key without showing the value.
void TestKVRegistry::nonByteArrayWriteIsRefused()
{
    QFETCH(QVariant, value);
    QVERIFY(!privateStore()->writeToSystemRegistry(QStringLiteral("LoginMask"), value));
    QVERIFY(!publicStore()->readFromSystemRegistry(QStringLiteral("LoginMask"), QVariant()).isValid());
    QVERIFY(logText().contains(QStringLiteral("Failed to write key LoginMask. No valid QByteArray!")));
    QVERIFY(!logText().contains(QStringLiteral("4711")));
}

void TestKVRegistry::missingKeyReadsEmptyBytes_data()
{
    QTest::addColumn<QVariant>("defaultValue");
    QTest::newRow("invalid default") << QVariant();
    QTest::newRow("empty text default") << QVariant(QString());
}

// A missing key gives an empty byte array and not the default, whose type differs in both rows.
void TestKVRegistry::missingKeyReadsEmptyBytes()
{
    QFETCH(QVariant, defaultValue);
    const QVariant read = privateStore()->readFromSystemRegistry(QStringLiteral("missing"), defaultValue);
    QCOMPARE(read.userType(), int(QMetaType::QByteArray));
    QVERIFY(read.toByteArray().isEmpty());
}

void TestKVRegistry::identifierBuildsKey_data()
{
    QTest::addColumn<QString>("writingIdentifier");
    QTest::addColumn<QString>("readingIdentifier");
    QTest::newRow("41 characters use the first 40") << IdentifierA + QLatin1Char('Z') << IdentifierA;
    // The character at index 3 is U+0100 for the writer and U+0000 for the reader. It does not fit
    // into one Latin-1 byte, so both identifiers must end up with the same key bytes.
    QTest::newRow("beyond Latin-1 counts as byte 0")
        << IdentifierA.left(3) + QChar(0x0100) + IdentifierA.mid(4) << IdentifierA.left(3) + QChar(0) + IdentifierA.mid(4);
}

// Writer and reader are separate stores on the same settings. The reader gets the bytes back only
// if both identifiers lead to the same key.
void TestKVRegistry::identifierBuildsKey()
{
    QFETCH(QString, writingIdentifier);
    QFETCH(QString, readingIdentifier);
    KVPrivateSystemRegistryDAO writer(nullptr, writingIdentifier);
    KVPrivateSystemRegistryDAO reader(nullptr, readingIdentifier);
    writer.writeToSystemRegistry(QStringLiteral("Wndg"), QByteArray("window geometry"));
    QCOMPARE(reader.readFromSystemRegistry(QStringLiteral("Wndg"), QVariant()).toByteArray(), QByteArray("window geometry"));
}

// With 39 characters the constructor throws, so no half-built store comes into being. QFAIL leaves
// the test if it does not throw.
void TestKVRegistry::identifierShorterThan40BuildsNoStore()
{
    try {
        KVPrivateSystemRegistryDAO store(nullptr, TooShortIdentifier);
        QFAIL("a store was built from 39 characters");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::NoSpecificError);
    }
}

void TestKVRegistry::undecryptableValueReadsEmpty_data()
{
    QTest::addColumn<QString>("storedText");
    // The empty text is a marker: for this row the test writes the value itself, with a store
    // built from IdentifierB.
    QTest::newRow("other computer") << QString();
    // 16 Base64 characters make 12 bytes, which is no whole AES block of 16.
    QTest::newRow("not Base64 of whole blocks") << QStringLiteral("bm90IGEgY2lwaGVy");
    QTest::newRow("clear text") << QStringLiteral("geheim-4711");
}

// Whatever makes a stored text unreadable, the result is an empty byte array and a log message
// with the key's name. The clear text must not appear in the log, also where it was the stored
// text itself.
void TestKVRegistry::undecryptableValueReadsEmpty()
{
    QFETCH(QString, storedText);
    const QByteArray plain("geheim-4711");
    if (storedText.isEmpty()) {
        KVPrivateSystemRegistryDAO otherComputer(nullptr, IdentifierB);
        otherComputer.writeToSystemRegistry(QStringLiteral("LoginMask"), plain);
    } else {
        publicStore()->writeToSystemRegistry(QStringLiteral("LoginMask"), storedText);
    }
    KVPrivateSystemRegistryDAO thisComputer(nullptr, IdentifierA);
    const QVariant read = thisComputer.readFromSystemRegistry(QStringLiteral("LoginMask"), QVariant());
    QCOMPARE(read.userType(), int(QMetaType::QByteArray));
    QVERIFY(read.toByteArray().isEmpty());
    QVERIFY(logText().contains(QStringLiteral("The value of key LoginMask could not be decrypted")));
    QVERIFY(!logText().contains(QStringLiteral("geheim")));
}

void TestKVRegistry::removeKeyOfProfileGroupRemovesBothStores()
{
    publicStore()->writeToSystemRegistry(QStringLiteral("Users/first/UserName"), QStringLiteral("a@example.org"));
    publicStore()->writeToSystemRegistry(QStringLiteral("Users/first/firsttime"), false);
    privateStore()->writeToSystemRegistry(QStringLiteral("Users/first/RegId"), QByteArray("reg"));
    publicStore()->writeToSystemRegistry(QStringLiteral("Users/second/UserName"), QStringLiteral("b@example.org"));
    QCOMPARE(publicStore()->childGroupsOf(QStringLiteral("Users")), QStringList({"first", "second"}));

    // Removing a group name removes the entries below it. Both stores share the settings, so the
    // private store also removes what the public one wrote there; the group "second" must stay.
    privateStore()->removeKey(QStringLiteral("Users/first"));

    QCOMPARE(publicStore()->childGroupsOf(QStringLiteral("Users")), QStringList({"second"}));
    QVERIFY(!publicStore()->readFromSystemRegistry(QStringLiteral("Users/first/firsttime"), QVariant()).isValid());
    QVERIFY(privateStore()->readFromSystemRegistry(QStringLiteral("Users/first/RegId"), QVariant()).toByteArray().isEmpty());
    QCOMPARE(publicStore()->readFromSystemRegistry(QStringLiteral("Users/second/UserName"), QVariant()).toString(),
             QStringLiteral("b@example.org"));
}

// A reload with an unchanged identifier gives a new store object with the same key, so it reads
// what the earlier store wrote.
void TestKVRegistry::reloadKeepsValuesReadable()
{
    KVSystemRegistryDAO* before = privateStore();
    before->writeToSystemRegistry(QStringLiteral("WndgLa"), QByteArray("formula window"));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QVERIFY(privateStore() != before);
    QCOMPARE(privateStore()->readFromSystemRegistry(QStringLiteral("WndgLa"), QVariant()).toByteArray(),
             QByteArray("formula window"));
}

void TestKVRegistry::reloadWithTooShortIdentifierKeepsStore()
{
    KVSystemRegistryDAO* before = privateStore();
    KVSystemInformation::instance()->overrideUniqueSystemIdentifier(TooShortIdentifier);
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // Reset before the checks, because a failing check leaves the function and later code would go
    // on with the short identifier.
    KVSystemInformation::instance()->overrideUniqueSystemIdentifier(QString());
    // The failed build of a new store is logged and the working store stays in use.
    QCOMPARE(privateStore(), before);
    QVERIFY(logText().contains(QStringLiteral("Initialising m_pPrivateSystemRegistry failed: ")));
}

KV_TEST_MAIN(TestKVRegistry)
#include "tst_kvregistry.moc"
