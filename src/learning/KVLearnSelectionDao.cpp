/*
 * Stores and loads learn selections, each belonging to a category and a learning method, together
 * with their links to lessons. Storing or deleting a whole selection runs in a transaction, so the
 * row and its links change together or not at all. Adding or removing a single lesson changes just
 * the link and then stamps the selection with the current time. Methods report failure by false or
 * a null pointer and hand results back through reference parameters.
 */
#include "KVLearnSelectionDao.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "texts/dao-lessons.h"
#include "texts/learning-lessons.h"

KVLearnSelectionDao::KVLearnSelectionDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVLearnSelectionDao::~KVLearnSelectionDao() = default;

// A missing selection is no failure: the id becomes 0 and the result is true. On false the
// caller's id is left as it was.
bool KVLearnSelectionDao::getLearnSelectionId(int& learnSelectionId, int categoryId, int learningMethodId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionIdOf));
    query.addBindValue(categoryId);
    query.addBindValue(learningMethodId);
    if (!executeLogged(query))
        return false;
    learnSelectionId = query.first() ? query.value(0).toInt() : 0;
    return true;
}

// Looks for an existing selection first, so that a second call for the same category and method
// reuses its row. With an id found, storing removes the old links; with 0 a new row is made and
// its id read back from the object.
bool KVLearnSelectionDao::createEmptyLearnSelection(int& learnSelectionId, int categoryId, int learningMethodId)
{
    int existingId = 0;
    if (!getLearnSelectionId(existingId, categoryId, learningMethodId))
        return false;
    KVLearnSelection selection;
    selection.setPrimaryKey(existingId);
    selection.setCategoryId(categoryId);
    selection.setLearningMethodId(learningMethodId);
    selection.setModified(true);
    if (!storeLearnSelection(selection))
        return false;
    learnSelectionId = selection.getPrimaryKey();
    return true;
}

bool KVLearnSelectionDao::storeLearnSelection(KVLearnSelection& learnSelection)
{
    if (!databaseIsValid() || !prepareDatabaseTransaction())
        return false;
    // Both are taken before writeSelectionRow, which gives a new selection its id; asked
    // afterwards, a new one would look like an existing one.
    const int idBefore = learnSelection.getPrimaryKey();
    const bool isNew = idBefore <= 0;
    // The row comes first because the links need its id. Old links are removed before the present
    // ones are written, which a new selection can skip.
    const bool written = writeSelectionRow(learnSelection)
        && (isNew || removeAllLessonsOfALearnSelection(learnSelection.getPrimaryKey()))
        && writeAllLessonsOfALearnSelection(learnSelection);
    if (written && commitDatabaseTransaction())
        return true;
    rollbackDatabaseTransaction();
    // A new selection may already carry the id of the row just rolled back. If id 0 became 12 and
    // the links failed, it goes back to 0, so that the next attempt inserts again instead of
    // taking 12 for a stored row.
    learnSelection.setPrimaryKey(idBefore);
    return false;
}

bool KVLearnSelectionDao::writeSelectionRow(KVLearnSelection& learnSelection)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionStore));
    const bool isNew = learnSelection.getPrimaryKey() <= 0;
    // A new selection has no id to give, so a null of integer type is bound and the id is read
    // back below.
    query.bindValue(QStringLiteral(":id"),
                    isNew ? QVariant(QVariant::Int) : QVariant(learnSelection.getPrimaryKey()));
    query.bindValue(QStringLiteral(":fk_learning_method"), learnSelection.getLearningMethodId());
    query.bindValue(QStringLiteral(":fk_category"), learnSelection.getCategoryId());
    query.bindValue(QStringLiteral(":object_changed_timestamp"), learnSelection.getLastModifiedMSecondsSince1970());
    query.bindValue(QStringLiteral(":changed"), learnSelection.isModified() ? 1 : 0);
    query.bindValue(QStringLiteral(":deleted"),
                    learnSelection.getStatus() == KVConnection::KVObjectStatusRemoved ? 1 : 0);
    query.bindValue(QStringLiteral(":cloudID"), QVariant(QVariant::LongLong));
    if (!query.exec())
        return false;
    if (!isNew)
        return true;
    // Read at once, before the link rows are inserted: they need this id, and they are inserts
    // themselves.
    QSqlQuery lastId(database());
    qlonglong newId = 0;
    if (!readLastInsertId(lastId, newId))
        return false;
    learnSelection.setPrimaryKey(int(newId));
    return true;
}

// The pointer is dereferenced unchecked and must not be null.
bool KVLearnSelectionDao::storeLearnSelection(KVLearnSelection* learnSelection)
{
    return storeLearnSelection(*learnSelection);
}

