/*
 * Runs KVLearnController sessions on a fixture database under a fake clock and checks that its
 * memory, the answer log, the card states and the day's history row agree. A test fills the
 * fixture, makes the controller, starts it, then alternates between answering the current card and
 * drawing the next. Store failures come from temporary triggers on the connection the controller
 * writes through, and outside changes from fixture calls or a second SQLite connection. Where it
 * matters how a number was obtained, KVStatementsRun records the SQL texts that ran. Clock, random
 * seed and lesson selection mode are process-wide, so init and cleanup set and reset them around
 * the tests.
 */
#include <cstring>
#include <memory>
#include <numeric>

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

#include "KVAnswerStatistics.h"
#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabasePageSize.h"
#include "KVDatabaseFactory.h"
#include "KVFakeClock.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLearnController.h"
#include "KVLearnFixture.h"
#include "KVLogger.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVRowState.h"
#include "KVSqlCipherDriver.h"
#include "KVTestMain.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

// Lets a QVariant hold the card pointer, so that wholeSession can read a recorded signal argument
// with value<KVFileCard*>().
Q_DECLARE_METATYPE(KVFileCard*)

namespace {

// Ten in the morning UTC leaves exactly 14 hours to midnight; the day-change tests advance the
// clock by 14 * 3600 seconds and land on 16 March, 00:00 UTC.
const QDateTime Start(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);

// The texts of the statements the facade's connection starts while it lives.
class KVStatementsRun
{
public:
    // Goes from the facade's connection name to its Qt driver and from there to the raw SQLite
    // handle. qobject_cast gives null for any other driver class, so the facade has to run on
    // KVSqlCipherDriver.
    KVStatementsRun()
        : m_pConnection(qobject_cast<KVSqlCipherDriver*>(
                            QSqlDatabase::database(KVDatabaseFactory::getInstance()->getDatabase()->connectionName())
                                .driver())
                            ->connection())
    {
        // SQLite keeps one trace callback per connection, so a newer recorder replaces an older
        // one. The context is this object's address, which must therefore stay the same while it
        // records.
        sqlite3_trace_v2(m_pConnection, SQLITE_TRACE_STMT, &KVStatementsRun::started, this);
    }
    // Clears the trace so that SQLite does not call started() with the address of a destroyed
    // object. It clears whatever callback the connection holds at that moment, not just one set by
    // this object.
    ~KVStatementsRun() { sqlite3_trace_v2(m_pConnection, 0, nullptr, nullptr); }

    // Matches whole statement texts exactly; the same SQL with one more condition does not count.
    int count(const QString& text) const { return m_texts.count(text); }
    // Counts the recorded statements that contain the part, case-sensitively; a statement that ran
    // twice counts twice.
    int containing(const QString& part) const { return m_texts.filter(part).size(); }

private:
    // Static because SQLite takes a plain C function pointer; the object comes back through the
    // context argument. For SQLITE_TRACE_STMT the third argument is the prepared statement.
    static int started(unsigned, void* context, void* statement, void*)
    {
        // sqlite3_sql returns the text with its parameters unexpanded, so it can be compared with
        // the SQL templates whatever values were bound.
        static_cast<KVStatementsRun*>(context)->m_texts.append(
            QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))));
        return 0;
    }

    sqlite3* m_pConnection;
    QStringList m_texts;
};

}

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the test of
// the same name, which then runs once per row and reads its row with QFETCH.
class TestKVLearnController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the tests, and init and cleanup around each data row
    // too, so rows do not share a database, a clock or a random sequence.
    void initTestCase();
    void init();
    void cleanup();

    void wholeSession_data();
    void wholeSession();
    void noRepeatWithinTheLastTenCards();
    void answeredCardsDoNotComeStraightBack_data();
    void answeredCardsDoNotComeStraightBack();
    void answerTimeSetWhenShownIsKept();
    void stopWithoutAnswerStoresNoLogRow();
    void answerWithoutOpenCardIsIgnored();
    void failedDrawClearsTheCurrentCard();
    void failedStoreRollsTheAnswerBack_data();
    void failedStoreRollsTheAnswerBack();
    void elapsedTimeNeedsAStartedSession();
    void rolledBackAnswerLeavesTheBoxSnapshot_data();
    void rolledBackAnswerLeavesTheBoxSnapshot();
    void dayChangeCountsTheBoxesAfresh();
    void boxCountsFollowChangesOutsideTheSession_data();
    void boxCountsFollowChangesOutsideTheSession();
    void missingUserdataRowIsStoredWithTheAnswer_data();
    void missingUserdataRowIsStoredWithTheAnswer();
    void cardsLearnedTodayFollowEveryChange_data();
    void cardsLearnedTodayFollowEveryChange();
    void firstAnswerCountsAfreshOnlyAfterAChangeOfTheStates_data();
    void firstAnswerCountsAfreshOnlyAfterAChangeOfTheStates();
    void drawReadsOnlyWhatTheCardHas_data();
    void drawReadsOnlyWhatTheCardHas();
    void answersKeepTheirInstants_data();
    void answersKeepTheirInstants();
    void sessionStartCountsOnlyTheCardsOutsideItsLessons_data();
    void sessionStartCountsOnlyTheCardsOutsideItsLessons();

private:
    std::unique_ptr<KVLearnController> controller(int method);
    // Reads the box columns of the history row the condition selects. The default fits while there
    // is a single row with exam = 0; after a day change the condition has to name the day.
    QMap<int, int> storedBoxSnapshot(const QString& condition = QStringLiteral("exam = 0")) const;
    // Counts the cards in the boxes directly from the collection, as the reference the stored
    // snapshots are compared with.
    static QMap<int, int> countedBoxes(int method);
    // Returns false also when the statement ran but changed no row, so a test cannot go on with a
    // change that did not happen.
    bool executeOnAnotherConnection(const QString& statement) const;
    // Changes the boxes of the cards of lesson 1 other than current as the named way would.
    void changeOutsideTheSession(const QString& change, int method, int current);
    // Stores what the named way would between a session's start and its first answer.
    void changeBeforeTheFirstAnswer(const QString& change, int method, int current);
    // Cards of lessons 1 and 3 in every box, learned today, on other days or never, with
    // inactive, missing and empty states and deleted cards; a few in lesson 2 and in a
    // lesson without its row.
    void addOddCollection(int method);

    // Made before the fixture and dropped after it, so the fake time is in force for the fixture's
    // whole life.
    std::unique_ptr<KVFakeClock> m_pClock;
    std::unique_ptr<KVLearnFixture> m_pFixture;
};

