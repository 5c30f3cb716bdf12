/*
 * Parses learned times and caches the results by their text.
 */
#include "KVLocalLearnedTimes.h"

#include <QVariant>

#include "KVRowState.h"

QDateTime KVLocalLearnedTimes::ofText(const QVariant& text)
{
    if (text.isNull())
        return QDateTime();
    const QString written = text.toString();
    auto known = m_known.constFind(written);
    if (known == m_known.constEnd()) {
        // Clearing invalidates the iterator known, which the insertion below sets anew.
        if (m_known.size() >= KnownLimit)
            m_known.clear();
        const QDateTime learned = KVRowState::learnedTimeFromText(written);
        // An invalid time is cached unconverted, so its text is not parsed again either.
        known = m_known.insert(written, learned.isValid() ? learned.toLocalTime() : learned);
    }
    return known.value();
}