bool KVLearnSelectionDao::storeLearnSelection(QList<KVLearnSelection*> learnSelections)
{
    bool allStored = true;
    // The store call stands before the &&, so one failure does not stop the rest. Each selection
    // has its own transaction: if the second of three fails, the first and third can still be
    // stored, and the result is false.
    for (KVLearnSelection* selection : learnSelections)
        allStored = storeLearnSelection(selection) && allStored;
    return allStored;
}

// Opens no transaction of its own: storeLearnSelection and deleteLearnSelection call it within
// theirs, so a later failure brings the links back.
bool KVLearnSelectionDao::removeAllLessonsOfALearnSelection(int learnSelectionId)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionRemoveLinks));
    query.bindValue(QStringLiteral(":fk_learn_selection"), learnSelectionId);
    return query.exec();
}

bool KVLearnSelectionDao::writeAllLessonsOfALearnSelection(const KVLearnSelection& learnSelection)
{
    if (learnSelection.getLessonIdCount() == 0)
        return true;
    QVariantList selectionIds;
    QVariantList lessonIds;
    // Both lists must have the same length, as the batch makes one row from each pair: selection
    // 12 with lessons 3 and 5 gives (12, 3) and (12, 5).
    for (int index = 0; index < learnSelection.getLessonIdCount(); ++index) {
        selectionIds.append(learnSelection.getPrimaryKey());
        lessonIds.append(learnSelection.getLessonId(index));
    }
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionInsertLink));
    query.addBindValue(selectionIds);
    query.addBindValue(lessonIds);
    return query.execBatch();
}

bool KVLearnSelectionDao::addLessonToLearnSelection(int learnSelectionId, int lessonId)
{
    if (!databaseIsValid())
        return false;
    bool linked = false;
    // Failing to find out counts as failure, since inserting on a guess could make a second link.
    // When the link is already there, the result is true and the selection's time is not touched.
    if (!isLessonInLearnSelection(linked, learnSelectionId, lessonId))
        return false;
    // A second link would show the lesson twice in the selection.
    if (linked)
        return true;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionInsertLink));
    query.bindValue(0, learnSelectionId);
    query.bindValue(1, lessonId);
    return executeLogged(query) && stampLearnSelection(learnSelectionId);
}

// A lesson that was not linked is no failure: the statement then removes nothing, and the
// selection is stamped all the same.
bool KVLearnSelectionDao::removeLessonFromLearnSelection(int learnSelectionId, int lessonId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionRemoveLink));
    query.bindValue(QStringLiteral(":fk_learn_selection"), learnSelectionId);
    query.bindValue(QStringLiteral(":fk_lesson"), lessonId);
    return executeLogged(query) && stampLearnSelection(learnSelectionId);
}

// Binds by position, the time in milliseconds since 1970 first and the id second, so the
// statement's placeholders must keep that order.
bool KVLearnSelectionDao::stampLearnSelection(int learnSelectionId)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionStamp));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    query.addBindValue(learnSelectionId);
    return executeLogged(query);
}

bool KVLearnSelectionDao::removeLessonFromAllLearnSelections(int lessonId)
{
    if (!databaseIsValid())
        return false;
    // Stamped first: afterwards no link shows which selections held the lesson.
    QSqlQuery stamp(database());
    stamp.prepare(statement(KVTextId::SqlLearnSelectionStampHoldingLesson));
    stamp.addBindValue(QDateTime::currentMSecsSinceEpoch());
    stamp.addBindValue(lessonId);
    // Stopping here leaves the links in place, so another call can still find the selections to
    // stamp.
    if (!executeLogged(stamp))
        return false;
    QSqlQuery unlink(database());
    unlink.prepare(statement(KVTextId::SqlLearnSelectionRemoveLessonLinks));
    unlink.bindValue(QStringLiteral(":fk_lesson"), lessonId);
    return executeLogged(unlink);
}

// The answer is the value in the row, 1 for linked, not whether there is a row: a result without
// rows counts as failure and leaves the caller's flag unchanged.
bool KVLearnSelectionDao::isLessonInLearnSelection(bool& lessonIsInLearnSelection, int learnSelectionId,
                                                   int lessonId)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionHoldsLesson));
    query.bindValue(QStringLiteral(":fk_learn_selection"), learnSelectionId);
    query.bindValue(QStringLiteral(":fk_lesson"), lessonId);
    if (!query.exec() || !query.first())
        return false;
    lessonIsInLearnSelection = query.value(0).toInt() == 1;
    return true;
}