void TestKVLearnController::initTestCase()
{
    // Registers the pointer type at run time as well, so that QSignalSpy can store the argument of
    // signalFileCardDrawn.
    qRegisterMetaType<KVFileCard*>();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVLearnController::init()
{
    // A fixed seed makes the random draws the same in each run, so a failure can be repeated.
    KVRandomSource::fixSeed(77);
    m_pClock = std::make_unique<KVFakeClock>(Start);
    m_pFixture = std::make_unique<KVLearnFixture>();
    m_pFixture->addLesson(1);
    KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), "-1");
}

void TestKVLearnController::cleanup()
{
    // The selection mode lives in a singleton that outlasts the fixture. Without this reset the
    // favourites rows of the session start test would restrict the sessions of later tests.
    KVMyLessonsGuiState::getInstance()->setCurrentLearnselectionMode(KVMainviewNamespace::AllFilecards);
    m_pFixture.reset();
    m_pClock.reset();
    KVRandomSource::releaseSeed();
}

std::unique_ptr<KVLearnController> TestKVLearnController::controller(int method)
{
    // The number is cast straight to the enum; the data tables name 0 random, 1 long-time and 2
    // sequence. The session covers lesson 1 alone, so cards a test adds to other lessons are
    // outside it.
    return std::make_unique<KVLearnController>(KVLearningMethod(method), QList<int>{1});
}

QMap<int, int> TestKVLearnController::storedBoxSnapshot(const QString& condition) const
{
    // The map always gets the keys 1 to 6, also for empty boxes. QMap compares keys as well as
    // values, so a map to be compared with it needs exactly these keys.
    QMap<int, int> boxes;
    for (int box = 1; box <= 6; ++box)
        boxes.insert(box, m_pFixture->database()
                              .scalar(QString("SELECT cardsInBox%1 FROM KVLearningHistory WHERE %2").arg(box).arg(condition))
                              .toInt());
    return boxes;
}

QMap<int, int> TestKVLearnController::countedBoxes(int method)
{
    QMap<int, int> boxes;
    // The null date asks for the boxes without limiting them to a day; the tests that want the
    // cards learned today pass the clock's current time instead.
    if (!KVDatabaseFactory::getInstance()->getDatabase()->retrieveNumberOfFilecardsInBoxes(boxes, method, QDateTime(), 0))
        qFatal("box count failed");
    return boxes;
}

