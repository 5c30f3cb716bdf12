/*
 * A session alternates between drawing a card and taking its answer. A draw sets the current card,
 * announces it by signal and opens an answer record; that open record together with the card is
 * what lets an answer in. An answer writes the log row and the engine's changes in one
 * transaction, and only after the commit do the engine's boxes and the session counters follow.
 * The next draw is left to the caller, so each answer has to be followed by a call for another
 * card.
 */
#include "KVLearnController.h"

#include "KVAnswerStatistics.h"
#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVDeviceEntity.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "KVLearnEngineFactory.h"
#include "KVLearningHistoryManager.h"
#include "KVLogger.h"
#include "KVSystemInformation.h"
#include "texts/learning.h"

namespace {

// Keys of the map that getLearnsessionStatistic hands out; callers find the counts under exactly
// these strings.
const QString RightKey = QStringLiteral("right");
const QString WrongKey = QStringLiteral("wrong");

// The answer log keeps instants only; held in UTC they spare the time-zone
// look-up a local time costs on every conversion.
QDateTime now()
{
    return KVClock::instance()->currentDateTimeUtc();
}

}

// The factory's enum values are the method ids, so the id is cast as it is; an id outside the enum
// ends in the factory's exception. The engine comes back as a raw pointer that this object then
// owns. Both counters are inserted here so that the statistic has its two keys even before a
// session starts.
KVLearnController::KVLearnController(const KVLearningMethod& method, const QList<int>& lessonIds, QObject* parent)
    : QObject(parent)
    , m_pEngine(KVLearnEngineFactory::createNewLearnEngine(
          KVLearnEngineFactory::LearnEngineType(method.getID()), lessonIds))
{
    m_sessionStatistic.insert(RightKey, 0);
    m_sessionStatistic.insert(WrongKey, 0);
}

// Defined here because the unique_ptr members need the complete types to delete them, and the
// header only declares those.
KVLearnController::~KVLearnController() = default;

// Starting again without a stop zeroes the counters but keeps the running history manager, and the
// recent cards are kept in either case. When the history cannot be created, no card is drawn and
// no signal is sent.
void KVLearnController::startLearning()
{
    m_sessionStatistic.insert(RightKey, 0);
    m_sessionStatistic.insert(WrongKey, 0);
    if (!m_pHistoryManager) {
        try {
            m_pHistoryManager = std::make_unique<KVLearningHistoryManager>(
                m_pEngine->getLearningMethodType().getID(), m_pEngine->getSelectionStateCounts(), nullptr);
            connect(this, SIGNAL(signalFileCardDrawn(KVFileCard*)), m_pHistoryManager.get(),
                    SLOT(slotControllerDrewFileCard(KVFileCard*)));
        } catch (const KVException&) {
            KVLogger::instance()->logError(KVLanguageText::ui(KVTextId::LearnControllerStartFailed));
            return;
        }
    }
    // The draw comes after the connection, otherwise the history manager would miss the first
    // card.
    drawNextFileCardFromLearnEngine();
}

void KVLearnController::drawNextFileCardFromLearnEngine()
{
    try {
        if (m_pEngine->getLearningMethodType() == KVLearningMethod::instanceRandom())
            drawAvoidingRecentCards();
        else
            handOut(m_pEngine->getNextFileCard());
    } catch (const KVException&) {
        // The old card must not take the answer meant for no card.
        m_pCurrentCard = nullptr;
        // Receivers get null as the sign that no card could be drawn, so every connected slot has
        // to cope with it.
        emit signalFileCardDrawn(nullptr);
    }
}

// The card is remembered only after the draw succeeded. When the engine throws, the recent list
// stays as it was.
void KVLearnController::drawAvoidingRecentCards()
{
    KVFileCard* card = m_pEngine->getNextFileCardAvoiding(m_recentCardIds);
    rememberRecent(unsigned(card->getID()));
    KVLogger::instance()->logNotice(
        KVLanguageText::sys(KVTextId::LogFilecardDrawnFromBox).arg(card->getBoxNr(m_pEngine->getLearningMethodType())));
    handOut(card);
}

// The queue runs from oldest to newest, the order the engine expects. With ten ids held, an
// eleventh pushes out the first. Ids are not checked for duplicates: a card drawn twice takes two
// of the ten places.
void KVLearnController::rememberRecent(unsigned int cardId)
{
    m_recentCardIds.enqueue(cardId);
    while (m_recentCardIds.size() > RecentCardCount)
        m_recentCardIds.dequeue();
}

// The card is set before the signal so that slots can ask for it. With direct connections the
// slots have finished before createStatistics takes the start time, so the time spent showing the
// card is not counted as answering time.
void KVLearnController::handOut(KVFileCard* card)
{
    m_pCurrentCard = card;
    emit signalFileCardDrawn(card);
    createStatistics();
}

// Needs the current card to be set. It replaces a record still open, so a card that is drawn but
// never answered leaves no row in the log. The box is noted now because the answer will move the
// card.
void KVLearnController::createStatistics()
{
    m_pAnswerStatistic = std::make_unique<KVAnswerStatistics>();
    m_pAnswerStatistic->setStartTime(now());
    m_pAnswerStatistic->setCurrentBox(m_pCurrentCard->getBoxNr(m_pEngine->getLearningMethodType()));
    KVDeviceEntity device;
    device.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    m_pAnswerStatistic->setDevice(device);
    m_pAnswerStatistic->setFilecardCloudID(m_pCurrentCard->getFilecardCloudID());
    m_pAnswerStatistic->setFilecardId(m_pCurrentCard->getID());
    m_pAnswerStatistic->setLearningMethodId(m_pEngine->getLearningMethodType().getID());
}

