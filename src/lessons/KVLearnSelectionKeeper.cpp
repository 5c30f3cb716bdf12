/*
 * Carries each change of the learn selection to two places: the selection tree on screen and the
 * database rows that list the chosen lessons per category and learn method. Most methods take a
 * tree item, gather the lesson ids of its sub-tree, look up a selection id and then add or remove
 * ids one by one. The id 0 stands for "no selection" throughout, so callers test for it before
 * they write. The category comes from the lesson concerned, from the caller or from the first
 * lesson of the lesson tree, while the learn method is read anew from the options when needed.
 */
#include "KVLearnSelectionKeeper.h"

#include "KVCLTreeLessonItem.h"
#include "KVCategoryLessonModel.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLearnSelection.h"
#include "KVLearnSelectionModel.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVOptionController.h"

namespace {

KVDatabase* database()
{
    return KVDAOService::getDatabase();
}

// Messages are read as Latin-1 and go out through the logger's debug channel, despite the name.
void logError(const char* text)
{
    KVLogger::instance()->logDebug(QString::fromLatin1(text));
}

}

// Both models are held by reference and not owned, so they must outlive the keeper.
KVLearnSelectionKeeper::KVLearnSelectionKeeper(KVLearnSelectionModel& selectionModel,
                                               KVCategoryLessonModel& lessonModel)
    : m_selectionModel(selectionModel)
    , m_lessonModel(lessonModel)
{
}

int KVLearnSelectionKeeper::currentLearningMethodId()
{
    // RandomId is the preset, and it stands if the option call leaves the variable untouched.
    int method = KVLearningMethod::RandomId;
    KVOptionController::getLearnEngineMode(method);
    return method;
}

int KVLearnSelectionKeeper::selectionIdFor(int categoryId, int learningMethodId)
{
    int selectionId = 0;
    // A failed lookup returns 0 at once, so nothing is created on top of a database error. Only a
    // lookup that succeeds and still leaves 0 leads to a new selection.
    if (!database()->getLearnSelectionId(selectionId, categoryId, learningMethodId))
        return 0;
    if (selectionId == 0)
        database()->createEmptyLearnSelection(selectionId, categoryId, learningMethodId);
    return selectionId;
}

// Gathers the descendants of the item, not the item itself. The recursion also enters children
// that are no lesson items, so lessons below them are found too. If an id occurs twice, the item
// met later replaces the earlier one.
void KVLearnSelectionKeeper::collectLessonItems(KVCLTreeItem* item, QHash<int, KVCLTreeLessonItem*>& items)
{
    for (KVCLTreeItem* child : item->children()) {
        auto* lessonItem = qobject_cast<KVCLTreeLessonItem*>(child);
        if (lessonItem && lessonItem->getLesson())
            items.insert(lessonItem->getLesson()->getID(), lessonItem);
        collectLessonItems(child, items);
    }
}

QHash<int, KVCLTreeLessonItem*> KVLearnSelectionKeeper::lessonItemsById() const
{
    // One walk of the tree for all stored ids instead of one walk per id.
    QHash<int, KVCLTreeLessonItem*> items;
    collectLessonItems(m_lessonModel.rootItem(), items);
    return items;
}

void KVLearnSelectionKeeper::rebuild(int categoryId)
{
    // Clearing comes before the checks, so every early return below leaves an empty tree and not
    // the lessons of the category shown before.
    m_selectionModel.removeAllTree();
    if (categoryId <= 0)
        return;
    int selectionId = 0;
    // Unlike selectionIdFor, this creates nothing: merely showing a category without a selection
    // adds none to the database.
    if (!database()->getLearnSelectionId(selectionId, categoryId, currentLearningMethodId()) || selectionId == 0)
        return;
    QList<int> lessonIds;
    if (!database()->loadAllLessonsOfALearnSelection(lessonIds, selectionId))
        return;
    database()->orderLessonIds(categoryId, lessonIds);
    const QHash<int, KVCLTreeLessonItem*> items = lessonItemsById();
    QList<KVCLTreeLessonItem*> shown;
    for (int lessonId : lessonIds) {
        // An id without an item in the lesson tree yields a null pointer and is passed over. With
        // stored ids 4, 9 and 7 and no item for 9, the tree shows 4 and 7; the stored entry for 9
        // stays.
        KVCLTreeLessonItem* item = items.value(lessonId);
        if (!item) {
            logError("ERROR: The lesson ID from the learn selection is not in this category!");
            continue;
        }
        if (item->getLesson()->isMultimediaLesson())
            continue;
        removeLineBreaks(item->getLesson());
        shown.append(item);
    }
    m_selectionModel.showLessons(shown);
}