// As another program would, past the facade's connection.
bool TestKVLearnController::executeOnAnotherConnection(const QString& statement) const
{
    // Has its own handle, so the write reaches the file without passing through the facade's
    // connection, its trace or its change counters.
    sqlite3* connection = nullptr;
    const QByteArray path = QFile::encodeName(m_pFixture->database().path());
    if (sqlite3_open_v2(path.constData(), &connection, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // SQLite may hand out a handle even when opening fails, and that handle has to be closed;
        // closing a null one does nothing.
        sqlite3_close(connection);
        return false;
    }
    const QByteArray& key = KVTestDatabase::Key;
    // SQLCipher needs the page size after the key and before the first access to the file, and it
    // must equal the one the file was created with, or the pages cannot be decrypted.
    const QByteArray pageSize = "PRAGMA cipher_page_size = " + QByteArray::number(KVDatabasePageSize::OfNewFiles);
    // The && chain keeps the order key, page size, statement and stops at the first failure. The
    // statement runs outside an explicit transaction, so it is committed once sqlite3_exec
    // returns. sqlite3_changes then tells whether it touched a row.
    const bool done = sqlite3_key(connection, key.constData(), key.size()) == SQLITE_OK
        && sqlite3_exec(connection, pageSize.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_exec(connection, statement.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_changes(connection) > 0;
    sqlite3_close(connection);
    return done;
}

void TestKVLearnController::wholeSession_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("answers");
    // The test has 8 cards. Long-time and sequence hand out each once, so 8 answers use the
    // session up; random goes on drawing and can take 30.
    QTest::newRow("random") << 0 << 30;
    QTest::newRow("long-time") << 1 << 8;
    QTest::newRow("sequence") << 2 << 8;
}

// Every third answer wrong; the answer log, the session counters, the day's
// learning history and the stored boxes all account for every answer.
void TestKVLearnController::wholeSession()
{
    QFETCH(int, method);
    QFETCH(int, answers);
    // The arguments are lesson, first card id, number of cards and box: cards 1 to 8 of lesson 1,
    // all in box 2.
    m_pFixture->addCards(1, 1, 8, 2);
    auto session = controller(method);
    // The spy has to exist before startLearning, which already draws the first card.
    QSignalSpy drawn(session.get(), &KVLearnController::signalFileCardDrawn);
    session->startLearning();
    int right = 0;
    for (int given = 0; given < answers; ++given) {
        QVERIFY(session->getCurrentFileCard() != nullptr);
        QVERIFY(session->getAnswerStatistics() != nullptr);
        m_pClock->advanceSecs(4);
        // With 8 answers numbers 2 and 5 are wrong, which gives 6 right and 2 wrong; with 30
        // answers it is 20 and 10.
        if (given % 3 == 2) {
            session->currentFileCardFalse();
        } else {
            session->currentFileCardTrue();
            ++right;
        }
        session->drawNextFileCardFromLearnEngine();
    }
    // One draw from the start and one after each answer: 9 signals for 8 answers, 31 for 30.
    QCOMPARE(drawn.size(), answers + 1);
    // When the cards have run out, the draw still sends its signal, but with a null card;
    // listeners have to expect that. Random has no such end.
    if (method != 0) {
        QCOMPARE(drawn.last().first().value<KVFileCard*>(), nullptr);
        QCOMPARE(session->getCurrentFileCard(), nullptr);
    }
    QCOMPARE(session->getLearnsessionStatistic().value("right"), right);
    QCOMPARE(session->getLearnsessionStatistic().value("wrong"), answers - right);
    QCOMPARE(m_pFixture->count("KVAnswerStatistics"), answers);
    QCOMPARE(m_pFixture->count(QString("KVAnswerStatistics WHERE learningMethodId = %1").arg(method)), answers);
    // The list starts at index 0 for box 1, while the fixture's map is keyed by the box number
    // itself.
    const QList<int> perBox = session->getFilecardCountPerBox();
    const QMap<int, int> stored = m_pFixture->boxDistribution(method);
    for (int box = 1; box <= 6; ++box)
        QCOMPARE(perBox.at(box - 1), stored.value(box));
    session->stopLearning();
    QCOMPARE(m_pFixture->count("KVLearningHistory"), 1);
    QCOMPARE(m_pFixture->database().scalar("SELECT rightAnswers FROM KVLearningHistory").toInt(), right);
    QCOMPARE(m_pFixture->database().scalar("SELECT wrongAnswers FROM KVLearningHistory").toInt(), answers - right);
    // The fake clock moved 4 seconds per answer, yet the stored duration is 0: moving that clock
    // does not add to durationSecs.
    QCOMPARE(m_pFixture->database().scalar("SELECT durationSecs FROM KVLearningHistory").toInt(), 0);
    QCOMPARE(storedBoxSnapshot(), countedBoxes(method));
}

void TestKVLearnController::noRepeatWithinTheLastTenCards()
{
    // Twelve cards leave at least two to choose from when the last ten are barred. Nothing is
    // answered here, so all cards stay in box 3 and the test looks at the drawing alone.
    m_pFixture->addCards(1, 1, 12, 3);
    auto session = controller(0);
    session->startLearning();
    QList<int> handedOut;
    for (int draw = 0; draw < 60; ++draw) {
        const int id = session->getCurrentFileCard()->getID();
        // mid() takes the last ten ids, or all while there are fewer: with 25 handed out it starts
        // at index 15, with 3 at index 0. The current id is appended afterwards, or it would find
        // itself.
        QVERIFY2(!handedOut.mid(qMax(0, handedOut.size() - 10)).contains(id), qPrintable(QString::number(id)));
        handedOut.append(id);
        session->drawNextFileCardFromLearnEngine();
    }
}

void TestKVLearnController::answeredCardsDoNotComeStraightBack_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<quint32>("seed");
    // Eleven is the tightest size for the rule of ten: with ten cards barred, one is left to draw.
    // The smaller sizes test that a card does not follow itself.
    for (int cards : {2, 3, 5, 8, 11}) {
        for (quint32 seed = 1; seed <= 3; ++seed)
            QTest::addRow("%d cards, seed %u", cards, seed) << cards << seed;
    }
}

// Answers move the cards between the boxes, so that boxes of small chance
// fill; still no card comes twice in a row, and with more than ten cards none
// comes back within ten.
void TestKVLearnController::answeredCardsDoNotComeStraightBack()
{
    QFETCH(int, cards);
    QFETCH(quint32, seed);
    // Replaces the seed set by init, and has to do so before the controller starts drawing.
    KVRandomSource::fixSeed(seed);
    m_pFixture->addCards(1, 1, cards, 1);
    auto session = controller(0);
    session->startLearning();
    QList<int> handedOut;
    // A collection of at most RecentCardCount cards cannot keep that many apart, so there just the
    // previous card is barred: the window is 1 for 8 cards and RecentCardCount for 11.
    const int window = cards > KVLearnController::RecentCardCount ? KVLearnController::RecentCardCount : 1;
    for (int answer = 0; answer < 60; ++answer) {
        const int id = session->getCurrentFileCard()->getID();
        // The message gives the distance to the last appearance: a card last seen at index 7 when
        // 10 have been handed out comes back "after 3".
        QVERIFY2(!handedOut.mid(qMax(0, handedOut.size() - window)).contains(id),
                 qPrintable(QString("card %1 again after %2").arg(id).arg(handedOut.size() - handedOut.lastIndexOf(id))));
        handedOut.append(id);
        // Answers 4, 9, 14 and so on are wrong, so cards go back as well as up and the boxes fill
        // unevenly.
        if (answer % 5 == 4)
            session->currentFileCardFalse();
        else
            session->currentFileCardTrue();
        session->drawNextFileCardFromLearnEngine();
    }
}

void TestKVLearnController::answerTimeSetWhenShownIsKept()
{
    m_pFixture->addCards(1, 1, 2, 2);
    auto session = controller(2);
    session->startLearning();
    // Local time on purpose: the row is looked up by milliseconds since the epoch, so the instant
    // must survive whatever time zone the value was given in.
    const QDateTime shown = Start.addSecs(3).toLocalTime();
    session->getAnswerStatistics()->setAnswerTime(shown);
    // The answer comes 20 seconds after the start while the preset time is 3 seconds after it, so
    // a store that took the clock's time would not match the query.
    m_pClock->advanceSecs(20);
    session->currentFileCardTrue();
    session->drawNextFileCardFromLearnEngine();
    m_pClock->advanceSecs(20);
    // The second card gets no preset time. A count of 1 below thus also shows that the first
    // card's time was not carried over to it.
    session->currentFileCardTrue();
    QCOMPARE(m_pFixture->database()
                 .scalar("SELECT COUNT(*) FROM KVAnswerStatistics WHERE answerTime = " +
                         QString::number(shown.toMSecsSinceEpoch()))
                 .toInt(),
             1);
}

void TestKVLearnController::stopWithoutAnswerStoresNoLogRow()
{
    m_pFixture->addCards(1, 1, 2, 2);
    auto session = controller(0);
    session->startLearning();
    QVERIFY(session->getAnswerStatistics() != nullptr);
    session->stopLearning();
    // Stopping drops the open answer record, which existed since the card was drawn, without
    // writing it.
    QCOMPARE(session->getAnswerStatistics(), nullptr);
    QCOMPARE(m_pFixture->count("KVAnswerStatistics"), 0);
}

void TestKVLearnController::answerWithoutOpenCardIsIgnored()
{
    m_pFixture->addCards(1, 1, 2, 2);
    auto session = controller(2);
    session->startLearning();
    const int card = session->getCurrentFileCard()->getID();
    session->currentFileCardFalse();
    // There was no draw in between, so the card is still current but its answer record is closed.
    // The second call must change neither the log, the session counter nor the card's own count.
    session->currentFileCardFalse();
    QCOMPARE(m_pFixture->count("KVAnswerStatistics"), 1);
    QCOMPARE(session->getLearnsessionStatistic().value("wrong"), 1);
    QCOMPARE(m_pFixture->wrongCountOf(card), 1);
}

void TestKVLearnController::failedDrawClearsTheCurrentCard()
{
    // With a single card the long-time session is used up after one answer, so the next draw finds
    // nothing.
    m_pFixture->addCards(1, 1, 1, 2);
    auto session = controller(1);
    session->startLearning();
    session->currentFileCardTrue();
    session->drawNextFileCardFromLearnEngine();
    QCOMPARE(session->getCurrentFileCard(), nullptr);
    QCOMPARE(session->getAnswerStatistics(), nullptr);
    // An answer with no current card must not reach the card shown before: card 1 was raised from
    // box 2 to 3 by its one answer and must not go on to box 4.
    session->currentFileCardTrue();
    QCOMPARE(session->getLearnsessionStatistic().value("right"), 1);
    QCOMPARE(m_pFixture->rightCountOf(1), 1);
    QCOMPARE(m_pFixture->boxOf(1, 1), 3);
}

void TestKVLearnController::failedStoreRollsTheAnswerBack_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("commitFails");
    // Two ways of failing for three methods give six rows; two other tests take their methods from
    // this table.
    for (const bool commitFails : {false, true}) {
        const char* failing = commitFails ? "commit" : "store";
        QTest::addRow("random, %s", failing) << 0 << commitFails;
        QTest::addRow("long-time, %s", failing) << 1 << commitFails;
        QTest::addRow("sequence, %s", failing) << 2 << commitFails;
    }
}

