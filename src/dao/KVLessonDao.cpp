/*
 * Reads and writes lesson rows through Qt SQL queries and rebuilds the lesson tree from the parent
 * keys in them. Stores go through storeLesson for the single row; the list and import variants
 * wrap it in one transaction whose scope puts the changed objects and lists back on a rollback.
 * Loads run the other way: a query delivers rows, evaluateLesson turns a row into an object, and
 * the recursive loaders follow the sub-lessons with a set of visited ids against cycles. Cards and
 * media are handled by the two DAOs set from outside, which must be there before cards are
 * imported or trees and media are loaded.
 */
#include "KVLessonDao.h"

#include <algorithm>

#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QtDebug>

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonDeletion.h"
#include "KVLogger.h"
#include "KVUniqueTitle.h"
#include "KVMedia.h"
#include "KVMediaDao.h"
#include "KVTransactionScope.h"
#include "texts/dao-lessons.h"
#include "texts/database.h"
#include "texts/learning-fixes.h"
#include "texts/model.h"

// A table that settles needs one last run without changes, so at most 63 runs may change rows: if
// the 64th still does, updateExamIds logs an error.
const int KVLessonDao::MaximumExamIdRuns = 64;

namespace {

QString lessonTable()
{
    return KVLanguageText::sys(KVTextId::LessonTableName);
}

// A typed null that reaches the database as NULL. storeLesson binds it for an id still to be given
// and for a lesson without a parent.
QVariant nullInteger()
{
    return QVariant(QVariant::Int);
}

// The id list of the delete statements: decimal numbers joined by commas.
QString commaSeparated(const QList<int>& ids)
{
    // The ids 3, 7 and 12 give "3,7,12"; an empty list gives an empty text, which getSortIds
    // avoids by returning early.
    QStringList numbers;
    for (int id : ids)
        numbers.append(QString::number(id));
    return numbers.join(QLatin1Char(','));
}

}

KVLessonDao::KVLessonDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVLessonDao::~KVLessonDao() = default;

// The pointer is kept but not deleted here. loadAllMediaForLesson uses it without a null check, so
// it must be set before the first media load.
void KVLessonDao::setMediaDao(KVMediaDao* dao)
{
    m_pMediaDao = dao;
}

// Needed before loadLessonRecursive and before an import that stores its cards at once, as both
// use the pointer directly.
void KVLessonDao::setFilecardDao(KVFilecardDao* dao)
{
    m_pFilecardDao = dao;
}

// Writes one row from the lesson's fields and the two keys passed in; the foreign keys held by the
// lesson itself are not looked at. The values are bound by position, so their order must match the
// placeholders of the statement. The lesson is remembered in the transaction scope before it
// changes, so that a rollback can also undo the new id and the cleared modified flag.
bool KVLessonDao::storeLesson(KVLesson* lesson, int categoryKey, int parentLessonKey)
{
    if (!databaseIsValid())
        return false;
    businessLogicObjectSecurityCheck(*lesson, lesson->getLessonCloudID(), statement(KVTextId::LessonTypeName));
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonStore).arg(lessonTable()));
    // Id 0 marks a lesson not stored yet and is bound as NULL; another id is bound as it is, for
    // example after reImportLesson found a match.
    query.bindValue(0, lesson->getID() != 0 ? QVariant(uint(lesson->getID())) : nullInteger());
    query.bindValue(1, lesson->getOrderId());
    query.bindValue(2, lesson->getTitle());
    query.bindValue(3, categoryKey);
    // A parent key of 0 or below means top level and becomes NULL, which evaluateLesson reads back
    // as 0.
    query.bindValue(4, parentLessonKey > 0 ? QVariant(parentLessonKey) : nullInteger());
    query.bindValue(5, lesson->getLessonCloudID());
    query.bindValue(6, lesson->getLastModifiedMSecondsSince1970());
    query.bindValue(7, lesson->getStatus() == KVConnection::KVObjectStatusRemoved ? 1 : 0);
    // Bound before the flag is cleared below: the row keeps the state the lesson had on entry,
    // while the object counts as unmodified after the store.
    query.bindValue(8, lesson->isModified() ? 1 : 0);
    query.bindValue(9, lesson->isMultimediaLesson());
    query.bindValue(10, lesson->getAccordingMediaName());
    query.bindValue(11, lesson->getUserLessonID());
    query.bindValue(12, lesson->getLearnGroup());
    query.bindValue(13, lesson->getLearnGroupExam());
    return storeInTransaction(false, [&](KVTransactionScope& scope) {
        scope.remember(*lesson);
        if (!executeLogged(query))
            return false;
        qlonglong newId = 0;
        // Only a new lesson takes over the generated id. Sub-lessons and cards stored afterwards
        // use it as their foreign key.
        if (lesson->getID() == 0 && readLastInsertId(query, newId))
            lesson->setID(int(newId));
        lesson->setModified(false);
        return true;
    });
}

