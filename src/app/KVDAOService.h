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
    // Deletes the lessons with their cards and sub-lessons from the database in
    // one transaction: a step that fails undoes them all and returns false. The
    // lesson objects stay in the list.
    static bool deleteLessonsAndAttachedObjects(KVBusinessLogicObjectList<KVLesson>& lessons);

private:
    static bool deleteEachLesson(KVBusinessLogicObjectList<KVLesson>& lessons);
    static bool deleteLessonAndAttachedObjects(KVLesson* lesson);
    static bool deleteCardsOf(KVLesson* lesson);
};