// Changes the title in the lesson object itself, and puts no space in place of a break:
// "One\r\nTwo" becomes "OneTwo".
void KVLearnSelectionKeeper::removeLineBreaks(KVLesson* lesson)
{
    QString title = lesson->getTitle();
    title.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    lesson->setTitle(title);
}

void KVLearnSelectionKeeper::addSubTree(KVCLTreeLessonItem* lessonItem)
{
    KVLesson* lesson = lessonItem->getLesson();
    if (lesson->isMultimediaLesson())
        return;
    m_selectionModel.fill(lessonItem);
    QList<int> lessonIds;
    m_selectionModel.getAllLessonIdsFromSubTree(lessonItem, lessonIds);
    lessonIds.append(lesson->getID());
    const int selectionId = selectionIdFor(lesson->getCategoryForeignKey(), currentLearningMethodId());
    if (selectionId == 0) {
        logError("ERROR: learn selection does not exist and error in creating a new learn selection for the category! "
                 "KVMyLessonsView::slotAddCurrentTreeItemToLearnselection");
        return;
    }
    for (int lessonId : lessonIds)
        database()->addLessonToLearnSelection(selectionId, lessonId);
}

// When there is no first lesson, categoryId keeps the value the caller gave it.
bool KVLearnSelectionKeeper::categoryOfShownLessons(int& categoryId) const
{
    const KVLesson* first = m_lessonModel.lesson(m_lessonModel.index(0, 0));
    if (!first)
        return false;
    categoryId = first->getCategoryForeignKey();
    return true;
}

void KVLearnSelectionKeeper::removeShown(KVCLTreeItem* selectionItem)
{
    int categoryId = 0;
    if (!categoryOfShownLessons(categoryId))
        return;
    QList<int> lessonIds;
    m_selectionModel.getAllLessonIdsFromSubTree(selectionItem, lessonIds);
    // The item's own id has to go in last, because lessonIds.last() below picks the item to drop
    // from the tree. It also means the list is never empty there.
    lessonIds.append(selectionItem->businessLogicObject()->getID());
    int selectionId = 0;
    if (database()->getLearnSelectionId(selectionId, categoryId, currentLearningMethodId()) && selectionId != 0) {
        for (int lessonId : lessonIds)
            database()->removeLessonFromLearnSelection(selectionId, lessonId);
    }
    dropShownItem(lessonIds.last());
}

// An id that is not shown is ignored, so callers may pass ids without checking them first.
void KVLearnSelectionKeeper::dropShownItem(int lessonId)
{
    if (KVCLTreeItem* item = m_selectionModel.contains(static_cast<unsigned int>(lessonId), m_selectionModel.getRootItem()))
        m_selectionModel.removeShownItem(item);
}

void KVLearnSelectionKeeper::removeAll()
{
    m_selectionModel.removeAllTree();
    // The category is read from the lesson tree, so emptying the selection tree beforehand does
    // not affect it.
    int categoryId = 0;
    if (!categoryOfShownLessons(categoryId))
        return;
    int selectionId = 0;
    database()->createEmptyLearnSelection(selectionId, categoryId, currentLearningMethodId());
}

bool KVLearnSelectionKeeper::removeDeletedLesson(unsigned int lessonId)
{
    KVCLTreeItem* item = m_selectionModel.contains(lessonId, m_selectionModel.getRootItem());
    if (!item)
        return false;
    QList<int> lessonIds{static_cast<int>(lessonId)};
    // The ids must be gathered while the item is still in the tree; after its removal the sub-tree
    // can no longer be walked from it.
    m_selectionModel.getAllLessonIdsFromSubTree(item, lessonIds);
    m_selectionModel.removeShownItem(item);
    for (int id : lessonIds)
        database()->removeLessonFromAllLearnSelections(id);
    return true;
}

