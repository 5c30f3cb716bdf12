/*
 * Tests the database facade, the data access object and the option controller against a database
 * that is created anew for each test. Calls go in through these classes, and the results are
 * checked either by their return values or by plain SQL on the same connection, so a wrong write
 * cannot hide behind a matching wrong read. The facade is a shared object, while the database and
 * the access object belong to the test instance and live only from init() to cleanup(). Several
 * tests close the connection or damage option rows on purpose, which works because nothing is
 * carried over to the next test.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QFont>
#include <QSqlQuery>
#include <QTest>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVGenericDao.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

namespace {

// A data access object's own pieces, open to the test.
class StatementProbe : public KVGenericDao
{
public:
    using KVGenericDao::KVGenericDao;
    using KVGenericDao::readLastInsertId;
    using KVGenericDao::withKeptQuery;
};

}

// Qt Test calls the private slots in the order they are declared and feeds a slot from the one of
// the same name ending in _data. The helpers below the slots are plain private methods, so they
// are not run as tests.
class TestKVDatabaseStores : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void factoryKeepsOneFacade();
    void intListToString_data();
    void intListToString();
    void idLookupsWithoutConnection();
    void idLookups();
    void mediaLinkAnswersTheCardsCloudId();
    void namesOutsideTheSchemaAreRefused_data();
    void namesOutsideTheSchemaAreRefused();
    void deleteOperationMarksAndStamps();
    void failedDeleteLeavesNoTransactionOpen();
    void statementStaysItsOwnAfterAskingTheConnectionForTheId_data();
    void statementStaysItsOwnAfterAskingTheConnectionForTheId();
    void queryErrorLogsTypesAndLengthsOnly();
    void queryErrorWithoutValuesWritesThreeLines();

    void hardwareIdIsRecordedOnce();
    void serverAddressKeepsOneRow();
    void optionWriteReplacesTheRowOfItsKey();
    void optionWriteJoinsTheCallersTransaction();
    void storesFailWithoutConnection();

    void boxValuesStopAtTheFirstMissingKey();
    void boxValuesAreStoredWithOneTime();
    void defaultFontFromTheOptions_data();
    void defaultFontFromTheOptions();
    void switchesAreCreatedOnFirstRead();
    void twistSwitchIsStoredInverted_data();
    void twistSwitchIsStoredInverted();
    void learnEngineMode();

private:
    KVGenericDao& dao();
    void storeRawOption(const QString& key, const QString& value);
    QString rawOption(const QString& key) const;

    // Both pointers are owned here: set in init(), deleted in cleanup(), and valid only between
    // the two.
    KVTestDatabase* m_pDatabase = nullptr;
    KVGenericDao* m_pDao = nullptr;
};

// Runs once before the first test, unlike init(), which runs again for every test and every data
// row.
void TestKVDatabaseStores::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVDatabaseStores::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    // The access object finds its connection by name through the facade, so the database is set up
    // first. It gets no parent, which leaves its deletion to cleanup().
    m_pDao = new KVGenericDao(KVTestDatabase::facade()->connectionName(), nullptr);
}

void TestKVDatabaseStores::cleanup()
{
    // Reverse order of init(): the object that uses the connection goes before the database that
    // provides it.
    delete m_pDao;
    delete m_pDatabase;
}

KVGenericDao& TestKVDatabaseStores::dao()
{
    return *m_pDao;
}

// Writes an option as untouched first-run data: one millisecond after the epoch and not marked as
// changed. A later write by the controller can then be told apart by its changed flag or its newer
// time. A failed QVERIFY returns only from this helper, not from the calling test.
void TestKVDatabaseStores::storeRawOption(const QString& key, const QString& value)
{
    QVERIFY(KVTestDatabase::facade()->storeOption(key, value, QDateTime::fromMSecsSinceEpoch(1, Qt::UTC), false));
}

// Joins value and changed flag with a slash, so "0/1" is the value 0 marked as changed. It reads
// the table directly because a controller getter may convert the value or create the row.
// "missing" stands for no row and also for a query that failed.
QString TestKVDatabaseStores::rawOption(const QString& key) const
{
    QSqlQuery query(m_pDatabase->connection());
    query.prepare("SELECT value || '/' || changed FROM options WHERE key = ?");
    query.addBindValue(key);
    return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("missing");
}

void TestKVDatabaseStores::factoryKeepsOneFacade()
{
    KVDatabaseFactory* factory = KVDatabaseFactory::getInstance();
    QCOMPARE(KVDatabaseFactory::getInstance(), factory);
    // The application object owns the factory and the factory owns the facade, so neither may be
    // deleted by a caller.
    QCOMPARE(factory->parent(), QCoreApplication::instance());
    QCOMPARE(factory->getDatabase(), factory->getDatabase());
    QCOMPARE(factory->getDatabase()->parent(), factory);
}

void TestKVDatabaseStores::intListToString_data()
{
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QString>("text");
    QTest::newRow("three") << QList<int>{3, 10, 7} << "3, 10, 7";
    QTest::newRow("one") << QList<int>{42} << "42";
    QTest::newRow("empty") << QList<int>{} << "";
}

void TestKVDatabaseStores::intListToString()
{
    QFETCH(QList<int>, list);
    QFETCH(QString, text);
    QCOMPARE(KVGenericDao::intListToString(list), text);
}

// With the connection closed the numeric lookups answer 0, whereas an open database without a
// matching row gives -1, as idLookups() checks. Callers can tell the two cases apart.
void TestKVDatabaseStores::idLookupsWithoutConnection()
{
    m_pDatabase->close();
    QCOMPARE(dao().getCloudIDForLocalID(1, "KVLesson"), 0LL);
    QCOMPARE(dao().getLocalIDForCloudID(1, "KVLesson"), 0);
    QCOMPARE(dao().getUserCloudIDForLocalID(1), QString());
    QVERIFY(!dao().databaseIsValid());
}

void TestKVDatabaseStores::idLookups()
{
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, cloudID) VALUES (5, 5005)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO users (id, uuid, username, cloudID) VALUES (1, 'u', 'n', '77')"));
    QCOMPARE(dao().getCloudIDForLocalID(5, "KVLesson"), 5005LL);
    // Row 6 does not exist, so the answer is -1. The user lookup further down returns text and
    // reports a missing row with an empty string instead.
    QCOMPARE(dao().getCloudIDForLocalID(6, "KVLesson"), -1LL);
    QCOMPARE(dao().getLocalIDForCloudID(5005, "KVLesson"), 5);
    QCOMPARE(dao().getLocalIDForCloudID(1, "KVLesson"), -1);
    QCOMPARE(dao().getUserCloudIDForLocalID(1), QStringLiteral("77"));
    QCOMPARE(dao().getUserCloudIDForLocalID(2), QString());
}

// For the link table the id is that of the medium, but the answer is the cloud id of the linked
// card: medium 9 leads to card 3 and so to 42. The medium has its own cloud id, 900, so that a
// mix-up of the two would show.
void TestKVDatabaseStores::mediaLinkAnswersTheCardsCloudId()
{
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCard (id, cloudID) VALUES (3, 42)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVMedia (id, cloudID) VALUES (9, 900)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFilecard_Media (id_file, id_media) VALUES (3, 9)"));
    QCOMPARE(dao().getCloudIDForLocalID(9, "KVFilecard_Media"), 42LL);
    QCOMPARE(dao().getCloudIDForLocalID(8, "KVFilecard_Media"), -1LL);
    QCOMPARE(dao().getCloudIDForLocalID(9, "KVMedia"), 900LL);
}

void TestKVDatabaseStores::namesOutsideTheSchemaAreRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("injection") << "KVLesson WHERE 1 = 1; DROP TABLE users; --";
    // This table exists in every SQLite database, so existing is not enough for a name to be
    // accepted.
    QTest::newRow("system table") << "sqlite_master";
    // SQLite itself ignores case in table names and would find KVLesson; the name check compares
    // exactly and refuses it.
    QTest::newRow("other case") << "kvlesson";
}

void TestKVDatabaseStores::namesOutsideTheSchemaAreRefused()
{
    QFETCH(QString, name);
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, cloudID) VALUES (5, 5005)"));
    KVLogMessages log;
    // Row 5 exists, so -1 comes from the refused name and not from a missing row.
    QCOMPARE(dao().getCloudIDForLocalID(5, name), -1LL);
    QCOMPARE(dao().getLocalIDForCloudID(5005, name), -1);
    QVERIFY(!dao().executeDeleteOperation(name, 5));
    QVERIFY(log.text().contains("refused a name that is not part of the schema"));
    // printQueryError() writes a "last query" line, so its absence shows that the name was turned
    // down without a failed statement being logged.
    QVERIFY(!log.text().contains("last query"));
    QVERIFY(m_pDatabase->connection().tables().contains("users"));
    // Column names have a check of their own, tested here with one bad and one good name.
    QVERIFY(!KVGenericDao::isSchemaColumnName("id; --"));
    QVERIFY(KVGenericDao::isSchemaColumnName("fk_lesson_filecard"));
}

void TestKVDatabaseStores::deleteOperationMarksAndStamps()
{
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCard (id, deleted, changed, object_changed_timestamp) "
                                 "VALUES (3, 0, 0, 5)"));
    // Taken before the call, so the new stamp must be at least this large. The old stamp of 5
    // could not pass.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(dao().executeDeleteOperation("KVFileCard", 3));
    QSqlQuery query(m_pDatabase->connection());
    QVERIFY(query.exec("SELECT deleted, changed, object_changed_timestamp FROM KVFileCard WHERE id = 3"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toInt(), 1);
    QVERIFY(query.value(2).toLongLong() >= before);
}

void TestKVDatabaseStores::failedDeleteLeavesNoTransactionOpen()
{
    // The device table has no deletion columns, so the statement fails.
    QVERIFY(!dao().executeDeleteOperation("devices", 1));
    // SQLite does not nest transactions. Starting one here succeeds only if the failed delete has
    // ended its own.
    QVERIFY(dao().prepareDatabaseTransaction());
    QVERIFY(dao().commitDatabaseTransaction());
}

void TestKVDatabaseStores::statementStaysItsOwnAfterAskingTheConnectionForTheId_data()
{
    QTest::addColumn<bool>("kept");
    QTest::newRow("a kept statement") << true;
    QTest::newRow("a statement run again with new values") << false;
}

// An insert that inserts nothing leaves the id to the connection; the store's
// statement must still be itself for the next row.
void TestKVDatabaseStores::statementStaysItsOwnAfterAskingTheConnectionForTheId()
{
    // Both ways of reusing a statement go through the same steps: one kept by the access object
    // between calls, the other prepared once here and bound again.
    QFETCH(bool, kept);
    StatementProbe probe(KVTestDatabase::facade()->connectionName(), nullptr);
    const QSqlDatabase connection = m_pDatabase->connection();
    const QString insert = QStringLiteral("INSERT OR IGNORE INTO KVCategory (id, title, fk_user) VALUES (?, ?, 1)");
    QSqlQuery reused(connection);
    QVERIFY(reused.prepare(insert));
    // Returns the id of the inserted row, or -1 if the statement or the reading of the id fails.
    // Values are bound by position, so a second run overwrites those of the first.
    const auto store = [&](int id, const QString& title) {
        qlonglong newId = 0;
        const auto write = [&](QSqlQuery& query) {
            query.bindValue(0, id);
            query.bindValue(1, title);
            return query.exec() && probe.readLastInsertId(query, newId);
        };
        const bool stored = kept ? probe.withKeptQuery(connection, 1, insert, write) : write(reused);
        return stored ? newId : -1;
    };
    QCOMPARE(store(5, QStringLiteral("Sprachen")), 5LL);
    // The row stands already: nothing is inserted.
    store(5, QStringLiteral("Ignoriert"));
    QCOMPARE(store(6, QStringLiteral("Musik")), 6LL);
    // The inner query sorts by id because group_concat has no order of its own. The ignored title
    // must not appear, and row 6 must carry its own title, not one left from an earlier run.
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(title, ' ') FROM (SELECT title FROM KVCategory "
                                 "WHERE id IN (5, 6) ORDER BY id)")
                 .toString(),
             QStringLiteral("Sprachen Musik"));
}

void TestKVDatabaseStores::queryErrorLogsTypesAndLengthsOnly()
{
    const QString secret = QStringLiteral("geheimes-Passwort");
    QSqlQuery query(m_pDatabase->connection());
    query.prepare("INSERT INTO KVNothing (a, b, c) VALUES (?, ?, ?)");
    query.addBindValue(secret);
    query.addBindValue(QByteArray("\x01\x02\x03", 3));
    // A null string still has a type, so the log shows the type and then <null> instead of a
    // length.
    query.addBindValue(QVariant(QVariant::String));
    QVERIFY(!query.exec());
    // Collecting starts after the failed statement, so the count below covers printQueryError()
    // alone.
    KVLogMessages log;
    dao().printQueryError(query);
    const QStringList messages = log.messages();
    // Three leading lines plus two for each of the three bound values: 3 + 3 * 2 = 9.
    QCOMPARE(messages.size(), 9);
    QVERIFY(messages.at(0).startsWith("last error: "));
    QCOMPARE(messages.at(1), QStringLiteral("last query: INSERT INTO KVNothing (a, b, c) VALUES (?, ?, ?)"));
    QCOMPARE(messages.at(2), QStringLiteral("bound values: "));
    // The text has 17 characters and the byte array 3 bytes. Only these lengths may reach the log,
    // because bound values can hold passwords.
    QCOMPARE(messages.mid(3),
             (QStringList{QString("Typ: %1").arg(QMetaType::QString), "Value: <length 17>",
                          QString("Typ: %1").arg(QMetaType::QByteArray), "Value: <length 3>",
                          QString("Typ: %1").arg(QMetaType::QString), "Value: <null>"}));
    QVERIFY(!log.text().contains(secret));
}

void TestKVDatabaseStores::queryErrorWithoutValuesWritesThreeLines()
{
    QSqlQuery query(m_pDatabase->connection());
    QVERIFY(!query.exec("SELECT * FROM KVNothing"));
    KVLogMessages log;
    dao().printQueryError(query);
    // Without bound values the pairs of type and value lines drop out, which leaves 3 of the 9
    // lines seen in the previous test.
    QCOMPARE(log.messages().size(), 3);
}

void TestKVDatabaseStores::hardwareIdIsRecordedOnce()
{
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
    QVERIFY(KVTestDatabase::facade()->storeHardwareID(id));
    // Storing the same id again reports success but must not add a second row.
    QVERIFY(KVTestDatabase::facade()->storeHardwareID(id));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM devices").toInt(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT hardwareID FROM devices").toString(), id);
}

void TestKVDatabaseStores::serverAddressKeepsOneRow()
{
    // Preset to a marker, to prove that a failed load leaves the caller's variable alone.
    QString url = QStringLiteral("unchanged");
    QVERIFY(!KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QStringLiteral("unchanged"));
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://one.example"));
    // The second address replaces the first, so loading never has to choose between rows.
    QVERIFY(KVTestDatabase::facade()->storeServerURL("https://two.example"));
    QVERIFY(KVTestDatabase::facade()->loadServerURL(url));
    QCOMPARE(url, QStringLiteral("https://two.example"));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM server_url").toInt(), 1);
}

void TestKVDatabaseStores::optionWriteReplacesTheRowOfItsKey()
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    QVERIFY(KVTestDatabase::facade()->storeOption("printCrib", "1", time, true));
    // The id is remembered because the second write must keep it: the row of the key takes new
    // values and its identity stays.
    const int id = m_pDatabase->scalar("SELECT id FROM options WHERE key = 'printCrib'").toInt();
    QVERIFY(KVTestDatabase::facade()->storeOption("printCrib", "0", time.addSecs(1), false));
    QSqlQuery query(m_pDatabase->connection());
    // The aggregates allow the row count and the values to come from one query. With a count of 1,
    // min() is simply the value of that row.
    QVERIFY(query.exec("SELECT count(*), min(id), min(value), min(lastModified), min(changed) FROM options "
                       "WHERE key = 'printCrib'"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toInt(), id);
    QCOMPARE(query.value(2).toString(), QStringLiteral("0"));
    // The time is stored in milliseconds: 1700000000000 plus one second gives 1700000001000.
    QCOMPARE(query.value(3).toLongLong(), 1700000001000LL);
    QCOMPARE(query.value(4).toInt(), 0);

    QString value = QStringLiteral("unchanged");
    QVERIFY(!KVTestDatabase::facade()->loadOption("no_such_option", value));
    QCOMPARE(value, QStringLiteral("unchanged"));
    QVERIFY(KVTestDatabase::facade()->loadOption("printCrib", value));
    QCOMPARE(value, QStringLiteral("0"));
}

void TestKVDatabaseStores::optionWriteJoinsTheCallersTransaction()
{
    QSqlDatabase connection = m_pDatabase->connection();
    QVERIFY(connection.transaction());
    // The last argument, false, keeps storeOption() from handling a transaction itself. The write
    // then belongs to the one opened above, and the rollback removes it.
    QVERIFY(KVTestDatabase::facade()->storeOption("printCrib", "1", QDateTime::currentDateTimeUtc(), true, false));
    QVERIFY(connection.rollback());
    QCOMPARE(rawOption("printCrib"), QStringLiteral("missing"));
}

void TestKVDatabaseStores::storesFailWithoutConnection()
{
    m_pDatabase->close();
    QString value;
    QVERIFY(!KVTestDatabase::facade()->storeHardwareID("A"));
    QVERIFY(!KVTestDatabase::facade()->storeServerURL("https://x.example"));
    QVERIFY(!KVTestDatabase::facade()->storeOption("k", "v", QDateTime::currentDateTimeUtc(), true));
    QVERIFY(!KVTestDatabase::facade()->loadOption("k", value));
    // Unlike the loads and stores above, initialize() reports success even with the connection
    // closed.
    QVERIFY(KVTestDatabase::facade()->initialize());
}

void TestKVDatabaseStores::boxValuesStopAtTheFirstMissingKey()
{
    // Box 1 keeps its default of 50, box 2 holds text that reads as 0, and box 3 has no row.
    // Reading ends there, so boxes 3 to 6 keep the -1 they came in with.
    QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key = 'box_3_prob'"));
    storeRawOption("box_2_prob", "abc");
    int boxes[6] = {-1, -1, -1, -1, -1, -1};
    KVOptionController::getPropability(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5]);
    QCOMPARE(QVector<int>(boxes, boxes + 6), (QVector<int>{50, 0, -1, -1, -1, -1}));
    // The days are stored under other keys than the probabilities, so the deleted row does not
    // matter and all six values are overwritten.
    KVOptionController::getDay(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5]);
    QCOMPARE(QVector<int>(boxes, boxes + 6), (QVector<int>{1, 3, 10, 30, 50, 80}));
}

void TestKVDatabaseStores::boxValuesAreStoredWithOneTime()
{
    KVOptionController::setDay(2, 4, 8, 16, 32, 64);
    QSqlQuery query(m_pDatabase->connection());
    // In LIKE an underscore matches any character. With '!' as escape, "!_" is a literal
    // underscore and the bare one between them stands for the box number. The inner sort by key
    // puts the values in box order.
    QVERIFY(query.exec("SELECT group_concat(value, ','), count(DISTINCT lastModified), min(changed), "
                       "min(lastModified) FROM (SELECT * FROM options WHERE key LIKE 'box!__!_days' ESCAPE '!' "
                       "ORDER BY key)"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QStringLiteral("2,4,8,16,32,64"));
    // One distinct time over the six rows shows that they were written with a shared stamp. The
    // checks below require each row to be marked as changed and newer than the first-run time of
    // 1.
    QCOMPARE(query.value(1).toInt(), 1);
    QCOMPARE(query.value(2).toInt(), 1);
    QVERIFY(query.value(3).toLongLong() > 1);
}

void TestKVDatabaseStores::defaultFontFromTheOptions_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("bold");
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<bool>("isBold");
    QTest::newRow("defaults") << "12" << "0" << 12.0 << false;
    QTest::newRow("fraction") << "10.5" << "1" << 10.5 << true;
    // Bold is switched on by "1" in the row above; the word "true" does not count.
    QTest::newRow("word for bold") << "12" << "true" << 12.0 << false;
}

void TestKVDatabaseStores::defaultFontFromTheOptions()
{
    QFETCH(QString, size);
    QFETCH(QString, bold);
    QFETCH(double, pointSize);
    QFETCH(bool, isBold);
    storeRawOption("default_font_size", size);
    storeRawOption("default_font_bold", bold);
    const QFont font = KVOptionController::getCurrentDefaultFont();
    QCOMPARE(font.family(), QStringLiteral("Arial"));
    // Compared as a floating point size, since the whole-number point size would lose the half of
    // 10.5.
    QCOMPARE(font.pointSizeF(), pointSize);
    QCOMPARE(font.bold(), isBold);
    QVERIFY(!font.italic());
    QVERIFY(!font.underline());
}

void TestKVDatabaseStores::switchesAreCreatedOnFirstRead()
{
    // Created as the other first-run defaults: just after the epoch and not
    // changed, so that a value from another device wins over them.
    QVERIFY(!KVOptionController::getOptionIsCribAlwaysVisible());
    QCOMPARE(rawOption("always_show_crib"), QStringLiteral("0/0"));
    QVERIFY(!KVOptionController::getOptionTwistQuestionAnswer());
    // The getter said false while the row holds 1: this switch is stored inverted, so its default
    // differs from that of the crib switch.
    QCOMPARE(rawOption("twist_question_answer"), QStringLiteral("1/0"));
    // The larger of the two times is 1, so neither row was stamped with the current time.
    QCOMPARE(m_pDatabase->scalar("SELECT MAX(lastModified) FROM options WHERE key IN ('always_show_crib', "
                                 "'twist_question_answer')")
                 .toLongLong(),
             1LL);
    storeRawOption("always_show_crib", "1");
    QVERIFY(KVOptionController::getOptionIsCribAlwaysVisible());
    // Being non-zero is not enough: "1" turns the switch on, "2" does not.
    storeRawOption("always_show_crib", "2");
    QVERIFY(!KVOptionController::getOptionIsCribAlwaysVisible());
}

void TestKVDatabaseStores::twistSwitchIsStoredInverted_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("twisted");
    QTest::newRow("swapped") << "0" << true;
    QTest::newRow("not swapped") << "1" << false;
    // Text that is no number has the same effect as "0", which means swapped for this inverted
    // switch.
    QTest::newRow("not a number") << "x" << true;
}

void TestKVDatabaseStores::twistSwitchIsStoredInverted()
{
    QFETCH(QString, stored);
    QFETCH(bool, twisted);
    storeRawOption("twist_question_answer", stored);
    QCOMPARE(KVOptionController::getOptionTwistQuestionAnswer(), twisted);
    KVOptionController::setOptionTwistQuestionAnswer(true);
    // Setting true writes 0. The flag after the slash is now 1, where storeRawOption() had left 0,
    // so the write counts as a change by the user.
    QCOMPARE(rawOption("twist_question_answer"), QStringLiteral("0/1"));
}

void TestKVDatabaseStores::learnEngineMode()
{
    // Starts at -1 so that the 0 checked below must come from the stored default.
    int mode = -1;
    KVOptionController::getLearnEngineMode(mode);
    QCOMPARE(mode, 0);
    KVOptionController::setLearnEngineMode(2);
    KVOptionController::getLearnEngineMode(mode);
    QCOMPARE(mode, 2);
    QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key = 'current_learnengine'"));
    KVOptionController::getLearnEngineMode(mode);
    // With the row gone the getter leaves its argument alone, so the 2 from the previous read
    // remains. Callers need to set a fallback value before the call.
    QCOMPARE(mode, 2);
}

// The test class has Q_OBJECT and is defined in a source file, so its moc output is included
// below, after the class is known.
KV_TEST_MAIN(TestKVDatabaseStores)
#include "tst_kvdatabasestores.moc"
