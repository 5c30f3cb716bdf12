/*
 * Draws cards from weighted boxes and moves them between boxes as they are answered.
 * initLearnSelection fills the boxes, getNextFileCardAvoiding picks a record, loads its card into
 * the one shared card object and remembers box and index as the open draw. An answer uses that
 * place, or looks the card up when no draw is open, and answerStored closes the draw again. A
 * derived engine can reuse the boxes, the card object and the draw through the protected
 * accessors.
 */
#include "KVLearnEngineRandom.h"

#include <QDebug>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMyLessonsGuiState.h"
#include "texts/learning.h"

namespace {

KVDatabase* database()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

}

// m_boxes is handed the address of m_random, so m_random has to stay declared before it: members
// are built in the order of their declaration.
KVLearnEngineRandom::KVLearnEngineRandom(QVector<int> probabilities, int activationBufferSize)
    : KVLearnEngine(nullptr)
    , m_boxes(std::move(probabilities), activationBufferSize, &m_random)
    , m_card(nullptr)
{
}

KVLearnEngineRandom::~KVLearnEngineRandom() = default;

KVFileCard* KVLearnEngineRandom::getNextFileCard()
{
    return getNextFileCardAvoiding({});
}

// The card handed out last is always avoided, whatever the caller knows.
KVFileCard* KVLearnEngineRandom::getNextFileCardAvoiding(const QList<unsigned int>& recentCardIds)
{
    // Puts the last card at the end of the list, and there once: recent cards 7, 9, 4 with 9 drawn
    // last become 7, 4, 9.
    QList<unsigned int> avoided = recentCardIds;
    avoided.removeAll(m_lastCardId);
    avoided.append(m_lastCardId);
    int box = -1;
    int index = -1;
    if (!m_boxes.pickAvoiding(avoided, box, index) || !loadRecord(m_boxes.record(box, index)))
        throw KVException(KVException::getMessage(KVException::NoNextFileCard), KVException::NoNextFileCard);
    // Reached only after a successful load, so a failed one changes neither the open draw nor the
    // last card's id.
    rememberDraw(box, index);
    m_lastCardId = unsigned(m_card.getID());
    return &m_card;
}

bool KVLearnEngineRandom::loadFileCardFromDataBase(int cardId, KVFileCard& card)
{
    return database()->loadFilecardForLearning(cardId, card);
}

// Each draw reuses the same object: a pointer handed out by an earlier getNextFileCard shows the
// new card from here on.
bool KVLearnEngineRandom::loadRecord(const KVFilecardRepresentation& record)
{
    m_card.clear();
    return loadFileCardFromDataBase(int(record.getFileCardIdConst()), m_card);
}

// Adds to whatever the boxes hold and does not reset them, so resetLearnEngine has to come first
// when another selection is to replace the present one.
bool KVLearnEngineRandom::initLearnSelection(const QList<int>& lessonIds)
{
    QVector<KVFilecardRepresentation> records;
    if (!database()->loadFilecardRepresentationsBySelection(
            lessonIds, records, getLearningMethodType(),
            KVMyLessonsGuiState::getInstance()->getCurrentLearnselectionMode(), countSelectionStates()))
        return false;
    setSelectionNumberOfCards(records.size());
    for (const KVFilecardRepresentation& record : records)
        m_boxes.add(record);
    return true;
}

bool KVLearnEngineRandom::acceptsAnswer(const KVFileCard& card, bool right)
{
    // With a draw open the card is not compared here; answerStored compares the ids before it
    // moves a record.
    if (m_currentIndex != -1)
        return true;
    int box = -1;
    int index = -1;
    if (!m_boxes.locate(unsigned(card.getID()), box, index)) {
        qDebug().noquote() << KVLanguageText::sys(right ? KVTextId::DebugAnswerRightWithoutDraw
                                                        : KVTextId::DebugAnswerWrongWithoutDraw);
        return false;
    }
    // The place found counts as the draw, so answerStored can work the same way in both cases.
    rememberDraw(box, index);
    return true;
}

void KVLearnEngineRandom::answerRefused(const KVFileCard& card, bool right, qint64 reasonTextId)
{
    if (right)
        KVLogger::instance()->logError(KVLanguageText::sys(reasonTextId).arg(card.getFilecardCloudID()));
}

int KVLearnEngineRandom::newBox(const KVFileCard& card, bool right, int box) const
{
    return KVLearnBoxes::newBoxAfterAnswer(right, box,
                                           card.getLearnEngineActivationStatus(getLearningMethodType().getID()));
}

void KVLearnEngineRandom::prepareStore(KVFileCard& card)
{
    card.setLearnEngineActivationStatus(true, getLearningMethodType().getID());
}

void KVLearnEngineRandom::answerStored(const KVFileCard& card, bool, int fromBox, int toBox)
{
    m_targetBox = toBox;
    // A card going from box 2 to 3 is moved if the remembered place still holds it; one that stays
    // in its box keeps its place.
    if (toBox != fromBox && m_boxes.record(m_currentBox, m_currentIndex).getFileCardIdConst() == unsigned(card.getID()))
        m_boxes.move(m_currentBox, m_currentIndex, toBox);
    forgetDraw();
}

int KVLearnEngineRandom::getLearnNumberOfCards()
{
    return m_boxes.getLearnNumberOfCards();
}

QList<int> KVLearnEngineRandom::getNumberOfCardsPerBox()
{
    return m_boxes.getNumberOfCardsPerBox();
}

KVLearningMethod KVLearnEngineRandom::getLearningMethodType() const
{
    return KVLearningMethod::instanceRandom();
}

void KVLearnEngineRandom::postProcessCurrentFileCard()
{
}

// The last card's id survives the reset, so the first draw of the next session still avoids that
// card.
void KVLearnEngineRandom::resetLearnEngine()
{
    m_currentBox = -1;
    m_targetBox = -1;
    m_currentIndex = -1;
    m_boxes.clear();
}

int KVLearnEngineRandom::getRandomNr(int min, int max)
{
    return m_boxes.getRandomNr(min, max);
}

int KVLearnEngineRandom::generateRandomBoxNr()
{
    return m_boxes.generateRandomBoxNr();
}

KVLearnBoxes& KVLearnEngineRandom::boxes()
{
    return m_boxes;
}

KVFileCard& KVLearnEngineRandom::cardObject()
{
    return m_card;
}

void KVLearnEngineRandom::rememberDraw(int box, int index)
{
    m_currentBox = box;
    m_currentIndex = index;
}

void KVLearnEngineRandom::forgetDraw()
{
    // An index of -1 alone marks that no draw is open; the box number stays as it was.
    m_currentIndex = -1;
}

int KVLearnEngineRandom::drawnBox() const
{
    return m_currentBox;
}

int KVLearnEngineRandom::drawnIndex() const
{
    return m_currentIndex;
}
