#pragma once

#include <QList>
#include <QString>

#include "KVBusinessLogicObjectList.h"
#include "KVGenericDao.h"

class QSqlQuery;
class KVCategory;
class KVLearnSelectionDao;
class KVLesson;
class KVLessonDao;
class KVUser;

// The category table, the top level of a user's lesson tree. Lesson trees go
// through the lesson data access object, learn selections through theirs.
class KVCategoryDao : public KVGenericDao
{
    Q_OBJECT

public:
    KVCategoryDao(QString connectionName, QObject* parent);
    ~KVCategoryDao() override;

    void setLessonDao(KVLessonDao* lessonDao);
    void setLearnselectionDao(KVLearnSelectionDao* learnSelectionDao);

    bool storeCategory(KVCategory* category, int userKey);
    bool storeCategory(QList<KVCategory*> categories, int userKey);
    bool reImportCategory(KVCategory* category, int userKey);
    // cardsLater as for KVLessonDao::storeLessonListRecursive.
    bool storeCategoryListRecursive(QList<KVCategory*>& categories, int userKey,
                                    QList<KVLesson*>& multimediaLessons, QList<KVLesson*>* cardsLater = nullptr);
    bool renameCategoryTitleUnique(QString& title, int categoryId, int counter);

    void evaluateCategory(KVCategory* category, QSqlQuery& query, KVUser* user);
    bool loadCategory(KVUser* user, int id, KVCategory& category);
    bool loadCategoryRecursive(KVUser& user, int id, KVCategory& category);
    bool loadAllCategories(KVUser* user, KVBusinessLogicObjectList<KVCategory>& categories);
    bool loadAllCategories(KVUser* user, QList<KVCategory*>& categories);
    // Like loadAllCategories, but true for a user without categories: false only when reading failed.
    bool readCategoriesOfUser(KVUser* user, QList<KVCategory*>& categories);
    bool refreshUserCategories(KVUser* user, QList<KVCategory*>& categories);

    bool deleteCategory(KVCategory* category);
    bool deleteCategory(QList<KVCategory*> categories);
    bool reactivateDeletedCategories();
    bool reactivateDeletedCategoriesAndLearnselection();

private:
    KVLessonDao* m_pLessonDao = nullptr;
    KVLearnSelectionDao* m_pLearnSelectionDao = nullptr;
};
