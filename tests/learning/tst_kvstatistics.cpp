/*
 * Checks the learning statistics at three levels: the series that sorts answers and durations into
 * days, weeks or months, the counts the facade takes from a database, and the controller's
 * summaries. Each test row gets a new database and a clock set to noon of 15 March 2026, fills the
 * tables through addCard, addHistory or plain SQL, and compares the result with fixed numbers or
 * with a second way of counting. Some tests also watch the cost of a count, by the statements run
 * or the pages read. The time zone belongs to the whole process, so cleanup sets it back after
 * each row.
 */
#include <time.h>

#include <cstring>
#include <memory>

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>
#include <sqlcipher/sqlite3.h>

#include "KVBusinessLogicObjectList.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFakeClock.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLogCapture.h"
#include "KVLogger.h"
#include "KVSqlCipherDriver.h"
#include "KVStatementCount.h"
#include "KVStatistic.h"
#include "KVStatisticsController.h"
#include "KVStatisticsDao.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// Lets this list be the type of a QTest data column, as in the expected right and wrong counts of
// the yearly test.
Q_DECLARE_METATYPE(QList<long long>)

namespace {

// Noon keeps a test time well away from midnight, so that a shift of an hour or two between local
// time and UTC does not move it to another date.
QDateTime localNoon(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Gives the form with milliseconds and a Z: noon of 15 March 2026 in Berlin, an hour ahead of UTC
// then, becomes 2026-03-15T11:00:00.000Z.
QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// A state whose due time lies that many seconds from a local midnight, the
// interval of its box (three days) before.
QString learnedBeforeMidnight(int daysFromToday, int seconds)
{
    const QDateTime midnight(QDate::currentDate().addDays(daysFromToday), QTime(0, 0));
    return utcText(midnight.addSecs(seconds - 3 * 86400));
}

using KVDueCounts = QMap<QDate, int>;

// A fixed zone makes local dates and their UTC texts the same on whatever machine the tests run.
const QByteArray TestZone = "Europe/Berlin";

void useZone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Where a change of the home view's count test is made.
enum ChangeRoute { ThisConnection, OtherConnection, WhileClosed };

const char* const OtherConnectionName = "other";

// The counts over many cards that the statistics page and the day record make.
enum CardCount {
    CardsInBoxes,
    NeverSeen,
    DueOfLessons,
    DueOfAllLessons,
    BoxCount,
    BoxCountOfExam,
    BoxCountOfDay,
    CardsOfLessons
};

// Whether a statement reads the cards or their learning states.
bool readsCardsOrStates(const char* sql)
{
    return std::strstr(sql, "FROM KVFileCard") != nullptr || std::strstr(sql, "FROM KVFilecardLearningMethod") != nullptr;
}

}

class TestKVStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bucketsOfEachMode_data();
    void bucketsOfEachMode();
    void answersOutsideTheBucketsAreDropped_data();
    void answersOutsideTheBucketsAreDropped();
    void yearlyMonthStartsAgainForALaterYear_data();
    void yearlyMonthStartsAgainForALaterYear();
    void unknownModeKeepsNothing();

    void boxCountsAddToTheCallersMap();
    void emptyLessonListsNeedNoQuery();
    void neverSeenCardsHaveNoLearnedTime();
    void neverSeenAsTheStatementCounted_data();
    void neverSeenAsTheStatementCounted();
    void neverSeenOfPlainTimesInMemory();
    void countsReadNoCardSides_data();
    void countsReadNoCardSides();
    void factorOfSuccessPerMethodAndExam_data();
    void factorOfSuccessPerMethodAndExam();
    void answersPerDayOfOneOrAllMethods();
    void durationsOfOneDayAreSummed();
    void cardsDuePerDate_data();
    void cardsDuePerDate();
    void cardsDueSkipBoxesWithoutInterval();
    void cardsDueOfSharedTimesAndBoxes();
    void homeviewCountsEveryDueDate();
    void homeviewDueDateOfOneState_data();
    void homeviewDueDateOfOneState();
    void homeviewReadsPlainTimesInMemory();
    void homeviewCountFollowsEveryChange_data();
    void homeviewCountFollowsEveryChange();
    void pageCountsAreKeptUntilAChange_data();
    void pageCountsAreKeptUntilAChange();

    void summaryOfBoxes_data();
    void summaryOfBoxes();
    void factorOfSuccessWeighsBoxesAndAnswers_data();
    void factorOfSuccessWeighsBoxesAndAnswers();
    void effortInMinutes();
    void lookoutAcrossAYearEnd();

private:
    void addCard(int id, int lesson, int method, int box, const QVariant& lastLearned);
    void addHistory(int method, qint64 exam, const QDateTime& day, int right, int wrong, int seconds);
    int countedCards(CardCount count);
    bool executeElsewhere(const QString& change) const;

    // Made in init and deleted in cleanup, so no row of a test sees the cards of another.
    KVTestDatabase* m_pDatabase = nullptr;
    // Fetched again from KVTestDatabase in init after the database is created; this class never
    // deletes it.
    KVDatabase* m_pFacade = nullptr;
    // Held by pointer so that cleanup can end the fake time and a test can put another clock in
    // its place.
    std::unique_ptr<KVFakeClock> m_pClock;
};

// The zone must be set before the data functions run, since some of them work out local midnights
// and UTC texts. QTest calls those before init, which would be too late for it.
void TestKVStatistics::initTestCase()
{
    useZone(TestZone);
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

// Runs before each data row, but after the test's data function. A data table is therefore built
// without this clock, and a test that needs another day gets it as a column or sets it in its
// body.
void TestKVStatistics::init()
{
    m_pClock = std::make_unique<KVFakeClock>(localNoon(2026, 3, 15));
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    m_pFacade = KVTestDatabase::facade();
}

// QTest runs this after a failed row too, so a test that stops early leaves no database, clock or
// foreign zone behind for the next one.
void TestKVStatistics::cleanup()
{
    delete m_pDatabase;
    m_pDatabase = nullptr;
    m_pClock.reset();
    useZone(TestZone);
}

// Adds one learning state, and its card if that is new. A null lastLearned is stored as NULL and
// an empty text as '', which the counts treat differently. The lesson's own row is not made here;
// a test whose count needs it inserts it. QVERIFY leaves only this helper, so after a failure the
// calling test still runs on, though it is marked as failed.
void TestKVStatistics::addCard(int id, int lesson, int method, int box, const QVariant& lastLearned)
{
    // OR IGNORE lets one card have states in several methods: a second call with the same id keeps
    // the card, and its lesson, as first added.
    QVERIFY(m_pDatabase->execute(
        QString("INSERT OR IGNORE INTO KVFileCard (id, fk_lesson_filecard) VALUES (%1, %2)").arg(id).arg(lesson)));
    const QString learned = lastLearned.isNull() ? "NULL" : "'" + lastLearned.toString() + "'";
    QVERIFY(m_pDatabase->execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                                         "fk_learning_method_id) VALUES (%1, %2, %3, %4)")
                                     .arg(id)
                                     .arg(box)
                                     .arg(learned)
                                     .arg(method)));
}

