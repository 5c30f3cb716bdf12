/*
 * Checks how learning time is counted and stored per day, without waiting for real time. Each test
 * moves a fake clock by hand, calls the manager's timerTick() and compares the signals it sends
 * with the KVLearningHistory rows in a test database. Where a test needs the final row, it lets
 * the manager go out of scope first, because the running count is written no later than that. The
 * last test covers the global notifier, which needs neither clock nor database.
 */
#include <memory>

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "KVFakeClock.h"
#include "KVFileCard.h"
#include "KVGlobalObjectNotifier.h"
#include "KVLearnFixture.h"
#include "KVLearningHistoryManager.h"
#include "KVLogger.h"
#include "KVTestMain.h"

namespace {

// Ten in the morning UTC leaves room before midnight: the longest test that keeps this start runs
// little more than an hour, so all its ticks fall on one UTC day.
const QDateTime Start(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);

// Counts what the notifier relays to it.
class KVEventCounter : public QObject
{
    Q_OBJECT

public:
    int calls = 0;

public slots:
    void slotCount() { ++calls; }
};

}

class TestKVLearningHistoryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idleLimit_data();
    void idleLimit();
    void lateTick_data();
    void lateTick();
    void inputWakesTheCountFromTheStoredDuration();
    void utcMidnightStartsANewDayRow();
    void todaysRowIsContinued();
    void examCardKeepsItsOwnRow();

    void notifierRelaysConnectedEvents();

private:
    void tickSeconds(KVLearningHistoryManager& manager, int seconds);
    int storedSeconds(const QString& condition = QStringLiteral("exam = 0")) const;

    std::unique_ptr<KVFakeClock> m_pClock;
    std::unique_ptr<KVLearnFixture> m_pFixture;
};

void TestKVLearningHistoryManager::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVLearningHistoryManager::init()
{
    m_pClock = std::make_unique<KVFakeClock>(Start);
    m_pFixture = std::make_unique<KVLearnFixture>();
}

void TestKVLearningHistoryManager::cleanup()
{
    m_pFixture.reset();
    m_pClock.reset();
}

// Time moves before the tick, so the first tick of a test comes one second after the start. From
// that first tick on, n ticks have only n - 1 seconds between them.
void TestKVLearningHistoryManager::tickSeconds(KVLearningHistoryManager& manager, int seconds)
{
    for (int second = 0; second < seconds; ++second) {
        m_pClock->advanceSecs(1);
        manager.timerTick();
    }
}

int TestKVLearningHistoryManager::storedSeconds(const QString& condition) const
{
    return m_pFixture->database().scalar("SELECT durationSecs FROM KVLearningHistory WHERE " + condition).toInt();
}

void TestKVLearningHistoryManager::idleLimit_data()
{
    QTest::addColumn<int>("idleSeconds");
    QTest::addColumn<bool>("asleep");
    // The limit is inclusive: 180 seconds without input keep the count running, the 181st ends it.
    QTest::newRow("180 s") << 180 << false;
    QTest::newRow("181 s") << 181 << true;
}

void TestKVLearningHistoryManager::idleLimit()
{
    QFETCH(int, idleSeconds);
    QFETCH(bool, asleep);
    KVLearningHistoryManager manager(0);
    QSignalSpy stopped(&manager, &KVLearningHistoryManager::learningHistoryTimerStopped);
    tickSeconds(manager, idleSeconds);
    QCOMPARE(stopped.size(), asleep ? 1 : 0);
    // The row is taken up at the first tick; the idle time after it counts
    // until the sleep, which stores the row.
    QCOMPARE(storedSeconds(), asleep ? 180 : 0);
}

void TestKVLearningHistoryManager::lateTick_data()
{
    QTest::addColumn<qint64>("gap");
    QTest::addColumn<bool>("stops");
    QTest::newRow("60,000 ms") << qint64(60000) << false;
    QTest::newRow("60,001 ms") << qint64(60001) << true;
}

void TestKVLearningHistoryManager::lateTick()
{
    QFETCH(qint64, gap);
    QFETCH(bool, stops);
    KVLearningHistoryManager manager(0);
    QSignalSpy stopped(&manager, &KVLearningHistoryManager::learningHistoryTimerStopped);
    QSignalSpy ticks(&manager, &KVLearningHistoryManager::learningHistoryTimerTick);
    tickSeconds(manager, 5);
    // One late tick in place of many: a gap of exactly 60,000 ms is counted in full, so the sixth
    // tick shows 60 more than the fifth. One millisecond more is taken as an interruption: no
    // sixth tick signal comes and the stored row keeps the value of the fifth.
    m_pClock->advanceMSecs(gap);
    manager.timerTick();
    QCOMPARE(stopped.size(), stops ? 1 : 0);
    QCOMPARE(ticks.size(), stops ? 5 : 6);
    if (stops)
        QCOMPARE(storedSeconds(), ticks.last().first().toInt());
    else
        QCOMPARE(ticks.last().first().toInt(), ticks.at(4).first().toInt() + 60);
}