// Stores the whole list at the top level of the given category, since storeLessonList passes
// parent key 0 here.
bool KVLessonDao::storeLesson(QList<KVLesson*> lessons, int categoryKey)
{
    return storeLessonList(lessons, categoryKey, false, nullptr, nullptr);
}

// Takes category and parent from each lesson's own foreign keys, so these must already hold local
// ids; the 0 passed as category is not used.
bool KVLessonDao::storeLesson(QList<KVLesson*> lessons)
{
    return storeLessonList(lessons, 0, true, nullptr, nullptr);
}

// Stores as the variant with the lessons' own keys does, and also enters the local id and the
// modification time of each lesson under its cloud id.
bool KVLessonDao::storeLessonSync(QList<KVLesson*> lessons, QHash<qint64, int>& localIds,
                                  QHash<qint64, qint64>& timestamps)
{
    return storeLessonList(lessons, 0, true, &localIds, &timestamps);
}

// Stores the lessons one by one in a single transaction and stops at the first failure. The two
// hashes come together or not at all: only localIds is tested, and timestamps is used on the
// strength of it.
bool KVLessonDao::storeLessonList(const QList<KVLesson*>& lessons, int categoryKey, bool ownKeys,
                                  QHash<qint64, int>* localIds, QHash<qint64, qint64>* timestamps)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        if (localIds) {
            scope.rememberValue(*localIds);
            scope.rememberValue(*timestamps);
        }
        for (KVLesson* lesson : lessons) {
            const bool stored = ownKeys
                ? storeLesson(lesson, lesson->getCategoryForeignKey(), lesson->getParentlessonForeignkey())
                : storeLesson(lesson, categoryKey, 0);
            if (!stored)
                return false;
            if (localIds) {
                // Must follow the store, because a new lesson has no local id before it. A cloud
                // id already in the hashes gets its values replaced, so of two lessons with the
                // same cloud id the later one counts.
                localIds->insert(lesson->getLessonCloudID(), lesson->getID());
                timestamps->insert(lesson->getLessonCloudID(), lesson->getLastModifiedMSecondsSince1970());
            }
        }
        return true;
    });
}

// Repeats one prepared update until a run changes no row.
void KVLessonDao::updateExamIds()
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonUpdateExamIds));
    // Each run carries the exam ids one level further down; a cycle of
    // lessons with different exams would change rows for ever.
    for (int run = 0; run < MaximumExamIdRuns; ++run) {
        if (!query.exec()) {
            printQueryError(query);
            return;
        }
        // Qt reports -1 when the number of rows is not known; that ends the loop as well as 0
        // does.
        if (query.numRowsAffected() <= 0)
            return;
    }
    KVLogger::instance()->logError(
        KVLanguageText::sys(KVTextId::LogLessonExamIdsUnsettled).arg(MaximumExamIdRuns));
}

// Runs the import of the whole tree as one transaction. Both output lists are remembered first, so
// that a rollback also takes out the lessons appended to them. Without cardsLater the cards are
// stored along with their lessons.
bool KVLessonDao::storeLessonListRecursive(QList<KVLesson*>& lessons, int categoryKey,
                                           QList<KVLesson*>& multimediaLessons, int parentLessonKey,
                                           QList<KVLesson*>* cardsLater)
{
    return storeInTransaction(true, [&](KVTransactionScope& scope) {
        scope.rememberValue(multimediaLessons);
        if (cardsLater)
            scope.rememberValue(*cardsLater);
        return importLessons(lessons, categoryKey, multimediaLessons, parentLessonKey, scope, cardsLater);
    });
}

