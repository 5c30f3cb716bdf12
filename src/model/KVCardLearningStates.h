#pragma once

#include <QList>
#include <QVector>

#include "KVFilecardLearningMethod.h"
#include "KVLearningStateValues.h"

// A card's learning states, one per learn method. Loaded states are kept as
// plain values; the records that stores, learn engines and the synchroniser
// change are made from them the first time one is asked for, and from then on
// the records are the states.
class KVCardLearningStates
{
public:
    void setValues(const QVector<KVLearningStateValues>& values);
    void setRecords(const QList<KVFilecardLearningMethod>& records);
    QList<KVFilecardLearningMethod>& records();
    KVFilecardLearningMethod* record(int methodId);
    // Reads a state without making its record.
    bool find(int methodId, KVLearningStateValues& state) const;
    void clear();

private:
    void makeRecords();

    QVector<KVLearningStateValues> m_values;
    QList<KVFilecardLearningMethod> m_records;
};
