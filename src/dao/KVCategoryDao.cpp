/*
 * Stores, loads, deletes and reactivates the categories of a user, and hands the lessons below
 * them to the lesson data access object. The stores build on each other: the recursive list store
 * makes titles unique, calls the re-import match, and that ends in the store of a single row.
 * Objects are remembered before they change, so that a rollback restores them together with the
 * rows. Loads turn rows into objects through evaluateCategory, which relies on the column order of
 * the select statements. Both foreign data access objects must be set before trees are stored or
 * loaded, or categories are deleted.
 */
#include "KVCategoryDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVCategory.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionDao.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLessonDao.h"
#include "KVLogger.h"
#include "KVTransactionScope.h"
#include "KVUniqueTitle.h"
#include "KVUser.h"
#include "texts/dao-lessons.h"

namespace {

QString categoryTable()
{
    return KVLanguageText::sys(KVTextId::CategoryTableName);
}

// False when the rows could not all be read.
bool appendCategoriesOfQuery(KVCategoryDao& dao, QSqlQuery& query, KVUser* user, QList<KVCategory*>& categories)
{
    // Categories are appended as they are read, so after a read error the list still holds those
    // before it. With a user the new category gets that user as its parent; with a null user
    // nothing here owns it, and whoever holds the list must.
    return dao.readRows(query, [&]() {
        auto* category = new KVCategory();
        dao.evaluateCategory(category, query, user);
        categories.append(category);
        return true;
    });
}

}

KVCategoryDao::KVCategoryDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVCategoryDao::~KVCategoryDao() = default;

void KVCategoryDao::setLessonDao(KVLessonDao* lessonDao)
{
    m_pLessonDao = lessonDao;
}

void KVCategoryDao::setLearnselectionDao(KVLearnSelectionDao* learnSelectionDao)
{
    m_pLearnSelectionDao = learnSelectionDao;
}

// Writes one row and takes over the key the database gave it. The positions of the bound values
// follow the statement, and differ from the column positions evaluateCategory reads: the change
// time is bound at 5 but read from column 6.
bool KVCategoryDao::storeCategory(KVCategory* category, int userKey)
{
    if (!databaseIsValid())
        return false;
    businessLogicObjectSecurityCheck(*category, category->getCategoryCloudID(),
                                     statement(KVTextId::CategoryTypeName));
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlCategoryStore).arg(categoryTable()));
    // Id 0 means not stored yet and is bound as null, so that the database picks the key; any
    // other id, such as 12, is bound as it is and keeps its row.
    query.bindValue(0, category->getID() != 0 ? QVariant(category->getID()) : QVariant(QVariant::Int));
    query.bindValue(1, category->getTitle());
    query.bindValue(2, category->getIsDeletable());
    query.bindValue(3, userKey);
    query.bindValue(4, category->getCategoryCloudID());
    query.bindValue(5, category->getLastModifiedMSecondsSince1970());
    query.bindValue(6, category->getStatus() == KVConnection::KVObjectStatusRemoved ? 1 : 0);
    // The row takes the changed flag as it is now. The object's own flag is cleared only after the
    // row is written, so these two steps must not be swapped, or no row would ever be marked as
    // changed.
    query.bindValue(7, category->isModified() ? 1 : 0);
    query.bindValue(8, category->isCommercialCategory());
    query.bindValue(9, category->getUserCategoryID());
    query.bindValue(10, category->isExamCategory());
    // False asks for no transaction of its own; the list stores have already opened one around
    // their calls.
    return storeInTransaction(false, [&](KVTransactionScope& scope) {
        // Must come before the id and the modified flag change, as a rollback can only bring back
        // what was remembered.
        scope.remember(*category);
        if (!executeLogged(query))
            return false;
        qlonglong newId = 0;
        if (category->getID() == 0 && readLastInsertId(query, newId))
            category->setID(int(newId));
        category->setModified(false);
        return true;
    });
}

bool KVCategoryDao::storeCategory(QList<KVCategory*> categories, int userKey)
{
    // One transaction around all rows: the first failure returns false and takes back the
    // categories stored before it. An empty list succeeds.
    return storeInTransaction(true, [&](KVTransactionScope&) {
        for (KVCategory* category : categories) {
            if (!storeCategory(category, userKey))
                return false;
        }
        return true;
    });
}