// The matching and the renaming change more than the store itself.
void KVLessonDao::rememberImportedLesson(KVLesson& lesson, KVTransactionScope& scope)
{
    // To be called before the lesson is touched, as the present values are copied into the
    // rollback action. The lesson itself is held by reference and must outlive the transaction.
    scope.remember(lesson);
    scope.onRollback([&lesson, title = lesson.getTitle(), categoryKey = lesson.getCategoryForeignKey(),
                      parentKey = lesson.getParentlessonForeignkey(), cloudId = lesson.getLessonCloudID()]() {
        lesson.setTitle(title);
        lesson.setCategoryForeignKey(categoryKey);
        lesson.setParentlessonForeignkey(parentKey);
        lesson.setLessonCloudID(cloudId);
    });
}

// Goes through the tree depth first. A lesson's row is stored before its sub-lessons, because
// their parent key is the id that the row gets or that the match supplies. The first failure ends
// the whole import and leaves it to the caller's transaction to undo the rest.
bool KVLessonDao::importLessons(QList<KVLesson*>& lessons, int categoryKey, QList<KVLesson*>& multimediaLessons,
                                int parentLessonKey, KVTransactionScope& scope, QList<KVLesson*>* cardsLater)
{
    for (KVLesson* lesson : lessons) {
        rememberImportedLesson(*lesson, scope);
        // Only a lesson without a user lesson id gets a unique title. One with such an id may
        // match a stored lesson in reImportLesson, and then its title is written over that row.
        if (lesson->getUserLessonID().isEmpty()) {
            QString title = lesson->getTitle();
            renameLessonTitleUnique(title, categoryKey, lesson->getID(), parentLessonKey, 0);
            lesson->setTitle(title);
        }
        if (lesson->isMultimediaLesson())
            multimediaLessons.append(lesson);
        if (!reImportLesson(lesson, categoryKey, parentLessonKey))
            return false;
        if (lesson->hasLessons()) {
            QList<KVLesson*> subLessons = lesson->getSubLessons();
            if (!importLessons(subLessons, categoryKey, multimediaLessons, lesson->getID(), scope, cardsLater))
                return false;
        }
        // The sub-lessons have already been through here, so they come first in the list: if A
        // holds B and both have cards, cardsLater gets B, then A.
        if (cardsLater && lesson->hasFilecards())
            cardsLater->append(lesson);
        else if (!cardsLater && !storeCardsOfLesson(lesson))
            return false;
    }
    return true;
}

// Imported cards are matched to stored ones by their user card id.
bool KVLessonDao::storeCardsOfLesson(KVLesson* lesson)
{
    // A lesson without cards counts as success. Otherwise its row must be stored already, as its
    // id goes to the cards as their key.
    if (!lesson->hasFilecards())
        return true;
    const QList<KVFileCard*> cards = lesson->getFileCards();
    return m_pFilecardDao->storeFilecardList(cards, lesson->getID(), false, true);
}

// Tries the numbered forms of the title from counter upwards until the count query finds none
// taken. If 0 and 1 are taken and 2 is free, title becomes the form for 2. Each candidate is built
// from the title as passed in, which changes only at the end, so the numbers don't pile up. When a
// query fails, the title stays as it was.
bool KVLessonDao::renameLessonTitleUnique(QString& title, int categoryKey, int lessonId, int parentLessonKey,
                                          int counter)
{
    // A loop instead of the recursion: the same candidates, no stack per number.
    for (int number = counter;; ++number) {
        const QString candidate = KVUniqueTitle::numbered(title, number);
        QSqlQuery query(database());
        // The same title may stand under different parents: a sub-lesson is compared by the child
        // statement, which takes the parent key as a fourth value.
        query.prepare(statement(parentLessonKey > 0 ? KVTextId::SqlLessonCountChildTitle
                                                    : KVTextId::SqlLessonCountTopLevelTitle));
        query.addBindValue(candidate);
        query.addBindValue(categoryKey);
        query.addBindValue(lessonId);
        if (parentLessonKey > 0)
            query.addBindValue(parentLessonKey);
        if (!executeLogged(query))
            return false;
        if (query.first() && query.value(0).toInt() > 0)
            continue;
        // Number 0 being free means that the title can stay, so it isn't assigned.
        if (number > 0)
            title = candidate;
        return true;
    }
}

