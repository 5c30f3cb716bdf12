#pragma once

#include <QList>
#include <QVector>

#include "KVFilecardLearningMethod.h"
#include "KVLearningStateValues.h"

// A card's learning states, one per learn method. Loaded states are kept as
// plain values; the records that stores, learn engines and the synchroniser
// change are made from them the first time one is asked for, and from then on
// the records are the states. A card of a large lesson's table may hold only
// the state of the method the table shows ("listed"): the holder reads the
// whole states before it answers for another method or hands out records.
class KVCardLearningStates
{
public:
    void setValues(const QVector<KVLearningStateValues>& values);
    void setRecords(const QList<KVFilecardLearningMethod>& records);
    // Only the state under methodId; null when the card has none under it.
    void setListed(int methodId, const KVLearningStateValues* state);
    bool isListed() const;
    bool isListedUnder(int methodId) const;
    QList<KVFilecardLearningMethod>& records();
    KVFilecardLearningMethod* record(int methodId);
    // Reads a state without making its record.
    bool find(int methodId, KVLearningStateValues& state) const;
    void clear();

private:
    void makeRecords();

    QVector<KVLearningStateValues> m_values;
    QList<KVFilecardLearningMethod> m_records;
    KVLearningStateValues m_listed;
    qint8 m_listedMethodId = NotListed;
    bool m_listedFound = false;

    static constexpr qint8 NotListed = -1;
};
