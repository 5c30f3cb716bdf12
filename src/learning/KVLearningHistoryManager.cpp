/*
 * Times a learning session and keeps two history records: the day's record for the learn method
 * and, while an exam card is open, one for that card's exam. A one-second timer advances both
 * durations; it stops after a late tick or a long idle time, and the event filter starts it again
 * on the next input. For an answer the calls must come in the order answerBegins,
 * filecardMovedBetweenBoxes, filecardAnswered, because the kept card counts are followed step by
 * step. The database's change mark decides whether those counts still hold or have to be read
 * again.
 */
#include "KVLearningHistoryManager.h"

#include <numeric>

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMap>
#include <QTimer>

#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLearningHistory.h"
#include "KVLearningMethod.h"
#include "KVLogger.h"
#include "KVSelectionStateCounts.h"
#include "KVSystemInformation.h"
#include "texts/learning.h"

namespace {

KVDatabase* database()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

const int TickIntervalMSecs = 1000;
// A record taken up starts 999 ms back, so the whole seconds of the run round up.
const qint64 RoundUpMSecs = 999;
// The history rows are kept under the first local user.
const int HistoryUserKey = 1;
// The box of a card without a learning state for the method.
const int NoBox = -1;

// Timer, paint and other events must return false here, or the application's own activity would
// hold off the idle pause.
bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return true;
    default:
        return false;
    }
}

// Iterating a QMap yields its values, so this adds the card counts and not the box numbers; an
// empty map gives 0.
int sumOfBoxes(const QMap<int, int>& counts)
{
    return std::accumulate(counts.cbegin(), counts.cend(), 0);
}

}

KVLearningHistoryManager::KVLearningHistoryManager(int learningMethodId, QObject* parent)
    : KVLearningHistoryManager(learningMethodId, KVSelectionStateCounts(), parent)
{
}

KVLearningHistoryManager::KVLearningHistoryManager(int learningMethodId, const KVSelectionStateCounts& selection,
                                                   QObject* parent)
    : QObject(parent)
    , m_learningMethodId(learningMethodId)
{
    log(KVLanguageText::sys(KVTextId::LogHistoryInitialized).arg(m_idleLimit));
    // Without a start value for the last input, the first tick would measure the idle time from
    // the epoch and pause at once.
    m_countStart = m_lastInput = now();
    log(KVLanguageText::sys(KVTextId::LogHistoryForMethod).arg(methodName()));
    QCoreApplication::instance()->installEventFilter(this);
    // The timer has no parent, so the destructor has to delete it.
    m_pTimer = new QTimer;
    m_pTimer->setInterval(TickIntervalMSecs);
    connect(m_pTimer, SIGNAL(timeout()), this, SLOT(timerTick()));
    startLearningHistoryTimer();
    countAtSessionStart(selection);
}

KVLearningHistoryManager::~KVLearningHistoryManager()
{
    log(KVLanguageText::sys(KVTextId::LogHistoryDeinitializing));
    // Closes an exam card still open: this adds the time since the last mark, stores the record
    // and deletes it. The day's record is stored further down with the duration it had at its last
    // update.
    finishLearngroupHistory();
    stopLearningHistoryTimer();
    disconnect(m_pTimer, SIGNAL(timeout()), this, SLOT(timerTick()));
    delete m_pTimer;
    if (m_pDayRecord != nullptr) {
        log(KVLanguageText::sys(KVTextId::LogHistoryStoring));
        if (!storeRecord(*m_pDayRecord, deviceId()))
            log(KVLanguageText::sys(KVTextId::LogHistoryNotStoredDeinitializing));
    }
    log(KVLanguageText::sys(KVTextId::LogHistoryDeleting));
    delete m_pDayRecord;
    log(KVLanguageText::sys(KVTextId::LogHistoryDeinitialized));
}

qint64 KVLearningHistoryManager::now()
{
    return KVClock::instance()->currentMSecsSinceEpoch();
}

QString KVLearningHistoryManager::deviceId()
{
    return KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
}

void KVLearningHistoryManager::log(const QString& text)
{
    KVLogger::instance()->logInformation(KVLanguageText::sys(KVTextId::LogLearningHistoryManagerPrefix) + text);
}

QString KVLearningHistoryManager::methodName() const
{
    return KVLearningMethod(m_learningMethodId).getName();
}

// While an answer is recorded the caller already has a transaction open, so the store must not
// open its own; at other times it does.
bool KVLearningHistoryManager::storeRecord(KVLearningHistory& record, const QString& deviceId)
{
    return database()->storeLearningHistory(&record, HistoryUserKey, deviceId, !m_joinTransaction);
}

