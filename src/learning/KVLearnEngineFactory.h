#pragma once

#include <QList>
#include <QObject>
#include <QVector>

class KVLearnEngine;

// Builds and initialises the learn engine of a learning method for a list of
// lessons; the caller owns the engine.
class KVLearnEngineFactory : public QObject
{
    Q_OBJECT

public:
    // The learning-method ids.
    enum LearnEngineType { LearnEngineRandom = 0, LearnEngineLongTime = 1, LearnEngineSequence = 2 };
    Q_ENUM(LearnEngineType)

    KVLearnEngineFactory();

    // Throws KVException LearnEngineNotCreated, or what the sequence engine throws.
    static KVLearnEngine* createNewLearnEngine(LearnEngineType type, const QList<int>& lessonIds);

    // The box options as the engines take them: six values, 0 for a missing
    // option and every later box.
    static QVector<int> readBoxProbabilities();
    static QVector<int> readBoxIntervals();
    // At least 1; a missing or unreadable option gives 1.
    static int readActivationBufferSize();
};
