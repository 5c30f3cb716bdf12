/*
 * Stores learning history records through the KVDatabase facade and loads them back by day,
 * method, device and exam. Every test gets a database of its own from init(), which cleanup()
 * deletes, so row counts and ids start afresh. Results are checked on two sides: through the
 * loaded or stored objects, and by SQL run directly on the test database, which shows what was
 * really written. The process runs in a time zone far from UTC, which makes any mix-up of local
 * and UTC days visible.
 */
#include <time.h>

#include <memory>

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

#include "KVDatabase.h"
#include "KVFakeClock.h"
#include "KVLearningHistory.h"
#include "KVLearningHistoryDao.h"
#include "KVLogger.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

namespace {

const QString Device = QStringLiteral("DEVICE-A");

// Stamps are given in UTC explicitly; without the time spec Qt would read them as local time in
// the zone set by initTestCase().
QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

}

class TestKVLearningHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void storeInsertsThenUpdatesItsRow();
    void rowReadsBackByPosition();
    void todayIsTheWholeUtcDay_data();
    void todayIsTheWholeUtcDay();
    void dayLoadTakesTheLastMatchingRow();
    void dayLoadMatchesMethodDeviceAndExam();
    void listStoreStopsAtTheFirstFailure_data();
    void listStoreStopsAtTheFirstFailure();
    void listStoreWithOwnDeviceIds();
    void operationsFailWithoutConnection();

private:
    std::unique_ptr<KVLearningHistory> record(int method, const QDateTime& day, int seconds) const;
    int rowCount() const;
    void refuseDurationOf(int seconds);

    // Owned by the test from init() to cleanup(). Deleting it by hand is needed because it has no
    // parent object.
    KVTestDatabase* m_pDatabase = nullptr;
    // Not deleted here. It is fetched again for every test, after the new database has been
    // created.
    KVDatabase* m_pFacade = nullptr;
};

void TestKVLearningHistory::initTestCase()
{
    // Far from UTC, so that a local day bound would miss rows of the UTC day.
    qputenv("TZ", "Pacific/Auckland");
    // Must follow the change of TZ, as it makes the C library take over the new value.
    tzset();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVLearningHistory::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    m_pFacade = KVTestDatabase::facade();
}