void KVLearningHistoryManager::startLearningHistoryTimer()
{
    if (m_pTimer == nullptr)
        return;
    m_pTimer->start();
    emit learningHistoryTimerStarted();
}

void KVLearningHistoryManager::stopLearningHistoryTimer()
{
    if (m_pTimer == nullptr)
        return;
    m_pTimer->stop();
    emit learningHistoryTimerStopped();
}

// The duration is not counted up by one per tick but worked out as base plus the current run, so
// ticks that come a little late lose no time. With 300 base seconds and a run taken up 2500 ms
// ago, (2500 + 999) / 1000 = 3 gives 303.
void KVLearningHistoryManager::timerTick()
{
    // Fetched before the time is read, because a change of day replaces the record and moves the
    // start of the count and the base seconds.
    KVLearningHistory* record = currentLearningHistoryObjectReference();
    const qint64 tickTime = now();
    if (m_lastTick == 0)
        m_lastTick = tickTime;
    const qint64 seconds = (tickTime - m_countStart) / 1000;
    const qint64 idle = (tickTime - m_lastInput) / 1000;
    // A tick 61 s after the previous one is late (61000 > 60000). The duration then stays as the
    // previous tick left it, so the gap is not counted as learning time.
    if (tickTime > m_lastTick + LateTickMSecs) {
        pauseCounting(KVTextId::LogHistoryLateTick, KVTextId::LogHistoryNotStoredLateTick);
    } else {
        record->setDurationInSeconds(int(m_baseSeconds + seconds));
        increaseLearngroupHistoryTime();
        // The duration was already set above, so the idle seconds up to this tick stay counted;
        // only the time after the pause is left out.
        if (idle > m_idleLimit)
            pauseCounting(KVTextId::LogHistorySleeping, KVTextId::LogHistoryNotStoredSleeping);
        else
            emit learningHistoryTimerTick(record->getDurationInSeconds());
    }
    m_lastTick = tickTime;
}

void KVLearningHistoryManager::pauseCounting(qint64 logTextId, qint64 failureTextId)
{
    m_pTimer->stop();
    log(KVLanguageText::sys(logTextId));
    // The time reached so far becomes the base, since the next input starts the run at zero.
    // Without this the seconds before the pause would be lost.
    m_baseSeconds = m_pDayRecord->getDurationInSeconds();
    if (!storeRecord(*m_pDayRecord, deviceId()))
        log(KVLanguageText::sys(failureTextId));
    emit learningHistoryTimerStopped();
}

// Installed on the application object, so it sees input for its other objects as well. It only
// takes note of the time and passes the event on.
bool KVLearningHistoryManager::eventFilter(QObject* watched, QEvent* event)
{
    if (isUserInput(event->type())) {
        m_lastInput = now();
        if (!m_pTimer->isActive()) {
            log(KVLanguageText::sys(KVTextId::LogHistoryAwaking));
            // All marks move to the moment of waking: the run and the exam card's time leave out
            // the pause, and the first tick is not taken for a late one.
            m_countStart = m_learngroupMark = m_lastTick = m_lastInput;
            startLearningHistoryTimer();
        }
    }
    return QObject::eventFilter(watched, event);
}

// Measures the current run only: waking from a pause or taking up another day's record starts it
// anew.
qint64 KVLearningHistoryManager::getPassedSecondsSinceLearningStarted()
{
    const qint64 current = now();
    if (m_lastTick == 0)
        m_lastTick = current;
    return (current - m_countStart) / 1000;
}

// Compares UTC dates, so the day changes at 00:00Z and not at local midnight. A clock set back to
// an earlier day keeps the record.
bool KVLearningHistoryManager::historyObjectMustBeReplaced() const
{
    return m_pDayRecord == nullptr
        || KVClock::instance()->currentDateUtc() > m_pDayRecord->getCreationDateTime().toUTC().date();
}

// The manager owns the returned record and deletes it when the UTC day changes, so callers should
// fetch it anew and not keep the pointer.
KVLearningHistory* KVLearningHistoryManager::currentLearningHistoryObjectReference()
{
    if (!historyObjectMustBeReplaced())
        return m_pDayRecord;
    if (m_pDayRecord != nullptr) {
        log(KVLanguageText::sys(KVTextId::LogHistoryReplaced)
                .arg(m_pDayRecord->getCreationDateTime().toString(Qt::TextDate)));
        if (!storeRecord(*m_pDayRecord, deviceId()))
            log(KVLanguageText::sys(KVTextId::LogHistoryNotStoredReplaced));
        delete m_pDayRecord;
        m_pDayRecord = nullptr;
    }
    takeUpDayRecord();
    return m_pDayRecord;
}

