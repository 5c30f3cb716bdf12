/*
 * Puts defects into a fresh test database and checks what repairDatabase() does about them,
 * through the tables and through the messages it logs. affectedRowsPerStatement() turns the logged
 * result lines into a list of row counts, so a test can tell how many rows each statement changed.
 * The log level is set once before the tests, and init() and cleanup() give each test a database
 * of its own.
 */
#include <QRegularExpression>
#include <QVector>
#include <QSqlQuery>
#include <QTest>

#include "KVDatabase.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

namespace {

// One defect per repair, none of them reachable by another repair.
const char* const DefectStatements[] = {
    "INSERT INTO KVCategory (id, title, deleted) VALUES (1, 'kept', 0), (2, 'gone', 1), (3, 'gone too', 1)",
    "INSERT INTO KVLesson (id, title, fk_category, deleted) VALUES (10, 'kept', 1, 0), (11, 'in gone category', 2, 0),"
    " (12, 'gone parent', 1, 1), (13, 'child', 1, 0), (14, 'gone', 1, 1), (15, 'gone with medium', 1, 1)",
    "UPDATE KVLesson SET fk_parent_lesson = 12 WHERE id = 13",
    "INSERT INTO KVLesson (id, title, fk_category, deleted, isMultimedia, mediaName)"
    " VALUES (16, 'movie lesson', 1, 0, 1, 'movie')",
    "INSERT INTO KVFileCard (id, cardType, question, fk_lesson_filecard, deleted) VALUES"
    " (100, 0, '<img src=\"kvimage_x\">', 10, 0), (101, 0, 'q', 14, 0), (102, 0, 'q', 10, 1),"
    " (103, 1, 'mc', 10, 0), (104, 0, 'q', 10, 0)",
    "INSERT INTO KVFilecardLearningMethod (fk_filecard, fk_learning_method_id, deleted) VALUES (102, 0, 0), (100, 0, 1)",
    "INSERT INTO KVFilecardStatistics (fk_filecard, deleted) VALUES (102, 0), (100, 1)",
    "INSERT INTO KVFilecardUserdata (id, fk_filecard, deleted) VALUES (200, 102, 0), (201, 100, 0), (202, 104, 1)",
    "INSERT INTO KVFilecardUserdataNote (fk_userdata, deleted, changed, cloudID, note) VALUES (201, 1, 0, 0, 'n')",
    "INSERT INTO KVMedia (mediaName, fk_filecard, fk_lesson, deleted) VALUES ('of gone card', 102, 0, 0),"
    " ('kvimage_x', 100, 0, 1), ('of gone lesson', 0, 15, 0), ('movie', 0, 16, 1)",
    "INSERT INTO KVLearnSelection (id, fk_category, deleted) VALUES (300, 3, 0), (301, 1, 1), (302, 1, 0)",
    "INSERT INTO KVLearnSelection_Lesson (fk_learn_selection, fk_lesson) VALUES (301, 10), (302, 999), (302, 10)",
    "INSERT INTO KVFileCardMC (file_id, checkbox, answer) VALUES (103, 1, NULL), (103, 0, 'b')",
};

// Result lines of one complete run. There is one more than there are repairs, because
// repairMCAnswers() accounts for two: 17 + 2 = 19.
const int RepairStatementCount = 19;
const int RepairCount = 18;

}

class TestKVSelfRepair : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void eachRepairFixesItsDefectOnce();
    void consistentDatabaseChangesNothing();
    void repairsStampTheRowsTheyChange();
    void failingStatementDoesNotStopTheOthers();
    void closedConnectionFailsEveryRepair();

private:
    QList<int> affectedRowsPerStatement(const KVLogMessages& log) const;

    // Made in init() and deleted in cleanup(); null between tests.
    KVTestDatabase* m_pDatabase = nullptr;
};

void TestKVSelfRepair::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVSelfRepair::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
}