// Matches the category to a stored one by its user category id and then stores it. With one match
// it takes over that row's id, cloud id and commercial flag, so the store writes to the existing
// row instead of adding a second one. Without a match, or without a user category id, the object
// is stored with the id it came with. Two matches are ambiguous: the store is refused and logged.
bool KVCategoryDao::reImportCategory(KVCategory* category, int userKey)
{
    if (!databaseIsValid())
        return false;
    businessLogicObjectSecurityCheck(*category, category->getCategoryCloudID(),
                                     statement(KVTextId::CategoryTypeName));
    if (!category->getUserCategoryID().isEmpty()) {
        QSqlQuery query(database());
        query.prepare(statement(KVTextId::SqlCategoryMatchUserCategoryId));
        query.addBindValue(category->getUserCategoryID());
        if (!executeLogged(query))
            return false;
        int matches = 0;
        while (query.next()) {
            category->setID(query.value(0).toInt());
            // The cloud id is read as text and parsed as a decimal number; text that is no number
            // gives 0.
            category->setCategoryCloudID(query.value(2).toString().toLongLong(nullptr, 10));
            category->setCommercialCategory(query.value(3).toBool());
            // Counts after the values were taken over, so a refused category carries those of a
            // matched row. storeCategoryListRecursive puts the former ones back on rollback.
            if (++matches > 1) {
                KVLogger::instance()->logError(
                    KVLanguageText::ui(KVTextId::CategoryUserIdNotUnique).arg(category->getUserCategoryID()));
                return false;
            }
        }
        // A match lost to a read error would become a second category.
        if (endedOnError(query))
            return false;
    }
    return storeCategory(category, userKey);
}

// Stores whole category trees in one transaction: a failure in a lesson deep down takes back every
// category of the list as well. multimediaLessons and cardsLater are only passed through to the
// lesson store.
bool KVCategoryDao::storeCategoryListRecursive(QList<KVCategory*>& categories, int userKey,
                                               QList<KVLesson*>& multimediaLessons, QList<KVLesson*>* cardsLater)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        for (KVCategory* category : categories) {
            scope.remember(*category);
            // The rename and the match change these three values. They are captured by value
            // before either runs; captured later they would already be the new ones.
            scope.onRollback([category, title = category->getTitle(), cloudId = category->getCategoryCloudID(),
                              commercial = category->isCommercialCategory()]() {
                category->setTitle(title);
                category->setCategoryCloudID(cloudId);
                category->setCommercialCategory(commercial);
            });
            // A category with a user category id is recognised by that id, so it keeps its title.
            // Only the others are renamed to avoid two categories with the same title.
            if (category->getUserCategoryID().isEmpty()) {
                QString title = category->getTitle();
                renameCategoryTitleUnique(title, category->getID(), 0);
                category->setTitle(title);
            }
            if (!reImportCategory(category, userKey))
                return false;
            if (category->hasLessons()) {
                QList<KVLesson*> lessons = category->getLessons();
                // The lessons need the category's id as their key, and a new category has one only
                // after the store above.
                if (!m_pLessonDao->storeLessonListRecursive(lessons, category->getID(), multimediaLessons, 0,
                                                            cardsLater))
                    return false;
            }
        }
        return true;
    });
}

// Looks for a free title by trying numbers upwards from counter, and changes title only when a
// numbered candidate wins. With counter 0 and the candidates for 0 and 1 taken, it sets the
// candidate for 2; if the one for 0 is free, the title stays as passed in.
bool KVCategoryDao::renameCategoryTitleUnique(QString& title, int categoryId, int counter)
{
    if (!databaseIsValid())
        return false;
    // The number always goes after the title passed in; the first free candidate wins.
    for (int number = counter;; ++number) {
        const QString candidate = KVUniqueTitle::numbered(title, number);
        QSqlQuery query(database());
        query.prepare(statement(KVTextId::SqlCategoryCountTitle)
                          .arg(categoryTable(), statement(KVTextId::CategoryTitleColumn)));
        query.addBindValue(candidate);
        query.addBindValue(categoryId);
        if (!executeLogged(query))
            return number > counter;
        if (query.first() && query.value(0).toInt() > 0)
            continue;
        if (number > 0)
            title = candidate;
        return true;
    }
}

// Fills a category from the current row. The positions belong to the select statements of this
// class, so a column added there must not shift them; column 5 is not read.
void KVCategoryDao::evaluateCategory(KVCategory* category, QSqlQuery& query, KVUser* user)
{
    category->setID(query.value(0).toInt());
    category->setTitle(query.value(1).toString());
    category->setCategoryIsDeletable(query.value(2).toInt());
    if (user)
        category->setParent(user);
    category->setCategoryCloudID(query.value(4).toLongLong());
    category->setStatus(query.value(7).toInt() == 1 ? KVConnection::KVObjectStatusRemoved
                                                    : KVConnection::KVObjectStatusActive);
    category->setModified(query.value(8).toInt() == 1);
    // Change times are stored as milliseconds since 1970 in UTC: 1000 is one second after midnight
    // on 1 January 1970.
    category->setLastModified(QDateTime::fromMSecsSinceEpoch(query.value(6).toLongLong(), Qt::UTC));
    // The row holds only the user's local key; the cloud id has to be looked up with it.
    category->setUserCloudID(getUserCloudIDForLocalID(query.value(3).toLongLong()));
    category->setCommercialCategory(query.value(9).toBool());
    category->setUserCategoryID(query.value(10).toString());
    category->setExamCategory(query.value(11).toBool());
}