// The counts of the session start stay while nothing but the answers
// followed since changed the learning states (an option stored, as the
// session start may do, changes none); a failed count is left to the first
// answer, which logs it.
void KVLearningHistoryManager::countAtSessionStart(const KVSelectionStateCounts& selection)
{
    if (countFromSelection(selection)) {
        m_countedMark = database()->learningStateChangeMark();
        return;
    }
    const bool boxesCounted = countBoxes();
    // The count of the day stands first in the condition so that it runs even when the boxes were
    // counted. One success is enough to need the mark.
    if (countLearnedOnDay(KVClock::instance()->currentDateTimeUtc()) || boxesCounted)
        m_countedMark = database()->learningStateChangeMark();
}

// The engine's load read the states of its lessons a moment ago: only the
// other lessons' cards are counted, when they are few.
bool KVLearningHistoryManager::countFromSelection(const KVSelectionStateCounts& selection)
{
    const QDate today = KVClock::instance()->currentDateUtc();
    const QPair<qint64, qint64> mark = database()->learningStateChangeMark();
    if (!selection.holdsFor(m_learningMethodId, today, mark))
        return false;
    // Works on a copy and checks it again after the other lessons were added. The members change
    // only when both checks pass, so a failure leaves the way free for the full counts.
    KVSelectionStateCounts whole = selection;
    if (!database()->addStatesOutsideLessons(whole) || !whole.holdsFor(m_learningMethodId, today, mark))
        return false;
    m_boxCounts = whole.boxCounts();
    m_boxCountsKnown = true;
    m_learnedOnDay = whole.learnedOnDay();
    // An invalid date marks the day's count as one that cannot be followed card by card; the next
    // answer then counts it afresh.
    m_learnedOnDayDate = whole.learnedOnDayWithinBoxes() ? today : QDate();
    return true;
}

bool KVLearningHistoryManager::countBoxes()
{
    QMap<int, int> counts;
    // A null date and exam 0 ask for the whole collection, whatever day the cards were learned on;
    // countLearnedOnDay passes the current time instead.
    if (!database()->retrieveNumberOfFilecardsInBoxes(counts, m_learningMethodId, QDateTime(), 0))
        return false;
    m_boxCounts = counts;
    m_boxCountsKnown = true;
    return true;
}

bool KVLearningHistoryManager::countLearnedOnDay(const QDateTime& current)
{
    // Cleared first, so a failed query cannot leave an older count looking valid.
    m_learnedOnDayDate = QDate();
    QMap<int, int> counts;
    if (!database()->retrieveNumberOfFilecardsInBoxes(counts, m_learningMethodId, current, 0))
        return false;
    m_learnedOnDay = sumOfBoxes(counts);
    // The count holds the boxes 1 to 6 and no other: it adds up card by card.
    if (counts.size() == KVLearningHistory::LastBox)
        m_learnedOnDayDate = current.date();
    return true;
}

// Within an answer the box moves kept the counts right when the database was
// unchanged before it; elsewhere they are right while the database is.
bool KVLearningHistoryManager::boxCountsStillHold() const
{
    if (!m_boxCountsKnown)
        return false;
    if (m_joinTransaction)
        return m_unchangedSinceCount;
    return database()->learningStateChangeMark() == m_countedMark;
}

void KVLearningHistoryManager::takeUpDayRecord()
{
    // Checked before the snapshot below, which uses the kept counts without asking the database
    // when this flag is set.
    m_boxCountsKnown = boxCountsStillHold();
    m_pDayRecord = new KVLearningHistory;
    m_pDayRecord->setCreationDateTime(KVClock::instance()->currentDateTimeUtc());
    m_baseSeconds = 0;
    QString device = deviceId();
    // Continues the day's row of an earlier session if there is one: its duration becomes the
    // base, and no new snapshot is taken.
    if (database()->loadLearningHistoryForToday(m_pDayRecord, m_learningMethodId, device, 0)) {
        log(KVLanguageText::sys(KVTextId::LogHistoryLoaded)
                .arg(m_pDayRecord->getCreationDateTime().toString(Qt::TextDate), methodName()));
        m_baseSeconds = m_pDayRecord->getDurationInSeconds();
        m_countStart = now() - RoundUpMSecs;
        return;
    }
    log(KVLanguageText::sys(KVTextId::LogHistoryCreated)
            .arg(KVClock::instance()->currentDateTimeUtc().toString(Qt::TextDate)));
    m_pDayRecord->setLearningMethod(KVLearningMethod(m_learningMethodId));
    m_pDayRecord->setDeviceIDString(device);
    m_pDayRecord->setModified(true);
    takeSnapshotFromLearningStatusObjects(*m_pDayRecord);
    // Set again after the snapshot, so the time spent counting boxes is not added to the learning
    // time.
    m_countStart = now() - RoundUpMSecs;
    if (!storeRecord(*m_pDayRecord, device))
        log(KVLanguageText::sys(KVTextId::LogHistoryNotStoredCreated));
}

