/*
 * Turns a learning-method id into an engine that has its options and its learn selection loaded.
 * The box options and the activation buffer are read afresh for each engine that takes them.
 * Failures of the random and long-time engines are rethrown with a text of their own, while those
 * of the sequence engine pass through unchanged.
 */
#include "KVLearnEngineFactory.h"

#include <memory>

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLearnEngine.h"
#include "KVLearnEngineLongTime.h"
#include "KVLearnEngineRandom.h"
#include "KVLearnEngineSequence.h"
#include "KVOptionController.h"
#include "texts/database.h"
#include "texts/learning-engine-base.h"

KVLearnEngineFactory::KVLearnEngineFactory() = default;

QVector<int> KVLearnEngineFactory::readBoxProbabilities()
{
    // Box 1 sits at index 0 and box 6 at index 5. The values are passed on as read, without a
    // check of their sum.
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
    // toInt gives 0 for text that is no number, so an empty option or "abc" becomes 1, as does
    // "-5", while "20" stays 20.
    return qMax(1, value.toInt(nullptr, 10));
}

namespace {

// The engine is not handed out when its initialisation throws.
template <typename Build>
KVLearnEngine* initialised(Build build, const QList<int>& lessonIds)
{
    // Holds the engine until its selection is loaded, so an exception deletes it; release then
    // passes ownership to the caller.
    std::unique_ptr<KVLearnEngine> engine(build());
    engine->initLearnSelection(lessonIds);
    return engine.release();
}

}

KVLearnEngine* KVLearnEngineFactory::createNewLearnEngine(LearnEngineType type, const QList<int>& lessonIds)
{
    KVLearnEngine* engine = nullptr;
    switch (type) {
    case LearnEngineRandom:
        try {
            // The options are read inside the lambda, and so inside the try: a KVException from
            // reading them, from the constructor or from loading the selection gets the same text
            // and code.
            engine = initialised([] { return new KVLearnEngineRandom(readBoxProbabilities(), readActivationBufferSize()); },
                                 lessonIds);
        } catch (const KVException&) {
            throw KVException(KVLanguageText::ui(KVTextId::LearnEngineRandomNotCreated),
                              KVException::LearnEngineNotCreated);
        }
        break;
    case LearnEngineLongTime:
        try {
            engine = initialised([] { return new KVLearnEngineLongTime(readBoxProbabilities(), readBoxIntervals()); },
                                 lessonIds);
        } catch (const KVException&) {
            throw KVException(KVLanguageText::ui(KVTextId::LearnEngineLongTimeNotCreated),
                              KVException::LearnEngineNotCreated);
        }
        break;
    case LearnEngineSequence:
        engine = initialised([] { return new KVLearnEngineSequence(); }, lessonIds);
        break;
    // Reached by an id cast to the enum without being one of its values.
    default:
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineUnknownType), KVException::LearnEngineNotCreated);
    }
    // Every case above sets an engine or throws; this catches a case added later that does
    // neither.
    if (engine == nullptr)
        throw KVException(KVLanguageText::ui(KVTextId::LearnEngineMissing), KVException::LearnEngineNotCreated);
    return engine;
}