// Stores one record of answers and seconds through the facade. The day is turned into UTC first,
// so callers can pass local times; exam 0 stands for the plain records of a day.
void TestKVStatistics::addHistory(int method, qint64 exam, const QDateTime& day, int right, int wrong, int seconds)
{
    KVLearningHistory history;
    history.setLearningMethod(KVLearningMethod(method));
    history.setExam(exam);
    history.setCreationDateTime(day.toUTC());
    history.setRightAnswerCount(right);
    history.setWrongAnswerCount(wrong);
    history.setDurationInSeconds(seconds);
    QVERIFY(m_pFacade->storeLearningHistory(&history, 1, "DEVICE", true));
}

// The week row crosses a year with 53 weeks: 7 January 2027 lies in week 1 and the three weeks
// before it are 51, 52 and 53. The start of a series may lie before its first key: 7 December is
// still in week 50, and 15 November comes before the first month, December. Answers from that gap
// are loaded but have no bucket.
void TestKVStatistics::bucketsOfEachMode_data()
{
    QTest::addColumn<QDateTime>("today");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QDateTime>("since");
    QTest::newRow("weekly across a year end") << localNoon(2027, 1, 7) << int(KVStatistic::Weekly)
                                              << QList<int>{51, 52, 53, 1} << localNoon(2026, 12, 7);
    QTest::newRow("monthly") << localNoon(2026, 3, 15) << int(KVStatistic::Monthly) << QList<int>{12, 1, 2, 3}
                             << localNoon(2025, 11, 15);
    QTest::newRow("yearly") << localNoon(2026, 3, 15) << int(KVStatistic::Yearly)
                            << QList<int>{4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3} << localNoon(2025, 3, 15);
}

void TestKVStatistics::bucketsOfEachMode()
{
    QFETCH(QDateTime, today);
    QFETCH(int, mode);
    QFETCH(QList<int>, keys);
    QFETCH(QDateTime, since);
    m_pClock->set(today);
    // Braces are needed here: with round brackets the line would declare a function named series
    // that takes a parameter named mode.
    KVStatistic series{KVStatistic::KVStatisticPeriodMode(mode)};
    QCOMPARE(series.getListOfMonthsOrWeeks(), keys);
    QCOMPARE(series.getSince(), since.toUTC());
    QVERIFY(series.getListOfDates().isEmpty());
}

// With today at 15 March, the seven days begin on 9 March, so the 8th is the nearest day outside.
// The four months begin with December, so 20 November is outside although it lies after the start
// of the series, 15 November.
void TestKVStatistics::answersOutsideTheBucketsAreDropped_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("inside");
    QTest::addColumn<QDate>("outside");
    QTest::newRow("daily") << int(KVStatistic::Daily) << QDate(2026, 3, 9) << QDate(2026, 3, 8);
    QTest::newRow("monthly") << int(KVStatistic::Monthly) << QDate(2025, 12, 20) << QDate(2025, 11, 20);
}

void TestKVStatistics::answersOutsideTheBucketsAreDropped()
{
    QFETCH(int, mode);
    QFETCH(QDate, inside);
    QFETCH(QDate, outside);
    KVStatistic series{KVStatistic::KVStatisticPeriodMode(mode)};
    // Two inserts into one bucket must add up: 2 + 3 right and 1 + 0 wrong give the expected 5 and
    // 1.
    series.insertDatePair(inside, 2, 1);
    series.insertDatePair(inside, 3, 0);
    series.insertDatePair(outside, 9, 9);
    series.insertDurationToDatePair(inside, 1.5);
    series.insertDurationToDatePair(outside, 7.0);
    const bool daily = mode == KVStatistic::Daily;
    const QList<long long> expected{5, 1};
    QCOMPARE(daily ? series.getRightWrongForDate(inside) : series.getRightWrongForMonthOrWeek(inside.month()),
             expected);
    QVERIFY(daily ? series.getRightWrongForDate(outside).isEmpty()
                  : series.getRightWrongForMonthOrWeek(outside.month()).isEmpty());
    QCOMPARE(daily ? series.getLearndurationForDate(inside) : series.getLearndurationForMonthOrWeek(inside.month()),
             1.5);
    QCOMPARE(daily ? series.getLearndurationForDate(outside) : series.getLearndurationForMonthOrWeek(outside.month()),
             0.0);
    // A day inside the range but without answers also reads as an empty list. Only the list of
    // dates tells it from a day that was dropped.
    if (daily) {
        QCOMPARE(series.getListOfDates().first(), QDate(2026, 3, 9));
        QCOMPARE(series.getListOfDates().last(), QDate(2026, 3, 15));
        QVERIFY(series.getRightWrongForDate(QDate(2026, 3, 10)).isEmpty());
    }
}

// The yearly series has one bucket for March, yet starts on 15 March of last year, so late March
// 2025 and early March 2026 both land in it. Counts of the later year replace those of the earlier
// one, 10 and 10 giving way to 1 and 2. In the other order they are added: 1 + 10 and 2 + 10 give
// 11 and 12.
void TestKVStatistics::yearlyMonthStartsAgainForALaterYear_data()
{
    QTest::addColumn<QDate>("first");
    QTest::addColumn<QDate>("second");
    QTest::addColumn<QList<long long>>("counts");
    QTest::newRow("last year first") << QDate(2025, 3, 20) << QDate(2026, 3, 2) << QList<long long>{1, 2};
    QTest::newRow("this year first") << QDate(2026, 3, 2) << QDate(2025, 3, 20) << QList<long long>{11, 12};
}

void TestKVStatistics::yearlyMonthStartsAgainForALaterYear()
{
    QFETCH(QDate, first);
    QFETCH(QDate, second);
    QFETCH(QList<long long>, counts);
    KVStatistic series(KVStatistic::Yearly);
    const bool lastYearFirst = first.year() == 2025;
    series.insertDatePair(first, lastYearFirst ? 10 : 1, lastYearFirst ? 10 : 2);
    series.insertDatePair(second, lastYearFirst ? 1 : 10, lastYearFirst ? 2 : 10);
    series.insertDurationToDatePair(first, 4.0);
    series.insertDurationToDatePair(second, 6.0);
    QCOMPARE(series.getRightWrongForMonthOrWeek(3), counts);
    // Durations do not follow the rule of the counts: 4 and 6 minutes add up to 10 in either
    // order.
    QCOMPARE(series.getLearndurationForMonthOrWeek(3), 10.0);
}

