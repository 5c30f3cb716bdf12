#include "KVLearnEngine.h"

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFilecardStatistics.h"
#include "KVSystemInformation.h"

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

int KVLearnEngine::getNumberOfWrongCards()
{
    return 0;
}

KVDeviceEntity& KVLearnEngine::device()
{
    return m_device;
}

bool KVLearnEngine::countAnswer(KVFileCard& card, bool right, KVFilecardStatistics*& statistics)
{
    card.setFilecardLearnMethodLastLearnedDate(getLearningMethodType().getID());
    statistics = nullptr;
    if (!card.getStatistics(m_device, statistics) || statistics == nullptr)
        return false;
    if (right)
        statistics->setRightAnswerCount(statistics->getRightAnswerCount() + 1);
    else
        statistics->setWrongAnswerCount(statistics->getWrongAnswerCount() + 1);
    statistics->setModified(true);
    return true;
}

int KVLearnEngine::currentBox(const KVFileCard& card) const
{
    return card.getBoxNr(getLearningMethodType());
}

bool KVLearnEngine::storeAnswer(KVFileCard& card, int newBox, KVFilecardStatistics& statistics)
{
    KVFilecardLearningMethod* state = nullptr;
    if (!card.getFilecardLearningMethod(getLearningMethodType(), state) || state == nullptr)
        return false;
    state->setCurrentBox(newBox);
    state->setModified(true);
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    if (!database->storeFilecardLearningMethod(*state, card.getID(), false))
        return false;
    return database->storeFilecardStatistics(statistics, card.getID(), false);
}
