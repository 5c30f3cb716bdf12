#include "KVLearnEngineFactory.h"

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "KVOptionController.h"
#include "texts/database.h"
#include "texts/learning-engine-base.h"

KVLearnEngineFactory::KVLearnEngineFactory() = default;

QVector<int> KVLearnEngineFactory::readBoxProbabilities()
{
    QVector<int> boxes(6, 0);
    KVOptionController::getPropability(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5]);
    return boxes;
}

QVector<int> KVLearnEngineFactory::readBoxIntervals()
{
    QVector<int> boxes(6, 0);
    KVOptionController::getDay(boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5]);
    return boxes;
}

int KVLearnEngineFactory::readActivationBufferSize()
{
    QString value;
    KVOptionController::getOptionkey(KVLanguageText::sys(KVTextId::OptionActivationBufferSize), value);
    return qMax(1, value.toInt(nullptr, 10));
}

KVLearnEngine* KVLearnEngineFactory::createNewLearnEngine(LearnEngineType type, const QList<int>& lessonIds)
{
    Q_UNUSED(lessonIds)
    KVLearnEngine* engine = nullptr;
    switch (type) {
    default:
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineUnknownType), KVException::LearnEngineNotCreated);
    }
    if (engine == nullptr)
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineMissing), KVException::LearnEngineNotCreated);
    return engine;
}