// A mode number outside the enum must leave the series without dates or keys, and inserts into it
// must do nothing rather than fail.
void TestKVStatistics::unknownModeKeepsNothing()
{
    KVStatistic series{KVStatistic::KVStatisticPeriodMode(7)};
    series.insertDatePair(QDate(2026, 3, 15), 1, 1);
    series.insertDurationToDatePair(QDate(2026, 3, 15), 1.0);
    QVERIFY(series.getListOfDates().isEmpty());
    QVERIFY(series.getListOfMonthsOrWeeks().isEmpty());
    QVERIFY(series.getRightWrongForDate(QDate(2026, 3, 15)).isEmpty());
}

// The box counts are added to what the caller's map holds, while the never-seen number is
// overwritten. Cards 1 to 3 raise box 2 from 5 to 8 and card 4 makes the 1 of box 5. Card 5 is
// deleted, and the state in box 6 belongs to another method. None of the four counted cards has a
// learned time, hence 4.
void TestKVStatistics::boxCountsAddToTheCallersMap()
{
    addCard(1, 10, 0, 2, QVariant());
    addCard(2, 10, 0, 2, QVariant());
    addCard(3, 11, 0, 2, QVariant());
    addCard(4, 10, 0, 5, QVariant());
    addCard(5, 12, 0, 2, QVariant());
    addCard(1, 10, 1, 6, QVariant());
    QVERIFY(m_pDatabase->execute("UPDATE KVFileCard SET deleted = 1 WHERE id = 5"));
    QMap<int, int> counts{{2, 5}};
    int neverSeen = -1;
    QVERIFY(m_pFacade->countCardsInBoxesAndNeverSeen(counts, neverSeen, 0, {10, 11, 12}));
    // The extra brackets keep the macro from taking the commas of the map as separators of its own
    // arguments.
    QCOMPARE(counts, (QMap<int, int>{{2, 8}, {5, 1}}));
    QCOMPARE(neverSeen, 4);
}

void TestKVStatistics::countsReadNoCardSides_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("cards in boxes") << int(CardsInBoxes);
    QTest::newRow("never seen") << int(NeverSeen);
    QTest::newRow("outlook of lessons") << int(DueOfLessons);
    QTest::newRow("outlook of all lessons") << int(DueOfAllLessons);
    QTest::newRow("box count") << int(BoxCount);
    QTest::newRow("box count of an exam") << int(BoxCountOfExam);
    QTest::newRow("box count of a day") << int(BoxCountOfDay);
}

// Sides of several pages each: a count that read each card's row would read
// more pages than there are cards.
void TestKVStatistics::countsReadNoCardSides()
{
    QFETCH(int, count);
    const int cards = 200;
    // The exam number 7 of this lesson is the one countedCards asks for when it counts the boxes
    // of an exam.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category, learngroupexam) VALUES (10, 'L', 1, 7)"));
    // Odd ids get no learned time and even ids today's, so the counts of never-seen cards and of
    // cards learned on this day must give 100 of 200, the others 200.
    for (int id = 1; id <= cards; ++id)
        addCard(id, 10, 1, 2, id % 2 ? QVariant() : QVariant(utcText(localNoon(2026, 3, 15))));
    QVERIFY(m_pDatabase->execute(QString("UPDATE KVFileCard SET question = '%1', answer = '%1', crib = '%1'")
                                     .arg(QString(3000, QLatin1Char('x')))));
    sqlite3* connection = static_cast<KVSqlCipherDriver*>(m_pDatabase->connection().driver())->connection();
    // Inserting the cards has left their pages in the cache. They are released first, since a
    // count served from there would show few misses whatever it read.
    sqlite3_db_release_memory(connection);
    int misses = 0;
    int highest = 0;
    // The last argument, 1, sets the counter of misses back to zero, so that the second call
    // reports only those of the count between them.
    sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 1);
    const int counted = countedCards(CardCount(count));
    sqlite3_db_status(connection, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highest, 0);
    QCOMPARE(counted, count == NeverSeen || count == BoxCountOfDay ? cards / 2 : cards);
    // The limit is one miss for each card. Three sides of 3000 letters fill several pages, so a
    // count that went through the card rows would pass 200, while one answered from smaller
    // structures stays below.
    QVERIFY2(misses < cards, qPrintable(QString::number(misses)));
}

// Runs one kind of count and brings its result down to a single number, so that the tests of cost
// and of kept counts can treat all kinds alike. It always asks for method 1, and for lesson 10
// where a list of lessons is needed.
int TestKVStatistics::countedCards(CardCount count)
{
    QMap<int, int> boxes;
    int total = 0;
    QMap<QDate, int> due;
    const QDate today = QDate(2026, 3, 15);
    // The outlook counts only into days already in the map, so the map has to hold the due date of
    // each test card. Those in box 2 fall due on 18 March, well inside the 31 days from 14 March
    // on.
    for (int day = -1; day < 30; ++day)
        due.insert(today.addDays(day), 0);
    switch (count) {
    case CardsInBoxes:
        m_pFacade->countCardsInBoxesAndNeverSeen(boxes, total, 1, {10});
        // The call has written the never-seen number into total. It is cleared because the sum of
        // the boxes is added to total below.
        total = 0;
        break;
    case NeverSeen:
        m_pFacade->countCardsInBoxesAndNeverSeen(boxes, total, 1, {10});
        return total;
    case DueOfLessons:
    case DueOfAllLessons:
        // An empty list means all lessons to the outlook, unlike in countCardsInBoxesAndNeverSeen,
        // where it means none.
        m_pFacade->loadCountCardsToLearnForWeekStatistic(due, count == DueOfLessons ? QList<int>{10} : QList<int>{},
                                                         1);
        for (int cardsOfDay : due)
            total += cardsOfDay;
        return total;
    case BoxCount:
    case BoxCountOfExam:
        // The invalid date-time asks for no particular day and exam 0 for no particular exam, so
        // cards never learned are counted too.
        m_pFacade->retrieveNumberOfFilecardsInBoxes(boxes, 1, QDateTime(), count == BoxCountOfExam ? 7 : 0);
        break;
    case BoxCountOfDay:
        m_pFacade->retrieveNumberOfFilecardsInBoxes(boxes, 1, localNoon(2026, 3, 15).toUTC(), 0);
        break;
    // Goes through the lessons of category 1, so only a test that has inserted a lesson there gets
    // a number other than 0.
    case CardsOfLessons: {
        KVCategory category;
        category.setID(1);
        KVBusinessLogicObjectList<KVLesson> lessons;
        m_pFacade->loadAllLessonsForCategory(&category, lessons);
        for (const KVLesson* lesson : lessons)
            total += lesson->getFilecardCount();
        return total;
    }
    }
    for (int cardsOfBox : boxes)
        total += cardsOfBox;
    return total;
}