// Looks for a stored lesson with the same user lesson id and, if there is one, takes over its id,
// so that the store addresses that row. The stored parent also wins over the one passed in: with a
// match of id 42 under parent 7 and a call with parent 0, row 42 is stored under 7. The category,
// however, is the one passed in.
bool KVLessonDao::reImportLesson(KVLesson* lesson, int categoryKey, int parentLessonKey)
{
    if (!databaseIsValid())
        return false;
    businessLogicObjectSecurityCheck(*lesson, lesson->getLessonCloudID(), statement(KVTextId::LessonTypeName));
    int storedParentKey = parentLessonKey;
    if (!lesson->getUserLessonID().isEmpty()) {
        QSqlQuery query(database());
        query.prepare(statement(KVTextId::SqlLessonMatchUserLessonId));
        query.bindValue(0, lesson->getUserLessonID());
        if (!executeLogged(query))
            return false;
        int matches = 0;
        while (query.next()) {
            lesson->setID(query.value(0).toInt());
            lesson->setCategoryForeignKey(query.value(1).toInt());
            lesson->setParentlessonForeignkey(query.value(2).toInt());
            lesson->setLessonCloudID(query.value(3).toString().toLongLong(nullptr, 10));
            storedParentKey = query.value(2).toInt();
            // With two matches it is open which row is meant, so nothing is stored. The lesson
            // already carries the values of the second one by then; an import gets the old ones
            // back through rememberImportedLesson.
            if (++matches > 1) {
                KVLogger::instance()->logError(
                    KVLanguageText::ui(KVTextId::LessonUserIdNotUnique).arg(lesson->getUserLessonID()));
                return false;
            }
        }
        // A match lost to a read error would become a second lesson.
        if (endedOnError(query))
            return false;
    }
    return storeLesson(lesson, categoryKey, storedParentKey);
}

bool KVLessonDao::getCardIdsOfLesson(int lessonId, QList<int>& cardIds)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonCardIds));
    query.addBindValue(lessonId);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        cardIds.append(query.value(0).toInt());
        return true;
    });
}

// Writes the id of each lesson's first card to the medium named by the lesson, or 0 when no card
// is found. It has to run after the cards are stored. The caller's query is prepared anew in each
// round, and the result of an update isn't passed on.
void KVLessonDao::updateMediaLessonFilecardReferences(QList<KVLesson*>& lessons, QSqlQuery& query)
{
    for (KVLesson* lesson : lessons) {
        QList<int> cardIds;
        getCardIdsOfLesson(lesson->getID(), cardIds);
        query.prepare(statement(KVTextId::SqlLessonUpdateMediaCard));
        query.bindValue(0, cardIds.isEmpty() ? 0 : cardIds.first());
        query.bindValue(1, lesson->getAccordingMediaName());
        executeLogged(query);
    }
}

// Fills the lesson from the current row, so the query must stand on one. Columns are read by
// position, and these differ from the bind positions in storeLesson: the modification time is
// column 7 here but value 6 there, and the exam comes before the learn group. A statement whose
// rows end up here must keep this order. Further queries run per lesson for the cloud ids, the
// medium and, if wanted, the card count.
void KVLessonDao::evaluateLesson(KVLesson* lesson, QSqlQuery& query, bool withCardCount)
{
    lesson->setID(query.value(0).toInt());
    lesson->setOrderId(query.value(1).toInt());
    lesson->setTitle(query.value(2).toString());
    lesson->setCategoryForeignKey(query.value(3).toInt());
    const int parentKey = query.value(4).toInt();
    lesson->setParentlessonForeignkey(parentKey);
    // A top-level lesson has parent key 0 and needs no lookup. The -1 for no cloud id is turned
    // into 0 for the lesson.
    const qlonglong parentCloudId = parentKey > 0 ? getCloudIDForLocalID(parentKey, lessonTable()) : -1;
    lesson->setParentLessonCloudID(parentCloudId == -1 ? 0 : parentCloudId);
    lesson->setLessonCloudID(query.value(5).toLongLong());
    lesson->setStatus(query.value(8).toInt() == 1 ? KVConnection::KVObjectStatusRemoved
                                                  : KVConnection::KVObjectStatusActive);
    lesson->setModified(query.value(9).toInt() == 1);
    lesson->setLastModified(QDateTime::fromMSecsSinceEpoch(query.value(7).toLongLong(), Qt::UTC));
    lesson->setCategoryCloudID(
        getCloudIDForLocalID(lesson->getCategoryForeignKey(), statement(KVTextId::CategoryTableName)));
    lesson->setMultimediaLesson(query.value(10).toBool());
    lesson->setAccordingMediaName(query.value(11).toString());
    lesson->setUserLessonID(query.value(12).toString());
    lesson->setLearnGroupExam(query.value(13).toLongLong());
    lesson->setLearnGroup(query.value(14).toLongLong());
    if (lesson->isMultimediaLesson())
        readMultimediaMedium(lesson);
    if (withCardCount)
        lesson->setFilecardCount(getFilecardCountForLesson(lesson->getID()));
}

