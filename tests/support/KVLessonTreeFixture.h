#pragma once

#include <QString>

#include "KVCategory.h"
#include "KVTestDatabase.h"

class KVLesson;

// A stored category of the signed-in user whose lessons are built by the
// test, each stored at once, and made the page state's current category.
class KVLessonTreeFixture
{
public:
    KVLessonTreeFixture();
    ~KVLessonTreeFixture();

    KVLesson* addLesson(const QString& title, KVLesson* parent = nullptr, bool multimedia = false);
    KVCategory& category();
    KVTestDatabase& database();
    int storedInt(const QString& column, int lessonId) const;
    // Clears the changed flags in memory and in the table, so that a test sees
    // what a command stored.
    void markAllStored();

private:
    KVTestDatabase m_database;
    KVCategory* m_pCategory;
};