// The closed database proves that nothing is queried: an empty list still succeeds, and the same
// call with a lesson fails. With no lessons the caller's map is emptied, whereas otherwise counts
// are added to it.
void TestKVStatistics::emptyLessonListsNeedNoQuery()
{
    m_pDatabase->close();
    QMap<int, int> counts{{2, 5}};
    int neverSeen = 7;
    QVERIFY(m_pFacade->countCardsInBoxesAndNeverSeen(counts, neverSeen, 0, {}));
    QVERIFY(counts.isEmpty());
    QCOMPARE(neverSeen, 0);
    QVERIFY(!m_pFacade->countCardsInBoxesAndNeverSeen(counts, neverSeen, 0, {1}));
}

// Both no time at all and the epoch mean never seen, so cards 1 and 2 count. Card 3 has been
// learned, and card 4 has no time but belongs to method 0.
void TestKVStatistics::neverSeenCardsHaveNoLearnedTime()
{
    addCard(1, 10, 1, 1, QVariant());
    addCard(2, 10, 1, 1, utcText(QDateTime::fromMSecsSinceEpoch(0)));
    addCard(3, 10, 1, 3, utcText(localNoon(2026, 3, 14)));
    addCard(4, 10, 0, 1, QVariant());
    int count = -1;
    QMap<int, int> boxes;
    QVERIFY(m_pFacade->countCardsInBoxesAndNeverSeen(boxes, count, 1, {10}));
    QCOMPARE(count, 2);
}

// The values are SQL literals put into the statement as they stand, quotes included, so that
// numbers and blobs can be stored as well as texts. No expected number is given, because the old
// statement in the test supplies it for each row.
void TestKVStatistics::neverSeenAsTheStatementCounted_data()
{
    QTest::addColumn<QString>("learned");
    QTest::newRow("no time") << "NULL";
    QTest::newRow("empty") << "''";
    QTest::newRow("the epoch") << "'1970-01-01T00:00:00.000Z'";
    QTest::newRow("the epoch in seconds") << "'1970-01-01T00:00:00Z'";
    QTest::newRow("a millisecond after") << "'1970-01-01T00:00:00.001Z'";
    QTest::newRow("a millisecond before") << "'1969-12-31T23:59:59.999Z'";
    QTest::newRow("a second after") << "'1970-01-01T00:00:01Z'";
    QTest::newRow("learned") << "'2026-03-14T09:00:00.000Z'";
    QTest::newRow("year one") << "'0001-01-01T00:00:00.000Z'";
    QTest::newRow("year zero") << "'0000-06-01T00:00:00.000Z'";
    QTest::newRow("no T") << "'1970-01-01 00:00:00'";
    QTest::newRow("an offset") << "'1970-01-01T01:00:00.000+01:00'";
    QTest::newRow("lower-case z") << "'1970-01-01T00:00:00.000z'";
    QTest::newRow("day beyond the month") << "'1970-02-30T00:00:00.000Z'";
    QTest::newRow("day beyond the month, before") << "'1969-02-30T00:00:00.000Z'";
    QTest::newRow("hour 24") << "'1969-12-31T24:00:00.000Z'";
    QTest::newRow("minute 60") << "'1969-12-31T23:60:00.000Z'";
    QTest::newRow("a sign in the year") << "'-970-01-01T00:00:00.000Z'";
    QTest::newRow("a word") << "'gestern'";
    QTest::newRow("now") << "'now'";
    QTest::newRow("integer zero") << "0";
    QTest::newRow("julian day after") << "2440588";
    QTest::newRow("julian day of the epoch") << "2440587.5";
    QTest::newRow("julian day as text") << "'2440587'";
    QTest::newRow("empty blob") << "x''";
    QTest::newRow("blob of the epoch") << "CAST('1970-01-01T00:00:00.000Z' AS BLOB)";
    QTest::newRow("blob of a learned time") << "CAST('2026-03-14T09:00:00.000Z' AS BLOB)";
}

// Odd learned times, as the one statement counted them before the never-seen
// cards were told apart in memory.
void TestKVStatistics::neverSeenAsTheStatementCounted()
{
    QFETCH(QString, learned);
    // A card with a plain learned time stands beside the odd one, so both forms are handled in the
    // same count. It is never among the never seen, which leaves 0 or 1 as the answer.
    addCard(1, 10, 1, 2, QStringLiteral("2026-03-14T09:00:00.000Z"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCard (id, fk_lesson_filecard) VALUES (2, 10)"));
    // addCard would put quotes around the value and turn a number or a blob into text, so the
    // state is inserted directly.
    QVERIFY(m_pDatabase->execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                                         "fk_learning_method_id) VALUES (2, 1, %1, 1)")
                                     .arg(learned)));
    QSqlQuery old(QSqlDatabase::database(m_pFacade->connectionName()));
    // For a text SQLite can't read as a time, julianday gives NULL and the comparison is not true.
    // A word such as gestern is therefore not counted as never seen. The statement names no
    // lesson, which does no harm as both cards are in lesson 10.
    QVERIFY(old.exec("SELECT count(*) FROM KVFilecardLearningMethod m WHERE m.fk_learning_method_id = 1 AND m.deleted = 0 "
                     "AND (m.lastLearned IS NULL OR m.lastLearned = '' OR julianday(m.lastLearned) <= "
                     "julianday('1970-01-01T00:00:00.000Z'))"));
    QVERIFY(old.next());
    QMap<int, int> boxes;
    int neverSeen = -1;
    QVERIFY(m_pFacade->countCardsInBoxesAndNeverSeen(boxes, neverSeen, 1, {10}));
    QCOMPARE(neverSeen, old.value(0).toInt());
    // The boxes don't depend on the learned time: the odd state counts in box 1 even where its
    // time can't be read.
    QCOMPARE(boxes, (QMap<int, int>{{1, 1}, {2, 1}}));
}

// The program's own form of time needs no date function of SQLite.
void TestKVStatistics::neverSeenOfPlainTimesInMemory()
{
    addCard(1, 10, 1, 1, QStringLiteral("1970-01-01T00:00:00.000Z"));
    addCard(2, 10, 1, 1, QStringLiteral("1970-01-01T00:00:00Z"));
    addCard(3, 10, 1, 3, utcText(localNoon(2026, 3, 14)));
    addCard(4, 10, 1, 1, QVariant());
    // Watches from here until the end of the test for statements that contain julianday. It has to
    // exist before the count is made, as it is asked for its number afterwards.
    const KVStatementCount converting(QSqlDatabase::database(m_pFacade->connectionName()),
                                      [](const char* sql) { return std::strstr(sql, "julianday") != nullptr; });
    QMap<int, int> boxes;
    int neverSeen = -1;
    QVERIFY(m_pFacade->countCardsInBoxesAndNeverSeen(boxes, neverSeen, 1, {10}));
    // Cards 1, 2 and 4 are never seen: the epoch with milliseconds, the epoch in whole seconds and
    // no time at all.
    QCOMPARE(neverSeen, 3);
    QCOMPARE(converting.count(), 0);
}

