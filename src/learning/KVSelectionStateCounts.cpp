#include "KVSelectionStateCounts.h"

#include <limits>

#include <QSet>

#include "KVLearningHistory.h"
#include "KVRowState.h"

KVSelectionStateCounts::KVSelectionStateCounts(int learningMethodId, const QDate& dayUtc,
                                               const QPair<qint64, qint64>& changeMark)
    : m_valid(true)
    , m_learningMethodId(learningMethodId)
    , m_dayUtc(dayUtc)
    , m_changeMark(changeMark)
{
    const QPair<QString, QString> bounds = KVRowState::learnedDayBounds(dayUtc);
    m_dayStart = bounds.first;
    m_dayEnd = bounds.second;
}

void KVSelectionStateCounts::addLessons(const QList<int>& lessonIds)
{
    m_lessonIds += lessonIds;
}

// As the day's count compares them: a learned time is text (TEXT affinity)
// or no time; the bounds are plain ASCII, so the text's UTF-16 order is the
// database's byte order.
void KVSelectionStateCounts::addState(const QVariant& box, const QVariant& lastLearned)
{
    const bool onDay = lastLearned.type() == QVariant::String && !lastLearned.isNull()
        && lastLearned.toString() >= m_dayStart && lastLearned.toString() < m_dayEnd;
    addStates(box, onDay, box.isNull() ? 0 : 1, 1);
}

// A box group of the database is one value: NULL or an integer here, which
// counts under its number as the box counts read it (NULL under 0, counting
// none); a box of another type could share its number with an integer group.
void KVSelectionStateCounts::addStates(const QVariant& box, bool onDay, int statesWithBox, int states)
{
    if (!isCountable(box)) {
        spoil();
        return;
    }
    const int number = box.isNull() ? 0 : int(box.toLongLong());
    m_statesRead += states;
    m_boxes[number] += statesWithBox;
    if (!onDay)
        return;
    m_learnedOnDay += statesWithBox;
    if (box.isNull() || number < KVLearningHistory::FirstBox || number > KVLearningHistory::LastBox)
        m_learnedOutsideBoxes = true;
}

bool KVSelectionStateCounts::isCountable(const QVariant& box)
{
    if (box.isNull())
        return true;
    return box.type() == QVariant::LongLong && box.toLongLong() >= std::numeric_limits<int>::min()
        && box.toLongLong() <= std::numeric_limits<int>::max();
}

void KVSelectionStateCounts::spoil()
{
    m_valid = false;
}

bool KVSelectionStateCounts::holdsFor(int learningMethodId, const QDate& dayUtc,
                                      const QPair<qint64, qint64>& changeMark) const
{
    return m_valid && learningMethodId == m_learningMethodId && dayUtc == m_dayUtc && changeMark == m_changeMark
        && QSet<int>(m_lessonIds.cbegin(), m_lessonIds.cend()).size() == m_lessonIds.size();
}

const QList<int>& KVSelectionStateCounts::lessonIds() const
{
    return m_lessonIds;
}

const QDate& KVSelectionStateCounts::dayUtc() const
{
    return m_dayUtc;
}

int KVSelectionStateCounts::learningMethodId() const
{
    return m_learningMethodId;
}

int KVSelectionStateCounts::statesRead() const
{
    return m_statesRead;
}

QMap<int, int> KVSelectionStateCounts::boxCounts() const
{
    QMap<int, int> counts = m_boxes;
    for (int box = KVLearningHistory::FirstBox; box <= KVLearningHistory::LastBox; ++box)
        counts[box] += 0;
    return counts;
}

int KVSelectionStateCounts::learnedOnDay() const
{
    return m_learnedOnDay;
}

bool KVSelectionStateCounts::learnedOnDayWithinBoxes() const
{
    return !m_learnedOutsideBoxes;
}
