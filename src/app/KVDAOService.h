#pragma once

#include "KVBusinessLogicObjectList.h"

class KVDatabase;
class KVLesson;

// The short way to the database facade of the process. It works on the
// connection of the last sign-in or account creation.
class KVDAOService
{
public:
    static KVDatabase* getDatabase();
    // Deletes the lessons with their cards and sub-lessons from the database;
    // stops at the first step that fails and then returns false. The lesson
    // objects stay in the list.
    static bool deleteLessonsAndAttachedObjects(KVBusinessLogicObjectList<KVLesson>& lessons);

private:
    static bool deleteLessonAndAttachedObjects(KVLesson* lesson);
    static bool deleteCardsOf(KVLesson* lesson);
};