// The records of exam 0 give 3 right of 4 answers, 0.75. Had the exam's record been mixed in, it
// would be 4 of 6; had method 1's five wrong answers been, 3 of 9. Without answers the factor is 0
// and not a division by zero.
void TestKVStatistics::factorOfSuccessPerMethodAndExam_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<qint64>("exam");
    QTest::addColumn<double>("factor");
    QTest::newRow("day records") << 0 << qint64(0) << 0.75;
    QTest::newRow("one exam") << 0 << qint64(9) << 0.5;
    QTest::newRow("no answers") << 2 << qint64(0) << 0.0;
}

void TestKVStatistics::factorOfSuccessPerMethodAndExam()
{
    QFETCH(int, method);
    QFETCH(qint64, exam);
    QFETCH(double, factor);
    addHistory(0, 0, localNoon(2026, 3, 14), 2, 1, 0);
    addHistory(0, 0, localNoon(2026, 3, 15), 1, 0, 0);
    addHistory(0, 9, localNoon(2026, 3, 15), 1, 1, 0);
    addHistory(1, 0, localNoon(2026, 3, 15), 0, 5, 0);
    // Starts at a value no factor can have, so a call that leaves the result untouched is noticed.
    double result = -1;
    QVERIFY(m_pFacade->getFactorOfSuccessBasedOnRightWrong(result, method, exam, 0));
    QCOMPARE(result, factor);
}

// Method -1 stands for all methods: 2 + 3 right and 1 + 4 wrong on 14 March. The record of 1 March
// lies before the seven days and must not show up.
void TestKVStatistics::answersPerDayOfOneOrAllMethods()
{
    addHistory(0, 0, localNoon(2026, 3, 14), 2, 1, 0);
    addHistory(1, 0, localNoon(2026, 3, 14), 3, 4, 0);
    addHistory(1, 0, localNoon(2026, 3, 1), 9, 9, 0);
    KVStatistic all(KVStatistic::Daily);
    QVERIFY(m_pFacade->getRightWrongAnswerCountSince(all.getSince().toMSecsSinceEpoch(), all, -1));
    QCOMPARE(all.getRightWrongForDate(QDate(2026, 3, 14)), (QList<long long>{5, 5}));
    KVStatistic longTime(KVStatistic::Daily);
    QVERIFY(m_pFacade->getRightWrongAnswerCountSince(longTime.getSince().toMSecsSinceEpoch(), longTime, 1));
    QCOMPARE(longTime.getRightWrongForDate(QDate(2026, 3, 14)), (QList<long long>{3, 4}));
    KVStatistic none(KVStatistic::Daily);
    // No records for the method makes the call return false, so here false does not have to mean a
    // failed query.
    QVERIFY(!m_pFacade->getRightWrongAnswerCountSince(none.getSince().toMSecsSinceEpoch(), none, 2));
}

// The two records come from different methods but have the same creation time, which is the key in
// milliseconds. Their seconds are added, 600 + 300.
void TestKVStatistics::durationsOfOneDayAreSummed()
{
    const QDateTime day = localNoon(2026, 3, 14);
    addHistory(0, 0, day, 0, 0, 600);
    addHistory(1, 0, day, 0, 0, 300);
    QMap<long long, long long> durations;
    QVERIFY(m_pFacade->getLearndurationPerDaySince(0, durations));
    QCOMPARE(durations, (QMap<long long, long long>{{day.toMSecsSinceEpoch(), 900}}));
}

// Box 2 has an interval of three days: learned on 14 March means due on the 17th, two days from
// today, and a due date already past counts as today. Half past midnight on the 15th is still the
// 14th in UTC, so counting from the UTC date would give 2 instead of 3. Never-learned cards count
// from today, so box 4 gives 30 days; a text that is no date-time counts as due today.
void TestKVStatistics::cardsDuePerDate_data()
{
    QTest::addColumn<QVariant>("lastLearned");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("daysFromToday");
    QTest::newRow("yesterday, box 2") << QVariant(utcText(localNoon(2026, 3, 14))) << 2 << 2;
    QTest::newRow("ten days ago, box 2") << QVariant(utcText(localNoon(2026, 3, 5))) << 2 << 0;
    QTest::newRow("just after local midnight counts on its local date")
        << QVariant(utcText(QDateTime(QDate(2026, 3, 15), QTime(0, 30)))) << 2 << 3;
    QTest::newRow("never learned, box 1") << QVariant(utcText(QDateTime::fromMSecsSinceEpoch(0))) << 1 << 0;
    QTest::newRow("never learned, box 4") << QVariant(utcText(QDateTime::fromMSecsSinceEpoch(0))) << 4 << 30;
    QTest::newRow("no time, box 2") << QVariant() << 2 << 3;
    QTest::newRow("no date-time") << QVariant("soon") << 3 << 0;
}

void TestKVStatistics::cardsDuePerDate()
{
    QFETCH(QVariant, lastLearned);
    QFETCH(int, box);
    QFETCH(int, daysFromToday);
    addCard(1, 10, 1, box, lastLearned);
    const QDate today(2026, 3, 15);
    QMap<QDate, int> due;
    for (int day = 0; day <= 30; ++day)
        due.insert(today.addDays(day), 0);
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekStatistic(due, {10}, 1));
    // Checks all 31 days and not just the expected one, so a card counted twice or on a second day
    // fails too.
    for (auto entry = due.cbegin(); entry != due.cend(); ++entry)
        QCOMPARE(entry.value(), entry.key() == today.addDays(daysFromToday) ? 1 : 0);
}

// Boxes 7 and 0 have no interval, so their cards are left out with one log message each and the
// call still succeeds. Card 3 is long overdue and counts today; it is in another lesson than the
// first two, and the -1 in the list stands for all lessons.
void TestKVStatistics::cardsDueSkipBoxesWithoutInterval()
{
    addCard(1, 10, 1, 7, utcText(localNoon(2026, 3, 14)));
    addCard(2, 10, 1, 0, utcText(localNoon(2026, 3, 14)));
    addCard(3, 11, 1, 1, utcText(localNoon(2026, 3, 5)));
    QMap<QDate, int> due{{QDate(2026, 3, 15), 0}};
    KVLogCapture log;
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekStatistic(due, {-1}, 1));
    QCOMPARE(due.value(QDate(2026, 3, 15)), 1);
    QCOMPARE(log.count("has no interval"), 2);
}