// The learning-state store fails after the answer log row was written, or
// every store works and the commit fails (as on a full disk): the whole
// answer goes, the card stays drawn, and a second try counts the answer once.
void TestKVLearnController::failedStoreRollsTheAnswerBack()
{
    QFETCH(int, method);
    QFETCH(bool, commitFails);
    m_pFixture->addCards(1, 1, 2, 2);
    auto session = controller(method);
    session->startLearning();
    // The pointer is kept to check later that the very same card object stays current, not just
    // one with the same id.
    KVFileCard* card = session->getCurrentFileCard();
    const int id = card->getID();
    const QList<int> perBox = session->getFilecardCountPerBox();
    KVTestDatabase& database = m_pFixture->database();
    if (commitFails) {
        // A deferred constraint is checked at the commit only.
        QVERIFY(database.execute("PRAGMA foreign_keys = ON"));
        // The parent table stays empty, so the child row the trigger adds breaks the constraint.
        // As it is deferred, the INSERT itself succeeds and the COMMIT fails. Temporary tables and
        // triggers belong to one connection, so this works because the fixture executes on the
        // connection the controller stores through.
        QVERIFY(database.execute("CREATE TEMP TABLE refusalParent (id INTEGER PRIMARY KEY)"));
        QVERIFY(database.execute("CREATE TEMP TABLE refusalChild (parent INTEGER REFERENCES refusalParent(id) "
                                 "DEFERRABLE INITIALLY DEFERRED)"));
        QVERIFY(database.execute("CREATE TEMP TRIGGER refuse AFTER INSERT ON KVFilecardLearningMethod "
                                 "BEGIN INSERT INTO refusalChild VALUES (1); END"));
    } else {
        // ABORT undoes the refused statement and leaves the transaction open. The answer log row
        // written before it disappears only if the controller rolls the transaction back.
        QVERIFY(database.execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON KVFilecardLearningMethod "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    QVERIFY(!session->currentFileCardTrue());
    QCOMPARE(session->getCurrentFileCard(), card);
    QCOMPARE(m_pFixture->count("KVAnswerStatistics"), 0);
    // Asks for counted answers and not for the bare row, because a history row without answers
    // would be no trace of this one.
    QCOMPARE(m_pFixture->count("KVLearningHistory WHERE rightAnswers > 0"), 0);
    QCOMPARE(m_pFixture->boxOf(id, method), 2);
    QCOMPARE(m_pFixture->rightCountOf(id), 0);
    // The card object in memory has to return to box 2 too; otherwise the second try would move it
    // from box 3 to 4.
    QCOMPARE(card->getBoxNr(KVLearningMethod(method)), 2);
    QCOMPARE(session->getFilecardCountPerBox(), perBox);
    QCOMPARE(session->getLearnsessionStatistic().value("right"), 0);
    // The open answer record is what makes the second try possible, since an answer without one is
    // ignored.
    QVERIFY(session->getAnswerStatistics() != nullptr);

    // Removing the trigger is enough in both cases, because the offending child row was rolled
    // back with the answer.
    QVERIFY(m_pFixture->database().execute("DROP TRIGGER refuse"));
    QVERIFY(session->currentFileCardTrue());
    QCOMPARE(m_pFixture->count("KVAnswerStatistics"), 1);
    QCOMPARE(m_pFixture->boxOf(id, method), 3);
    QCOMPARE(m_pFixture->rightCountOf(id), 1);
    // One card went from box 2 to box 3, so the counts in memory must now differ from those taken
    // before the first try.
    QVERIFY(session->getFilecardCountPerBox() != perBox);
    QCOMPARE(session->getLearnsessionStatistic().value("right"), 1);
    QCOMPARE(session->getAnswerStatistics(), nullptr);
}

void TestKVLearnController::elapsedTimeNeedsAStartedSession()
{
    m_pFixture->addCards(1, 1, 1, 2);
    auto session = controller(0);
    // Zero stands for no running session, both before the start and after the stop. In between the
    // value comes from the clock: 42 seconds forward gives 42.
    QCOMPARE(session->getPassedSecondsSinceLearningStarted(), 0);
    session->startLearning();
    m_pClock->advanceSecs(42);
    QCOMPARE(session->getPassedSecondsSinceLearningStarted(), 42);
    session->stopLearning();
    QCOMPARE(session->getPassedSecondsSinceLearningStarted(), 0);
}

void TestKVLearnController::rolledBackAnswerLeavesTheBoxSnapshot_data()
{
    failedStoreRollsTheAnswerBack_data();
}

// The day's box counts follow the stored answers only: one answer that is
// rolled back between two stored ones leaves no trace in them.
void TestKVLearnController::rolledBackAnswerLeavesTheBoxSnapshot()
{
    QFETCH(int, method);
    m_pFixture->addCards(1, 1, 3, 2);
    auto session = controller(method);
    session->startLearning();
    session->currentFileCardTrue();
    session->drawNextFileCardFromLearnEngine();
    // After one right answer two cards are in box 2 and one in box 3. This is the state the
    // refused answer has to leave untouched.
    const QMap<int, int> afterFirst = countedBoxes(method);
    QCOMPARE(storedBoxSnapshot(), afterFirst);

    QVERIFY(m_pFixture->database().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON KVFilecardLearningMethod "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    session->currentFileCardFalse();
    QCOMPARE(countedBoxes(method), afterFirst);
    QCOMPARE(storedBoxSnapshot(), afterFirst);

    QVERIFY(m_pFixture->database().execute("DROP TRIGGER refuse"));
    // Answers the same card as the refused call: no draw is needed, because a rolled back answer
    // leaves the card open.
    session->currentFileCardFalse();
    session->stopLearning();
    QCOMPARE(storedBoxSnapshot(), countedBoxes(method));
}

// A change of the boxes outside the session shows up in the next day's row,
// which counts the collection again.
void TestKVLearnController::dayChangeCountsTheBoxesAfresh()
{
    m_pFixture->addCards(1, 1, 3, 2);
    auto session = controller(0);
    session->startLearning();
    session->currentFileCardTrue();
    session->drawNextFileCardFromLearnEngine();
    // Picks a card other than the current one, so that the next answer does not overwrite its new
    // box: card 2 if card 1 is drawn, otherwise card 1.
    const int other = session->getCurrentFileCard()->getID() == 1 ? 2 : 1;
    m_pFixture->setState(other, 0, 6, Start);
    // From 10:00 this reaches midnight exactly, the first instant of the new day, so the answer
    // below has to open a second history row.
    m_pClock->advanceSecs(14 * 3600);
    session->currentFileCardTrue();
    session->stopLearning();
    QCOMPARE(m_pFixture->count("KVLearningHistory"), 2);
    // The new row may carry midnight itself as its timestamp, hence the comparison with >= further
    // down.
    const qint64 midnight = QDateTime(QDate(2026, 3, 16), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QMap<int, int> counted = countedBoxes(0);
    // Makes sure the box 6 change is really in the collection, so that the comparison after it
    // says something about counting afresh.
    QCOMPARE(counted.value(6), 1);
    QCOMPARE(storedBoxSnapshot(QString("dateTimestamp >= %1").arg(midnight)), counted);
}

void TestKVLearnController::boxCountsFollowChangesOutsideTheSession_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("change");
    // The texts select the branches of changeOutsideTheSession and must match them letter for
    // letter; a text unknown there fails the test.
    const char* changes[] = {"moved to box 6", "imported lesson", "deleted by a synchronisation",
                             "moved by another program"};
    for (int method = 0; method < 3; ++method) {
        for (const char* change : changes)
            QTest::addRow("method %d, %s", method, change) << method << QString(change);
    }
}

// Between two answers the boxes change by other ways than this session; the
// day's row counts them after the next answer.
void TestKVLearnController::boxCountsFollowChangesOutsideTheSession()
{
    QFETCH(int, method);
    QFETCH(QString, change);
    // Twenty cards with the ids 1 to 20, the range changeOutsideTheSession works on.
    m_pFixture->addCards(1, 1, 20, 2);
    auto session = controller(method);
    session->startLearning();
    session->currentFileCardTrue();
    session->drawNextFileCardFromLearnEngine();
    // The current card is left out of the changes to existing cards, so the next answer still
    // starts from the box the session knows.
    changeOutsideTheSession(change, method, session->getCurrentFileCard()->getID());
    m_pClock->advanceSecs(5);
    session->currentFileCardFalse();
    const QMap<int, int> counted = countedBoxes(method);
    QCOMPARE(storedBoxSnapshot(), counted);
    session->stopLearning();
    // Stopping the session must leave the snapshot as the last answer stored it.
    QCOMPARE(storedBoxSnapshot(), counted);
}

void TestKVLearnController::missingUserdataRowIsStoredWithTheAnswer_data()
{
    failedStoreRollsTheAnswerBack_data();
}

// The cards come without their user-data rows: drawing one stores nothing,
// an answer rolled back leaves none, and the stored answer stores it once.
void TestKVLearnController::missingUserdataRowIsStoredWithTheAnswer()
{
    QFETCH(int, method);
    m_pFixture->addCards(1, 1, 3, 2);
    auto session = controller(method);
    session->startLearning();
    const int id = session->getCurrentFileCard()->getID();
    const QString rowsOfCard = QString("KVFilecardUserdata WHERE fk_filecard = %1").arg(id);
    QCOMPARE(m_pFixture->count("KVFilecardUserdata"), 0);
    // Refuses the card's statistics row, so the user-data row has to go with the rest of the
    // rolled back answer.
    QVERIFY(m_pFixture->database().execute("CREATE TEMP TRIGGER refuse BEFORE INSERT ON KVFilecardStatistics "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    session->currentFileCardTrue();
    QCOMPARE(m_pFixture->count("KVFilecardUserdata"), 0);
    // An id of 0 marks user data without a stored row. If the id of the rolled back row stayed in
    // memory, the second try would take the row for stored.
    QCOMPARE(session->getCurrentFileCard()->getFilecardUserdata()->getID(), 0);

    QVERIFY(m_pFixture->database().execute("DROP TRIGGER refuse"));
    session->currentFileCardTrue();
    QCOMPARE(m_pFixture->count(rowsOfCard), 1);
    // Once stored, the object in memory has to carry the id of its database row.
    QCOMPARE(session->getCurrentFileCard()->getFilecardUserdata()->getID(),
             m_pFixture->database().scalar("SELECT id FROM " + rowsOfCard).toInt());
    session->drawNextFileCardFromLearnEngine();
    // The next card has been drawn by now, and that alone must not add a second row.
    QCOMPARE(m_pFixture->count("KVFilecardUserdata"), 1);
}

void TestKVLearnController::changeOutsideTheSession(const QString& change, int method, int current)
{
    // The moment of learning in the text form the state rows use, taken from the fake clock so
    // that it falls on the session's day.
    const QString learnedNow = KVRowState::learnedTimeText(KVClock::instance()->currentDateTimeUtc()).toString();
    if (change == "moved to box 6") {
        for (int id = 1; id <= 20; ++id) {
            if (id != current)
                m_pFixture->setState(id, method, 6, Start);
        }
    } else if (change == "imported lesson") {
        // Lesson 2 is not part of the session, but its cards 100 to 106 in box 4 still belong in
        // the day's counts, which cover the whole collection.
        m_pFixture->addLesson(2);
        m_pFixture->addCards(2, 100, 7, 4);
    } else if (change == "deleted by a synchronisation") {
        // Sets the deleted mark and keeps the rows, so the counts have to look at the mark and not
        // at the number of state rows. Either 11 or 12 cards are hit, depending on whether the
        // current one is among the first twelve.
        QVERIFY(m_pFixture->database().execute(
            QString("UPDATE KVFileCard SET deleted = 1 WHERE id <> %1 AND id <= 12").arg(current)));
    } else if (change == "moved by another program") {
        QVERIFY(executeOnAnotherConnection(QString("UPDATE KVFilecardLearningMethod SET currentBox = 5 "
                                                   "WHERE fk_filecard <> %1 AND fk_learning_method_id = %2")
                                               .arg(current)
                                               .arg(method)));
    } else if (change == "learned now by another program") {
        // Has no condition on the method, so the state rows of cards 1 to 9 are stamped for
        // whichever methods they have, except for the current card.
        QVERIFY(executeOnAnotherConnection(QString("UPDATE KVFilecardLearningMethod SET lastLearned = '%1' "
                                                   "WHERE fk_filecard <> %2 AND fk_filecard <= 9")
                                               .arg(learnedNow)
                                               .arg(current)));
    } else if (change == "lesson row removed") {
        // The cards and their states stay behind without their lesson; a count of today's cards
        // may then find none.
        QVERIFY(m_pFixture->database().execute("DELETE FROM KVLesson WHERE id = 1"));
    } else if (change == "next day") {
        m_pClock->advanceSecs(14 * 3600);
    } else {
        // Catches a misspelt change name in a data table, which would otherwise pass as no change
        // at all.
        QCOMPARE(change, QString("none"));
    }
}

void TestKVLearnController::cardsLearnedTodayFollowEveryChange_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("change");
    const char* changes[] = {"none", "learned now by another program", "deleted by a synchronisation",
                             "imported lesson", "lesson row removed", "next day"};
    for (int method = 0; method < 3; ++method) {
        for (const char* change : changes)
            QTest::addRow("method %d, %s", method, change) << method << QString(change);
    }
}

// The day's row holds, after every answer, as many cards as a count of the
// cards learned that day finds, whatever changed in between.
void TestKVLearnController::cardsLearnedTodayFollowEveryChange()
{
    QFETCH(int, method);
    QFETCH(QString, change);
    // Passing the current time limits the count to cards learned on that day. The sum runs over
    // whatever boxes the result holds, 0 and 7 included.
    const auto countedToday = [method]() {
        QMap<int, int> boxes;
        KVDatabaseFactory::getInstance()->getDatabase()->retrieveNumberOfFilecardsInBoxes(
            boxes, method, KVClock::instance()->currentDateTimeUtc(), 0);
        return std::accumulate(boxes.cbegin(), boxes.cend(), 0);
    };
    // Takes the newest row, because the "next day" change leads to a second history row beside the
    // first.
    const auto storedToday = [this]() {
        return m_pFixture->database()
            .scalar("SELECT numberOfCardsViewed FROM KVLearningHistory WHERE exam = 0 ORDER BY id DESC LIMIT 1")
            .toInt();
    };
    m_pFixture->addCards(1, 1, 20, 2);
    auto session = controller(method);
    session->startLearning();
    session->currentFileCardTrue();
    // The cards were added without a learning time, so the first answer makes exactly one card
    // learned today.
    QCOMPARE(storedToday(), 1);
    session->drawNextFileCardFromLearnEngine();
    changeOutsideTheSession(change, method, session->getCurrentFileCard()->getID());
    // Compares after each of four answers and not just at the end, so a count that is right once
    // but then carried on wrongly shows up.
    for (int answer = 0; answer < 4; ++answer) {
        m_pClock->advanceSecs(5);
        if (answer % 2 == 0)
            session->currentFileCardTrue();
        else
            session->currentFileCardFalse();
        QCOMPARE(storedToday(), countedToday());
        session->drawNextFileCardFromLearnEngine();
    }
    // Guards against comparing 0 with 0 all the way. Only the removed lesson row may leave nothing
    // to count.
    QVERIFY(countedToday() > 0 || change == "lesson row removed");
    session->stopLearning();
}

void TestKVLearnController::firstAnswerCountsAfreshOnlyAfterAChangeOfTheStates_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("countsAfresh");
    // The flag says whether the first answer has to count again: false where no learning state can
    // have changed, true where one may have.
    const QList<QPair<const char*, bool>> changes = {
        {"none", false},           {"option stored", false},          {"crib option stored as default", false},
        {"day record stored by the timer", false},
        {"card stored", true},     {"card deleted", true},            {"imported lesson", true},
        {"deleted by a synchronisation", true}, {"moved by another program", true}};
    for (int method = 0; method < 3; ++method) {
        for (const auto& change : changes)
            QTest::addRow("method %d, %s", method, change.first) << method << QString(change.first) << change.second;
    }
}

// The box counts the session start took serve its first answer unless the
// learning states may have changed since: a stored option or the day's row
// (stored on the learning time's first tick) changes none, a stored or
// deleted card, an import, a synchronisation or another program may. Either
// way the day's row holds the counts of the cards as they are.
void TestKVLearnController::firstAnswerCountsAfreshOnlyAfterAChangeOfTheStates()
{
    QFETCH(int, method);
    QFETCH(QString, change);
    QFETCH(bool, countsAfresh);
    m_pFixture->addCards(1, 1, 20, 2);
    auto session = controller(method);
    session->startLearning();
    // Falls between the session start, which took the counts, and the answer that may reuse them.
    changeBeforeTheFirstAnswer(change, method, session->getCurrentFileCard()->getID());
    m_pClock->advanceSecs(5);
    // Made after the change, so that statements run by the change itself are not taken for the
    // answer's.
    KVStatementsRun counts;
    session->currentFileCardTrue();
    // Has to come before the next check, since countedBoxes runs a count on the traced connection
    // itself. A part of the text is enough, whatever conditions the count carries.
    QCOMPARE(counts.containing(QStringLiteral("count(currentBox)")) > 0, countsAfresh);
    QCOMPARE(storedBoxSnapshot(), countedBoxes(method));
    session->stopLearning();
}

void TestKVLearnController::changeBeforeTheFirstAnswer(const QString& change, int method, int current)
{
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    if (change == "option stored") {
        KVOptionController::setOptionTwistQuestionAnswer(true);
    } else if (change == "crib option stored as default") {
        // With the row gone, reading the option makes the controller store its default; the count
        // two lines on confirms that this write took place.
        QVERIFY(m_pFixture->database().execute("DELETE FROM options WHERE key = 'always_show_crib'"));
        KVOptionController::getOptionIsCribAlwaysVisible();
        QCOMPARE(m_pFixture->count("options WHERE key = 'always_show_crib'"), 1);
    } else if (change == "day record stored by the timer") {
        QCOMPARE(m_pFixture->count("KVLearningHistory"), 0);
        // Waits in real time with the event loop running, because the learning time's timer does
        // not follow the fake clock. The 30 seconds are an upper limit; the wait ends as soon as
        // the row is there.
        QTRY_COMPARE_WITH_TIMEOUT(m_pFixture->count("KVLearningHistory WHERE exam = 0"), 1, 30000);
    } else if (change == "card stored") {
        // A new card in box 5 of lesson 1, which the counts taken at the session start cannot
        // contain.
        KVFileCard card;
        card.setBoxNr(5, KVLearningMethod(method));
        QVERIFY(database->storeFilecard(&card, 1));
    } else if (change == "card deleted") {
        KVFileCard card;
        // Takes any card but the current one, so that the open answer still has its card.
        QVERIFY(database->loadFilecard(current == 1 ? 2 : 1, card));
        QVERIFY(database->deleteFilecard(&card));
    } else {
        // The remaining names, "none" among them, are those shared with the tests that change
        // things between two answers.
        changeOutsideTheSession(change, method, current);
    }
}

void TestKVLearnController::drawReadsOnlyWhatTheCardHas_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("userdataRows");
    const char* names[] = {"random", "long-time", "sequence"};
    for (int method = 0; method < 3; ++method) {
        // The index in the names array is the method number, so the order random, long-time,
        // sequence must stay.
        QTest::newRow(QByteArray(names[method]).append(", user data with a note").constData()) << method << true;
        QTest::newRow(QByteArray(names[method]).append(", no user data yet").constData()) << method << false;
    }
}

// A drawn card's user data takes the cloud id of the card just read, without
// looking it up again, and only a stored user-data row has notes to read.
void TestKVLearnController::drawReadsOnlyWhatTheCardHas()
{
    QFETCH(int, method);
    QFETCH(bool, userdataRows);
    m_pFixture->addCards(1, 1, 3, 2);
    // Gives each card its own cloud id, 9002 for card 2, so a value taken from another card would
    // be noticed.
    QVERIFY(m_pFixture->database().execute("UPDATE KVFileCard SET cloudID = 9000 + id"));
    if (userdataRows) {
        // User-data ids start at 100 to keep them apart from card ids: card 2 gets row 102, and
        // the note added next is attached to 102 and not to 2.
        QVERIFY(m_pFixture->database().execute("INSERT INTO KVFilecardUserdata (id, fk_filecard, favourite, deleted, changed, "
                            "object_changed_timestamp) SELECT 100 + id, id, 0, 0, 0, 1 FROM KVFileCard"));
        QVERIFY(m_pFixture->database().execute("INSERT INTO KVFilecardUserdataNote (note, orderID, fk_userdata, deleted, changed, "
                            "object_changed_timestamp) SELECT 'n' || id, 0, id, 0, 0, 1 FROM KVFilecardUserdata"));
    }
    auto session = controller(method);
    // Starts recording before startLearning so that the first draw is covered; later rounds record
    // an answer together with the draw that follows it.
    std::unique_ptr<KVStatementsRun> run = std::make_unique<KVStatementsRun>();
    session->startLearning();
    for (int draw = 0; draw < 2; ++draw) {
        KVFileCard* card = session->getCurrentFileCard();
        QVERIFY(card != nullptr);
        const KVFilecardUserdata* userdata = card->getFilecardUserdata();
        // For card 2 this means user data 102, cloud id 9002 and one note; without a row all three
        // are 0, also the cloud id, although the card itself has one.
        QCOMPARE(userdata->getID(), userdataRows ? 100 + card->getID() : 0);
        QCOMPARE(userdata->getFilecardCloudID(), userdataRows ? 9000 + card->getID() : 0);
        QCOMPARE(userdata->getFilecardUserdataNotes().size(), userdataRows ? 1 : 0);
        // Fills the table name into the template to get the exact text of the cloud id lookup,
        // which must not have run.
        QCOMPARE(run->count(KVLanguageText::sys(KVTextId::SqlSelectCloudIdOfRow)
                                .arg(KVLanguageText::sys(KVTextId::TableFileCard))),
                 0);
        // One read of the notes per drawn card, and none when there is no row the notes could
        // belong to.
        QCOMPARE(run->count(KVLanguageText::sys(KVTextId::SqlSelectNotesOfUserdata)), userdataRows ? 1 : 0);
        // The old recorder has to go first: its destructor clears the connection's only trace
        // callback and would otherwise switch off the new one.
        run.reset();
        run = std::make_unique<KVStatementsRun>();
        session->currentFileCardTrue();
        session->drawNextFileCardFromLearnEngine();
    }
}

void TestKVLearnController::answersKeepTheirInstants_data()
{
    // Supplies the three methods; the test gives a fixed four answers, which its six cards cover
    // even where each card comes once.
    wholeSession_data();
}

// Each answer logs the moments its card was shown and answered, stamps the
// card's state for the method with the moment of the answer in the box the
// card moved to, and is counted in the day's one history row.
void TestKVLearnController::answersKeepTheirInstants()
{
    QFETCH(int, method);
    m_pFixture->addCards(1, 1, 6, 2);
    auto session = controller(method);
    session->startLearning();
    for (int given = 0; given < 4; ++given) {
        KVFileCard* card = session->getCurrentFileCard();
        QVERIFY(card != nullptr);
        const int id = card->getID();
        // The fake clock stands still between advances, so this is still the moment the card was
        // drawn.
        const qint64 shown = KVClock::instance()->currentMSecsSinceEpoch();
        // Keeps the two instants 3 seconds apart, so that swapping them or storing one twice would
        // not match the query.
        m_pClock->advanceSecs(3);
        const QDateTime answered = KVClock::instance()->currentDateTimeUtc();
        const bool right = given % 2 == 0;
        if (right)
            session->currentFileCardTrue();
        else
            session->currentFileCardFalse();
        // One row has to match card, both instants and the result together; answers 0 and 2 are
        // right, 1 and 3 wrong.
        QCOMPARE(m_pFixture->count(QString("KVAnswerStatistics WHERE fk_filecard = %1 AND startTime = %2 AND "
                                           "answerTime = %3 AND rightAnswered = %4")
                                       .arg(id)
                                       .arg(shown)
                                       .arg(answered.toMSecsSinceEpoch())
                                       .arg(right ? 1 : 0)),
                 1);
        QCOMPARE(m_pFixture->database()
                     .scalar(QString("SELECT lastLearned FROM KVFilecardLearningMethod WHERE fk_filecard = %1 AND "
                                     "fk_learning_method_id = %2")
                                 .arg(id)
                                 .arg(method))
                     .toString(),
                 KVRowState::learnedTimeText(answered).toString());
        // The stored box and the one in the card object must have moved together.
        QCOMPARE(m_pFixture->boxOf(id, method), card->getBoxNr(KVLearningMethod(method)));
        QCOMPARE(m_pFixture->count("KVLearningHistory"), 1);
        // Right and wrong answers add up in the same row, so after the third answer the sum is 3.
        QCOMPARE(m_pFixture->database().scalar("SELECT rightAnswers + wrongAnswers FROM KVLearningHistory").toInt(),
                 given + 1);
        session->drawNextFileCardFromLearnEngine();
    }
}

void TestKVLearnController::addOddCollection(int method)
{
    // An hour before the session, 09:00 on the same day, so these cards count as learned today
    // before anything is answered.
    const QDateTime today = Start.addSecs(-3600);
    const QDateTime yesterday = Start.addDays(-1);
    m_pFixture->addLesson(2);
    m_pFixture->addLesson(3);
    // Lesson 3 is marked deleted but keeps its row, unlike lesson 9, which gets cards below
    // without ever being added.
    QVERIFY(m_pFixture->database().execute("UPDATE KVLesson SET deleted = 1 WHERE id = 3"));
    m_pFixture->addCards(1, 1, 24, 1);
    // Puts four cards in each of the boxes 1 to 6. As the time depends on id % 3, boxes 1 and 4
    // hold cards learned today, 2 and 5 yesterday's, 3 and 6 those of 40 days ago. Card 9, for
    // instance, lands in box 4 with today's time, card 8 in box 3 with the old one.
    for (int id = 1; id <= 24; ++id)
        m_pFixture->setState(id, method, 1 + id % 6, id % 3 == 0 ? today : (id % 3 == 1 ? yesterday : Start.addDays(-40)),
                             id % 2 == 0);
    m_pFixture->addCards(3, 30, 6, 4, today);
    m_pFixture->addCards(2, 40, 5, 2, today, true);
    m_pFixture->setState(41, method, 5, yesterday);
    m_pFixture->addCards(9, 50, 2, 3, today);
    // One deleted card in each of the lessons 1, 3 and 2. These statements follow the setState
    // calls because those write states, which would undo a removed row or an emptied time.
    QVERIFY(m_pFixture->database().execute("UPDATE KVFileCard SET deleted = 1 WHERE id IN (5, 31, 42)"));
    QVERIFY(m_pFixture->database().execute("DELETE FROM KVFilecardLearningMethod WHERE fk_filecard IN (7, 43)"));
    QVERIFY(m_pFixture->database().execute("UPDATE KVFilecardLearningMethod SET lastLearned = NULL "
                                           "WHERE fk_filecard IN (8, 32)"));
}

void TestKVLearnController::sessionStartCountsOnlyTheCardsOutsideItsLessons_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<int>>("lessons");
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("selectionCounted");
    const char* names[] = {"random", "long-time", "sequence"};
    for (int method = 0; method < 3; ++method) {
        // Starts a row with the method already filled in, so the lines below add just lessons,
        // change and expectation.
        const auto row = [&](const char* name) -> QTestData& { return QTest::addRow("%s, %s", names[method], name) << method; };
        row("one lesson") << QList<int>{1} << QString() << true;
        row("two lessons") << QList<int>{1, 3} << QString() << true;
        row("sequence in random order") << QList<int>{3, 1} << QString("random order") << true;
        row("box 7 learned today") << QList<int>{1} << QString("box 7") << true;
        row("box 0 learned today outside") << QList<int>{1} << QString("box 0 outside") << true;
        row("favourites only") << QList<int>{1, 3} << QString("favourites") << true;
        // Twelve more cards in lesson 2 raise the number added outside lesson 1 from 13 to 25.
        // Here, as with the lesson that has no row and the lesson named twice, the start is
        // expected to count the whole collection.
        row("many cards outside") << QList<int>{1} << QString("many outside") << false;
        row("a lesson without its row") << QList<int>{1, 9} << QString() << false;
        row("a lesson twice") << QList<int>{1, 1} << QString() << false;
    }
}

// The session start takes the counts of its lessons' cards from the engine's
// load, which read their states, and counts only the few other cards: the
// day's row then holds what a count of the whole collection finds, whatever
// the odd cards, and the first answer counts nothing afresh.
void TestKVLearnController::sessionStartCountsOnlyTheCardsOutsideItsLessons()
{
    QFETCH(int, method);
    QFETCH(QList<int>, lessons);
    QFETCH(QString, change);
    QFETCH(bool, selectionCounted);
    addOddCollection(method);
    if (change == "random order")
        KVOptionController::setOptionkey(KVLanguageText::sys(KVTextId::OptionRandomOrderSequence), "1");
    else if (change == "box 7")
        m_pFixture->setState(10, method, 7, Start);
    else if (change == "box 0 outside")
        m_pFixture->setState(44, method, 0, Start);
    else if (change == "many outside")
        m_pFixture->addCards(2, 60, 12, 3);
    else if (change == "favourites")
        QVERIFY(m_pFixture->database().execute("INSERT INTO KVFilecardUserdata (fk_filecard, favourite, deleted, changed, "
                                               "object_changed_timestamp) SELECT id, 1 - id % 2, 0, 0, 1 FROM KVFileCard"));
    // Set before the controller is made, as the session start depends on the selection.
    KVMyLessonsGuiState::getInstance()->setCurrentLearnselectionMode(
        change == "favourites" ? KVMainviewNamespace::FavouriteFilecards : KVMainviewNamespace::AllFilecards);
    const auto countedToday = [method]() {
        QMap<int, int> boxes;
        KVDatabaseFactory::getInstance()->getDatabase()->retrieveNumberOfFilecardsInBoxes(
            boxes, method, KVClock::instance()->currentDateTimeUtc(), 0);
        return std::accumulate(boxes.cbegin(), boxes.cend(), 0);
    };
    auto session = std::make_unique<KVLearnController>(KVLearningMethod(method), lessons);
    // With both placeholders empty this is the count without restriction. Since whole texts are
    // compared, a count limited to the cards outside the lessons does not match it.
    const QString wholeCount = KVLanguageText::sys(KVTextId::SqlBoxCount).arg(QString(), QString());
    std::unique_ptr<KVStatementsRun> run = std::make_unique<KVStatementsRun>();
    session->startLearning();
    // The recorder covers the session start: no unrestricted count when the selection's own counts
    // serve, exactly one otherwise.
    QCOMPARE(run->count(wholeCount), selectionCounted ? 0 : 1);
    QVERIFY(session->getCurrentFileCard() != nullptr);
    run = std::make_unique<KVStatementsRun>();
    session->currentFileCardTrue();
    QCOMPARE(run->count(wholeCount), 0);
    QMap<int, int> counted = countedBoxes(method);
    // The snapshot has the keys 1 to 6 alone, so boxes 0 and 7 must leave the map or the
    // comparison would fail on its keys.
    counted.remove(0);
    counted.remove(7);
    QCOMPARE(storedBoxSnapshot(), counted);
    // Cards in boxes 0 and 7 do count here, because the reference sums over all boxes found,
    // unlike the snapshot above.
    QCOMPARE(m_pFixture->database()
                 .scalar("SELECT numberOfCardsViewed FROM KVLearningHistory WHERE exam = 0")
                 .toInt(),
             countedToday());
    session->stopLearning();
}

// The class with Q_OBJECT is defined in this source file, so the code moc generates for it has to
// be included after it.
KV_TEST_MAIN(TestKVLearnController)
#include "tst_kvlearncontroller.moc"
