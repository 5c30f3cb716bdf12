/*
 * Tests the Qt SQL driver for SQLCipher through ordinary queries, and compares it with the SQLite
 * C API and the command-line tools where both must agree. init() removes the database file and
 * opens a new one with Key under ConnectionName; cleanup() closes it and takes the connection out
 * of Qt's list. Test bodies fetch the connection by that name, and one that calls openDatabase()
 * again must call closeDatabase() first. Queries and database objects must be gone by then, which
 * is why several tests put them into inner blocks.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTemporaryDir>
#include <QTest>

#include <sqlcipher/sqlite3.h>

#include "KVDatabasePageSize.h"
#include "KVKeptQueries.h"
#include "KVQueryRow.h"
#include "KVSecretBytes.h"
#include "KVSmallDisk.h"
#include "KVSqlCipherDriver.h"
#include "KVTransactionScope.h"
#include "KVWriteHold.h"
#include "KVTestMain.h"

namespace {
const QString ConnectionName = QStringLiteral("driver-test");
// The passphrase of 40 characters that init() sets; the new keys of the re-key tests have the same
// length.
const QByteArray Key = "0123456789ABCDEF0123456789ABCDEF01234567";

// The ways in which keyBuffersAreWipedBeforeTheyGo() makes the driver hold keys: by a change of
// key, by trying page sizes, and by a write-back with a copy of its own.
enum KeyHolding { Rekeyed, KeyedForEachPageSize, CopiedForTheWriteBack };
}

class TestKVSqlCipherDriver : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void textsAreStoredAsSqliteEncodesThem_data();
    void textsAreStoredAsSqliteEncodesThem();
    void namedAndRepeatedPlaceholders();
    void unboundPlaceholdersAreNull();
    void dateTimesAreStoredAsUtcText();
    void transactionsCommitAndRollBack();
    void failedCommitLeavesNoTransaction_data();
    void failedCommitLeavesNoTransaction();
    void heldConnectionRefusesOtherWriters();
    void holdsNest();
    void lastInsertIdAndRowsAffected();
    void changesSetAsideLeaveTheCount();
    void scalarsReadTheFirstValue_data();
    void scalarsReadTheFirstValue();
    void keptQueryIsLentWholeAndComesBackClean();
    void keptQueriesFollowTheirConnection_data();
    void keptQueriesFollowTheirConnection();
    void keptQueryRunWithAnotherTextIsPreparedAgain();
    void errorsReachLastError_data();
    void errorsReachLastError();
    void scrollableAndForwardOnlyReading();
    void forwardOnlyRowStaysReadable();
    void integersReadInPlaceAsTheirValues_data();
    void integersReadInPlaceAsTheirValues();
    void textsReadInPlaceAsTheirBytes_data();
    void textsReadInPlaceAsTheirBytes();
    void commentOnlyTextRunsNothing();
    void repeatedStatementsStartClean();
    void repeatedStatementsFollowSchemaKeyAndReopen();
    void repeatedStatementStaysCompiledAmongMany();
    void fileIsEncryptedForOtherTools();
    void wrongKeyCannotRead();
    void keysAgreeWithTheDerivationOfSqlCipher_data();
    void keysAgreeWithTheDerivationOfSqlCipher();
    void changeKeyWithoutRoomForItsJournalKeepsTheOldKey();
    void keyBuffersAreWipedBeforeTheyGo_data();
    void keyBuffersAreWipedBeforeTheyGo();
    void qtSqlitePluginIsNeverLoaded();

private:
    QSqlDatabase openDatabase(const QByteArray& key = Key, const QString& path = QString());
    void closeDatabase();
    void createValuesTable();
    QString databasePath() const;
    static QString runTool(const QString& tool, const QString& databaseFile, const QString& script);
    // Through the C API with the passphrase, so that SQLCipher derives the key itself.
    QSqlQuery twoRowsOf(const QString& stored, bool forwardOnly) const;
    QString runWithPassphrase(const QByteArray& key, const QByteArray& statements, const QByteArray& newKey = {},
                              int pageSize = KVDatabasePageSize::OfEarlierFiles);

    // Holds the database file and the mount points of the small disks; it is removed together with
    // the test object.
    QTemporaryDir m_folder;
};

QString TestKVSqlCipherDriver::databasePath() const
{
    return m_folder.filePath(QStringLiteral("driver.bdb"));
}

// Opens the given file, or driver.bdb for an empty path, and sets the key. A failure to open ends
// the whole program, as there is no connection to go on with.
QSqlDatabase TestKVSqlCipherDriver::openDatabase(const QByteArray& key, const QString& path)
{
    KVSqlCipherDriver::registerDriver();
    QSqlDatabase database = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), ConnectionName);
    database.setDatabaseName(path.isEmpty() ? databasePath() : path);
    if (!database.open())
        qFatal("cannot open %s", qPrintable(database.databaseName()));
    // SQLite reads the file with the first statement and not on opening, so the key is set in
    // between. The cast holds because the connection was added under this driver's name.
    static_cast<KVSqlCipherDriver*>(database.driver())->setKey(key);
    return database;
}

void TestKVSqlCipherDriver::closeDatabase()
{
    // A test may have closed the connection itself before cleanup() runs.
    if (!QSqlDatabase::contains(ConnectionName))
        return;
    // The second argument keeps Qt from opening a closed connection again. The temporary object is
    // gone before the next line, so removeDatabase() does not find it still in use.
    QSqlDatabase::database(ConnectionName, false).close();
    QSqlDatabase::removeDatabase(ConnectionName);
}

void TestKVSqlCipherDriver::createValuesTable()
{
    // The value column has no declared type, so SQLite converts nothing and a stored value has the
    // type the driver bound it with.
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    QVERIFY2(query.exec("CREATE TABLE kv_values (id INTEGER PRIMARY KEY, value)"), qPrintable(query.lastError().text()));
}

// Gives a command-line tool its script on standard input and returns both outputs joined, so that
// the caller can search for results and for error messages.
QString TestKVSqlCipherDriver::runTool(const QString& tool, const QString& databaseFile, const QString& script)
{
    QProcess process;
    process.start(tool, QStringList{databaseFile});
    process.write(script.toUtf8());
    // The end of the input makes the tool finish; without it the wait below would run into its 30
    // seconds.
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Runs the statements and returns the values of the rows separated by blanks, or a text starting
// with "error: ". An empty result means that there were neither rows nor an error. With a new key
// the file is re-keyed after the statements.
QString TestKVSqlCipherDriver::runWithPassphrase(const QByteArray& key, const QByteArray& statements,
                                                 const QByteArray& newKey, int pageSize)
{
    sqlite3* connection = nullptr;
    sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &connection,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // The key must be set before the file is read for the first time, and the page size after the
    // key but still before that read.
    sqlite3_key(connection, key.constData(), key.size());
    sqlite3_exec(connection, ("PRAGMA cipher_page_size = " + QByteArray::number(pageSize)).constData(), nullptr, nullptr,
                 nullptr);
    QString result;
    // Called once for each row. Returning 0 lets sqlite3_exec() go on with the next one.
    const auto collect = [](void* target, int columns, char** values, char**) {
        for (int column = 0; column < columns; ++column)
            *static_cast<QString*>(target) += QString::fromUtf8(values[column]) + QLatin1Char(' ');
        return 0;
    };
    char* error = nullptr;
    if (sqlite3_exec(connection, statements.constData(), collect, &result, &error) != SQLITE_OK)
        result = QStringLiteral("error: ") + QString::fromUtf8(error);
    // Also runs when there was no error; freeing a null pointer does nothing.
    sqlite3_free(error);
    if (!newKey.isEmpty() && sqlite3_rekey(connection, newKey.constData(), newKey.size()) != SQLITE_OK)
        result = QStringLiteral("error: re-key");
    sqlite3_close(connection);
    return result.trimmed();
}

void TestKVSqlCipherDriver::init()
{
    // The connection of the test before is closed by now, so the new one starts with an empty
    // file.
    QFile::remove(databasePath());
    openDatabase();
}

void TestKVSqlCipherDriver::cleanup()
{
    closeDatabase();
}

// Stored and expected values differ where SQLite has no type of its own for the value given.
void TestKVSqlCipherDriver::valuesRoundTrip_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("text") << QVariant(QStringLiteral("Karteikarte ä € 𝄞")) << QVariant(QStringLiteral("Karteikarte ä € 𝄞"));
    QTest::newRow("text with zero and high bytes")
        << QVariant(QString::fromLatin1("\x00\x80\xff" "a", 4)) << QVariant(QString::fromLatin1("\x00\x80\xff" "a", 4));
    QTest::newRow("empty text") << QVariant(QStringLiteral("")) << QVariant(QStringLiteral(""));
    QTest::newRow("blob") << QVariant(QByteArray("\x00\x01\xfe\xff", 4)) << QVariant(QByteArray("\x00\x01\xfe\xff", 4));
    // SQLite integers have 64 bits, so an int comes back as qlonglong, and so does the bool below,
    // as 1.
    QTest::newRow("int") << QVariant(-42) << QVariant(qlonglong(-42));
    QTest::newRow("64-bit") << QVariant(qlonglong(1) << 62) << QVariant(qlonglong(1) << 62);
    QTest::newRow("bool") << QVariant(true) << QVariant(qlonglong(1));
    QTest::newRow("double") << QVariant(2.5) << QVariant(2.5);
    QTest::newRow("date") << QVariant(QDate(2024, 3, 5)) << QVariant(QStringLiteral("2024-03-05"));
    // A null comes back as a null variant of type String, not as an invalid one.
    QTest::newRow("null") << QVariant() << QVariant(QVariant::String);
}

void TestKVSqlCipherDriver::valuesRoundTrip()
{
    QFETCH(QVariant, stored);
    QFETCH(QVariant, expected);
    createValuesTable();
    QSqlQuery insert(QSqlDatabase::database(ConnectionName));
    QVERIFY(insert.prepare("INSERT INTO kv_values (value) VALUES (?)"));
    insert.addBindValue(stored);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));

    // Reads the value both ways: a forward-only query takes it from the statement, the other kind
    // keeps its rows.
    for (const bool forwardOnly : {false, true}) {
        QSqlQuery select(QSqlDatabase::database(ConnectionName));
        select.setForwardOnly(forwardOnly);
        QVERIFY(select.exec("SELECT value FROM kv_values"));
        QVERIFY(select.next());
        // Comparing two variants may convert one of them, so the type is compared on its own
        // first.
        QCOMPARE(select.value(0).userType(), expected.userType());
        QCOMPARE(select.value(0), expected);
        // An empty text must stay apart from a null, both in the variant and in the string made
        // from it.
        QCOMPARE(select.isNull(0), expected.isNull());
        QCOMPARE(select.value(0).toString().isNull(), expected.toString().isNull());
        QVERIFY(!select.next());
    }
}

void TestKVSqlCipherDriver::textsAreStoredAsSqliteEncodesThem_data()
{
    QTest::addColumn<QString>("text");
    // The two halves of U+1D11E. Together they are one character of four UTF-8 bytes; alone,
    // neither is valid text.
    const QChar high(0xD834);
    const QChar low(0xDD1E);
    QTest::newRow("ASCII") << QStringLiteral("<p style=\"margin-top:0px;\">Karte 1</p>");
    QTest::newRow("umlauts, euro, three bytes") << QStringLiteral("Grüße € \u4e2d\u6587");
    QTest::newRow("surrogate pair") << QStringLiteral("Note 𝄞 Ende");
    QTest::newRow("lone high surrogate in the middle") << QStringLiteral("a") + high + QStringLiteral("b");
    QTest::newRow("lone high surrogate at the end") << QStringLiteral("a") + high;
    QTest::newRow("lone low surrogate") << QStringLiteral("a") + low + QStringLiteral("b");
    // Beyond the first of the blocks of units the driver looks through at once, and after the last whole one.
    QTest::newRow("lone surrogate in a later block") << QString(100, QLatin1Char('x')) + high + QString(100, 'y');
    QTest::newRow("lone surrogate after the whole blocks") << QString(128, QLatin1Char('x')) + QStringLiteral("ab") + low;
    // Both halves are there but in the wrong order, so they must be treated as two lone ones.
    QTest::newRow("swapped pair") << QString(low) + high;
    QTest::newRow("zero unit") << QString::fromLatin1("a\x00" "b", 3);
    QTest::newRow("empty") << QString(QLatin1String(""));
}

// The bytes stored for a bound text are those SQLite itself makes of the
// text's UTF-16, whichever way the driver hands the text over.
void TestKVSqlCipherDriver::textsAreStoredAsSqliteEncodesThem()
{
    // A plain database in memory serves as the reference: SQLite converts the UTF-16 text itself
    // and tells the bytes and the type it arrived at.
    QFETCH(QString, text);
    sqlite3* reference = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &reference), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(reference, "SELECT hex(?1), typeof(?1)", -1, &statement, nullptr), SQLITE_OK);
    // The length is in bytes, two for each UTF-16 unit, so a zero unit does not end the text.
    sqlite3_bind_text16(statement, 1, text.utf16(), text.size() * int(sizeof(ushort)), SQLITE_TRANSIENT);
    QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
    // Copied into a QString here, because the column's memory goes with the statement.
    const QString expectedHex = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    const QString expectedType = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(reference);

    createValuesTable();
    QSqlQuery insert(QSqlDatabase::database(ConnectionName));
    QVERIFY(insert.prepare("INSERT INTO kv_values (value) VALUES (?)"));
    insert.addBindValue(text);
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QSqlQuery select(QSqlDatabase::database(ConnectionName));
    // The length is taken from the blob, since length() of a text stops at the first zero
    // character. Two hex digits make one byte: for "a", zero, "b" the hex text has 6 digits and
    // the length is 3.
    QVERIFY(select.exec("SELECT hex(value), typeof(value), length(CAST(value AS BLOB)) FROM kv_values"));
    QVERIFY(select.next());
    QCOMPARE(select.value(0).toString(), expectedHex);
    QCOMPARE(select.value(1).toString(), expectedType);
    QCOMPARE(select.value(2).toInt(), expectedHex.size() / 2);
}

// A placeholder used twice takes its one value in both places, the order of binding does not
// matter, and a name inside a quoted text is no placeholder.
void TestKVSqlCipherDriver::namedAndRepeatedPlaceholders()
{
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    QVERIFY(query.prepare("SELECT :first || '-' || :second || '-' || :first || ' :literal'"));
    query.bindValue(":second", "b");
    query.bindValue(":first", "a");
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("a-b-a :literal"));
}

void TestKVSqlCipherDriver::unboundPlaceholdersAreNull()
{
    createValuesTable();
    QSqlQuery insert(QSqlDatabase::database(ConnectionName));
    QVERIFY(insert.prepare("INSERT INTO kv_values (id, value) VALUES (?, ?)"));
    // Binds the second placeholder and leaves the first alone. It counts as null, and a null for
    // an INTEGER PRIMARY KEY makes SQLite choose the id, here 1.
    insert.bindValue(1, "without id");
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QSqlQuery select(QSqlDatabase::database(ConnectionName));
    QVERIFY(select.exec("SELECT id, value, NULL FROM kv_values"));
    QVERIFY(select.next());
    QCOMPARE(select.value(0).toInt(), 1);
    QCOMPARE(select.value(1).toString(), QStringLiteral("without id"));
    QVERIFY(select.isNull(2));
}

void TestKVSqlCipherDriver::dateTimesAreStoredAsUtcText()
{
    createValuesTable();
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1709674200123, Qt::UTC);
    QSqlQuery insert(QSqlDatabase::database(ConnectionName));
    QVERIFY(insert.prepare("INSERT INTO kv_values (value) VALUES (?)"));
    // Bound as local time, so the driver has to convert it to UTC before it writes the text.
    insert.addBindValue(instant.toLocalTime());
    QVERIFY(insert.exec());
    QSqlQuery select(QSqlDatabase::database(ConnectionName));
    QVERIFY(select.exec("SELECT value FROM kv_values"));
    QVERIFY(select.next());
    // The stored text keeps the milliseconds and ends in Z, which is what lets it be read back as
    // the same instant.
    QCOMPARE(select.value(0).toString(), QStringLiteral("2024-03-05T21:30:00.123Z"));
    QCOMPARE(select.value(0).toDateTime(), instant);
}

void TestKVSqlCipherDriver::transactionsCommitAndRollBack()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    QSqlQuery query(database);
    QVERIFY(database.transaction());
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('kept')"));
    QVERIFY(database.commit());
    QVERIFY(database.transaction());
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('undone')"));
    QVERIFY(database.rollback());
    // With the transaction already rolled back there is nothing to commit: the call must fail and
    // leave an error behind.
    QVERIFY(!database.commit());
    QVERIFY(database.driver()->lastError().isValid());

    QVERIFY(query.exec("SELECT group_concat(value) FROM kv_values"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("kept"));
}

void TestKVSqlCipherDriver::failedCommitLeavesNoTransaction_data()
{
    QTest::addColumn<bool>("diskFull");
    // SQLite keeps this transaction open after the failed commit.
    QTest::newRow("deferred constraint") << false;
    QTest::newRow("full disk") << true;
}

// Not every caller rolls back after a failed commit: the driver ends the
// transaction itself, so that the next store begins one of its own.
void TestKVSqlCipherDriver::failedCommitLeavesNoTransaction()
{
    QFETCH(bool, diskFull);
    // The connection from init() goes first, because this test opens another file under the same
    // name.
    closeDatabase();
    const QString folder = m_folder.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    // Declared outside the inner block so that the disk stays mounted until the connection has
    // been closed at the end.
    std::unique_ptr<KVSmallDisk> disk;
    if (diskFull) {
        disk = std::make_unique<KVSmallDisk>(folder, QStringLiteral("400k"));
        if (!disk->isMounted())
            QSKIP("a small file system cannot be mounted here");
    }
    QFile filler(folder + QStringLiteral("/filler"));
    {
        QSqlDatabase database = openDatabase(Key, folder + QStringLiteral("/driver.bdb"));
        auto* driver = static_cast<KVSqlCipherDriver*>(database.driver());
        QSqlQuery query(database);
        // SQLite does not enforce foreign keys by default unless built to, so the constraint case
        // needs this.
        QVERIFY(query.exec("PRAGMA foreign_keys = ON"));
        QVERIFY(query.exec("CREATE TABLE kv_parents (id INTEGER PRIMARY KEY)"));
        // The deferred reference is checked at commit and not at the insert, so it is the commit
        // that fails.
        QVERIFY(query.exec("CREATE TABLE kv_values (id INTEGER PRIMARY KEY, value, "
                           "parent REFERENCES kv_parents (id) DEFERRABLE INITIALLY DEFERRED)"));
        if (diskFull) {
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            // flush() matters here: QFile buffers, so a full disk may show only when the block is
            // passed on.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            // Room for the journal of the few pages the insert changes, not for the pages it adds.
            QVERIFY(filler.resize(filler.size() - 24 * 1024));
        }
        QVERIFY(database.transaction());
        query.prepare("INSERT INTO kv_values (value, parent) VALUES (?, ?)");
        // 60000 bytes need far more than the 24 KiB that were freed on the full disk.
        query.addBindValue(QByteArray(60000, 'a'));
        // On the full disk the parent is null, so that the constraint holds and only the space is
        // missing. Otherwise 7 names a parent row that does not exist.
        query.addBindValue(diskFull ? QVariant(QVariant::Int) : QVariant(7));
        // The insert itself must succeed in both cases, as the test is about the commit.
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY(!database.commit());
        QVERIFY(driver->lastError().text().contains(QLatin1String("Cannot commit the transaction")));
        QCOMPARE(driver->transactionDepth(), 0);
        // Asks SQLite itself: 1 means that no transaction is open, so the driver's own count of 0
        // agrees with the connection.
        QCOMPARE(sqlite3_get_autocommit(driver->connection()), 1);

        if (diskFull)
            QVERIFY(filler.remove());
        // A scope that opens shows that nothing of the failed transaction is in the way.
        KVTransactionScope scope(database);
        QVERIFY(scope.isOpen());
        query.prepare("INSERT INTO kv_values (value) VALUES (?)");
        query.addBindValue(QByteArray(60000, 'b'));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY2(scope.commit(), qPrintable(driver->lastError().text()));
        QCOMPARE(driver->transactionDepth(), 0);
        QVERIFY(query.exec("SELECT COUNT(*) FROM kv_values"));
        QVERIFY(query.next());
        // One row: the second insert is there and the first went with its transaction.
        QCOMPARE(query.value(0).toInt(), 1);
    }
    closeDatabase();
}

// Between the holder's steps only reads go through; the holder's own steps
// write and end its transaction.
void TestKVSqlCipherDriver::heldConnectionRefusesOtherWriters()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    QSqlQuery query(database);
    // Begun before the hold, so the attempts to commit or roll back from outside have a
    // transaction they could have ended.
    QVERIFY(database.transaction());
    {
        KVWriteHold hold(database);
        // The write runs inside step(), which is what lets it through. The same query object is
        // refused on the next line, so it counts when a write runs and not which query runs it.
        QVERIFY(hold.step([&]() { return query.exec("INSERT INTO kv_values (value) VALUES ('import')"); }));
        QVERIFY(!query.exec("INSERT INTO kv_values (value) VALUES ('timer')"));
        QVERIFY(query.lastError().text().contains(QStringLiteral("import holds the database")));
        QVERIFY(!query.exec("UPDATE kv_values SET value = 'timer'"));
        QVERIFY(!database.transaction());
        QVERIFY(!database.commit());
        QVERIFY(!database.rollback());
        // Reads are let through during the hold, and the count shows that the two refused writes
        // changed nothing.
        QVERIFY(query.exec("SELECT COUNT(*) FROM kv_values"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
    }
    // The hold has ended but its transaction is still open. Rolling it back takes the row "import"
    // with it, so "after" is the one value left.
    QVERIFY(database.rollback());
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('after')"));
    QVERIFY(query.exec("SELECT group_concat(value) FROM kv_values"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("after"));
}

// A second holder ending gives back its own hold only; either holder's step
// writes while both hold.
void TestKVSqlCipherDriver::holdsNest()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    QSqlQuery query(database);
    {
        KVWriteHold outer(database);
        {
            KVWriteHold inner(database);
            // The outer holder writes although the inner hold is the more recent one.
            QVERIFY(outer.step([&]() { return query.exec("INSERT INTO kv_values (value) VALUES ('outer')"); }));
            QVERIFY(!query.exec("INSERT INTO kv_values (value) VALUES ('between')"));
        }
        // The inner hold is gone, and the outer one alone must still refuse this write.
        QVERIFY(!query.exec("INSERT INTO kv_values (value) VALUES ('after inner')"));
        QVERIFY(query.lastError().text().contains(QStringLiteral("import holds the database")));
    }
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('free')"));
    QVERIFY(query.exec("SELECT group_concat(value) FROM kv_values"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("outer,free"));
}

// Rows changed by a write set aside, nested ones included, are not counted;
// every other change is, and a reopened connection counts from nothing.
void TestKVSqlCipherDriver::changesSetAsideLeaveTheCount()
{
    createValuesTable();
    {
        QSqlDatabase database = QSqlDatabase::database(ConnectionName);
        auto* driver = static_cast<KVSqlCipherDriver*>(database.driver());
        QSqlQuery query(database);
        const auto insert = [&](const char* value) {
            return query.exec(QStringLiteral("INSERT INTO kv_values (value) VALUES ('%1')").arg(value));
        };
        // The checks compare with this value, so it does not matter what creating the table added
        // to the count.
        const qint64 start = driver->changesNotSetAside();
        QVERIFY(driver->writeSetAside([&] { return insert("aside") && insert("aside too"); }));
        QCOMPARE(driver->changesNotSetAside(), start);
        // The inner call ends while the outer one is still running; neither row may show up in the
        // count.
        QVERIFY(driver->writeSetAside(
            [&] { return insert("outer") && driver->writeSetAside([&] { return insert("inner"); }); }));
        QCOMPARE(driver->changesNotSetAside(), start);
        // The first statement inserts a row and the second fails. The result is false, but the row
        // stays in the table and is still left out of the count.
        QVERIFY(!driver->writeSetAside([&] { return insert("kept") && query.exec("INSERT INTO missing VALUES (1)"); }));
        QCOMPARE(driver->changesNotSetAside(), start);
        QVERIFY(insert("counted"));
        QVERIFY(query.exec("UPDATE kv_values SET value = 'all'"));
        // The insert counts 1. The update changes six rows, the five that were set aside and the
        // one counted: 1 + 6 = 7.
        QCOMPARE(driver->changesNotSetAside(), start + 7);
    }
    // The queries and the database object ended with the block, so the connection can be removed;
    // a new one starts its count at 0.
    closeDatabase();
    openDatabase();
    QCOMPARE(static_cast<KVSqlCipherDriver*>(QSqlDatabase::database(ConnectionName).driver())->changesNotSetAside(), 0);
}

void TestKVSqlCipherDriver::scalarsReadTheFirstValue_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<qint64>("before");
    QTest::addColumn<qint64>("after");
    // The table holds two rows before the second write and three after it.
    QTest::newRow("count") << "SELECT count(*) FROM kv_values" << 2LL << 3LL;
    QTest::newRow("first of many columns") << "SELECT max(id), 99 FROM kv_values" << 2LL << 3LL;
    // The connection has inserted two rows and then a third; creating the table adds nothing to
    // total_changes().
    QTest::newRow("changes of the connection") << "SELECT total_changes()" << 2LL << 3LL;
    // No row, no compiled statement and a failing run all give -1.
    QTest::newRow("no row") << "SELECT id FROM kv_values WHERE id < 0" << -1LL << -1LL;
    QTest::newRow("not compiled") << "SELECT FROM nothing" << -1LL << -1LL;
    // The sum is the smallest 64-bit integer. Its absolute value does not fit into 64 bits, so the
    // statement compiles and then fails while running.
    QTest::newRow("fails while running") << "SELECT abs(-9223372036854775807 - 1)" << -1LL << -1LL;
}

// Read again after a write, a kept statement reads the new state.
void TestKVSqlCipherDriver::scalarsReadTheFirstValue()
{
    QFETCH(QString, statement);
    QFETCH(qint64, before);
    QFETCH(qint64, after);
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    auto* driver = static_cast<KVSqlCipherDriver*>(database.driver());
    QSqlQuery query(database);
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('one'), ('two')"));
    // Read twice without a write in between, so that the second call can use the kept statement.
    QCOMPARE(driver->scalarOf(statement), before);
    QCOMPARE(driver->scalarOf(statement), before);
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('three')"));
    QCOMPARE(driver->scalarOf(statement), after);
    // A statement left running would hold its read transaction open.
    query.finish();
    // Goes through the statements the connection still has: those kept for later must have been
    // reset.
    for (sqlite3_stmt* kept = sqlite3_next_stmt(driver->connection(), nullptr); kept != nullptr;
         kept = sqlite3_next_stmt(driver->connection(), kept))
        QVERIFY(!sqlite3_stmt_busy(kept));
    database.close();
    // On a closed connection the result is -1 too, so the kept statement must not be used any
    // more.
    QCOMPARE(driver->scalarOf(statement), -1LL);
}

void TestKVSqlCipherDriver::keptQueryIsLentWholeAndComesBackClean()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    KVKeptQueries kept;
    const QString insert = QStringLiteral("INSERT INTO kv_values (id, value) VALUES (?, ?)");
    // Leaves the id unbound when an invalid variant is given, which is how the second call shows
    // whether the earlier id is still there.
    const auto store = [&](const QVariant& id, const QString& value) {
        return kept.use(database, 1, insert, [&](QSqlQuery& query) {
            if (id.isValid())
                query.bindValue(0, id);
            query.bindValue(1, value);
            return query.exec();
        });
    };
    QVERIFY(store(5, "five"));
    // The id of the store before is no value of this one: the row takes the next id.
    QVERIFY(store(QVariant(), "six"));
    // Has a number of its own, 2, so that it is kept beside the insert, which uses 1.
    const QString select = QStringLiteral("SELECT value FROM kv_values WHERE id = ?");
    QString outer;
    QString inner;
    // The outer use stands on the row of id 5 while the inner one runs the same text for id 6.
    // With one statement for both, the inner run would take the row away from the outer one.
    QVERIFY(kept.use(database, 2, select, [&](QSqlQuery& query) {
        query.addBindValue(5);
        if (!query.exec() || !query.next())
            return false;
        // A load within a load of the same statement.
        kept.use(database, 2, select, [&](QSqlQuery& nested) {
            nested.addBindValue(6);
            return nested.exec() && nested.next() && !(inner = nested.value(0).toString()).isEmpty();
        });
        // Read after the inner use has ended, when a shared statement would no longer be on this
        // row.
        outer = query.value(0).toString();
        return true;
    }));
    QCOMPARE(outer, QStringLiteral("five"));
    QCOMPARE(inner, QStringLiteral("six"));
    sqlite3* connection = static_cast<KVSqlCipherDriver*>(database.driver())->connection();
    // The work above left its queries on a row. Once they are given back, no statement of the
    // connection may still be running.
    for (sqlite3_stmt* statement = sqlite3_next_stmt(connection, nullptr); statement != nullptr;
         statement = sqlite3_next_stmt(connection, statement))
        QVERIFY(!sqlite3_stmt_busy(statement));
}

void TestKVSqlCipherDriver::keptQueriesFollowTheirConnection_data()
{
    QTest::addColumn<bool>("newConnection");
    QTest::newRow("closed and opened again") << false;
    QTest::newRow("removed and added again") << true;
}

// The kept query was prepared on the first connection. After the connection was closed, or
// replaced by another of the same name, its statement is gone and must be prepared again.
void TestKVSqlCipherDriver::keptQueriesFollowTheirConnection()
{
    QFETCH(bool, newConnection);
    createValuesTable();
    KVKeptQueries kept;
    const QString count = QStringLiteral("SELECT count(*) FROM kv_values");
    // Fetches the connection by name on each call, so that the second use gets the one in force
    // then.
    const auto counted = [&](qint64 expected) {
        return kept.use(QSqlDatabase::database(ConnectionName), 1, count, [&](QSqlQuery& query) {
            return query.exec() && query.next() && query.value(0).toLongLong() == expected;
        });
    };
    QVERIFY(counted(0));
    QVERIFY(QSqlQuery(QSqlDatabase::database(ConnectionName)).exec("INSERT INTO kv_values (value) VALUES ('one')"));
    if (newConnection) {
        closeDatabase();
        openDatabase();
    } else {
        QSqlDatabase database = QSqlDatabase::database(ConnectionName);
        database.close();
        QVERIFY(database.open());
        // A key does not outlast the closing, so it has to be set again before the file can be
        // read.
        QVERIFY(static_cast<KVSqlCipherDriver*>(database.driver())->setKey(Key));
    }
    // The count of 1 also shows that the same file was opened and its row survived.
    QVERIFY(counted(1));
}

// Work that runs another text on its query leaves the next use its own statement.
void TestKVSqlCipherDriver::keptQueryRunWithAnotherTextIsPreparedAgain()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    KVKeptQueries kept;
    const QString insert = QStringLiteral("INSERT INTO kv_values (value) VALUES (?)");
    const auto store = [&](const QString& value, const QString& otherText) {
        return kept.use(database, 1, insert, [&](QSqlQuery& query) {
            query.bindValue(0, value);
            // Running another text on the lent query replaces the insert it was prepared with.
            return query.exec() && (otherText.isEmpty() || query.exec(otherText));
        });
    };
    QVERIFY(store(QStringLiteral("one"), QStringLiteral("SELECT count(*) FROM kv_values")));
    // Without preparing the insert again, this call would bind its value to the count statement
    // and store nothing.
    QVERIFY(store(QStringLiteral("two"), QString()));
    QSqlQuery values(database);
    QVERIFY(values.exec("SELECT group_concat(value, ' ') FROM kv_values ORDER BY id") && values.next());
    QCOMPARE(values.value(0).toString(), QStringLiteral("one two"));
}

void TestKVSqlCipherDriver::lastInsertIdAndRowsAffected()
{
    createValuesTable();
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    QVERIFY(query.exec("INSERT INTO kv_values (id, value) VALUES (7, 'a')"));
    QCOMPARE(query.lastInsertId().toLongLong(), 7LL);
    QCOMPARE(query.numRowsAffected(), 1);
    // Without a given id SQLite takes the largest one plus one, 7 + 1 = 8.
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('b')"));
    QCOMPARE(query.lastInsertId().toLongLong(), 8LL);
    QVERIFY(query.exec("UPDATE kv_values SET value = 'c'"));
    QCOMPARE(query.numRowsAffected(), 2);
    QVERIFY(query.exec("DELETE FROM kv_values WHERE id = 99"));
    QCOMPARE(query.numRowsAffected(), 0);
    // After a statement that is no insert there is no id, although SQLite itself still remembers
    // the last one.
    QVERIFY(!query.lastInsertId().isValid());
}

// The faults come up at different points: a wrong word when the text is compiled, a broken
// constraint when it runs, and a second statement in the text is refused by a message of its own.
void TestKVSqlCipherDriver::errorsReachLastError_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("message");
    QTest::newRow("syntax") << "SELEKT 1" << "syntax error";
    QTest::newRow("missing table") << "SELECT * FROM kv_nothing" << "no such table";
    QTest::newRow("constraint") << "INSERT INTO kv_values (id) VALUES (1)" << "UNIQUE constraint failed";
    QTest::newRow("two statements") << "SELECT 1; SELECT 2" << "only one statement";
}

void TestKVSqlCipherDriver::errorsReachLastError()
{
    QFETCH(QString, statement);
    QFETCH(QString, message);
    createValuesTable();
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    // Puts in the row with id 1 that the constraint case collides with.
    QVERIFY(query.exec("INSERT INTO kv_values (id) VALUES (1)"));
    QVERIFY(!query.exec(statement));
    QVERIFY2(query.lastError().databaseText().contains(message), qPrintable(query.lastError().text()));
    // Goes the way of prepare() and exec() as well; either of the two may report the fault.
    QVERIFY(!query.prepare(statement) || !query.exec());
    QVERIFY(query.lastError().isValid());
}

void TestKVSqlCipherDriver::scrollableAndForwardOnlyReading()
{
    createValuesTable();
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    // The recursion gives the rows 1 to 5, so the value tells the position: seek(2) is the third
    // row, with the value 3.
    QVERIFY(query.exec("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5) "
                       "SELECT x FROM n"));
    QVERIFY(query.last());
    QCOMPARE(query.value(0).toInt(), 5);
    QVERIFY(query.first());
    QCOMPARE(query.value(0).toInt(), 1);
    QVERIFY(query.seek(2));
    QCOMPARE(query.value(0).toInt(), 3);
    QCOMPARE(query.record().fieldName(0), QStringLiteral("x"));

    QSqlQuery forward(QSqlDatabase::database(ConnectionName));
    forward.setForwardOnly(true);
    QVERIFY(forward.exec("SELECT 1 UNION ALL SELECT 2"));
    int sum = 0;
    // Reads to the end in one direction, 1 + 2 = 3.
    while (forward.next())
        sum += forward.value(0).toInt();
    QCOMPARE(sum, 3);
}

// A forward-only query reads its row from the statement: the row keeps its
// values while other statements write, and last() finds the row it is on.
void TestKVSqlCipherDriver::forwardOnlyRowStaysReadable()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    QSqlQuery write(database);
    QVERIFY(write.exec("INSERT INTO kv_values (id, value) VALUES (1, 'one'), (2, 'two')"));
    QSqlQuery read(database);
    read.setForwardOnly(true);
    QVERIFY(read.exec("SELECT id, value FROM kv_values ORDER BY id"));
    QVERIFY(read.next());
    // Changes the very row the reading query is on; the two reads below must still give the old
    // text, and the second the same as the first.
    QVERIFY(write.exec("UPDATE kv_values SET value = 'changed' WHERE id = 1"));
    QCOMPARE(read.value(1).toString(), QStringLiteral("one"));
    QCOMPARE(read.value(1).toString(), QStringLiteral("one"));
    // The row has two columns, so index 2 gives an invalid value.
    QVERIFY(!read.value(2).isValid());
    // Seeking to the row the query is already on works although it cannot go back.
    QVERIFY(read.seek(0));
    QCOMPARE(read.value(0).toInt(), 1);
    QVERIFY(read.next());
    // The second row is the last. last() has to step on to find that out and must still have this
    // row's values afterwards.
    QVERIFY(read.last());
    QCOMPARE(read.at(), 1);
    QCOMPARE(read.value(1).toString(), QStringLiteral("two"));
    QVERIFY(!read.next());

    QVERIFY(read.exec("SELECT id FROM kv_values ORDER BY id"));
    // Called before a row was read: the query runs through to the end and keeps the last row.
    QVERIFY(read.last());
    QCOMPARE(read.value(0).toInt(), 2);
}

// The texts are SQL literals that go into a SELECT, so each row of the table sets the type SQLite
// reports for the value.
void TestKVSqlCipherDriver::integersReadInPlaceAsTheirValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("integer") << QStringLiteral("-42");
    // This is 2^62 + 1. A double cannot hold it exactly, so a detour through one would show.
    QTest::newRow("64-bit") << QStringLiteral("4611686018427387905");
    QTest::newRow("null") << QStringLiteral("NULL");
    // SQLite cuts a real off when asked for an integer, giving 2, while QVariant rounds to 3.
    // Reading in place must give what the variant gives.
    QTest::newRow("real") << QStringLiteral("2.6");
    QTest::newRow("number as text") << QStringLiteral("'12'");
    // SQLite makes 0 of this text as a number, but as a bool the variant is true.
    QTest::newRow("text") << QStringLiteral("'true'");
    QTest::newRow("empty text") << QStringLiteral("''");
    QTest::newRow("text beyond ASCII") << QStringLiteral("'2024-05-01T08:00:00.000Z \u00fc'");
    QTest::newRow("blob") << QStringLiteral("x'00ff'");
}

// The stored value in two rows, the query on the first.
QSqlQuery TestKVSqlCipherDriver::twoRowsOf(const QString& stored, bool forwardOnly) const
{
    // UNION ALL keeps the second, equal row, so last() has another row to move to. If the
    // statement fails, the query stands on no row, which the callers check with isValid().
    QSqlQuery select(QSqlDatabase::database(ConnectionName));
    select.setForwardOnly(forwardOnly);
    if (select.exec(QStringLiteral("SELECT %1 UNION ALL SELECT %1").arg(stored)))
        select.next();
    return select;
}

// Read from the statement or through the value: a row reads the same, on
// a forward-only query and on one that keeps its rows, whatever the type.
void TestKVSqlCipherDriver::integersReadInPlaceAsTheirValues()
{
    QFETCH(QString, stored);
    for (const bool forwardOnly : {true, false}) {
        // A new query for each way of reading, since last() further down moves it off its first
        // row.
        QSqlQuery select = twoRowsOf(stored, forwardOnly);
        QVERIFY2(select.isValid(), qPrintable(select.lastError().text()));
        const KVQueryRow row(select);
        QCOMPARE(row.toInt(0), select.value(0).toInt());
        QCOMPARE(row.toLongLong(0), select.value(0).toLongLong());
        QCOMPARE(row.toBool(0), select.value(0).toBool());
        // Value, type and null state are compared one by one, because a comparison of variants
        // alone may convert.
        QCOMPARE(row.value(0), select.value(0));
        QCOMPARE(row.value(0).type(), select.value(0).type());
        QCOMPARE(row.value(0).isNull(), select.value(0).isNull());
        // last() copies the row out of the statement.
        QVERIFY(select.last());
        QCOMPARE(KVQueryRow(select).toLongLong(0), select.value(0).toLongLong());
        QCOMPARE(KVQueryRow(select).value(0), select.value(0));
    }
}

void TestKVSqlCipherDriver::textsReadInPlaceAsTheirBytes_data()
{
    integersReadInPlaceAsTheirValues_data();
}

// Only a text of a forward-only query's current row has its bytes read in
// place, and those decode to its value.
void TestKVSqlCipherDriver::textsReadInPlaceAsTheirBytes()
{
    QFETCH(QString, stored);
    for (const bool forwardOnly : {true, false}) {
        QSqlQuery select = twoRowsOf(stored, forwardOnly);
        QVERIFY2(select.isValid(), qPrintable(select.lastError().text()));
        // The view points into the statement's current row, so it is used before the query moves
        // on.
        const std::string_view bytes = KVQueryRow(select).textBytes(0);
        const bool text = forwardOnly && select.value(0).type() == QVariant::String && !select.value(0).isNull();
        // A null data pointer means that no bytes are offered. An empty text still has a pointer,
        // with a size of 0.
        QCOMPARE(bytes.data() != nullptr, text);
        if (text)
            QCOMPARE(QString::fromUtf8(bytes.data(), int(bytes.size())), select.value(0).toString());
        // Copies the row out of the statement, after which there are no bytes left to read in
        // place.
        QVERIFY(select.last());
        QVERIFY(KVQueryRow(select).textBytes(0).data() == nullptr);
    }
}

void TestKVSqlCipherDriver::commentOnlyTextRunsNothing()
{
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    // The comment runs to the end of the line and so includes the CREATE TABLE. exec() reports
    // success, and the missing table shows that nothing ran.
    QVERIFY2(query.exec("  -- nothing but a comment CREATE TABLE kv_never (a);"), qPrintable(query.lastError().text()));
    QVERIFY(!QSqlDatabase::database(ConnectionName).tables().contains("kv_never"));
}

// The driver hands a statement of the same text on from one query to the next.
namespace {

// Gives the number of virtual machine steps a compiled statement has run since it was prepared, or
// -1 if the query has no statement.
int stepsOf(const QSqlQuery& query)
{
    const QVariant handle = query.result()->handle();
    if (!handle.isValid())
        return -1;
    // The variant holds a pointer to the statement, so its data is the address of that pointer and
    // is followed once more.
    auto* statement = *static_cast<sqlite3_stmt* const*>(handle.constData());
    // The last argument 0 leaves the counter as it is; resetting it would break the comparison
    // from round to round.
    return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 0);
}

}

// Texts run again and again, as a store's statements for every batch, keep
// their compiled statements while many others have run once: each one's
// steps add up run by run.
void TestKVSqlCipherDriver::repeatedStatementStaysCompiledAmongMany()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    // A hundred other texts run once beforehand, so the five below have to hold their own against
    // them.
    for (int once = 0; once < 100; ++once)
        QVERIFY(QSqlQuery(database).exec(QStringLiteral("SELECT %1").arg(once)));
    const int repeatedTexts = 5;
    QVector<int> lastSteps(repeatedTexts, 0);
    for (int round = 0; round < 20; ++round) {
        // The five queries of a round live side by side and give their statements back together
        // when the round ends.
        std::vector<std::unique_ptr<QSqlQuery>> batch;
        for (int text = 0; text < repeatedTexts; ++text) {
            batch.push_back(std::make_unique<QSqlQuery>(database));
            QVERIFY(batch.back()->exec(QStringLiteral("SELECT count(*) + %1 FROM kv_values").arg(text)));
            const int steps = stepsOf(*batch.back());
            // A statement compiled anew would start counting from nothing and reach about the same
            // number again, not a larger one.
            QVERIFY2(steps > lastSteps.at(text),
                     qPrintable(QStringLiteral("round %1, text %2: %3 steps after %4")
                                    .arg(round).arg(text).arg(steps).arg(lastSteps.at(text))));
            lastSteps[text] = steps;
        }
        // Adds one more text per round that does not come back, 1000 to 1019.
        QVERIFY(QSqlQuery(database).exec(QStringLiteral("SELECT %1").arg(1000 + round)));
    }
}

void TestKVSqlCipherDriver::repeatedStatementsStartClean()
{
    createValuesTable();
    QSqlDatabase database = QSqlDatabase::database(ConnectionName);
    const QString insertText = QStringLiteral("INSERT INTO kv_values (id, value) VALUES (?, ?)");
    {
        QSqlQuery insert(database);
        QVERIFY(insert.prepare(insertText));
        insert.addBindValue(1);
        insert.addBindValue("first");
        QVERIFY(insert.exec());
    }
    QSqlQuery insert(database);
    QVERIFY(insert.prepare(insertText));
    // Leaves the id unbound. If the 1 of the earlier query were still bound, the insert would
    // break the primary key; with null the row gets id 2.
    insert.bindValue(1, "second");
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QCOMPARE(insert.lastInsertId().toLongLong(), 2LL);

    const QString selectText = QStringLiteral("SELECT id, value FROM kv_values ORDER BY id");
    QSqlQuery halfRead(database);
    halfRead.setForwardOnly(true);
    QVERIFY(halfRead.exec(selectText));
    QVERIFY(halfRead.next());
    // Runs the same text while the first query is in the middle of its rows. Each needs a
    // statement of its own, or one would move the other along.
    QSqlQuery whole(database);
    QVERIFY(whole.exec(selectText));
    QVERIFY(whole.next());
    QCOMPARE(whole.value(1).toString(), QStringLiteral("first"));
    QVERIFY(halfRead.next());
    QCOMPARE(halfRead.value(1).toString(), QStringLiteral("second"));
    QVERIFY(whole.next());
    QVERIFY(!whole.next());

    // Running it again in mid-read starts over with the first row.
    QVERIFY(halfRead.exec(selectText));
    QVERIFY(halfRead.next());
    QCOMPARE(halfRead.value(0).toInt(), 1);
}

void TestKVSqlCipherDriver::repeatedStatementsFollowSchemaKeyAndReopen()
{
    createValuesTable();
    const QString selectText = QStringLiteral("SELECT * FROM kv_values");
    const QByteArray newKey = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    {
        QSqlDatabase database = QSqlDatabase::database(ConnectionName);
        QSqlQuery query(database);
        QVERIFY(query.exec(selectText));
        QCOMPARE(query.record().count(), 2);
        QVERIFY(query.exec("ALTER TABLE kv_values ADD COLUMN note"));
        // The same text was compiled before the column was added; the record must show the new
        // column and not the two of the earlier run.
        QVERIFY(query.exec(selectText));
        QCOMPARE(query.record().count(), 3);

        QVERIFY(static_cast<KVSqlCipherDriver*>(database.driver())->changeKey(newKey));
        // Runs after the change of key, so statements from before it must not be in the way, and
        // the row is written under the new key.
        QVERIFY2(query.exec("INSERT INTO kv_values (value) VALUES ('after the new key')"),
                 qPrintable(query.lastError().text()));
    }
    closeDatabase();
    // Opens the file with the new key: the earlier row count and text can be read only if the
    // change reached the file.
    openDatabase(newKey);
    QSqlQuery reopened(QSqlDatabase::database(ConnectionName));
    QVERIFY2(reopened.exec(selectText), qPrintable(reopened.lastError().text()));
    QVERIFY(reopened.next());
    QCOMPARE(reopened.value(1).toString(), QStringLiteral("after the new key"));
}

void TestKVSqlCipherDriver::fileIsEncryptedForOtherTools()
{
    createValuesTable();
    // Closed first, so that the tools find a complete file that nobody else has open.
    closeDatabase();
    const QString tables = runTool("sqlcipher", databasePath(),
                                   QString("PRAGMA key = '%1';\nPRAGMA cipher_page_size = %2;\n.tables\n")
                                       .arg(QString(Key))
                                       .arg(KVDatabasePageSize::OfNewFiles));
    QVERIFY2(tables.contains("kv_values"), qPrintable(tables));
    const QString plain = runTool("sqlite3", databasePath(), ".tables\n");
    // Two wordings are accepted because the message of the tool is not the same everywhere.
    QVERIFY2(plain.contains("file is not a database") || plain.contains("encrypted"), qPrintable(plain));
    QVERIFY(!plain.contains("kv_values"));
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with this text; an encrypted one has its salt there.
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
}

void TestKVSqlCipherDriver::wrongKeyCannotRead()
{
    createValuesTable();
    closeDatabase();
    openDatabase("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    // Opening with a wrong key goes through; the first statement that reads the file is the one
    // that fails.
    QVERIFY(!query.exec("SELECT count(*) FROM sqlite_master"));
    QVERIFY2(query.lastError().databaseText().contains("not a database"), qPrintable(query.lastError().text()));
}

// Covers both directions, with and without a change of key, so each side reads what the other has
// written.
void TestKVSqlCipherDriver::keysAgreeWithTheDerivationOfSqlCipher_data()
{
    QTest::addColumn<bool>("driverWrites");
    QTest::addColumn<bool>("rekeyed");
    QTest::newRow("driver writes, SQLCipher reads") << true << false;
    QTest::newRow("SQLCipher writes, driver reads") << false << false;
    QTest::newRow("driver re-keys, SQLCipher reads") << true << true;
    QTest::newRow("SQLCipher re-keys, driver reads") << false << true;
}

// The driver hands SQLCipher the keys derived already; a file must be the
// same as one keyed with the passphrase, before and after a re-key.
void TestKVSqlCipherDriver::keysAgreeWithTheDerivationOfSqlCipher()
{
    QFETCH(bool, driverWrites);
    QFETCH(bool, rekeyed);
    const QByteArray newKey = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    // The key the file must have at the end, and so the one used for reading it.
    const QByteArray readKey = rekeyed ? newKey : Key;
    const QByteArray insert = "CREATE TABLE kv_values (id INTEGER PRIMARY KEY, value);"
                              "INSERT INTO kv_values (value) VALUES ('geschrieben');";
    if (driverWrites) {
        QSqlQuery query(QSqlDatabase::database(ConnectionName));
        QVERIFY(query.exec("PRAGMA journal_mode = WAL"));
        // The driver takes one statement at a time, so the text is split; SkipEmptyParts drops the
        // rest after the last semicolon.
        for (const QString& statement : QString::fromLatin1(insert).split(';', Qt::SkipEmptyParts))
            QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
        if (rekeyed) {
            QVERIFY(query.exec("PRAGMA journal_mode = DELETE"));
            QVERIFY(static_cast<KVSqlCipherDriver*>(QSqlDatabase::database(ConnectionName).driver())->changeKey(newKey));
        }
        closeDatabase();
        // The driver made this file, so the page size for new files is given; the other calls rely
        // on the default for earlier files.
        QCOMPARE(runWithPassphrase(readKey, "SELECT value FROM kv_values", {}, KVDatabasePageSize::OfNewFiles),
                 QStringLiteral("geschrieben"));
        return;
    }
    closeDatabase();
    QFile::remove(databasePath());
    // SQLCipher makes the file from the passphrase. An empty result means that no statement failed
    // and the re-key went through.
    QCOMPARE(runWithPassphrase(Key, insert, rekeyed ? newKey : QByteArray()), QString());
    QFile file(databasePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first 16 bytes of the file are the salt that the key is derived with.
    const QByteArray salt = file.read(16);
    file.close();
    openDatabase(readKey);
    QSqlQuery query(QSqlDatabase::database(ConnectionName));
    QVERIFY2(query.exec("SELECT value FROM kv_values"), qPrintable(query.lastError().text()));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("geschrieben"));
    QVERIFY(query.exec("INSERT INTO kv_values (value) VALUES ('dazu')"));
    closeDatabase();
    // The driver has added a row, so SQLCipher must find two and be able to read the page the
    // driver wrote.
    QCOMPARE(runWithPassphrase(readKey, "SELECT count(*) FROM kv_values"), QStringLiteral("2"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A new salt would mean another key for the same passphrase; the driver has to keep the one in
    // the file.
    QCOMPARE(file.read(16).toHex(), salt.toHex());
}

// SQLCipher answers a re-key whose journal found the disk full with success;
// the file still has the old key, and a page written under the new one would
// leave it readable by none.
void TestKVSqlCipherDriver::changeKeyWithoutRoomForItsJournalKeepsTheOldKey()
{
    const QByteArray newKey = "FEDCBA9876543210FEDCBA9876543210FEDCBA98";
    const int rows = 100;
    closeDatabase();
    const QString folder = m_folder.filePath(QStringLiteral("rekey-disk"));
    QVERIFY(QDir().mkpath(folder));
    KVSmallDisk disk(folder, QStringLiteral("2m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Closes the connection when a failed check leaves the test early. It is declared after the
    // disk and therefore runs before the disk is taken away.
    const auto closedBeforeTheDiskGoes = qScopeGuard([this] { closeDatabase(); });
    const QString path = folder + QStringLiteral("/driver.bdb");
    {
        QSqlDatabase database = openDatabase(Key, path);
        QSqlQuery query(database);
        QVERIFY(query.exec("CREATE TABLE kv_values (id INTEGER PRIMARY KEY, value)"));
        QVERIFY(database.transaction());
        // 100 rows of 6000 bytes make about 600 KB of data, which fits on the disk of 2m with room
        // to spare until it is filled.
        for (int row = 0; row < rows; ++row) {
            query.prepare("INSERT INTO kv_values (value) VALUES (?)");
            query.addBindValue(QByteArray(6000, 'v'));
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        QVERIFY(database.commit());
        // A re-key rewrites the whole database, so its journal needs about as much room as the
        // file has. The amount passed here depends on the file's size, so the test does not rest
        // on a fixed number.
        QVERIFY(disk.fill(QFileInfo(path).size() / 4));

        auto* driver = static_cast<KVSqlCipherDriver*>(database.driver());
        QVERIFY(!driver->changeKey(newKey));
        QVERIFY(driver->lastError().text().contains(QLatin1String("Cannot change the key")));
        // The connection is closed after the failure, so nothing more can be written through it
        // with either key.
        QVERIFY(!database.isOpen());
    }
    closeDatabase();
    QVERIFY(disk.removeFiller());
    openDatabase(newKey, path);
    // The file must not open with the new key; together with the count under the old one this
    // shows that no page was changed over.
    QVERIFY(!QSqlQuery(QSqlDatabase::database(ConnectionName)).exec("SELECT count(*) FROM kv_values"));
    closeDatabase();
    openDatabase(Key, path);
    QSqlQuery count(QSqlDatabase::database(ConnectionName));
    QVERIFY2(count.exec("SELECT count(*) FROM kv_values") && count.next(), qPrintable(count.lastError().text()));
    // All 100 rows are readable with the old key.
    QCOMPARE(count.value(0).toInt(), rows);
}

// The second column is the number of key buffers that go back to the heap between setting the hook
// and the end of the test, closing the connection included.
void TestKVSqlCipherDriver::keyBuffersAreWipedBeforeTheyGo_data()
{
    QTest::addColumn<int>("holding");
    QTest::addColumn<int>("releases");
    QTest::newRow("re-keyed: the old key, then the new one") << int(Rekeyed) << 2;
    // The first size tried does not read the file: its key is given again.
    QTest::newRow("keyed once for each page size tried") << int(KeyedForEachPageSize) << 3;
    QTest::newRow("the write-back's copy and the connection's") << int(CopiedForTheWriteBack) << 2;
}

// Every buffer that held a key is all zeros the moment it goes back to the heap.
void TestKVSqlCipherDriver::keyBuffersAreWipedBeforeTheyGo()
{
    QFETCH(int, holding);
    QFETCH(int, releases);
    QVector<bool> wiped;
    // The hook sees a buffer just before it is released and notes whether each of its bytes is
    // zero.
    KVSecretBytes::setReleaseHook([&wiped](const char* data, int size) {
        wiped.append(std::all_of(data, data + size, [](char byte) { return byte == 0; }));
    });
    // The hook refers to a local list, so it must be taken off before the list goes, also when a
    // check leaves the test early.
    const auto unhooked = qScopeGuard([] { KVSecretBytes::setReleaseHook({}); });
    // The connection from init() already holds a key, set before the hook; its release counts. In
    // the page size case the pointer is no longer valid after closeDatabase() and is not used
    // again.
    auto* driver = static_cast<KVSqlCipherDriver*>(QSqlDatabase::database(ConnectionName).driver());
    if (holding == Rekeyed) {
        createValuesTable();
        QVERIFY(driver->changeKey("FEDCBA9876543210FEDCBA9876543210FEDCBA98"));
    } else if (holding == KeyedForEachPageSize) {
        // This releases the first of the three buffers, the key of init()'s connection; the two
        // page sizes tried after reopening account for the others.
        closeDatabase();
        QFile::remove(databasePath());
        QCOMPARE(runWithPassphrase(Key, "CREATE TABLE kv_values (id INTEGER PRIMARY KEY, value);"), QString());
        // A file of the earlier pages whose length fits the new ones is tried with the new size first.
        for (int page = 0; page < 8 && QFileInfo(databasePath()).size() % KVDatabasePageSize::OfNewFiles != 0; ++page)
            QCOMPARE(runWithPassphrase(Key, "INSERT INTO kv_values (value) VALUES (randomblob(900));"), QString());
        // Makes sure that the loop ended because the length fits and not because its eight inserts
        // were used up.
        QCOMPARE(QFileInfo(databasePath()).size() % KVDatabasePageSize::OfNewFiles, 0);
        openDatabase();
        QVERIFY(QSqlQuery(QSqlDatabase::database(ConnectionName)).exec("SELECT count(*) FROM kv_values"));
    } else {
        // The write-back moves pages from the write-ahead log into the file, so that journal mode
        // has to be on first.
        QVERIFY(QSqlQuery(QSqlDatabase::database(ConnectionName)).exec("PRAGMA journal_mode = WAL"));
        createValuesTable();
        driver->writeBackApart();
        // Waits while events are handled. The write-back must be over before the count, as its own
        // copy of the key is released with it.
        QTRY_VERIFY_WITH_TIMEOUT(!driver->isWritingBackApart(), 60000);
    }
    // The connection's own key is released here, so the list is complete only after this call.
    closeDatabase();
    QCOMPARE(wiped.size(), releases);
    QVERIFY(!wiped.contains(false));
}

void TestKVSqlCipherDriver::qtSqlitePluginIsNeverLoaded()
{
    // Uses the driver first, so that the libraries it needs are loaded before the list is read.
    createValuesTable();
    // Linux lists here the files mapped into the process, shared libraries among them.
    QFile maps("/proc/self/maps");
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains("libqsqlite"));
    // A plain SQLite library defines the same function names as SQLCipher, so with both in one
    // process a call could end up in the wrong one.
    QVERIFY(!mapped.contains("libsqlite3.so"));
}

KV_TEST_MAIN(TestKVSqlCipherDriver)
#include "tst_kvsqlcipherdriver.moc"