// States that share a learned time and a box fall due together; no time
// and an empty one are not the same time.
void TestKVStatistics::cardsDueOfSharedTimesAndBoxes()
{
    const QString yesterday = utcText(localNoon(2026, 3, 14));
    addCard(1, 10, 1, 2, QVariant());
    addCard(2, 10, 1, 2, QVariant());
    addCard(3, 10, 1, 2, QVariant(QStringLiteral("")));
    addCard(4, 10, 1, 2, yesterday);
    addCard(5, 11, 1, 2, yesterday);
    addCard(6, 10, 1, 3, yesterday);
    addCard(7, 10, 0, 2, yesterday);
    addCard(8, 10, 1, 2, yesterday);
    QVERIFY(m_pDatabase->execute("UPDATE KVFileCard SET deleted = 1 WHERE id = 8"));
    QMap<QDate, int> due;
    for (int day = 0; day <= 5; ++day)
        due.insert(QDate(2026, 3, 15).addDays(day), 0);
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekStatistic(due, {10}, 1));
    // From today: the empty time; yesterday's of box 2 (box 3's falls due after these days); the two without a time.
    QCOMPARE(due.values(), (QList<int>{1, 0, 1, 2, 0, 0}));
}

// Here the map starts empty and the count puts in the dates itself, unlike the outlook, which
// fills only the days it is given. Cards 2 and 3, never learned and long overdue, both count
// today; card 1 has two of its three days left; card 4 is of another method.
void TestKVStatistics::homeviewCountsEveryDueDate()
{
    const QDateTime now = QDateTime::currentDateTime();
    addCard(1, 10, 1, 2, utcText(now.addDays(-1)));
    addCard(2, 10, 1, 1, QVariant());
    addCard(3, 10, 1, 1, utcText(now.addDays(-20)));
    addCard(4, 10, 0, 1, QVariant());
    QMap<QDate, int> due;
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekHomeview(due));
    QCOMPARE(due, (QMap<QDate, int>{{now.date(), 2}, {now.addDays(2).date(), 1}}));
}

// The dates are taken relative to the current day, as the home view's count is tested against the
// current time. Box 3 has three days in this test and box 2 one, so learned a day ago in box 3
// means due in two days, in whichever form the time is written. A state without a time is due
// today even in box 3, and a text that is no date-time is counted under an invalid date.
void TestKVStatistics::homeviewDueDateOfOneState_data()
{
    QTest::addColumn<QVariant>("lastLearned");
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("change");
    QTest::addColumn<KVDueCounts>("expected");
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    const QString none;
    QTest::newRow("never learned") << QVariant() << 3 << none << KVDueCounts{{today, 1}};
    QTest::newRow("empty time") << QVariant("") << 3 << none << KVDueCounts{{today, 1}};
    QTest::newRow("no date-time") << QVariant("yesterday") << 2 << none << KVDueCounts{{QDate(), 1}};
    QTest::newRow("overdue") << QVariant(utcText(now.addDays(-10))) << 3 << none << KVDueCounts{{today, 1}};
    QTest::newRow("due a second before a local midnight")
        << QVariant(learnedBeforeMidnight(3, -1)) << 3 << none << KVDueCounts{{today.addDays(2), 1}};
    QTest::newRow("due at a local midnight")
        << QVariant(learnedBeforeMidnight(3, 0)) << 3 << none << KVDueCounts{{today.addDays(3), 1}};
    QTest::newRow("learned in whole seconds")
        << QVariant(now.addDays(-1).toUTC().toString(Qt::ISODate)) << 3 << none << KVDueCounts{{today.addDays(2), 1}};
    QTest::newRow("learned a day ago, a blank for the T")
        << QVariant(now.addDays(-1).toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) << 3 << none
        << KVDueCounts{{today.addDays(2), 1}};
    QTest::newRow("learned a day ago, with an offset from UTC")
        << QVariant(now.addDays(-1).toOffsetFromUtc(-5 * 3600).toString(Qt::ISODate)) << 3 << none
        << KVDueCounts{{today.addDays(2), 1}};
    QTest::newRow("learned on a day past its month's end") << QVariant("2020-02-31T12:00:00.000Z") << 3 << none
                                                            << KVDueCounts{{today, 1}};
    QTest::newRow("box without interval")
        << QVariant(utcText(now.addDays(-2))) << 5 << none << KVDueCounts{{today, 1}};
    QTest::newRow("state deleted") << QVariant() << 1 << "UPDATE KVFilecardLearningMethod SET deleted = 1"
                                   << KVDueCounts{};
    QTest::newRow("card deleted") << QVariant() << 1 << "UPDATE KVFileCard SET deleted = 1" << KVDueCounts{};
    QTest::newRow("card missing") << QVariant() << 1 << "DELETE FROM KVFileCard" << KVDueCounts{};
    QTest::newRow("other method") << QVariant() << 1 << "UPDATE KVFilecardLearningMethod SET fk_learning_method_id = 2"
                                  << KVDueCounts{};
}

// The home view counts each long-time state on the day it falls due: its
// last-learned time plus its box's interval, or today when that has passed.
void TestKVStatistics::homeviewDueDateOfOneState()
{
    QFETCH(QVariant, lastLearned);
    QFETCH(int, box);
    QFETCH(QString, change);
    QFETCH(KVDueCounts, expected);
    // The intervals come from the options table. Only boxes 2 and 3 are given one, so that box 5
    // can serve as the box without interval.
    QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key LIKE 'box%'"));
    QVERIFY(m_pDatabase->execute("INSERT INTO options (key, value) VALUES ('box_2_days', '1'), ('box_3_days', '3')"));
    addCard(1, 10, 1, box, lastLearned);
    // The change is made after the card is added, so the rows about deleted, missing or
    // other-method cards start from a state that would have counted.
    if (!change.isEmpty())
        QVERIFY(m_pDatabase->execute(change));
    KVDueCounts due;
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekHomeview(due));
    QCOMPARE(due, expected);
}

// A collection's learned times, in the form the program writes, are counted
// without a date conversion of the database for each state.
void TestKVStatistics::homeviewReadsPlainTimesInMemory()
{
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key LIKE 'box%'"));
    QVERIFY(m_pDatabase->execute("INSERT INTO options (key, value) VALUES ('box_2_days', '1'), ('box_3_days', '3')"));
    addCard(1, 10, 1, 3, utcText(now.addDays(-1)));
    addCard(2, 10, 1, 2, utcText(now.addDays(-4)));
    addCard(3, 10, 1, 3, QStringLiteral("1970-01-01T00:00:00.000Z"));
    const KVStatementCount converting(QSqlDatabase::database(m_pFacade->connectionName()),
                                      [](const char* sql) { return std::strstr(sql, "strftime") != nullptr; });
    KVDueCounts due;
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekHomeview(due));
    QCOMPARE(due, (KVDueCounts{{now.date(), 2}, {now.addDays(2).date(), 1}}));
    QCOMPARE(converting.count(), 0);
}

