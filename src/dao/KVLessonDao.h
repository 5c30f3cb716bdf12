#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include "KVBusinessLogicObjectList.h"
#include "KVGenericDao.h"
#include "KVKeptCount.h"

class QSqlQuery;
class KVCategory;
class KVFilecardDao;
class KVLesson;
class KVMedia;
class KVMediaDao;
class KVTransactionScope;

// The lesson table: lessons and sub-lessons of a category with their order,
// titles, tree keys, server ids, multimedia role and learn-group ids.
class KVLessonDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVLessonDao(QString connectionName, QObject* parent);
    ~KVLessonDao() override;

    // Set once by the facade right after construction.
    void setMediaDao(KVMediaDao* dao);
    void setFilecardDao(KVFilecardDao* dao);

    bool storeLesson(KVLesson* lesson, int categoryKey, int parentLessonKey);
    bool storeLesson(QList<KVLesson*> lessons, int categoryKey);
    bool storeLesson(QList<KVLesson*> lessons);
    bool storeLessonSync(QList<KVLesson*> lessons, QHash<qint64, int>& localIds, QHash<qint64, qint64>& timestamps);
    void updateExamIds();
    // With cardsLater, the cards are left for the caller: each lesson that has
    // some is added to it, after its row is stored.
    bool storeLessonListRecursive(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons,
                                  int parentLessonKey, QList<KVLesson*>* cardsLater = nullptr);
    bool renameLessonTitleUnique(QString& title, int categoryKey, int lessonId, int parentLessonKey, int counter);
    bool reImportLesson(KVLesson* lesson, int categoryKey, int parentLessonKey);
    void updateMediaLessonFilecardReferences(QList<KVLesson*>& lessons, QSqlQuery& query);

    void evaluateLesson(KVLesson* lesson, QSqlQuery& query, bool withCardCount);
    // Without the card count the lesson's filecard count stays unset: a count reads every card of the lesson.
    bool loadLesson(KVCategory* category, int id, KVLesson& lesson, bool deletedAlso, bool withCardCount = true);
    bool loadLessonRecursive(KVCategory& category, int id, KVLesson& lesson);
    bool loadSublessons(QList<KVLesson*>& lessons, int categoryKey, int parentLessonKey, bool orderedByOrderId);
    bool loadAllLessonsForCategory(KVCategory* category, KVBusinessLogicObjectList<KVLesson>& lessons);
    // The media belong to the caller.
    bool loadAllMediaForLesson(int lessonId, QList<KVMedia*>& media);
    bool loadAllMediaForLessonAndSublesson(int categoryKey, int lessonId, QList<KVMedia*>& media);
    bool orderLessonIds(int categoryId, QList<int>& lessonIds);
    bool getSortIds(int categoryId, QList<int>& lessonIds);
    void traverse(int parentId, QMap<int, QList<int>>& children, QList<int>& result);
    bool getPathOfFilecard(int lessonId, QString& path);
    bool isParentLessonLearnGroup(int lessonId);
    int getFilecardCountForLesson(int lessonId);
    // One past the largest order id of the lesson's cards, 0 for none or on error.
    int getFilecardOrderEndForLesson(int lessonId);
    // The exam the lesson belongs to, 0 for none or when it cannot be read;
    // the lesson's row alone, without counting its cards.
    qint64 getLearnGroupExamOfLesson(int lessonId);
    int getLessonCountForCategory(int categoryId);

    bool deleteLesson(KVLesson* lesson);
    bool deleteLessonWithAllSubobjects(KVLesson* lesson);
    bool deleteWholeLessonWithAllAttachedObjects(KVLesson* lesson);
    bool lessonCanBeRenamed(int lessonKey, QString title, int categoryKey, bool isMovingAction, int parentLessonKey);
    bool reactivateDeletedLessons();

    // Appends the ids of the lesson's cards, deleted ones included.
    bool getCardIdsOfLesson(int lessonId, QList<int>& cardIds);

    // Runs of the exam-id update before a still changing table counts as a cycle.
    static const int MaximumExamIdRuns;

private:
    int lessonCardFigure(qint64 statementId, int lessonId);
    // The cards not deleted of each lesson, by its id; kept while nothing changed.
    bool countCardsOfLessons(QMap<int, int>& cardCounts);
    bool readCardCountsOfLessons(QMap<int, int>& cardCounts);
    bool storeLessonList(const QList<KVLesson*>& lessons, int categoryKey, bool ownKeys,
                         QHash<qint64, int>* localIds, QHash<qint64, qint64>* timestamps);
    bool storeLessonKeepingState(KVLesson* lesson, int categoryKey, int parentLessonKey);
    bool loadLessonTree(KVCategory& category, int id, KVLesson& lesson, QSet<int>& visited);
    bool collectMediaOfTree(int categoryKey, int lessonId, QList<KVMedia*>& media, QSet<int>& visited);
    bool storeCardsOfLesson(KVLesson* lesson);
    bool importLessons(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons,
                       int parentLessonKey, KVTransactionScope& scope, QList<KVLesson*>* cardsLater);
    static void rememberImportedLesson(KVLesson& lesson, KVTransactionScope& scope);
    bool prefixPath(int lessonId, QString& path, QSet<int>& visited);
    void readMultimediaMedium(KVLesson* lesson);
    bool rememberVisit(int lessonId, QSet<int>& visited) const;

    KVMediaDao* m_pMediaDao = nullptr;
    KVFilecardDao* m_pFilecardDao = nullptr;
    // Every category load counts the cards of all lessons; the statistics
    // page loads its category again at each tab change.
    KVKeptCount<qint64, QMap<int, int>> m_lessonCardCounts;
};
