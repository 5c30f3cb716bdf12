/*
 * Runs a learning session over the cards that are due, up to a daily limit. initLearnSelection
 * filters the loaded records into the inherited boxes; getNextFileCard draws a box by chance, then
 * a card of it, and remembers the place. acceptsAnswer checks an answer against that place, and
 * answerStored moves the record from the boxes to m_answered. The boxes thus hold what is still to
 * be asked, while the counts per box add both parts.
 */
#include "KVLearnEngineLongTime.h"

#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

// The message is looked up only when no card is left, not on every draw.
[[noreturn]] void throwNoNextFileCard()
{
    throw KVException(KVException::getMessage(KVException::NoNextFileCard), KVException::NoNextFileCard);
}

}

// The start time is fixed here, so due dates are reckoned from the day the engine was built, even
// if initLearnSelection runs after midnight.
KVLearnEngineLongTime::KVLearnEngineLongTime(QVector<int> probabilities, QVector<int> intervals)
    : KVLearnEngineRandom(std::move(probabilities), 1)
    , m_intervals(std::move(intervals))
    , m_sessionStart(KVClock::instance()->currentDateTimeUtc())
{
}

KVLearnEngineLongTime::~KVLearnEngineLongTime() = default;

// A negative option lifts the limit: -1 with 250 loaded cards gives 250. Text that is no number
// converts to 0, and the session then gets no cards.
int KVLearnEngineLongTime::readDailyLimit(int loadedCount)
{
    QString value;
    KVOptionController::getOptionkey(KVLanguageText::sys(KVTextId::OptionFilecardsPerDayLongterm), value);
    const int limit = value.toInt(nullptr, 10);
    return limit < 0 ? loadedCount : limit;
}

// Due by local calendar days: a card learned late on the 1st with three days
// is due on the 4th, whatever the hour. Converting every card to local time
// would dominate a session's start: an instant two days or more from the UTC
// end of the last day it may have been learned on falls on the same side of
// that day in every time zone, so only cards near it are converted.
bool KVLearnEngineLongTime::isDue(const KVFilecardRepresentation& record, const QDate& today) const
{
    const QDateTime learned = KVFilecardRepresentation(record).getLastLearnedAsDatetime();
    if (!learned.isValid())
        return true;
    // Box 1 reads the first interval; a box without an entry gets 0 days. With 3 days and today
    // the 10th, this is the 7th.
    const QDate lastLearnedDay = today.addDays(-m_intervals.value(record.getBoxNr() - 1));
    const qint64 millisecondsPerDay = 86400000;
    const qint64 dayEndUtc = (lastLearnedDay.toJulianDay() + 1 - QDate(1970, 1, 1).toJulianDay()) * millisecondsPerDay;
    const qint64 learnedAt = learned.toMSecsSinceEpoch();
    // For the 7th, dayEndUtc is the 8th at 00:00 UTC: a card learned before the 6th is due, one
    // learned from the 10th on is not, and only those between need the local date.
    if (learnedAt < dayEndUtc - 2 * millisecondsPerDay)
        return true;
    if (learnedAt >= dayEndUtc + 2 * millisecondsPerDay)
        return false;
    return learned.toLocalTime().date() <= lastLearnedDay;
}

bool KVLearnEngineLongTime::initLearnSelection(const QList<int>& lessonIds)
{
    resetLearnEngine();
    QVector<KVFilecardRepresentation> records;
    if (!KVDatabaseFactory::getInstance()->getDatabase()->loadFilecardRepresentationsBySelection(
            lessonIds, records, getLearningMethodType(),
            KVMyLessonsGuiState::getInstance()->getCurrentLearnselectionMode(), countSelectionStates()))
        return false;
    setSelectionNumberOfCards(records.size());
    int limit = readDailyLimit(records.size());
    const QDate today = m_sessionStart.toLocalTime().date();
    for (const KVFilecardRepresentation& record : records) {
        // Checked before isDue, which uses the box number as an index into the intervals.
        if (record.getBoxNr() < 1 || record.getBoxNr() > KVLearnBoxes::BoxCount) {
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogLearnRecordBoxOutOfRange)
                                               .arg(record.getBoxNr())
                                               .arg(record.getFileCardIdConst()));
            continue;
        }
        if (!isDue(record, today))
            continue;
        // Only due cards use up the limit: with a limit of 2 and records 1, 3 and 5 due, 1 and 3
        // are taken.
        if (limit <= 0)
            break;
        --limit;
        boxes().add(record);
    }
    return true;
}

KVFileCard* KVLearnEngineLongTime::getNextFileCard()
{
    if (getLearnNumberOfCards() == 0)
        throwNoNextFileCard();
    const int start = generateRandomBoxNr();
    int box = start;
    while (boxes().sizeOfBox(box) == 0) {
        // Moves on to the next box and wraps after the last: with six boxes, 6 % 6 + 1 is 1.
        box = box % KVLearnBoxes::BoxCount + 1;
        if (box == start)
            throwNoNextFileCard();
    }
    const int index = getRandomNr(0, boxes().sizeOfBox(box) - 1);
    if (!loadRecord(boxes().record(box, index)))
        throwNoNextFileCard();
    rememberDraw(box, index);
    return &cardObject();
}

KVFileCard* KVLearnEngineLongTime::getNextFileCardAvoiding(const QList<unsigned int>&)
{
    return getNextFileCard();
}

bool KVLearnEngineLongTime::acceptsAnswer(const KVFileCard& card, bool)
{
    return boxes().has(drawnBox(), drawnIndex())
        && boxes().record(drawnBox(), drawnIndex()).getFileCardIdConst() == unsigned(card.getID());
}

void KVLearnEngineLongTime::answerRefused(const KVFileCard& card, bool right, qint64 reasonTextId)
{
    KVLearnEngine::answerRefused(card, right, reasonTextId);
}

int KVLearnEngineLongTime::newBox(const KVFileCard& card, bool right, int box) const
{
    return KVLearnEngine::newBox(card, right, box);
}

void KVLearnEngineLongTime::prepareStore(KVFileCard& card)
{
    KVLearnEngine::prepareStore(card);
}

void KVLearnEngineLongTime::answerStored(const KVFileCard&, bool, int, int toBox)
{
    // Taking the record out keeps the card from being drawn again. The remembered place no longer
    // stands for it, so the draw is forgotten too.
    KVFilecardRepresentation answered = boxes().take(drawnBox(), drawnIndex());
    forgetDraw();
    answered.setBoxNr(toBox);
    m_answered[toBox].append(answered);
}

int KVLearnEngineLongTime::getLearnNumberOfCards()
{
    return boxes().getLearnNumberOfCards();
}

QList<int> KVLearnEngineLongTime::getNumberOfCardsPerBox()
{
    QList<int> counts = boxes().getNumberOfCardsPerBox();
    // With 4 cards left in box 1 and 2 answered ones that landed there, box 1 shows 6.
    for (int box = 1; box <= counts.size(); ++box)
        counts[box - 1] += m_answered.value(box).size();
    return counts;
}

KVLearningMethod KVLearnEngineLongTime::getLearningMethodType() const
{
    return KVLearningMethod::instanceLongTime();
}

void KVLearnEngineLongTime::postProcessCurrentFileCard()
{
}

void KVLearnEngineLongTime::resetLearnEngine()
{
    KVLearnEngineRandom::resetLearnEngine();
    // Left in place, the answers of the last session would be counted into the next one.
    m_answered.clear();
}
