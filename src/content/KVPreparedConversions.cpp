/*
 * Keeps a separate hash for each pair of direction and vocabulary flag, so one side can have up to
 * four different results.
 */
#include "KVPreparedConversions.h"

void KVPreparedConversions::insert(Direction direction, bool isVocab, const QString& side, const QString& converted)
{
    m_results[direction][isVocab].insert(side, converted);
}

bool KVPreparedConversions::find(Direction direction, bool isVocab, const QString& side, QString& converted) const
{
    const QHash<QString, QString>& prepared = m_results[direction][isVocab];
    const auto found = prepared.constFind(side);
    if (found == prepared.constEnd())
        return false;
    // The lookup is over by now, so overwriting a text that is also the key does no harm.
    converted = found.value();
    return true;
}

void KVPreparedConversions::clear()
{
    for (auto& byVocab : m_results) {
        for (QHash<QString, QString>& prepared : byVocab)
            prepared.clear();
    }
}
