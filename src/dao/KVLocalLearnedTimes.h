#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class QVariant;

// Learned times as written in the learning states, read as local date-times.
// Converting a time to local time asks the system for its time zone every
// time; a loader meets the same time again and again (every card never
// learned carries the start of 1970), and converts each text once. Kept
// across loads, it forgets everything once it holds KnownLimit texts.
class KVLocalLearnedTimes
{
public:
    static constexpr int KnownLimit = 4096;

    QDateTime ofText(const QVariant& text);

private:
    QHash<QString, QDateTime> m_known;
};
