/*
 * Carries out the part of an answer that the engines share and calls virtual hooks for what
 * differs. Storing changes the card, writes its rows and keeps a pending note of the move;
 * following hands that note once to the engine's own records, and forgetting drops it. answerRight
 * and answerWrong do both halves at once, while a caller with its own transaction puts the commit
 * between them.
 */
#include "KVLearnEngine.h"

#include "KVClock.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVLearnBoxes.h"
#include "KVSystemInformation.h"
#include "texts/learning.h"

KVLearnEngine::KVLearnEngine(QObject* parent)
    : QObject(parent)
{
    m_device.setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
}

KVLearnEngine::~KVLearnEngine() = default;

KVFileCard* KVLearnEngine::getNextFileCardAvoiding(const QList<unsigned int>&)
{
    return getNextFileCard();
}

int KVLearnEngine::getLearnNumberOfCards()
{
    return 0;
}

int KVLearnEngine::getSelectionNumberOfCards() const
{
    return m_selectionNumberOfCards;
}

void KVLearnEngine::setSelectionNumberOfCards(int count)
{
    m_selectionNumberOfCards = count;
}

const KVSelectionStateCounts& KVLearnEngine::getSelectionStateCounts() const
{
    return m_selectionStateCounts;
}

// Replaces the earlier counts and returns a pointer to the member for the loading engine to count
// into. The method id comes from a pure virtual call, so this must not run in the base
// constructor.
KVSelectionStateCounts* KVLearnEngine::countSelectionStates()
{
    m_selectionStateCounts = KVSelectionStateCounts(getLearningMethodType().getID(),
                                                    KVClock::instance()->currentDateUtc(),
                                                    KVDatabaseFactory::getInstance()->getDatabase()->learningStateChangeMark());
    return &m_selectionStateCounts;
}

int KVLearnEngine::getNumberOfWrongCards()
{
    return 0;
}

bool KVLearnEngine::answerWrong(KVFileCard& card)
{
    return answerCard(card, false);
}

bool KVLearnEngine::answerRight(KVFileCard& card)
{
    return answerCard(card, true);
}

// The box is taken to be within 1 to 6 already; no range check is made.
int KVLearnEngine::boxAfterAnswer(bool right, int box)
{
    if (right)
        return box < KVLearnBoxes::BoxCount ? box + 1 : box;
    return box > 1 ? box - 1 : box;
}

void KVLearnEngine::answerRefused(const KVFileCard&, bool, qint64)
{
}

int KVLearnEngine::newBox(const KVFileCard&, bool right, int box) const
{
    return boxAfterAnswer(right, box);
}

void KVLearnEngine::prepareStore(KVFileCard&)
{
}

bool KVLearnEngine::answerCard(KVFileCard& card, bool right)
{
    if (!storeAnswer(card, right))
        return false;
    followStoredAnswer();
    return true;
}

// The card is changed before the rows are written, and a false return does not undo that: the
// caller has to roll back the database and restore the card. A failed answer leaves nothing
// pending, because the old note is dropped first and a new one is set only at the end.
bool KVLearnEngine::storeAnswer(KVFileCard& card, bool right)
{
    forgetStoredAnswer();
    if (!acceptsAnswer(card, right))
        return false;
    const KVLearningMethod method = getLearningMethodType();
    card.setFilecardLearnMethodLastLearnedDate(method.getID());
    KVFilecardStatistics* statistics = nullptr;
    if (!card.getStatistics(m_device, statistics) || statistics == nullptr) {
        answerRefused(card, right, KVTextId::LogNoStatisticsForCard);
        return false;
    }
    if (right)
        statistics->setRightAnswerCount(statistics->getRightAnswerCount() + 1);
    else
        statistics->setWrongAnswerCount(statistics->getWrongAnswerCount() + 1);
    statistics->setModified(true);
    KVFilecardLearningMethod* state = nullptr;
    if (!card.getFilecardLearningMethod(method, state) || state == nullptr) {
        answerRefused(card, right, KVTextId::LogNoLearningStateForCard);
        return false;
    }
    const int fromBox = card.getBoxNr(method);
    // The new box is chosen, and prepareStore run, while the state still shows the old box. With
    // the common rule a wrong answer in box 4 gives 4 and 3 here.
    const int toBox = newBox(card, right, fromBox);
    prepareStore(card);
    state->setCurrentBox(toBox);
    state->setModified(true);
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    // The first failed store ends the answer, so rows already written depend on the caller's
    // rollback.
    if (!database->storeFilecardLearningMethod(*state, card.getID(), false)
        || !database->storeFilecardStatistics(*statistics, card.getID(), false))
        return false;
    // The draw left a missing user-data row to the answer's transaction.
    KVFilecardUserdata* userdata = card.getFilecardUserdata();
    // An id of 0 means no row exists yet. A caller that rolls back must also restore the id, or
    // the next attempt would skip this store.
    if (userdata->getID() == 0 && !database->storeFilecardUserdata(*userdata, card.getID()))
        return false;
    // Only the card's address is kept, so the answer must be followed while the card is still
    // alive, before the next draw.
    m_storedAnswer = {&card, right, fromBox, toBox};
    return true;
}

void KVLearnEngine::followStoredAnswer()
{
    // The note is copied and cleared before the hook runs, so a second call finds no card and does
    // nothing.
    const StoredAnswer answer = m_storedAnswer;
    forgetStoredAnswer();
    if (answer.card)
        answerStored(*answer.card, answer.right, answer.fromBox, answer.toBox);
}

void KVLearnEngine::forgetStoredAnswer()
{
    m_storedAnswer = StoredAnswer();
}
