#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QPair>
#include <QVariant>
#include <QtGlobal>

// The learning states of one method that a learn engine's load read of its
// lessons, counted as the box counts of the whole collection count them (per
// box, and those learned on one UTC day): the session start then counts only
// the cards outside these lessons instead of reading the lessons' states again.
class KVSelectionStateCounts
{
public:
    // Holds no load: it counts for nothing.
    KVSelectionStateCounts() = default;
    // A load begins at the given change mark of the learning states.
    KVSelectionStateCounts(int learningMethodId, const QDate& dayUtc, const QPair<qint64, qint64>& changeMark);

    void addLessons(const QList<int>& lessonIds);
    void addState(const QVariant& box, const QVariant& lastLearned);
    // The states of one box, of which onDay says whether they were learned on
    // the day; states counts them all, statesWithBox those whose box is not NULL.
    void addStates(const QVariant& box, bool onDay, int statesWithBox, int states);
    // A load failed or read a box that the counts cannot tell apart as the
    // database's groups do: only a count of the database itself holds.
    void spoil();

    // Whether the counts stand for the method's states of the lessons, each
    // read once, as the database is at the given mark on the given day.
    bool holdsFor(int learningMethodId, const QDate& dayUtc, const QPair<qint64, qint64>& changeMark) const;
    const QList<int>& lessonIds() const;
    const QDate& dayUtc() const;
    int learningMethodId() const;
    int statesRead() const;
    // Boxes 1 to 6 and every other box read.
    QMap<int, int> boxCounts() const;
    int learnedOnDay() const;
    // No state learned on the day lies outside the boxes 1 to 6.
    bool learnedOnDayWithinBoxes() const;

private:
    static bool isCountable(const QVariant& box);

    bool m_valid = false;
    int m_learningMethodId = -1;
    QDate m_dayUtc;
    QString m_dayStart;
    QString m_dayEnd;
    QPair<qint64, qint64> m_changeMark;
    QList<int> m_lessonIds;
    int m_statesRead = 0;
    QMap<int, int> m_boxes;
    int m_learnedOnDay = 0;
    bool m_learnedOutsideBoxes = false;
};
