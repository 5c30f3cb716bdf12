#pragma once

#include <QHash>
#include <QString>

#include "KVLessonTreeFixture.h"

class KVLesson;

// Stored lessons and cards of one category, built before the my-lessons page
// loads them; the page's reload replaces the objects, so tests name lessons
// and categories by id.
class KVMyLessonsPageFixture
{
public:
    KVMyLessonsPageFixture();

    int categoryId() const;
    int addCategory(const QString& title);
    int addLesson(const QString& title, int parentId = 0, bool multimedia = false);
    // Cards in box 1 of every learn method, order ids from the lesson's count on.
    void addCards(int lessonId, int count);
    // Plain card rows written straight into the table, for large lessons.
    void addCardRows(int lessonId, int count);
    KVTestDatabase& database();
    int count(const QString& statement) const;

private:
    KVLessonTreeFixture m_tree;
    QHash<int, KVLesson*> m_lessons;
    int m_categoryId;
};