// Appends to the caller's list without emptying it, so ids already in it stay in front.
bool KVLearnSelectionDao::loadAllLessonsOfALearnSelection(QList<int>& lessonIds, int learnSelectionId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionLessons));
    query.bindValue(QStringLiteral(":fk_learn_selection"), learnSelectionId);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        lessonIds.append(query.value(0).toInt());
        return true;
    });
}

// Appends one cloud id per lesson, in the order the lessons were loaded, so the two can be matched
// by position if the list was empty before. Nothing is appended when the lessons cannot be loaded.
bool KVLearnSelectionDao::loadAllCloudLessonsOfALearnSelection(QList<long long>& lessonCloudIds,
                                                               int learnSelectionId)
{
    QList<int> lessonIds;
    if (!loadAllLessonsOfALearnSelection(lessonIds, learnSelectionId))
        return false;
    const QString lessonTable = statement(KVTextId::LessonTableName);
    for (int lessonId : lessonIds)
        lessonCloudIds.append(getCloudIDForLocalID(lessonId, lessonTable));
    return true;
}

// The caller takes ownership of the returned object. Null stands for a failed query as well as for
// no selection found, and the two cannot be told apart here. The lesson links are not loaded with
// it; loadAllLessonsOfALearnSelection reads them.
KVLearnSelection* KVLearnSelectionDao::loadLearnSelectionByCategory(int categoryId, int learningMethodId)
{
    if (!databaseIsValid())
        return nullptr;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionByCategory));
    query.addBindValue(categoryId);
    query.addBindValue(learningMethodId);
    if (!executeLogged(query) || !query.first())
        return nullptr;
    auto* selection = new KVLearnSelection();
    evaluateLearnselection(selection, query);
    return selection;
}

// Reads columns by position, so the select statement must deliver them as id, method, category,
// change time, changed flag, deleted flag. The query must already stand on a row.
void KVLearnSelectionDao::evaluateLearnselection(KVLearnSelection* learnSelection, QSqlQuery& query)
{
    learnSelection->setPrimaryKey(query.value(0).toInt());
    learnSelection->setLearningMethodId(query.value(1).toInt());
    learnSelection->setCategoryId(query.value(2).toInt());
    // The category's cloud id is looked up separately by the category id, which therefore has to
    // be set first.
    learnSelection->setCategoryCloudID(
        getCloudIDForLocalID(learnSelection->getCategoryId(), statement(KVTextId::CategoryTableName)));
    learnSelection->setModified(query.value(4).toInt() == 1);
    learnSelection->setLastModified(QDateTime::fromMSecsSinceEpoch(query.value(3).toLongLong(), Qt::UTC));
    // A null in this column reads as 0 and so counts as active.
    learnSelection->setStatus(query.value(5).toInt() == 0 ? KVConnection::KVObjectStatusActive
                                                          : KVConnection::KVObjectStatusRemoved);
}

bool KVLearnSelectionDao::deleteLearnSelection(int learnSelectionId)
{
    if (!databaseIsValid() || !prepareDatabaseTransaction())
        return false;
    // Removed within the same transaction, so a failure of the statement below also restores the
    // links.
    if (!removeAllLessonsOfALearnSelection(learnSelectionId)) {
        rollbackDatabaseTransaction();
        return false;
    }
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLearnSelectionDelete));
    query.bindValue(QStringLiteral(":id"), learnSelectionId);
    query.bindValue(QStringLiteral(":ts"), QDateTime::currentMSecsSinceEpoch());
    if (executeLogged(query) && commitDatabaseTransaction())
        return true;
    rollbackDatabaseTransaction();
    return false;
}

bool KVLearnSelectionDao::reactivateDeletedLearnselectionOfActiveCategory(int categoryId)
{
    return runReactivation(KVTextId::SqlLearnSelectionReactivateOfCategory, {categoryId});
}

bool KVLearnSelectionDao::reactivateDeletedLearnselectionsOfActiveCategories()
{
    return runReactivation(KVTextId::SqlLearnSelectionReactivateOfActiveCategories, {});
}

// The time is bound first, then the keys in their order: for category 7 that is time, 7; with no
// keys the time alone. A statement run through here must have its placeholders in that order.
bool KVLearnSelectionDao::runReactivation(qint64 textId, const QList<int>& keys)
{
    QSqlQuery query(database());
    query.prepare(statement(textId));
    query.addBindValue(QDateTime::currentMSecsSinceEpoch());
    for (int key : keys)
        query.addBindValue(key);
    return executeLogged(query);
}
