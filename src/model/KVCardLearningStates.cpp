/*
 * Holds a card's learning states in one of three shapes at a time: plain values, records, or the
 * one listed state. Each setter empties the other shapes, and find() reads whichever is in use.
 * records() turns values into records, one way only.
 */
#include "KVCardLearningStates.h"

void KVCardLearningStates::setValues(const QVector<KVLearningStateValues>& values)
{
    m_listedMethodId = NotListed;
    m_records.clear();
    m_values = values;
}

void KVCardLearningStates::setRecords(const QList<KVFilecardLearningMethod>& records)
{
    m_listedMethodId = NotListed;
    m_values.clear();
    m_records = records;
}

void KVCardLearningStates::setListed(int methodId, const KVLearningStateValues* state)
{
    m_values.clear();
    m_records.clear();
    m_listedMethodId = qint8(methodId);
    // Null is kept as a known absence: find() then answers false for this method too.
    m_listedFound = state != nullptr;
    m_listed = state ? *state : KVLearningStateValues();
}

bool KVCardLearningStates::isListed() const
{
    return m_listedMethodId != NotListed;
}

bool KVCardLearningStates::isListedUnder(int methodId) const
{
    return m_listedMethodId == methodId;
}

QList<KVFilecardLearningMethod>& KVCardLearningStates::records()
{
    makeRecords();
    return m_records;
}

// The pointer leads into m_records and is void once a setter or clear() replaces them.
KVFilecardLearningMethod* KVCardLearningStates::record(int methodId)
{
    for (KVFilecardLearningMethod& state : records()) {
        if (state.getLearningMethod().getID() == methodId)
            return &state;
    }
    return nullptr;
}

bool KVCardLearningStates::find(int methodId, KVLearningStateValues& state) const
{
    if (isListed()) {
        // Another method's state is unknown here, not absent; the holder has to load the whole
        // states first.
        if (!isListedUnder(methodId) || !m_listedFound)
            return false;
        state = m_listed;
        return true;
    }
    for (const KVLearningStateValues& values : m_values) {
        if (values.methodId == methodId) {
            state = values;
            return true;
        }
    }
    for (const KVFilecardLearningMethod& record : m_records) {
        if (record.getLearningMethod().getID() == methodId) {
            state = KVLearningStateValues::of(record);
            return true;
        }
    }
    return false;
}

void KVCardLearningStates::clear()
{
    m_listedMethodId = NotListed;
    m_values.clear();
    m_records.clear();
}

void KVCardLearningStates::makeRecords()
{
    if (m_values.isEmpty())
        return;
    for (const KVLearningStateValues& values : qAsConst(m_values)) {
        KVFilecardLearningMethod record;
        values.fill(record);
        m_records.append(record);
    }
    // find() looks at the values first, so values left here would hide later changes to the
    // records.
    m_values.clear();
}