// Only the type and the original name are needed: the bytes of a whole video stay in the database.
void KVLessonDao::readMultimediaMedium(KVLesson* lesson)
{
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonMediumOfName));
    query.addBindValue(lesson->getAccordingMediaName());
    if (!executeLogged(query))
        return;
    const bool found = query.first();
    // A medium that isn't stored gives the invalid type and an empty name, whereas a failed query
    // returns above and leaves both fields untouched.
    lesson->setMultimediaType(found ? KVConnection::KVMediaType(query.value(0).toInt())
                                    : KVConnection::KVMediaTypeInvalid);
    lesson->setAccordingOriginalMediaName(found ? query.value(1).toString() : QString());
}

// Returns false for a missing row as well as for a failed query, and the lesson is then unchanged.
// With deletedAlso the row is looked up by id through the general row template, otherwise by the
// statement for active lessons.
bool KVLessonDao::loadLesson(KVCategory* category, int id, KVLesson& lesson, bool deletedAlso, bool withCardCount)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(deletedAlso ? statement(KVTextId::SqlRowOfIdTemplate).arg(lessonTable())
                              : statement(KVTextId::SqlLessonActiveRowOfId));
    query.bindValue(0, id);
    if (!executeLogged(query))
        return false;
    if (!query.first())
        return false;
    evaluateLesson(&lesson, query, withCardCount);
    if (category)
        lesson.setParent(category);
    return true;
}

bool KVLessonDao::loadLessonRecursive(KVCategory& category, int id, KVLesson& lesson)
{
    QSet<int> visited;
    return loadLessonTree(category, id, lesson, visited);
}

// Returns false on the second visit to an id. With 5 above 8 and 8 above 5, the walk takes 5, then
// 8, and stops at 5 again; without this the recursion would not end.
bool KVLessonDao::rememberVisit(int lessonId, QSet<int>& visited) const
{
    if (visited.contains(lessonId)) {
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogLessonTreeCycle).arg(lessonId));
        return false;
    }
    visited.insert(lessonId);
    return true;
}

// Loads the lesson, its cards and then its sub-lessons by recursion. Cards that can't be loaded
// are just logged, but a lesson or sub-lesson that fails makes the whole load fail, and the
// objects filled so far stay with the caller.
bool KVLessonDao::loadLessonTree(KVCategory& category, int id, KVLesson& lesson, QSet<int>& visited)
{
    if (!rememberVisit(id, visited))
        return false;
    if (!loadLesson(&category, id, lesson, false)) {
        qDebug().noquote() << KVLanguageText::sys(KVTextId::LogLessonNotLoaded).arg(id);
        return false;
    }
    // Adding the loaded cards would count them a second time.
    const int storedCardCount = lesson.getFilecardCount();
    if (!m_pFilecardDao->loadAllFilecardsForLesson(&lesson, false, false))
        qDebug().noquote() << KVLanguageText::sys(KVTextId::LogLessonCardsNotLoaded);
    lesson.setFilecardCount(storedCardCount);
    // Taken by reference, so loadSublessons appends straight to the lesson's own list.
    KVBusinessLogicObjectList<KVLesson>& subLessons = lesson.getSubLessons();
    if (!loadSublessons(subLessons, category.getID(), id, false)) {
        qDebug().noquote() << KVLanguageText::sys(KVTextId::LogSubLessonsNotLoaded).arg(id);
        return false;
    }
    // Runs backwards because removeAt moves the later entries forward; the indexes still to come
    // stay valid.
    for (int index = subLessons.size() - 1; index >= 0; --index) {
        KVLesson* subLesson = subLessons.at(index);
        if (subLesson->getStatus() != KVConnection::KVObjectStatusActive
            && subLesson->getStatus() != KVConnection::KVObjectStatusCreated) {
            subLessons.removeAt(index);
            subLesson->deleteLater();
            continue;
        }
        // The sub-lesson object from the list is filled again by its id, this time with its cards
        // and its own sub-lessons.
        if (!loadLessonTree(category, subLesson->getID(), *subLesson, visited)) {
            qDebug().noquote() << KVLanguageText::sys(KVTextId::LogSubLessonsNotLoaded).arg(id);
            return false;
        }
    }
    return true;
}