bool KVCategoryDao::loadCategory(KVUser* user, int id, KVCategory& category)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlRowOfIdTemplate).arg(categoryTable()));
    query.addBindValue(id);
    if (!executeLogged(query))
        return false;
    if (!query.first()) {
        endedOnError(query);
        return false;
    }
    evaluateCategory(&category, query, user);
    return true;
}

// Loads the category, its lessons and what lies below them. The first failure ends the load and
// leaves the category partly filled.
bool KVCategoryDao::loadCategoryRecursive(KVUser& user, int id, KVCategory& category)
{
    if (!loadCategory(&user, id, category))
        return false;
    // A reference to the category's own list: what is removed below is gone from the category too.
    KVBusinessLogicObjectList<KVLesson>& lessons = category.getLessons();
    if (!m_pLessonDao->loadAllLessonsForCategory(&category, lessons))
        return false;
    int index = 0;
    while (index < lessons.size()) {
        KVLesson* lesson = lessons.at(index);
        // The list also holds lessons that lie below another lesson; only the top level may stay
        // here. After a removal the index stays, because the next lesson has moved into the gap:
        // with A, its child B, then C, index 1 first meets B and then C.
        if (lesson->getParentlessonForeignkey() != 0) {
            lessons.removeAt(index);
            lesson->deleteLater();
            continue;
        }
        if (!m_pLessonDao->loadLessonRecursive(category, lesson->getID(), *lesson))
            return false;
        ++index;
    }
    return true;
}

bool KVCategoryDao::loadAllCategories(KVUser* user, KVBusinessLogicObjectList<KVCategory>& categories)
{
    QList<KVCategory*> loaded;
    if (!loadAllCategories(user, loaded))
        return false;
    // The category list is touched only after everything was read, so a failed load leaves it as
    // it was.
    for (KVCategory* category : loaded)
        categories.append(category);
    return true;
}

// Also false when the user has no category. The sizes are compared because the list may already
// hold entries when it is passed in.
bool KVCategoryDao::loadAllCategories(KVUser* user, QList<KVCategory*>& categories)
{
    const int before = categories.size();
    return readCategoriesOfUser(user, categories) && categories.size() > before;
}

bool KVCategoryDao::readCategoriesOfUser(KVUser* user, QList<KVCategory*>& categories)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlCategoriesOfUser));
    query.addBindValue(user->getID());
    return executeLogged(query) && appendCategoriesOfQuery(*this, query, user, categories);
}

bool KVCategoryDao::refreshUserCategories(KVUser* user, QList<KVCategory*>& categories)
{
    if (!databaseIsValid())
        return false;
    // The ids must be collected before the list is cleared. Categories 3 and 7 put (3,7) into the
    // statement. Clearing drops the pointers only; the old objects are not deleted here, and the
    // list is filled with new ones.
    QStringList ids;
    for (const KVCategory* category : categories)
        ids.append(QString::number(category->getID()));
    categories.clear();
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlCategoryRefresh)
                      .arg(QLatin1Char('(') + ids.join(QLatin1Char(',')) + QLatin1Char(')')));
    query.bindValue(0, 1);
    if (!executeLogged(query))
        return false;
    return appendCategoriesOfQuery(*this, query, user, categories);
}

bool KVCategoryDao::deleteCategory(KVCategory* category)
{
    // A category can have a learn selection for each learning method; they go before the
    // category's own row. The id starts at 0 in every round, so a method without a selection
    // cannot delete that of the method before it.
    for (int methodId : KVLearningMethod::getAllLearningMethodIds()) {
        int selectionId = 0;
        m_pLearnSelectionDao->getLearnSelectionId(selectionId, category->getID(), methodId);
        if (selectionId != 0)
            m_pLearnSelectionDao->deleteLearnSelection(selectionId);
    }
    return executeDeleteOperation(categoryTable(), category->getID());
}

// Stops at the first failure and opens no transaction itself: the categories before it stay
// deleted unless the caller rolls back.
bool KVCategoryDao::deleteCategory(QList<KVCategory*> categories)
{
    for (KVCategory* category : categories) {
        if (!deleteCategory(category))
            return false;
    }
    return true;
}

bool KVCategoryDao::reactivateDeletedCategories()
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlCategoryReactivate));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    return executeLogged(query);
}

bool KVCategoryDao::reactivateDeletedCategoriesAndLearnselection()
{
    // The categories come first: the second step looks at active categories, and would pass over
    // the selections of those still marked as deleted.
    if (!databaseIsValid() || !reactivateDeletedCategories())
        return false;
    return m_pLearnSelectionDao->reactivateDeletedLearnselectionsOfActiveCategories();
}
