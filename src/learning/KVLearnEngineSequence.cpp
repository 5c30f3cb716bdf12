/*
 * Asks the cards of a selection one after the other, in passes. initLearnSelection fills m_pass,
 * and getNextFileCard walks through it by m_position and notes the drawn place. answerStored uses
 * that place to update the record and the box counts, and collects wrong cards in m_wrongCards. At
 * the end of a pass an exception is thrown; if there were wrong cards, the next call to
 * getNextFileCard starts a pass made of them.
 */
#include "KVLearnEngineSequence.h"

#include <algorithm>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLearnBoxes.h"
#include "KVLogger.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

KVDatabase* database()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

KVMainviewNamespace::KVSpecialFilecardFilter currentFilter()
{
    return KVMyLessonsGuiState::getInstance()->getCurrentLearnselectionMode();
}

}

KVLearnEngineSequence::KVLearnEngineSequence()
    : KVLearnEngine(nullptr)
    , m_card(nullptr)
{
}

KVLearnEngineSequence::~KVLearnEngineSequence() = default;

bool KVLearnEngineSequence::loadFileCardFromDataBase(int cardId, KVFileCard& card)
{
    return database()->loadFilecardForLearning(cardId, card);
}

// Loads lesson by lesson because the order of lessonIds is the order of the pass: 3 records of
// lesson 5 and 4 of lesson 2 take positions 0 to 2 and 3 to 6. One lesson that loads is enough for
// true; an empty list gives false.
bool KVLearnEngineSequence::loadPassInLessonOrder(const QList<int>& lessonIds)
{
    bool loaded = false;
    KVSelectionStateCounts* counts = countSelectionStates();
    for (int lessonId : lessonIds) {
        QVector<KVFilecardRepresentation> records;
        if (database()->loadFilecardRepresentationsByLesson(lessonId, records, getLearningMethodType(),
                                                            currentFilter(), counts)) {
            m_pass += records;
            loaded = true;
        }
    }
    return loaded;
}

// A learning state keeps its box within 1..6; a record outside cannot be
// counted per box and is left out of the session.
void KVLearnEngineSequence::dropRecordsOutsideTheBoxes()
{
    const auto outside = [](const KVFilecardRepresentation& record) {
        if (record.getBoxNr() >= 1 && record.getBoxNr() <= KVLearnBoxes::BoxCount)
            return false;
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogLearnRecordBoxOutOfRange)
                                           .arg(record.getBoxNr())
                                           .arg(record.getFileCardIdConst()));
        return true;
    };
    // remove_if keeps the order of the remaining records, so the lesson order survives, and it
    // tests each record once, so none is logged twice.
    m_pass.erase(std::remove_if(m_pass.begin(), m_pass.end(), outside), m_pass.end());
}

void KVLearnEngineSequence::countPassPerBox()
{
    m_boxCounts.clear();
    // One zero per box, even for an empty pass, gives addToBoxCount an entry to change: box 1 is
    // at index 0.
    for (int box = 0; box < KVLearnBoxes::BoxCount; ++box)
        m_boxCounts.append(0);
    for (const KVFilecardRepresentation& record : m_pass)
        addToBoxCount(record.getBoxNr(), 1);
}

void KVLearnEngineSequence::addToBoxCount(int box, int change)
{
    if (box >= 1 && box <= KVLearnBoxes::BoxCount)
        m_boxCounts[box - 1] += change;
}

bool KVLearnEngineSequence::initLearnSelection(const QList<int>& lessonIds)
{
    resetLearnEngine();
    QString order;
    KVOptionController::getOptionkey(KVLanguageText::sys(KVTextId::OptionRandomOrderSequence), order);
    const bool shuffled = order == QLatin1String("1");
    const bool loaded = shuffled ? database()->loadFilecardRepresentationsBySelection(
                                       lessonIds, m_pass, getLearningMethodType(), currentFilter(),
                                       countSelectionStates())
                                 : loadPassInLessonOrder(lessonIds);
    // Taken before records are dropped, so the selection's number includes those left out of the
    // pass.
    setSelectionNumberOfCards(m_pass.size());
    dropRecordsOutsideTheBoxes();
    if (shuffled) {
        KVRandomSource random;
        std::shuffle(m_pass.begin(), m_pass.end(), random.generator());
    }
    countPassPerBox();
    return loaded;
}

// Position -1 tells getNextFileCard to begin a pass of the wrong cards. Without wrong cards the
// position stays at the end, and further calls throw again.
void KVLearnEngineSequence::endPass()
{
    if (!m_wrongCards.isEmpty())
        m_position = -1;
    throw KVException(KVException::getMessage(KVException::NoNextFileCard), KVException::NoNextFileCard);
}

// A card that cannot be loaded is skipped rather than shown with the content
// of the card before it.
KVFileCard* KVLearnEngineSequence::getNextFileCard()
{
    // Cleared first, so that no answer is accepted if this call ends in the exception.
    m_drawnPosition = -1;
    if (m_position == -1) {
        // After a pass of 5 with 2 wrong answers, the new pass has 2 cards. The list is emptied to
        // collect the wrong answers of this pass, and the counts now cover these 2 alone.
        m_pass = m_wrongCards;
        m_wrongCards.clear();
        m_position = 0;
        countPassPerBox();
    }
    while (m_position >= 0 && m_position < m_pass.size()) {
        // Moves on before loading, so a card that fails is not tried again and the loop comes to
        // an end.
        const int position = m_position++;
        m_card.clear();
        if (loadFileCardFromDataBase(int(m_pass.at(position).getFileCardIdConst()), m_card)) {
            m_drawnPosition = position;
            return &m_card;
        }
        KVLogger::instance()->logError(
            KVLanguageText::sys(KVTextId::LogLearnCardNotLoaded).arg(m_pass.at(position).getFileCardIdConst()));
    }
    endPass();
}

bool KVLearnEngineSequence::acceptsAnswer(const KVFileCard&, bool)
{
    return m_drawnPosition >= 0 && m_drawnPosition < m_pass.size();
}

void KVLearnEngineSequence::answerStored(const KVFileCard&, bool right, int, int toBox)
{
    // Relies on acceptsAnswer having checked the position. A wrong card going from box 4 to 1
    // lowers count 4 and raises count 1; the old box must be read before setBoxNr, and the copy
    // for the next pass made after it, so that it carries box 1.
    KVFilecardRepresentation& answered = m_pass[m_drawnPosition];
    addToBoxCount(answered.getBoxNr(), -1);
    addToBoxCount(toBox, 1);
    answered.setBoxNr(toBox);
    if (!right)
        m_wrongCards.append(answered);
    m_drawnPosition = -1;
}

// The size of the whole pass, not of what is left: after 3 answers in a pass of 5 it is still 5.
int KVLearnEngineSequence::getLearnNumberOfCards()
{
    return m_pass.size();
}

// Grows during a pass and falls back to 0 when the next one starts.
int KVLearnEngineSequence::getNumberOfWrongCards()
{
    return m_wrongCards.size();
}

QList<int> KVLearnEngineSequence::getNumberOfCardsPerBox()
{
    return m_boxCounts;
}

KVLearningMethod KVLearnEngineSequence::getLearningMethodType() const
{
    return KVLearningMethod::instanceSequence();
}

void KVLearnEngineSequence::postProcessCurrentFileCard()
{
}

void KVLearnEngineSequence::resetLearnEngine()
{
    // 0 rather than -1, which would mean that a pass of wrong cards is to begin.
    m_position = 0;
    m_pass.clear();
    m_wrongCards.clear();
    m_drawnPosition = -1;
    countPassPerBox();
}