// Appends new lesson objects without a parent object, which belong to the caller. After a read
// error some may already be in the list, so it needs cleaning up on false too.
bool KVLessonDao::loadSublessons(QList<KVLesson*>& lessons, int categoryKey, int parentLessonKey,
                                 bool orderedByOrderId)
{
    if (!databaseIsValid())
        return false;
    QString text = statement(KVTextId::SqlLessonSubLessons).arg(lessonTable());
    if (orderedByOrderId)
        text += statement(KVTextId::SqlLessonOrderByOrderId);
    QSqlQuery query(database());
    query.prepare(text);
    query.bindValue(QStringLiteral(":fkCatLes"), categoryKey);
    query.bindValue(QStringLiteral(":fkPrLesChLes"), parentLessonKey);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        auto* lesson = new KVLesson();
        evaluateLesson(lesson, query, true);
        lessons.append(lesson);
        return true;
    });
}

// The count over all lessons is kept under the change stamp and the statement id;
// readCardCountsOfLessons does the counting when no kept result can be used.
bool KVLessonDao::countCardsOfLessons(QMap<int, int>& cardCounts)
{
    return m_lessonCardCounts.valueOf(changeStamp(), KVTextId::SqlLessonCardCounts, cardCounts,
                                      [this](QMap<int, int>& counted) { return readCardCountsOfLessons(counted); });
}

bool KVLessonDao::readCardCountsOfLessons(QMap<int, int>& cardCounts)
{
    QSqlQuery counts(database());
    if (!counts.exec(statement(KVTextId::SqlLessonCardCounts))) {
        printQueryError(counts);
        return false;
    }
    return readRows(counts, [&]() {
        cardCounts.insert(counts.value(0).toInt(), counts.value(1).toInt());
        return true;
    });
}

// Fetches the card counts of all lessons with one query up front, and so tells evaluateLesson not
// to count for each lesson.
bool KVLessonDao::loadAllLessonsForCategory(KVCategory* category, KVBusinessLogicObjectList<KVLesson>& lessons)
{
    if (!databaseIsValid())
        return false;
    QMap<int, int> cardCounts;
    if (!countCardsOfLessons(cardCounts))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonsOfCategory).arg(lessonTable()));
    query.bindValue(0, category->getID());
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        auto* lesson = new KVLesson(category);
        evaluateLesson(lesson, query, false);
        // A lesson missing from the map has no counted cards and gets 0.
        lesson->setFilecardCount(cardCounts.value(lesson->getID(), 0));
        lessons.append(lesson);
        return true;
    });
}

bool KVLessonDao::loadAllMediaForLesson(int lessonId, QList<KVMedia*>& media)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    // The rows are read once from front to back, so Qt needn't cache them, which matters as media
    // rows can be large.
    query.setForwardOnly(true);
    query.prepare(statement(KVTextId::SqlLessonMedia));
    // The statement has two places for the lesson, and both get the same id.
    query.bindValue(0, lessonId);
    query.bindValue(1, lessonId);
    if (!executeLogged(query))
        return false;
    return readRows(query, [&]() {
        auto* medium = new KVMedia();
        m_pMediaDao->evaluateMedia(medium, query);
        media.append(medium);
        return true;
    });
}

bool KVLessonDao::loadAllMediaForLessonAndSublesson(int categoryKey, int lessonId, QList<KVMedia*>& media)
{
    QSet<int> visited;
    return collectMediaOfTree(categoryKey, lessonId, media, visited);
}

// Adds the media of the lesson, then those of its sub-lessons by recursion. Nothing sorts out
// duplicates here. After a failure the media collected so far remain in the list.
bool KVLessonDao::collectMediaOfTree(int categoryKey, int lessonId, QList<KVMedia*>& media, QSet<int>& visited)
{
    if (!rememberVisit(lessonId, visited) || !loadAllMediaForLesson(lessonId, media))
        return false;
    QList<KVLesson*> subLessons;
    bool collected = loadSublessons(subLessons, categoryKey, lessonId, false);
    for (KVLesson* subLesson : subLessons) {
        // Leaves the loop instead of the method, so that the temporary sub-lessons are deleted
        // below on failure too.
        if (!collected)
            break;
        collected = collectMediaOfTree(categoryKey, subLesson->getID(), media, visited);
    }
    qDeleteAll(subLessons);
    return collected;
}