void KVLearnSelectionKeeper::addNewLesson(KVCLTreeLessonItem* lessonItem)
{
    if (!lessonItem || lessonItem->getLesson()->isMultimediaLesson())
        return;
    m_selectionModel.addLessonToRoot(lessonItem);
    int categoryId = 0;
    categoryOfShownLessons(categoryId);
    const int lessonId = lessonItem->getLesson()->getID();
    for (int method : KVLearningMethod::getAllLearningMethodIds()) {
        int selectionId = 0;
        // A failed lookup skips this learn method only, whereas a failed creation further down
        // ends the loop. Methods handled before that keep the new lesson.
        if (!database()->getLearnSelectionId(selectionId, categoryId, method))
            continue;
        if (selectionId == 0)
            database()->createEmptyLearnSelection(selectionId, categoryId, method);
        if (selectionId == 0) {
            logError("ERROR: learn selection does not exist and error in creating a new learn selection for the "
                     "category! KVMyLessonsView::addLessonToTheModel");
            return;
        }
        database()->addLessonToLearnSelection(selectionId, lessonId);
    }
}

// Walks the lesson objects and not the tree items, so the result does not depend on what is shown.
// Sub-lessons 5 (with child 6) and 8 give 5, 6, 8; the lesson itself is left to the caller.
void KVLearnSelectionKeeper::collectSubTreeIds(KVLesson* lesson, QList<int>& ids)
{
    for (KVLesson* subLesson : lesson->getSubLessons()) {
        ids.append(subLesson->getID());
        collectSubTreeIds(subLesson, ids);
    }
}

void KVLearnSelectionKeeper::lessonMoved(int fromCategoryId, int toCategoryId, KVLesson* lesson)
{
    QList<int> lessonIds;
    collectSubTreeIds(lesson, lessonIds);
    lessonIds.append(lesson->getID());
    for (int method : KVLearningMethod::getAllLearningMethodIds()) {
        int fromId = 0;
        // Without a source selection there are no memberships to move, so no target selection is
        // created for this method either.
        if (!database()->getLearnSelectionId(fromId, fromCategoryId, method) || fromId == 0)
            continue;
        // A target without a selection gets an empty one, as a new lesson does.
        const int toId = selectionIdFor(toCategoryId, method);
        if (toId == 0) {
            logError("ERROR: learn selection does not exist! KVMyLessonsView::slotLessonHasMoved");
            continue;
        }
        for (int lessonId : lessonIds) {
            bool contained = false;
            // Membership is moved lesson by lesson. If only 6 out of 5, 6 and 8 was selected, only
            // 6 arrives in the target selection.
            if (!database()->isLessonInLearnSelection(contained, fromId, lessonId) || !contained)
                continue;
            database()->removeLessonFromLearnSelection(fromId, lessonId);
            database()->addLessonToLearnSelection(toId, lessonId);
        }
    }
    // Runs for all ids, whatever happened to the stored selections above. Sub-lessons come before
    // the moved lesson, which was appended last.
    for (int lessonId : lessonIds)
        dropShownItem(lessonId);
    m_selectionModel.update();
}

void KVLearnSelectionKeeper::appendCurrentSelection(QList<int>& lessonIds) const
{
    m_selectionModel.getCurrentLearnSelection(lessonIds);
}

bool KVLearnSelectionKeeper::replaceWithSubTree(KVCLTreeLessonItem* lessonItem)
{
    KVLesson* lesson = lessonItem->getLesson();
    const int method = currentLearningMethodId();
    const int selectionId = selectionIdFor(lesson->getCategoryForeignKey(), method);
    if (selectionId == 0) {
        logError("ERROR: learn selection does not exist and could not be created! "
                 "KVMyLessonsView::slotSwitchVideoToLearnview");
        return false;
    }
    QList<int> lessonIds;
    m_selectionModel.getAllLessonIdsFromSubTree(lessonItem, lessonIds);
    lessonIds.append(lesson->getID());
    // The selection is built in memory under the existing id and handed over in a single call,
    // rather than removing and adding ids singly.
    KVLearnSelection selection;
    selection.setID(selectionId);
    selection.setCategoryId(lesson->getCategoryForeignKey());
    selection.setLearningMethodId(method);
    for (int lessonId : lessonIds)
        selection.appendLessonId(lessonId);
    selection.setModified(true);
    // The tree is touched only after the store has succeeded, so on failure the screen still shows
    // the previous selection.
    if (!database()->storeLearnSelection(selection))
        return false;
    m_selectionModel.removeAllTree();
    m_selectionModel.fill(lessonItem);
    return true;
}