void TestKVSelfRepair::cleanup()
{
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

// Gives the affected row counts in the order of the log, one for each result line; other messages
// are passed over.
QList<int> TestKVSelfRepair::affectedRowsPerStatement(const KVLogMessages& log) const
{
    // The first group takes the function's name and the second the row count, which may carry a
    // minus sign. The pattern follows the text of the logged line, so a change of that text
    // empties the list.
    static const QRegularExpression result(
        QStringLiteral("^Self-Repair-Result \\|\\|\\|\\| Function: (.+?), affected Rows: (-?\\d+), executed query: "));
    QList<int> rows;
    for (const QString& message : log.messages()) {
        const auto match = result.match(message);
        if (match.hasMatch())
            rows.append(match.captured(2).toInt());
    }
    return rows;
}

// Each statement must change exactly one row, which holds only while each defect is met by one
// statement. A new repair needs a defect of its own above and higher counts.
void TestKVSelfRepair::eachRepairFixesItsDefectOnce()
{
    for (const char* statement : DefectStatements)
        QVERIFY2(m_pDatabase->execute(statement), statement);
    // Starts collecting after the defects are in place, so that the list holds the repair's
    // messages.
    KVLogMessages log;
    QVERIFY(KVTestDatabase::facade()->repairDatabase());
    QVERIFY(log.messages().contains("SELF-REPAIR: starting..."));
    QCOMPARE(affectedRowsPerStatement(log), QVector<int>(RepairStatementCount, 1).toList());
    QCOMPARE(m_pDatabase->scalar("SELECT answer FROM KVFileCardMC WHERE file_id = 103 AND checkbox = 1").toString(),
             QString(""));
    // This medium was marked deleted although the question of card 100 still shows it; the repair
    // brings it back.
    QCOMPARE(m_pDatabase->scalar("SELECT deleted FROM KVMedia WHERE mediaName = 'kvimage_x'").toInt(), 0);

    // The second run finds nothing left: the statements run again and log 0 rows each.
    log.restart();
    QVERIFY(KVTestDatabase::facade()->repairDatabase());
    QCOMPARE(affectedRowsPerStatement(log), QVector<int>(RepairStatementCount, 0).toList());
}

// In a fresh database the 19 statements still run and log their results, but none of them changes
// a row.
void TestKVSelfRepair::consistentDatabaseChangesNothing()
{
    KVLogMessages log;
    QVERIFY(KVTestDatabase::facade()->repairDatabase());
    QCOMPARE(affectedRowsPerStatement(log), QVector<int>(RepairStatementCount, 0).toList());
    QVERIFY(!log.text().contains("SELF-REPAIR FAIL"));
}

void TestKVSelfRepair::repairsStampTheRowsTheyChange()
{
    for (const char* statement : DefectStatements)
        QVERIFY(m_pDatabase->execute(statement));
    // Taken before the repair, so a timestamp set by it cannot be smaller.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(KVTestDatabase::facade()->repairDatabase());
    QSqlQuery query(m_pDatabase->connection());
    // Lesson 11 is not deleted but lies in category 2, which is. The repair marks it deleted and
    // must also set its changed flag and its time.
    QVERIFY(query.exec("SELECT deleted, changed, object_changed_timestamp FROM KVLesson WHERE id = 11"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toInt(), 1);
    QCOMPARE(query.value(1).toInt(), 1);
    QVERIFY(query.value(2).toLongLong() >= before);
}

void TestKVSelfRepair::failingStatementDoesNotStopTheOthers()
{
    // Without this table repairMCAnswers() fails. Its two result lines are missing, one failure is
    // reported, and the other 19 - 2 = 17 statements still log their results.
    QVERIFY(m_pDatabase->execute("DROP TABLE KVFileCardMC"));
    KVLogMessages log;
    QVERIFY(!KVTestDatabase::facade()->repairDatabase());
    const QStringList messages = log.messages();
    QCOMPARE(messages.filter("SELF-REPAIR FAIL").size(), 1);
    QVERIFY(messages.contains("SELF-REPAIR FAIL: repairMCAnswers() == false"));
    QVERIFY(messages.filter("repairMCAnswers #").isEmpty());
    QCOMPARE(affectedRowsPerStatement(log).size(), RepairStatementCount - 2);
}

// With the connection closed each of the 18 repairs reports its own failure, and no statement gets
// as far as a result line.
void TestKVSelfRepair::closedConnectionFailsEveryRepair()
{
    m_pDatabase->close();
    KVLogMessages log;
    QVERIFY(!KVTestDatabase::facade()->repairDatabase());
    QCOMPARE(log.messages().filter("SELF-REPAIR FAIL").size(), RepairCount);
    QVERIFY(affectedRowsPerStatement(log).isEmpty());
}

KV_TEST_MAIN(TestKVSelfRepair)
#include "tst_kvselfrepair.moc"