bool KVLessonDao::orderLessonIds(int categoryId, QList<int>& lessonIds)
{
    return getSortIds(categoryId, lessonIds);
}

// Replaces the ids by the same lessons in tree order: siblings by order id, each followed by its
// descendants. Take 4 (parent 0, order 2), 5 (parent 0, order 1) and 6 (parent 4, order 1): the
// children are 0: 5, 4 and 4: 6, and the result is 5, 4, 6. Ids that the statement doesn't return
// drop out. On an error the list stays as it was.
bool KVLessonDao::getSortIds(int categoryId, QList<int>& lessonIds)
{
    if (!databaseIsValid())
        return false;
    if (lessonIds.isEmpty())
        return true;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonSortRows)
                      .arg(QLatin1Char('(') + commaSeparated(lessonIds) + QLatin1Char(')')));
    query.bindValue(0, categoryId);
    if (!executeLogged(query))
        return false;
    // Per parent its children as (orderID, id), in the statement's order.
    QMap<int, QList<QPair<int, int>>> rows;
    if (!readRows(query, [&]() {
            rows[query.value(1).toInt()].append(qMakePair(query.value(2).toInt(), query.value(0).toInt()));
            return true;
        }))
        return false;
    QMap<int, QList<int>> children;
    QSet<int> returnedIds;
    for (auto parent = rows.begin(); parent != rows.end(); ++parent) {
        QList<QPair<int, int>> ordered = parent.value();
        // Of two equal order ids the one returned later comes first.
        std::reverse(ordered.begin(), ordered.end());
        // Must be stable to keep the reversed order among equals: the rows (1, 10) and (1, 11) end
        // up as 11, 10.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first < b.first; });
        for (const QPair<int, int>& child : ordered) {
            children[parent.key()].append(child.second);
            returnedIds.insert(child.second);
        }
    }
    QList<int> result;
    for (auto parent = children.cbegin(); parent != children.cend(); ++parent) {
        // The walk starts at parents that are not in the result themselves, such as 0 for the top
        // level. A returned parent is reached through its own parent, and starting from it too
        // would list its children twice.
        if (returnedIds.contains(parent.key()))
            continue;
        for (int root : parent.value()) {
            result.append(root);
            traverse(root, children, result);
        }
    }
    lessonIds = result;
    return true;
}

// Appends the descendants depth first, a child before its own children. It needs no set of visited
// ids: a lesson has one parent key, so lessons in a cycle can't be reached from the roots that
// getSortIds starts with.
void KVLessonDao::traverse(int parentId, QMap<int, QList<int>>& children, QList<int>& result)
{
    for (int child : children.value(parentId)) {
        result.append(child);
        if (children.contains(child))
            traverse(child, children, result);
    }
}

// The titles are put in front of what path already holds, so it should come in empty.
bool KVLessonDao::getPathOfFilecard(int lessonId, QString& path)
{
    if (!databaseIsValid())
        return false;
    QSet<int> visited;
    return prefixPath(lessonId, path, visited);
}

// Builds the path from the lesson up to the top. For "Nouns" under "Grammar" it holds "Nouns",
// then the separator and "Nouns", then "Grammar" in front of both. When a parent's row is missing,
// the result is false and path is left half built.
bool KVLessonDao::prefixPath(int lessonId, QString& path, QSet<int>& visited)
{
    if (!rememberVisit(lessonId, visited))
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonPathRow));
    query.addBindValue(lessonId);
    if (!executeLogged(query) || !query.first())
        return false;
    const QString title = query.value(0).toString();
    const QVariant parentKey = query.value(1);
    const qlonglong marker = query.value(2).toLongLong();
    const QString commonContent = KVLanguageText::ui(KVTextId::LessonTitleExamCommonContent);
    // The fixed text replaces the title only if the lesson's marker is set, its parent has a learn
    // group and the text isn't empty. The parent is queried only when the marker is set.
    const bool namedCommonContent
        = marker != 0 && isParentLessonLearnGroup(parentKey.toInt()) && !commonContent.isEmpty();
    path.prepend(namedCommonContent ? commonContent : title);
    if (parentKey.isNull() || parentKey.toInt() == 0)
        return true;
    path.prepend(statement(KVTextId::PathSeparator));
    return prefixPath(parentKey.toInt(), path, visited);
}

