/*
 * Checks how a platform UUID is read from a list of candidate machine ID files. Each data row
 * writes up to two files into a temporary folder, passes their paths in order and compares both
 * the result code and the text that comes back. Two further tests check that a UUID already read
 * survives the loss of its file, and that the serial number reads successfully as empty text.
 */
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "KVLinuxPlatformIdentity.h"
#include "KVTestMain.h"

// Needed for ReadResult to serve as a column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(KVPlatformIdentity::ReadResult)

namespace {
using ReadResult = KVPlatformIdentity::ReadResult;

// A null array stands for a file that does not exist.
const QByteArray NoFile;
const QByteArray FirstId = "5f0c9e2a7b3d4e1f8a6c0b9d2e7f1a3c";
const QByteArray SecondId = "0123456789ABCDEF0123456789abcdef";

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
}

class TestKVLinuxPlatformIdentity : public QObject
{
    Q_OBJECT

private slots:
    void uuidFromFirstValidMachineId_data();
    void uuidFromFirstValidMachineId();
    void uuidIsKeptOnceRead();
    void serialNumberIsEmpty();

private:
    QTemporaryDir m_folder;
};

void TestKVLinuxPlatformIdentity::uuidFromFirstValidMachineId_data()
{
    QTest::addColumn<QByteArray>("firstFile");
    QTest::addColumn<QByteArray>("secondFile");
    QTest::addColumn<ReadResult>("result");
    QTest::addColumn<QString>("uuid");
    // The line break after the ID is dropped, and a valid first file wins over a valid second one.
    QTest::newRow("first file") << FirstId + '\n' << SecondId << ReadResult::Read << QString(FirstId);
    QTest::newRow("first absent") << NoFile << SecondId + '\n' << ReadResult::Read << QString(SecondId);
    QTest::newRow("first empty") << QByteArray("") << SecondId << ReadResult::Read << QString(SecondId);
    QTest::newRow("first uninitialized") << QByteArray("uninitialized\n") << SecondId << ReadResult::Read
                                         << QString(SecondId);
    QTest::newRow("both absent") << NoFile << NoFile << ReadResult::Missing << QString();
    // A file that exists without a valid ID gives Unreadable; Missing is expected when both files
    // are absent.
    QTest::newRow("empty, second absent") << QByteArray("") << NoFile << ReadResult::Unreadable << QString();
    QTest::newRow("too short") << FirstId.left(31) << NoFile << ReadResult::Unreadable << QString();
    QTest::newRow("not hexadecimal") << QByteArray(32, 'g') << NoFile << ReadResult::Unreadable << QString();
}

void TestKVLinuxPlatformIdentity::uuidFromFirstValidMachineId()
{
    QFETCH(QByteArray, firstFile);
    QFETCH(QByteArray, secondFile);
    QFETCH(ReadResult, result);
    QFETCH(QString, uuid);
    // The rows share m_folder, so the row name keeps their files apart. Otherwise a file left by
    // an earlier row would turn up where this row needs none.
    const QString firstPath = m_folder.filePath(QString::fromLatin1(QTest::currentDataTag()) + "-1");
    const QString secondPath = m_folder.filePath(QString::fromLatin1(QTest::currentDataTag()) + "-2");
    // Tests for null and not for empty, because QByteArray("") must still create an empty file.
    if (!firstFile.isNull())
        QVERIFY(writeFile(firstPath, firstFile));
    if (!secondFile.isNull())
        QVERIFY(writeFile(secondPath, secondFile));
    KVLinuxPlatformIdentity identity({firstPath, secondPath});

    QString value;
    QCOMPARE(identity.readPlatformUuid(&value), result);
    QCOMPARE(value, uuid);
}

void TestKVLinuxPlatformIdentity::uuidIsKeptOnceRead()
{
    const QString path = m_folder.filePath("kept");
    QVERIFY(writeFile(path, FirstId));
    KVLinuxPlatformIdentity identity({path});
    QString value;
    QCOMPARE(identity.readPlatformUuid(&value), ReadResult::Read);

    QVERIFY(QFile::remove(path));
    // Emptied so that the ID compared below has to come from the second call.
    value.clear();
    QCOMPARE(identity.readPlatformUuid(&value), ReadResult::Read);
    QCOMPARE(value, QString(FirstId));
}

void TestKVLinuxPlatformIdentity::serialNumberIsEmpty()
{
    KVLinuxPlatformIdentity identity;
    // Filled beforehand to show that the call overwrites the caller's text.
    QString value = "not cleared";
    QCOMPARE(identity.readPlatformSerialNumber(&value), ReadResult::Read);
    QCOMPARE(value, QString());
}

KV_TEST_MAIN(TestKVLinuxPlatformIdentity)
#include "tst_kvlinuxplatformidentity.moc"