void KVLearningHistoryManager::takeSnapshotFromLearningStatusObjects(KVLearningHistory& record)
{
    // Counts only when the kept numbers are not known. If that fails, the record keeps the box
    // numbers it had.
    if (!m_boxCountsKnown && !countBoxes()) {
        log(KVLanguageText::sys(KVTextId::LogHistoryBoxCountFailed));
        return;
    }
    record.getCardsInBoxMapRef() = m_boxCounts;
    record.setModified(true);
}

void KVLearningHistoryManager::answerBegins(int cardId)
{
    const bool anyCountKnown = m_boxCountsKnown || m_learnedOnDayDate.isValid();
    // The mark has to be compared before the answer stores anything, since those stores may change
    // it themselves. With no count known there is nothing to protect, and the query is saved.
    const bool unchanged = anyCountKnown && database()->learningStateChangeMark() == m_countedMark;
    m_unchangedSinceCount = m_boxCountsKnown && unchanged;
    m_answeredCardId = cardId;
    m_answeredCardCountedBefore = -1;
    // The number of the card's states before the answer is needed only while the kept count
    // belongs to today; otherwise it stays -1 and forces a fresh count.
    if (unchanged && m_learnedOnDayDate == KVClock::instance()->currentDateUtc())
        m_answeredCardCountedBefore =
            database()->countCardStatesLearnedOnDay(cardId, m_learningMethodId, m_learnedOnDayDate);
}

void KVLearningHistoryManager::filecardMovedBetweenBoxes(int fromBox, int toBox)
{
    // A card that had no state, or has none now, changes the total and not just the spread over
    // the boxes, so the counts are dropped and read again.
    if (!m_unchangedSinceCount || fromBox == NoBox || toBox == NoBox) {
        m_boxCountsKnown = false;
        return;
    }
    if (fromBox != toBox) {
        // A move from box 2 to box 3 turns counts of 5 and 1 into 4 and 2; the sum stays the same.
        --m_boxCounts[fromBox];
        ++m_boxCounts[toBox];
    }
}

// The kept counts may already include stores that the rollback undid, so both are marked unknown
// and later read from the database.
void KVLearningHistoryManager::answerRolledBack()
{
    m_boxCountsKnown = false;
    m_learnedOnDayDate = QDate();
    m_answeredCardCountedBefore = -1;
}

void KVLearningHistoryManager::countFilecardsInBoxesToday(KVLearningHistory& record)
{
    const QDateTime current = KVClock::instance()->currentDateTimeUtc();
    if (followAnsweredCard(current.date())) {
        record.setNumberOfFileCardsAnswered(m_learnedOnDay);
        return;
    }
    if (!countLearnedOnDay(current)) {
        log(KVLanguageText::sys(KVTextId::LogHistoryBoxCountTodayFailed));
        return;
    }
    record.setNumberOfFileCardsAnswered(m_learnedOnDay);
}

bool KVLearningHistoryManager::followAnsweredCard(const QDate& dayUtc)
{
    if (m_answeredCardCountedBefore < 0 || dayUtc != m_learnedOnDayDate)
        return false;
    const int countedNow = database()->countCardStatesLearnedOnDay(m_answeredCardId, m_learningMethodId, dayUtc);
    if (countedNow < 0)
        return false;
    // Only the difference is added: with 12 counted, a card at 0 before and 1 now gives 13, while
    // a card already counted today (1 and 1) leaves 12.
    m_learnedOnDay += countedNow - m_answeredCardCountedBefore;
    return true;
}