bool KVLearnController::storeStatistics()
{
    // An answer time already set through getAnswerStatistics is kept; otherwise the moment of
    // storing counts.
    if (!m_pAnswerStatistic->getAnswerTime().isValid())
        m_pAnswerStatistic->setAnswerTime(now());
    return KVDatabaseFactory::getInstance()->getDatabase()->storeAnswerStatistics(*m_pAnswerStatistic,
                                                                                  m_pCurrentCard->getID(), false);
}

bool KVLearnController::currentFileCardTrue()
{
    return answer(true);
}

bool KVLearnController::currentFileCardFalse()
{
    return answer(false);
}

// Only a card handed out and not yet answered can take an answer. All its
// stores share one transaction: an answer that cannot be stored in full, or
// whose commit fails (a full disk), is rolled back, and the card, its open
// answer and the counters stay as they were, so that it can be given again.
bool KVLearnController::answer(bool right)
{
    if (!m_pAnswerStatistic || m_pCurrentCard == nullptr) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogLearnControllerAnswerWithoutCard));
        return false;
    }
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    // An answer changes the card's learning states, answer counts and the id
    // of a user-data row it stores.
    const QList<KVFilecardLearningMethod> states = m_pCurrentCard->getLearningMethod();
    // These are copies, since the engine changes the card's own objects while storing and the
    // originals are needed after a failure.
    const QList<KVFilecardStatistics> counts = m_pCurrentCard->getStatistics();
    KVFilecardUserdata userdata = *m_pCurrentCard->getFilecardUserdata();
    // Storing fills in a missing answer time. Without putting the old value back, a second attempt
    // would log the time of the failed one.
    const QDateTime answerTime = m_pAnswerStatistic->getAnswerTime();
    const bool begun = database->beginTransaction();
    if (begun && m_pHistoryManager)
        m_pHistoryManager->answerBegins(m_pCurrentCard->getID());
    const bool recorded = begun && recordAnswer(right);
    // A failed commit has ended the transaction already.
    if (!recorded || !database->commitTransaction()) {
        // When the transaction did not begin there is nothing to roll back, and after a failed
        // commit it is over; only a failed store leaves it open.
        if (begun && !recorded)
            database->rollbackTransaction();
        // After a failed commit the engine still holds the answer as stored; it must be dropped or
        // a later follow would move the card in the boxes.
        m_pEngine->forgetStoredAnswer();
        if (m_pHistoryManager)
            m_pHistoryManager->answerRolledBack();
        m_pCurrentCard->setLearningMethod(states);
        m_pCurrentCard->setStatistics(counts);
        m_pCurrentCard->setFilecardUserdata(userdata);
        m_pAnswerStatistic->setAnswerTime(answerTime);
        KVLogger::instance()->logError(KVLanguageText::ui(KVTextId::LearnControllerAnswerFailed));
        return false;
    }
    // Only now may the engine's records change, since nothing could undo them after a failed
    // commit.
    m_pEngine->followStoredAnswer();
    // Closing the record makes a second answer to the same card fail, although the card itself can
    // still be read.
    m_pAnswerStatistic.reset();
    m_sessionStatistic[right ? RightKey : WrongKey] += 1;
    return true;
}

// The log row is written first; when the engine then refuses the answer, false makes the caller
// roll that row back too.
bool KVLearnController::recordAnswer(bool right)
{
    m_pAnswerStatistic->setRightAnswered(right);
    if (!storeStatistics())
        return false;
    const KVLearningMethod method = m_pEngine->getLearningMethodType();
    // The old box has to be read before storeAnswer, which overwrites it in the card. By the
    // common rule a card of box 2 answered right is reported to the history as a move from 2 to 3.
    const int fromBox = m_pCurrentCard->getBoxNr(method);
    const bool answered = m_pEngine->storeAnswer(*m_pCurrentCard, right);
    if (answered && m_pHistoryManager) {
        m_pHistoryManager->filecardMovedBetweenBoxes(fromBox, m_pCurrentCard->getBoxNr(method));
        m_pHistoryManager->filecardAnswered(right);
    }
    return answered;
}

// Without an open record further answers are refused, while the current card and the session
// counters stay readable. A second call changes nothing, and a new start creates a new history
// manager.
void KVLearnController::stopLearning()
{
    if (m_pHistoryManager) {
        disconnect(this, SIGNAL(signalFileCardDrawn(KVFileCard*)), m_pHistoryManager.get(),
                   SLOT(slotControllerDrewFileCard(KVFileCard*)));
        m_pHistoryManager.reset();
    }
    m_pAnswerStatistic.reset();
}

// Null before the first draw and after a draw that found no card.
KVFileCard* KVLearnController::getCurrentFileCard()
{
    return m_pCurrentCard;
}

int KVLearnController::getFilecardCount()
{
    return m_pEngine->getLearnNumberOfCards();
}

int KVLearnController::getSelectionCardCount() const
{
    return m_pEngine->getSelectionNumberOfCards();
}

QList<int> KVLearnController::getFilecardCountPerBox()
{
    return m_pEngine->getNumberOfCardsPerBox();
}

int KVLearnController::getWrongAnswerdFilecardCount()
{
    return m_pEngine->getNumberOfWrongCards();
}

qint64 KVLearnController::getPassedSecondsSinceLearningStarted()
{
    return m_pHistoryManager ? m_pHistoryManager->getPassedSecondsSinceLearningStarted() : 0;
}

QMap<QString, long long> KVLearnController::getLearnsessionStatistic()
{
    return m_sessionStatistic;
}

// The controller keeps ownership. The pointer is null after a stored answer or a stop, and each
// draw replaces the object, so it must not be held across these calls.
KVAnswerStatistics* KVLearnController::getAnswerStatistics()
{
    return m_pAnswerStatistic.get();
}
