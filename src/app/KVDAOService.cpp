/*
 * Gives access to the process's database and deletes whole lesson trees inside one transaction.
 * Deletion goes depth first: a lesson's cards, then its sub-lessons by the same path, then the
 * lesson itself. The first false return stops the rest and keeps commit from being reached.
 */
#include "KVDAOService.h"

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVTransactionScope.h"

KVDatabase* KVDAOService::getDatabase()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// All deletions of one call stand or fall together.
bool KVDAOService::deleteLessonsAndAttachedObjects(KVBusinessLogicObjectList<KVLesson>& lessons)
{
    // The false argument keeps Qt from opening a closed connection here.
    KVTransactionScope scope(QSqlDatabase::database(getDatabase()->connectionName(), false));
    return scope.isOpen() && deleteEachLesson(lessons) && scope.commit();
}

bool KVDAOService::deleteEachLesson(KVBusinessLogicObjectList<KVLesson>& lessons)
{
    for (KVLesson* lesson : qAsConst(lessons)) {
        if (!deleteLessonAndAttachedObjects(lesson)) {
            KVLogger::instance()->logError(
                QStringLiteral("KVDAOService::deleteLessonsAndAttachedObjects: Deleting the lesson %1 failed; "
                               "the remaining lessons are kept.")
                    .arg(lesson->getID()));
            return false;
        }
    }
    return true;
}

bool KVDAOService::deleteLessonAndAttachedObjects(KVLesson* lesson)
{
    KVDatabase* database = getDatabase();
    if (!deleteCardsOf(lesson))
        return false;
    if (!lesson->getSubLessons().isEmpty() && !deleteEachLesson(lesson->getSubLessons()))
        return false;
    lesson->setModified(true);
    // The lesson leaves the learn selections first; if that fails, its own deletion is not tried.
    return database->removeLessonFromAllLearnSelections(lesson->getID()) && database->deleteLesson(lesson);
}

bool KVDAOService::deleteCardsOf(KVLesson* lesson)
{
    // The cards are dropped from memory and loaded afresh, so the deletion works on what the
    // database holds.
    lesson->getFileCards().deleteAll();
    if (!getDatabase()->loadAllFilecardsForLesson(lesson, true, false))
        return false;
    QList<KVFileCard*> cards = lesson->getFileCards();
    for (KVFileCard* card : cards)
        card->setModified(true);
    if (!getDatabase()->deleteFilecard(cards))
        return false;
    // The lesson must let go of the cards before they are freed, or it would keep dangling
    // pointers.
    lesson->removeFilecards(cards);
    qDeleteAll(cards);
    return true;
}