void KVLearningHistoryManager::filecardAnswered(bool right)
{
    // Must be set before the first store below and reset after the last one; it also makes
    // boxCountsStillHold rely on the check made in answerBegins.
    m_joinTransaction = true;
    if (m_pLearngroupRecord != nullptr) {
        if (right)
            m_pLearngroupRecord->setRightAnswerCount(m_pLearngroupRecord->getRightAnswerCount() + 1);
        else
            m_pLearngroupRecord->setWrongAnswerCount(m_pLearngroupRecord->getWrongAnswerCount() + 1);
    }
    // The exam record gets its right or wrong answer above, because this call stores and deletes
    // it.
    finishLearngroupHistory();
    KVLearningHistory* record = currentLearningHistoryObjectReference();
    countFilecardsInBoxesToday(*record);
    if (right) {
        log(KVLanguageText::sys(KVTextId::LogHistoryRightAnswer));
        record->setRightAnswerCount(record->getRightAnswerCount() + 1);
    } else {
        log(KVLanguageText::sys(KVTextId::LogHistoryWrongAnswer));
        record->setWrongAnswerCount(record->getWrongAnswerCount() + 1);
    }
    takeSnapshotFromLearningStatusObjects(*record);
    if (!storeRecord(*record, deviceId()))
        log(KVLanguageText::sys(KVTextId::LogHistoryNotStoredAnswered));
    m_joinTransaction = false;
    // Only this answer's own stores came after the counts were right.
    m_unchangedSinceCount = false;
    m_answeredCardCountedBefore = -1;
    // Takes the mark after this answer's stores, so the next answerBegins does not mistake them
    // for a foreign change.
    if (m_boxCountsKnown || m_learnedOnDayDate.isValid())
        m_countedMark = database()->learningStateChangeMark();
}

void KVLearningHistoryManager::slotControllerDrewFileCard(KVFileCard* card)
{
    if (card == nullptr)
        return;
    // The exam alone: loading the lesson would count its cards on every draw.
    const qint64 exam = database()->getLearnGroupExamOfLesson(card->getLessonForeignKey());
    if (exam <= 0)
        return;
    m_learngroupMark = now();
    delete m_pLearngroupRecord;
    m_pLearngroupRecord = new KVLearningHistory;
    m_pLearngroupRecord->setCreationDateTime(KVClock::instance()->currentDateTimeUtc());
    QString device = deviceId();
    // Without a row for this exam today the record starts empty with id 0 and is first stored when
    // the card is finished. A loaded row is continued, so the new time adds to its duration.
    if (!database()->loadLearningHistoryForToday(m_pLearngroupRecord, m_learningMethodId, device, exam)) {
        m_pLearngroupRecord->setLearningMethod(KVLearningMethod(m_learningMethodId));
        m_pLearngroupRecord->setDeviceIDString(device);
        m_pLearngroupRecord->setExam(exam);
    }
}

// Adds the time since the last mark and moves the mark on, so ticks and the closing call never
// count the same span twice. Seconds come from the summed milliseconds: 700 ms and 600 ms give
// 1300 ms, hence 1 s, where rounding each part would give 0.
void KVLearningHistoryManager::increaseLearngroupHistoryTime()
{
    if (m_pLearngroupRecord == nullptr)
        return;
    const qint64 current = now();
    const qint64 elapsed = current - m_learngroupMark;
    qDebug() << "Add Time:" << elapsed;
    m_pLearngroupRecord->setDurationInMs(m_pLearngroupRecord->getDurationInMs() + elapsed);
    m_pLearngroupRecord->setDurationInSeconds(int(m_pLearngroupRecord->getDurationInMs() / 1000));
    m_learngroupMark = current;
}

void KVLearningHistoryManager::finishLearngroupHistory()
{
    if (m_pLearngroupRecord == nullptr)
        return;
    increaseLearngroupHistoryTime();
    const qint64 exam = m_pLearngroupRecord->getExam();
    QMap<int, int>& boxes = m_pLearngroupRecord->getCardsInBoxMapRef();
    // Gives the map an entry for each of the six boxes and clears what a loaded row brought along
    // before the exam's counts are read into it.
    for (int box = 1; box <= 6; ++box)
        boxes[box] = 0;
    database()->retrieveNumberOfFilecardsInBoxes(boxes, m_learningMethodId, QDateTime(), exam);
    QMap<int, int> today;
    if (database()->retrieveNumberOfFilecardsInBoxes(today, m_learningMethodId,
                                                     KVClock::instance()->currentDateTimeUtc(), exam))
        m_pLearngroupRecord->setNumberOfFileCardsAnswered(sumOfBoxes(today));
    m_pLearngroupRecord->setModified(true);
    storeRecord(*m_pLearngroupRecord, m_pLearngroupRecord->getDeviceIDString());
    delete m_pLearngroupRecord;
    m_pLearngroupRecord = nullptr;
}
