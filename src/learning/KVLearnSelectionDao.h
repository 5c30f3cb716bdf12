/*
 * Declares how learn selections are found, stored, linked to lessons, deleted and reactivated in
 * the database. A selection is looked up by category and learn method; its id then serves the
 * calls that add, remove or list single lessons, while the store calls take whole selection
 * objects. Look-ups hand their result back through a leading reference parameter beside the bool
 * they return.
 */
#pragma once

#include <QList>
#include <QString>

#include "KVGenericDao.h"

class QSqlQuery;
class KVLearnSelection;

// The stored learn selections, one per category and learn method, and their
// links to the selected lessons.
class KVLearnSelectionDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVLearnSelectionDao(QString connectionName, QObject* parent);
    ~KVLearnSelectionDao() override;

    bool getLearnSelectionId(int& learnSelectionId, int categoryId, int learningMethodId);
    bool createEmptyLearnSelection(int& learnSelectionId, int categoryId, int learningMethodId);
    // Takes the object by non-const reference, as writeSelectionRow does, so a store may change
    // the object passed in.
    bool storeLearnSelection(KVLearnSelection& learnSelection);
    bool storeLearnSelection(KVLearnSelection* learnSelection);
    bool storeLearnSelection(QList<KVLearnSelection*> learnSelections);
    // These two join the caller's transaction.
    bool removeAllLessonsOfALearnSelection(int learnSelectionId);
    bool writeAllLessonsOfALearnSelection(const KVLearnSelection& learnSelection);

    bool addLessonToLearnSelection(int learnSelectionId, int lessonId);
    bool removeLessonFromLearnSelection(int learnSelectionId, int lessonId);
    bool removeLessonFromAllLearnSelections(int lessonId);
    // The answer lands in the first parameter, so the returned bool must not be read as the
    // answer.
    bool isLessonInLearnSelection(bool& lessonIsInLearnSelection, int learnSelectionId, int lessonId);
    bool loadAllLessonsOfALearnSelection(QList<int>& lessonIds, int learnSelectionId);
    // Cloud ids are 64-bit and fill a list type of their own; the int lesson ids of the other
    // calls cannot stand in for them.
    bool loadAllCloudLessonsOfALearnSelection(QList<long long>& lessonCloudIds, int learnSelectionId);
    // A new object owned by the caller, or null.
    KVLearnSelection* loadLearnSelectionByCategory(int categoryId, int learningMethodId);
    void evaluateLearnselection(KVLearnSelection* learnSelection, QSqlQuery& query);

    bool deleteLearnSelection(int learnSelectionId);
    bool reactivateDeletedLearnselectionOfActiveCategory(int categoryId);
    bool reactivateDeletedLearnselectionsOfActiveCategories();

private:
    bool writeSelectionRow(KVLearnSelection& learnSelection);
    bool stampLearnSelection(int learnSelectionId);
    bool runReactivation(qint64 textId, const QList<int>& keys);
};