bool KVLessonDao::isParentLessonLearnGroup(int lessonId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonLearnGroup));
    query.addBindValue(lessonId);
    if (!executeLogged(query))
        return false;
    return query.first() && query.value(0).toLongLong() != 0;
}

// Stays at 0 if the connection, the query or the row is missing, so a caller can't tell an error
// from a lesson without an exam.
qint64 KVLessonDao::getLearnGroupExamOfLesson(int lessonId)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return 0;
    qint64 exam = 0;
    withKeptQuery(connection, KVTextId::SqlLessonLearnGroupExam, [&](QSqlQuery& query) {
        query.addBindValue(lessonId);
        if (executeLogged(query) && query.first())
            exam = query.value(0).toLongLong();
        return true;
    });
    return exam;
}

int KVLessonDao::getFilecardCountForLesson(int lessonId)
{
    return lessonCardFigure(KVTextId::SqlLessonCountCards, lessonId);
}

int KVLessonDao::getFilecardOrderEndForLesson(int lessonId)
{
    return lessonCardFigure(KVTextId::SqlLessonCardOrderEnd, lessonId);
}

// Shared by the card count and the order end, which differ only in the statement; the name of the
// card table is filled in here. Errors give 0 without a log entry.
int KVLessonDao::lessonCardFigure(qint64 statementId, int lessonId)
{
    if (!databaseIsValid())
        return 0;
    QSqlQuery query(database());
    query.prepare(statement(statementId).arg(statement(KVTextId::TableFileCard)));
    query.addBindValue(lessonId);
    if (!query.exec() || !query.first())
        return 0;
    return query.value(0).toInt();
}

int KVLessonDao::getLessonCountForCategory(int categoryId)
{
    if (!databaseIsValid())
        return 0;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlLessonCountOfCategory).arg(lessonTable()));
    query.addBindValue(categoryId);
    if (!executeLogged(query) || !query.first())
        return 0;
    return query.value(0).toInt();
}

// Passes on just the table and the lesson's id; deleteLessonWithAllSubobjects is the way to remove
// what hangs on the lesson as well.
bool KVLessonDao::deleteLesson(KVLesson* lesson)
{
    return executeDeleteOperation(lessonTable(), lesson->getID());
}

bool KVLessonDao::deleteLessonWithAllSubobjects(KVLesson* lesson)
{
    return storeInTransaction(true,
                              [&](KVTransactionScope&) { return deleteWholeLessonWithAllAttachedObjects(lesson); });
}

// Opens no transaction at this level, so a caller that needs all or nothing holds one, as
// deleteLessonWithAllSubobjects does.
bool KVLessonDao::deleteWholeLessonWithAllAttachedObjects(KVLesson* lesson)
{
    KVLessonDeletion deletion(connectionName(), *this, *lesson);
    return deletion.run();
}

bool KVLessonDao::lessonCanBeRenamed(int lessonKey, QString title, int categoryKey, bool isMovingAction,
                                     int parentLessonKey)
{
    // The parent counts only for a rename in place. With parent 7 the title is compared among the
    // children of 7, but when moving it is compared at the top level.
    const bool amongChildren = !isMovingAction && parentLessonKey != 0;
    QSqlQuery query(database());
    query.prepare(statement(amongChildren ? KVTextId::SqlLessonTitleClashChild
                                          : KVTextId::SqlLessonTitleClashTopLevel));
    query.bindValue(QStringLiteral(":fkcat"), categoryKey);
    query.bindValue(QStringLiteral(":title"), title);
    query.bindValue(QStringLiteral(":lessonKey"), lessonKey);
    if (amongChildren)
        query.bindValue(QStringLiteral(":parentLesson"), parentLessonKey);
    // A title that could not be checked is not free.
    if (!executeLogged(query))
        return false;
    // A row found is a lesson that already has the title, so an empty result means the title is
    // free.
    return !query.first();
}

// Reactivates the lessons first and then their media; if the first statement fails, the media
// aren't touched.
bool KVLessonDao::reactivateDeletedLessons()
{
    if (!databaseIsValid())
        return false;
    QSqlQuery lessons(database());
    if (!lessons.exec(statement(KVTextId::SqlLessonReactivate)))
        return false;
    QSqlQuery media(database());
    return media.exec(statement(KVTextId::SqlLessonReactivateMedia));
}