void TestKVStatistics::homeviewCountFollowsEveryChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("route");
    QTest::addColumn<QByteArray>("firstZone");
    QTest::addColumn<QByteArray>("secondZone");
    // Moves card 1 from a day ago to now, so with the two days of box 2 its due date goes from
    // tomorrow to the day after.
    const QString learnedNow = QStringLiteral("UPDATE KVFilecardLearningMethod SET lastLearned = '%1' WHERE fk_filecard = 1")
                                   .arg(utcText(QDateTime::currentDateTime()));
    // Gives card 2 a second state, in box 1 and without a time, which adds one to today's count.
    QTest::newRow("state added") << "INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                    "fk_learning_method_id) VALUES (2, 1, 1)"
                                 << int(ThisConnection) << TestZone << TestZone;
    QTest::newRow("learned again") << learnedNow << int(ThisConnection) << TestZone << TestZone;
    QTest::newRow("other box") << "UPDATE KVFilecardLearningMethod SET currentBox = 3 WHERE fk_filecard = 1"
                               << int(ThisConnection) << TestZone << TestZone;
    QTest::newRow("other interval") << "UPDATE options SET value = '6' WHERE key = 'box_3_days'"
                                    << int(ThisConnection) << TestZone << TestZone;
    QTest::newRow("state deleted") << "UPDATE KVFilecardLearningMethod SET deleted = 1 WHERE fk_filecard = 3"
                                   << int(ThisConnection) << TestZone << TestZone;
    QTest::newRow("card deleted") << "UPDATE KVFileCard SET deleted = 1 WHERE id = 2" << int(ThisConnection)
                                  << TestZone << TestZone;
    QTest::newRow("card removed") << "DELETE FROM KVFileCard WHERE id = 2" << int(ThisConnection) << TestZone
                                  << TestZone;
    QTest::newRow("through another connection") << learnedNow << int(OtherConnection) << TestZone << TestZone;
    QTest::newRow("while the database was closed") << learnedNow << int(WhileClosed) << TestZone << TestZone;
    // 25 hours apart: today differs whatever the time of the run.
    QTest::newRow("other time zone") << QString() << int(ThisConnection) << QByteArray("Pacific/Pago_Pago")
                                     << QByteArray("Pacific/Kiritimati");
}

// The home view counts at every entry; a count kept from before must never
// outlive a change of what it counts.
void TestKVStatistics::homeviewCountFollowsEveryChange()
{
    QFETCH(QString, change);
    QFETCH(int, route);
    QFETCH(QByteArray, firstZone);
    QFETCH(QByteArray, secondZone);
    // The first count is made in one zone and the second in another. For most rows both are the
    // same; the last row changes nothing but the zone.
    useZone(firstZone);
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(m_pDatabase->execute("DELETE FROM options WHERE key LIKE 'box%'"));
    QVERIFY(m_pDatabase->execute("INSERT INTO options (key, value) VALUES ('box_2_days', '2'), ('box_3_days', '4')"));
    addCard(1, 10, 1, 2, utcText(now.addDays(-1)));
    addCard(2, 10, 1, 3, utcText(now.addSecs(-3600)));
    addCard(3, 10, 1, 1, QVariant());
    KVDueCounts before;
    // This first count is what the facade might keep. The second call goes through the same
    // facade, so an outdated number would come back there.
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekHomeview(before));
    if (route == ThisConnection && !change.isEmpty())
        QVERIFY(m_pDatabase->execute(change));
    if (route == OtherConnection)
        QVERIFY(executeElsewhere(change));
    if (route == WhileClosed) {
        // The database is closed before the change and opened after it, so this connection can't
        // notice the change while it happens.
        m_pDatabase->close();
        QVERIFY(executeElsewhere(change));
        m_pDatabase->open();
    }
    useZone(secondZone);
    KVDueCounts after;
    QVERIFY(m_pFacade->loadCountCardsToLearnForWeekHomeview(after));
    // A new dao, made after the change on the same connection, counts without anything from the
    // first call and supplies the expected result.
    KVStatisticsDao uncounted(m_pFacade->connectionName(), nullptr);
    KVDueCounts expected;
    QVERIFY(uncounted.loadCountCardsToLearnForWeekHomeview(expected));
    // Makes sure that the change had an effect on the count; otherwise an outdated result would
    // equal the expected one and the test would prove nothing.
    QVERIFY(after != before);
    QCOMPARE(after, expected);
}

// Runs a statement through a second connection to the same file, so that the first one gets no
// direct word of it. The key has to be set after opening and before the statement, and each step
// runs only if the one before succeeded.
bool TestKVStatistics::executeElsewhere(const QString& change) const
{
    bool done = false;
    {
        // The inner block ends the life of the database handle before removeDatabase is called; Qt
        // warns of a connection still in use if a handle to it exists then.
        QSqlDatabase other = QSqlDatabase::addDatabase(KVSqlCipherDriver::driverName(), OtherConnectionName);
        other.setDatabaseName(m_pDatabase->path());
        done = other.open() && static_cast<KVSqlCipherDriver*>(other.driver())->setKey(KVTestDatabase::Key)
            && QSqlQuery(other).exec(change);
        other.close();
    }
    QSqlDatabase::removeDatabase(OtherConnectionName);
    return done;
}

void TestKVStatistics::pageCountsAreKeptUntilAChange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("route");
    QTest::newRow("cards in boxes") << int(CardsInBoxes) << int(ThisConnection);
    QTest::newRow("never seen") << int(NeverSeen) << int(ThisConnection);
    QTest::newRow("outlook of lessons") << int(DueOfLessons) << int(ThisConnection);
    QTest::newRow("outlook of all lessons") << int(DueOfAllLessons) << int(ThisConnection);
    QTest::newRow("cards of the lessons") << int(CardsOfLessons) << int(ThisConnection);
    QTest::newRow("cards in boxes, changed elsewhere") << int(CardsInBoxes) << int(OtherConnection);
    QTest::newRow("outlook, changed elsewhere") << int(DueOfLessons) << int(OtherConnection);
    QTest::newRow("cards of the lessons, changed elsewhere") << int(CardsOfLessons) << int(OtherConnection);
}

