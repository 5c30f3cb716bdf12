#include "KVLearnEngineRandom.h"

#include <QDebug>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVException.h"
#include "KVFilecardStatistics.h"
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
    QList<unsigned int> avoided = recentCardIds;
    avoided.removeAll(m_lastCardId);
    avoided.append(m_lastCardId);
    int box = -1;
    int index = -1;
    if (!m_boxes.pickAvoiding(avoided, box, index) || !loadRecord(m_boxes.record(box, index)))
        throw KVException(KVException::getMessage(KVException::NoNextFileCard), KVException::NoNextFileCard);
    rememberDraw(box, index);
    m_lastCardId = unsigned(m_card.getID());
    return &m_card;
}

bool KVLearnEngineRandom::loadFileCardFromDataBase(int cardId, KVFileCard& card)
{
    return database()->loadFilecard(cardId, card);
}

bool KVLearnEngineRandom::loadRecord(const KVFilecardRepresentation& record)
{
    m_card.clear();
    return loadFileCardFromDataBase(int(record.getFileCardIdConst()), m_card);
}

bool KVLearnEngineRandom::initLearnSelection(const QList<int>& lessonIds)
{
    QVector<KVFilecardRepresentation> records;
    if (!database()->loadFilecardRepresentationsBySelection(
            lessonIds, records, getLearningMethodType(),
            KVMyLessonsGuiState::getInstance()->getCurrentLearnselectionMode()))
        return false;
    for (const KVFilecardRepresentation& record : records)
        m_boxes.add(record);
    return true;
}

bool KVLearnEngineRandom::answerWrong(KVFileCard& card)
{
    return answer(card, false);
}

bool KVLearnEngineRandom::answerRight(KVFileCard& card)
{
    return answer(card, true);
}

// An answer without a draw since the last one is taken for the card's record
// in the boxes; a card that is in none of them is refused.
bool KVLearnEngineRandom::locateUndrawn(const KVFileCard& card, bool right)
{
    if (m_currentIndex != -1)
        return true;
    int box = -1;
    int index = -1;
    if (!m_boxes.locate(unsigned(card.getID()), box, index)) {
        qDebug().noquote() << KVLanguageText::sys(right ? KVTextId::DebugAnswerRightWithoutDraw
                                                        : KVTextId::DebugAnswerWrongWithoutDraw);
        return false;
    }
    rememberDraw(box, index);
    return true;
}

bool KVLearnEngineRandom::answer(KVFileCard& card, bool right)
{
    if (!locateUndrawn(card, right))
        return false;
    const QString cloudId = QString::number(card.getFilecardCloudID());
    KVFilecardStatistics* statistics = nullptr;
    if (!countAnswer(card, right, statistics)) {
        if (right)
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogNoStatisticsForCard).arg(cloudId));
        return false;
    }
    KVFilecardLearningMethod* state = nullptr;
    if (!card.getFilecardLearningMethod(getLearningMethodType(), state) || state == nullptr) {
        if (right)
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogNoLearningStateForCard).arg(cloudId));
        return false;
    }
    const int methodId = getLearningMethodType().getID();
    const int box = currentBox(card);
    m_targetBox = KVLearnBoxes::newBoxAfterAnswer(right, box, card.getLearnEngineActivationStatus(methodId));
    card.setLearnEngineActivationStatus(true, methodId);
    if (!storeAnswer(card, m_targetBox, *statistics))
        return false;
    if (m_targetBox != box && m_boxes.record(m_currentBox, m_currentIndex).getFileCardIdConst() == unsigned(card.getID()))
        m_boxes.move(m_currentBox, m_currentIndex, m_targetBox);
    forgetDraw();
    return true;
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

void KVLearnEngineRandom::resetLearnEngine()
{
    m_currentBox = -1;
    m_targetBox = -1;
    m_currentIndex = -1;
    m_boxes.clear();
}

QMap<int, QVector<KVFilecardRepresentation>> KVLearnEngineRandom::getData() const
{
    return m_boxes.getData();
}

QMap<int, QVector<KVFilecardRepresentation>>* KVLearnEngineRandom::getDataAsPointer()
{
    return m_boxes.getDataAsPointer();
}

QVector<int> KVLearnEngineRandom::getProbabilityOfEachBox() const
{
    return m_boxes.getProbabilityOfEachBox();
}

int KVLearnEngineRandom::getRandomNr(int min, int max)
{
    return m_boxes.getRandomNr(min, max);
}

int KVLearnEngineRandom::generateRandomBoxNr()
{
    return m_boxes.generateRandomBoxNr();
}

void KVLearnEngineRandom::activateFilecardsBox1()
{
    m_boxes.activateFilecardsBox1();
}

int KVLearnEngineRandom::getActiveCardsInBoxOne()
{
    return m_boxes.getActiveCardsInBoxOne();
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