void TestKVLearningHistory::cleanup()
{
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

// The exam is left unset, and the tests find such rows with exam 0. The caller owns the result;
// the facade only gets the raw pointer, so a temporary record lives just until the end of the
// store statement.
std::unique_ptr<KVLearningHistory> TestKVLearningHistory::record(int method, const QDateTime& day,
                                                                 int seconds) const
{
    auto history = std::make_unique<KVLearningHistory>();
    history->setLearningMethod(KVLearningMethod(method));
    history->setCreationDateTime(day);
    history->setDurationInSeconds(seconds);
    history->setDeviceIDString(Device);
    return history;
}

int TestKVLearningHistory::rowCount() const
{
    // Counts without a condition, so rows marked as deleted are included.
    return m_pDatabase->scalar("SELECT COUNT(*) FROM KVLearningHistory").toInt();
}

// A trigger stands for a store the database refuses.
void TestKVLearningHistory::refuseDurationOf(int seconds)
{
    // The trigger fires on inserts only; updates still go through. ABORT undoes the failing
    // statement but keeps earlier writes of the same transaction, so whether those survive is up
    // to the code under test. A failing QVERIFY leaves only this helper and does not end the
    // calling test.
    QVERIFY(m_pDatabase->execute(QString("CREATE TRIGGER refuse BEFORE INSERT ON KVLearningHistory "
                                         "WHEN NEW.durationSecs = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(seconds)));
}

// The first store writes the new row's id into the object, and that id makes the second store an
// update. If it were not set, the second call would add another row and the count would be 2.
void TestKVLearningHistory::storeInsertsThenUpdatesItsRow()
{
    auto history = record(1, utc(2026, 3, 5, 10), 60);
    QVERIFY(m_pFacade->storeLearningHistory(history.get(), 1, Device, true));
    QVERIFY(history->getID() > 0);
    const int id = history->getID();
    history->setDurationInSeconds(120);
    QVERIFY(m_pFacade->storeLearningHistory(history.get(), 1, Device, true));
    QCOMPARE(history->getID(), id);
    QCOMPARE(rowCount(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT durationSecs FROM KVLearningHistory").toInt(), 120);
}

// Nearly every field gets a value of its own, such as 10 to 60 for the boxes, so two columns
// swapped by position show up at once. 0.75 is exact in binary, which lets the float be compared
// after the round trip.
void TestKVLearningHistory::rowReadsBackByPosition()
{
    auto history = record(2, utc(2026, 3, 5, 10), 61);
    history->setRightAnswerCount(7);
    history->setWrongAnswerCount(3);
    history->setNumberOfFileCardsAnswered(9);
    for (int box = 1; box <= 6; ++box)
        history->setCardsInBox(box, box * 10);
    history->setFactorOfSuccess(0.75f);
    history->setLearningHistoryCloudID(4711);
    history->setExam(33);
    history->setDurationInMs(61500);
    history->setStatus(KVConnection::KVObjectStatusRemoved);
    const QDateTime modified = history->getLastModified();
    // The device passed here differs from the one in the record, and the argument is what ends up
    // in the row. User 5 reaches the table as well.
    QVERIFY(m_pFacade->storeLearningHistory(history.get(), 5, "OTHER", true));
    QCOMPARE(m_pDatabase->scalar("SELECT deleted || '/' || changed || '/' || fk_user FROM KVLearningHistory")
                 .toString(),
             QString("1/1/5"));

    KVLearningHistory loaded;
    // The row is found although it is stored with deleted = 1, so the day load does not filter on
    // that flag.
    QVERIFY(m_pFacade->loadLearningHistoryForParticularDay(&loaded, 2, QDate(2026, 3, 5), "OTHER", 33));
    QCOMPARE(loaded.getID(), history->getID());
    QCOMPARE(loaded.getDurationInSeconds(), 61);
    QCOMPARE(loaded.getRightAnswerCount(), 7);
    QCOMPARE(loaded.getWrongAnswerCount(), 3);
    QCOMPARE(loaded.getNumberOfFileCardsAnswered(), 9);
    QCOMPARE(loaded.getCreationDateTime(), utc(2026, 3, 5, 10));
    for (int box = 1; box <= 6; ++box)
        QCOMPARE(loaded.getCardsInBox(box), box * 10);
    QCOMPARE(loaded.getFactorOfSuccess(), 0.75f);
    QCOMPARE(loaded.getLearningMethod().getID(), 2);
    QCOMPARE(loaded.getLearningHistoryCloudID(), 4711LL);
    // Compared as milliseconds since the epoch, which tests the instant alone and not how the
    // loaded value expresses its time zone.
    QCOMPARE(loaded.getLastModified().toMSecsSinceEpoch(), modified.toMSecsSinceEpoch());
    QCOMPARE(loaded.getDeviceIDString(), QString("OTHER"));
    QCOMPARE(loaded.getExam(), 33LL);
    QCOMPARE(loaded.getDurationInMs(), 61500LL);
    QVERIFY(!loaded.isModified());
    // The loaded object is active even though its row says deleted: the load does not carry the
    // flag over. It also counts as unmodified, despite changed = 1 in the row.
    QCOMPARE(loaded.getStatus(), KVConnection::KVObjectStatusActive);
}

// The day includes its first millisecond and 23:59:59.999, and the next midnight is already
// outside.
void TestKVLearningHistory::todayIsTheWholeUtcDay_data()
{
    QTest::addColumn<QDateTime>("stamp");
    QTest::addColumn<bool>("found");
    QTest::newRow("first millisecond") << utc(2026, 3, 5, 0) << true;
    QTest::newRow("noon") << utc(2026, 3, 5, 12) << true;
    QTest::newRow("last second") << utc(2026, 3, 5, 23, 59, 59).addMSecs(999) << true;
    QTest::newRow("next midnight") << utc(2026, 3, 6, 0) << false;
    QTest::newRow("day before") << utc(2026, 3, 4, 23, 59, 59) << false;
}

void TestKVLearningHistory::todayIsTheWholeUtcDay()
{
    QFETCH(QDateTime, stamp);
    QFETCH(bool, found);
    // At 22:00 UTC on 5 March it is already 11:00 on 6 March in Auckland, 13 hours ahead. Taking
    // the date from local time would search the wrong day and fail the rows from midnight and
    // before noon.
    KVFakeClock clock(utc(2026, 3, 5, 22));
    QVERIFY(m_pFacade->storeLearningHistory(record(0, stamp, 1).get(), 1, Device, true));
    KVLearningHistory loaded;
    QString device = Device;
    QCOMPARE(m_pFacade->loadLearningHistoryForToday(&loaded, 0, device, 0), found);
}

// Both rows match all the search keys. The duration of 20 identifies the one stored second, which
// also has the later hour.
void TestKVLearningHistory::dayLoadTakesTheLastMatchingRow()
{
    QVERIFY(m_pFacade->storeLearningHistory(record(0, utc(2026, 3, 5, 8), 10).get(), 1, Device, true));
    QVERIFY(m_pFacade->storeLearningHistory(record(0, utc(2026, 3, 5, 9), 20).get(), 1, Device, true));
    KVLearningHistory loaded;
    QVERIFY(m_pFacade->loadLearningHistoryForParticularDay(&loaded, 0, QDate(2026, 3, 5), Device, 0));
    QCOMPARE(loaded.getDurationInSeconds(), 20);
}

// Each failing load differs from the stored row in exactly one key: method, device, then exam. The
// last call uses the right value for all of them and proves that the misses come from the keys and
// not from a missing row.
void TestKVLearningHistory::dayLoadMatchesMethodDeviceAndExam()
{
    QVERIFY(m_pFacade->storeLearningHistory(record(1, utc(2026, 3, 5, 8), 10).get(), 1, Device, true));
    KVLearningHistory loaded;
    QVERIFY(!m_pFacade->loadLearningHistoryForParticularDay(&loaded, 0, QDate(2026, 3, 5), Device, 0));
    QVERIFY(!m_pFacade->loadLearningHistoryForParticularDay(&loaded, 1, QDate(2026, 3, 5), "OTHER", 0));
    QVERIFY(!m_pFacade->loadLearningHistoryForParticularDay(&loaded, 1, QDate(2026, 3, 5), Device, 9));
    QVERIFY(m_pFacade->loadLearningHistoryForParticularDay(&loaded, 1, QDate(2026, 3, 5), Device, 0));
}

// With a transaction of its own, the store rolls everything back and no row remains. Without one
// it leaves the first record's row in place, as undoing it is then the caller's decision.
void TestKVLearningHistory::listStoreStopsAtTheFirstFailure_data()
{
    QTest::addColumn<bool>("ownTransaction");
    QTest::addColumn<int>("rowsLeft");
    QTest::newRow("own transaction") << true << 0;
    QTest::newRow("caller's writes") << false << 1;
}

void TestKVLearningHistory::listStoreStopsAtTheFirstFailure()
{
    QFETCH(bool, ownTransaction);
    QFETCH(int, rowsLeft);
    // Refuses the second of the three records, so that one comes before the failure and one after
    // it.
    refuseDurationOf(2);
    std::unique_ptr<KVLearningHistory> owned[] = {record(0, utc(2026, 3, 5, 8), 1), record(0, utc(2026, 3, 5, 8), 2),
                                                  record(0, utc(2026, 3, 5, 8), 3)};
    QList<KVLearningHistory*> records{owned[0].get(), owned[1].get(), owned[2].get()};
    QVERIFY(!m_pFacade->storeLearningHistory(records, 1, Device, ownTransaction));
    QCOMPARE(rowCount(), rowsLeft);
    // The third record was never tried, so it has no id in either mode.
    QCOMPARE(owned[2]->getID(), 0);
    // After the rollback the first record must lose the id it was given. An object that kept it
    // would be treated as stored, and its next store would try to update a row that no longer
    // exists.
    if (ownTransaction)
        QCOMPARE(owned[0]->getID(), 0);
}

// This overload takes no device and writes each record's own. The inner query sorts by id, so the
// joined text follows the order of the list.
void TestKVLearningHistory::listStoreWithOwnDeviceIds()
{
    auto first = record(0, utc(2026, 3, 5, 8), 1);
    auto second = record(0, utc(2026, 3, 5, 8), 2);
    second->setDeviceIDString("OTHER");
    QList<KVLearningHistory*> records{first.get(), second.get()};
    QVERIFY(m_pFacade->storeLearningHistory(records, 3));
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(deviceID, ',') FROM (SELECT deviceID FROM KVLearningHistory "
                                 "ORDER BY id)")
                 .toString(),
             QString("DEVICE-A,OTHER"));
}

// Every store variant, and the load for today, has to report false once the connection is closed.
// The id stays 0, so the record can still be stored as new later on.
void TestKVLearningHistory::operationsFailWithoutConnection()
{
    m_pDatabase->close();
    auto history = record(0, utc(2026, 3, 5, 8), 1);
    QList<KVLearningHistory*> records{history.get()};
    QString device = Device;
    QVERIFY(!m_pFacade->storeLearningHistory(history.get(), 1, Device, true));
    QVERIFY(!m_pFacade->storeLearningHistory(records, 1, Device, true));
    QVERIFY(!m_pFacade->storeLearningHistory(records, 1));
    QVERIFY(!m_pFacade->loadLearningHistoryForToday(history.get(), 0, device, 0));
    QCOMPARE(history->getID(), 0);
}

KV_TEST_MAIN(TestKVLearningHistory)
#include "tst_kvlearninghistory.moc"