void TestKVLearningHistoryManager::inputWakesTheCountFromTheStoredDuration()
{
    KVLearningHistoryManager manager(0);
    QSignalSpy started(&manager, &KVLearningHistoryManager::learningHistoryTimerStarted);
    QSignalSpy ticks(&manager, &KVLearningHistoryManager::learningHistoryTimerTick);
    tickSeconds(manager, 181);
    const int stored = storedSeconds();
    m_pClock->advanceSecs(600);
    QObject target;
    QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The manager is not told about this object, so it can notice the move only by watching events
    // of the whole application.
    QCoreApplication::sendEvent(&target, &move);
    QCOMPARE(started.size(), 1);
    tickSeconds(manager, 3);
    // Waking sets a new starting point at once, so all three ticks count: 180 + 3 = 183 for the
    // day, while the seconds since the start of learning begin again and give 3.
    QCOMPARE(ticks.last().first().toInt(), stored + 3);
    QCOMPARE(manager.getPassedSecondsSinceLearningStarted(), 3);
}

void TestKVLearningHistoryManager::utcMidnightStartsANewDayRow()
{
    m_pClock->set(QDateTime(QDate(2026, 3, 15), QTime(23, 59, 50), Qt::UTC));
    {
        KVLearningHistoryManager manager(2);
        tickSeconds(manager, 12);
    }
    QCOMPARE(m_pFixture->count("KVLearningHistory"), 2);
    const qint64 midnight = QDateTime(QDate(2026, 3, 16), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    // Ticks from 23:59:51; the tick at midnight stores the old row as it was.
    QCOMPARE(storedSeconds(QString("dateTimestamp < %1").arg(midnight)), 8);
    // The tick at 00:00:00 opens the new row at zero; those at 00:00:01 and 00:00:02 bring it to
    // 2.
    QCOMPARE(storedSeconds(QString("dateTimestamp >= %1").arg(midnight)), 2);
}

void TestKVLearningHistoryManager::todaysRowIsContinued()
{
    {
        KVLearningHistoryManager manager(1);
        tickSeconds(manager, 30);
        manager.filecardAnswered(true);
    }
    // The hour between the sessions stays within the same UTC day and is not counted.
    m_pClock->advanceSecs(3600);
    {
        KVLearningHistoryManager manager(1);
        tickSeconds(manager, 10);
        manager.filecardAnswered(false);
    }
    QCOMPARE(m_pFixture->count("KVLearningHistory"), 1);
    // Each session's row starts at its first tick.
    QCOMPARE(storedSeconds(), 29 + 9);
    QCOMPARE(m_pFixture->database().scalar("SELECT rightAnswers || '/' || wrongAnswers FROM KVLearningHistory")
                 .toString(),
             QString("1/1"));
}

void TestKVLearningHistoryManager::examCardKeepsItsOwnRow()
{
    m_pFixture->addLesson(1, 77);
    m_pFixture->addCards(1, 1, 1, 2);
    // The card carries only its lesson key, so the exam number 77 has to come from the lesson's
    // row.
    KVFileCard card;
    card.setLessonForeignKey(1);
    {
        KVLearningHistoryManager manager(0);
        manager.slotControllerDrewFileCard(&card);
        tickSeconds(manager, 7);
        manager.filecardAnswered(true);
    }
    QCOMPARE(m_pFixture->count("KVLearningHistory WHERE exam = 77 AND rightAnswers = 1"), 1);
    QCOMPARE(m_pFixture->count("KVLearningHistory WHERE exam = 0 AND rightAnswers = 1"), 1);
    // Seven ticks give seven seconds here, not six: drawing the card has already taken up the exam
    // row before the first tick.
    QCOMPARE(storedSeconds("exam = 77"), 7);
}

void TestKVLearningHistoryManager::notifierRelaysConnectedEvents()
{
    KVGlobalObjectNotifier* notifier = KVGlobalObjectNotifier::instance();
    KVEventCounter counter;
    const auto type = KVNotificationEvents::VideoplayerIsEnteringFullscreen;
    // The second identical connection is dropped by Qt::UniqueConnection; otherwise one event
    // would count twice.
    notifier->connectForEvent(type, &counter, SLOT(slotCount()), Qt::UniqueConnection);
    notifier->connectForEvent(type, &counter, SLOT(slotCount()), Qt::UniqueConnection);
    notifier->postEvent(type);
    QCOMPARE(counter.calls, 1);
    notifier->postEvent(KVNotificationEvents::VideoplayerQuitsAfterFullscreen);
    notifier->postEvent(KVNotificationEvents::KVCustomEventType(99));
    QCOMPARE(counter.calls, 1);
    notifier->disconnectEvent(type, &counter, SLOT(slotCount()), Qt::UniqueConnection);
    notifier->postEvent(type);
    QCOMPARE(counter.calls, 1);
}

KV_TEST_MAIN(TestKVLearningHistoryManager)
#include "tst_kvlearninghistorymanager.moc"
