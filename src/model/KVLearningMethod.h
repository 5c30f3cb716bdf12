#pragma once

#include <QList>
#include <QString>

// Names a learn method by its id: 0 random, 1 long-time, 2 sequence.
class KVLearningMethod
{
public:
    // An id outside 0 to 2 gives the random method.
    explicit KVLearningMethod(int id = RandomId);

    int getID() const;
    void setID(int id);
    bool operator==(const KVLearningMethod& other) const;
    bool operator!=(const KVLearningMethod& other) const;
    QString getName() const;
    // The name in one of the program languages, shown or not.
    QString getNameIn(const QString& language) const;

    static KVLearningMethod instanceRandom();
    static KVLearningMethod instanceLongTime();
    static KVLearningMethod instanceSequence();
    static QList<KVLearningMethod> getAllLearningMethods();
    static QList<int> getAllLearningMethodIds();

    static constexpr int RandomId = 0;
    static constexpr int LongTimeId = 1;
    static constexpr int SequenceId = 2;

private:
    int m_id;
};