// The statistics page counts again at each entry and tab change: a count
// asked again reads nothing while nothing changed, and follows a change.
void TestKVStatistics::pageCountsAreKeptUntilAChange()
{
    QFETCH(int, count);
    QFETCH(int, route);
    // The lesson is needed for the count by category, which reads the numbers from the lessons and
    // not from the cards.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (10, 'L', 1)"));
    for (int id = 1; id <= 4; ++id)
        addCard(id, 10, 1, 2, id % 2 ? QVariant() : QVariant(utcText(localNoon(2026, 3, 15))));
    const int before = countedCards(CardCount(count));
    {
        // Lives only in this block, so it sees the repeated count and not the change or the count
        // after it. A statement that asks merely whether something has changed is allowed, as long
        // as it doesn't read from the two tables.
        const KVStatementCount reads(QSqlDatabase::database(m_pFacade->connectionName()), readsCardsOrStates);
        QCOMPARE(countedCards(CardCount(count)), before);
        QCOMPARE(reads.count(), 0);
    }
    // Of the cards deleted, 1 has never been learned and 2 has. Each kind of count is thus halved,
    // from 4 to 2 or, for the never seen, from 2 to 1.
    const QString change = QStringLiteral("UPDATE KVFileCard SET deleted = 1 WHERE id IN (1, 2)");
    if (route == ThisConnection)
        QVERIFY(m_pDatabase->execute(change));
    else
        QVERIFY(executeElsewhere(change));
    QCOMPARE(countedCards(CardCount(count)), before / 2);
}

// The eight numbers are boxes 1 to 6, then the never seen, then all cards. Box 1 holds three
// never-seen cards and a learned one, box 3 two more, so the total is 6 and not 9.
void TestKVStatistics::summaryOfBoxes_data()
{
    QTest::addColumn<QList<int>>("lessonIds");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("no lessons") << QList<int>{} << QList<int>{0, 0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("boxes 1 and 3") << QList<int>{1} << QList<int>{4, 0, 2, 0, 0, 0, 3, 6};
}

// The never-seen cards are among those of box 1 and not counted twice.
void TestKVStatistics::summaryOfBoxes()
{
    QFETCH(QList<int>, lessonIds);
    QFETCH(QList<int>, expected);
    const QString epoch = QStringLiteral("1970-01-01T00:00:00.000Z");
    const QString learned = QStringLiteral("2026-03-14T09:00:00.000Z");
    for (int id = 1; id <= 3; ++id)
        addCard(id, 1, 0, 1, epoch);
    addCard(4, 1, 0, 1, learned);
    addCard(5, 1, 0, 3, learned);
    addCard(6, 1, 0, 3, learned);
    // Starts at -1 so that a number the summary fails to set, also in the row without lessons,
    // does not pass for a 0.
    QList<int> counts{-1, -1, -1, -1, -1, -1, -1, -1};
    QVERIFY(KVStatisticsController::getStatisticsSummary(0, lessonIds, counts[0], counts[1], counts[2], counts[3],
                                                         counts[4], counts[5], counts[6], counts[7]));
    QCOMPARE(counts, expected);
}

// The rows fit the mean of two parts, one for the boxes from 0 in box 1 to 1 in box 6, the other
// the share of right answers. All in box 1 with half the answers right gives (0 + 0.5) / 2 = 0.25;
// half the cards in each box gives (0.5 + 0.5) / 2 = 0.5.
void TestKVStatistics::factorOfSuccessWeighsBoxesAndAnswers_data()
{
    QTest::addColumn<int>("inBoxOne");
    QTest::addColumn<int>("inBoxSix");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<double>("factor");
    QTest::newRow("no cards, no answers") << 0 << 0 << 0 << 0 << 0.0;
    QTest::newRow("all in box 1") << 10 << 0 << 1 << 1 << 0.25;
    QTest::newRow("all in box 6, all right") << 0 << 10 << 4 << 0 << 1.0;
    QTest::newRow("half in box 1, half in box 6") << 10 << 10 << 1 << 1 << 0.5;
}

void TestKVStatistics::factorOfSuccessWeighsBoxesAndAnswers()
{
    QFETCH(int, inBoxOne);
    QFETCH(int, inBoxSix);
    QFETCH(int, right);
    QFETCH(int, wrong);
    QFETCH(double, factor);
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id) VALUES (1)"));
    for (int id = 1; id <= inBoxOne + inBoxSix; ++id)
        addCard(id, 1, 0, id <= inBoxOne ? 1 : 6, QStringLiteral("2026-03-14T09:00:00.000Z"));
    // Without answers no record is stored, so that the first row tests a missing history and not
    // one with zeros.
    if (right + wrong > 0)
        addHistory(0, 0, localNoon(2026, 3, 15), right, wrong, 0);
    double result = -1;
    KVStatisticsController::calculateFactorOfSuccess(result, 0, 0);
    QCOMPARE(result, factor);
}

// The record holds 5400 seconds and the series must give 90 minutes. The caller owns the returned
// series, hence the unique_ptr. The mode is passed as a variable and checked afterwards, as it
// must still be Daily.
void TestKVStatistics::effortInMinutes()
{
    addHistory(0, 0, localNoon(2026, 3, 14), 0, 0, 5400);
    KVStatistic::KVStatisticPeriodMode mode = KVStatistic::Daily;
    std::unique_ptr<KVStatistic> series(KVStatisticsController::getStatisticOfEffort(mode));
    QCOMPARE(series->getLearndurationForDate(QDate(2026, 3, 14)), 90.0);
    QCOMPARE(mode, KVStatistic::Daily);
}

void TestKVStatistics::lookoutAcrossAYearEnd()
{
    // Ends the first clock before the second is made. Assigning alone would build the new one
    // while the old one still existed.
    m_pClock.reset();
    m_pClock = std::make_unique<KVFakeClock>(localNoon(2026, 12, 30));
    // The days from today on are set afresh, so the 5 of 31 December must become 0 as there are no
    // cards. An entry before today, the 2 of 1 December, is left alone. Seven days are filled,
    // from 30 December to 5 January.
    QMap<QDate, int> cardsDue{{QDate(2026, 12, 31), 5}, {QDate(2026, 12, 1), 2}};
    KVStatisticsController::getStatisticOfLookout(cardsDue, QList<int>{1}, 0);
    const QMap<QDate, int> expected{{QDate(2026, 12, 1), 2},  {QDate(2026, 12, 30), 0}, {QDate(2026, 12, 31), 0},
                                    {QDate(2027, 1, 1), 0},   {QDate(2027, 1, 2), 0},   {QDate(2027, 1, 3), 0},
                                    {QDate(2027, 1, 4), 0},   {QDate(2027, 1, 5), 0}};
    QCOMPARE(cardsDue, expected);
}

KV_TEST_MAIN(TestKVStatistics)
#include "tst_kvstatistics.moc"
