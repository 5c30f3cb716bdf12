/*
 * Keeps a tree of items mirroring lessons from the lesson tree, and adds dropped lessons to the
 * stored selection. A drop runs through dropMimeData to dropLesson, which writes the lesson ids
 * with storeInSelection and changes the visible tree through fill only when that succeeds. The
 * other entry points alter the shown tree without touching the database. Methods that place a
 * single lesson first take out the item already shown for it, then look up the parent, so a lesson
 * does not appear twice. The base class holds the root item that they all share.
 */
#include "KVLearnSelectionModel.h"

#include <algorithm>
#include <QMimeData>
#include <QHash>
#include <QSet>

#include "KVCLTreeItemLearnSelection.h"
#include "KVCLTreeLessonItem.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVOptionController.h"
#include "texts/lessons-views.h"

KVLearnSelectionModel::KVLearnSelectionModel(QObject* parent)
    : KVTreeModel(parent)
{
}

QVariant KVLearnSelectionModel::data(const QModelIndex& index, int role) const
{
    return KVTreeModel::data(index, role);
}

int KVLearnSelectionModel::rowCount(const QModelIndex& parent) const
{
    return KVTreeModel::rowCount(parent);
}

// Counts the children up to the first lesson with a greater order id and adds that count to place,
// so the caller must start it at 0. Equal order ids go before the new item: with children 1, 3, 3,
// 5 and orderId 3, place ends at 3. Children without a lesson are counted too.
void KVLearnSelectionModel::getPlaceToInsertNewItem(int orderId, int& place, KVCLTreeItem* parentItem)
{
    for (KVCLTreeItem* child : parentItem->children()) {
        const auto* lesson = qobject_cast<KVLesson*>(child->lessonObject());
        if (lesson && lesson->getOrderId() > orderId)
            return;
        ++place;
    }
}

KVCLTreeItem* KVLearnSelectionModel::parentItemFor(KVCLTreeLessonItem* lessonItem)
{
    KVCLTreeItem* lessonParent = lessonItem->parent();
    if (lessonParent && lessonParent->lessonObject()) {
        // The lesson tree and this tree hold different items for the same lesson, so the parent is
        // matched by lesson id and not by pointer.
        const auto id = static_cast<unsigned int>(lessonParent->lessonObject()->getID());
        if (KVCLTreeItem* shownParent = contains(id, m_pRootItem))
            return shownParent;
    }
    return m_pRootItem;
}

void KVLearnSelectionModel::fill(KVCLTreeLessonItem* lessonItem)
{
    // The same call that remove() relies on. It comes before parentItemFor so that the parent is
    // looked up in the tree as it stands after the removal.
    walkTree(lessonItem);
    KVCLTreeItem* parentItem = parentItemFor(lessonItem);
    int place = 0;
    getPlaceToInsertNewItem(lessonItem->getLesson()->getOrderId(), place, parentItem);
    insertItem(parentItem, new KVCLTreeItemLearnSelection(lessonItem, parentItem), place);
    emit layoutChanged();
}

void KVLearnSelectionModel::addLessonToRoot(KVCLTreeLessonItem* lessonItem)
{
    walkTree(lessonItem);
    KVCLTreeItem* parentItem = parentItemFor(lessonItem);
    auto* item = new KVCLTreeItemLearnSelection(lessonItem, parentItem);
    // Strips the sub-lesson items, which is what sets this apart from fill().
    item->removeChildren(item);
    insertItem(parentItem, item, -1);
    emit layoutChanged();
}

void KVLearnSelectionModel::showLessons(const QList<KVCLTreeLessonItem*>& lessonItems)
{
    removeAllTree();
    beginResetModel();
    // Parents by lesson id: one look-up per lesson instead of a walk of the tree.
    QHash<int, KVCLTreeItem*> shown;
    // A parent is found only if it came earlier in the list. With parent 4 and child 7, the order
    // 4, 7 nests 7 below 4, while 7, 4 leaves both at the top level.
    for (KVCLTreeLessonItem* lessonItem : lessonItems) {
        KVCLTreeItem* lessonParent = lessonItem->parent();
        const KVBusinessLogicObject* parentLesson = lessonParent ? lessonParent->lessonObject() : nullptr;
        KVCLTreeItem* parentItem = parentLesson ? shown.value(parentLesson->getID(), m_pRootItem) : m_pRootItem;
        auto* item = new KVCLTreeItemLearnSelection(lessonItem, parentItem);
        item->removeChildren(item);
        parentItem->appendChild(item);
        shown.insert(lessonItem->getLesson()->getID(), item);
    }
    endResetModel();
    emit layoutChanged();
}

void KVLearnSelectionModel::remove(KVCLTreeLessonItem* lessonItem)
{
    walkTree(lessonItem);
    emit layoutChanged();
}

void KVLearnSelectionModel::removeShownItem(KVCLTreeItem* item)
{
    // Here the item belongs to this model, whereas remove() takes an item of the lesson tree. The
    // item is deleted through releaseUnlinkedItem, so the caller must not use it afterwards.
    unlinkItem(item);
    emit layoutChanged();
}

void KVLearnSelectionModel::removeAllTree()
{
    removeSubTree(m_pRootItem);
    emit layoutChanged();
}

// Collects ids depth first but leaves out the item passed in, which is why dropLesson appends the
// dropped lesson's own id afterwards.
void KVLearnSelectionModel::getAllLessonIdsFromSubTree(KVCLTreeItem* item, QList<int>& ids)
{
    for (KVCLTreeItem* child : item->children()) {
        if (const KVBusinessLogicObject* object = child->businessLogicObject())
            ids.append(object->getID());
        getAllLessonIdsFromSubTree(child, ids);
    }
}

void KVLearnSelectionModel::createList(KVCLTreeItem* item, QList<int>& ids)
{
    for (KVCLTreeItem* child : item->children()) {
        auto* lesson = qobject_cast<KVLesson*>(child->lessonObject());
        if (lesson && isValidLessonForLearnselection(lesson))
            ids.append(lesson->getID());
        // Descends even when the child itself was skipped, so lessons below a multimedia lesson
        // are still collected.
        createList(child, ids);
    }
}

void KVLearnSelectionModel::getCurrentLearnSelection(QList<int>& ids)
{
    createList(m_pRootItem, ids);
}

bool KVLearnSelectionModel::isValidLessonForLearnselection(KVLesson* lesson)
{
    return !lesson->isMultimediaLesson();
}

KVCLTreeItem* KVLearnSelectionModel::getRootItem() const
{
    return m_pRootItem;
}

// An invalid index, such as the empty area below the rows, gives null and not the root item.
KVCLTreeItem* KVLearnSelectionModel::treeItem(const QModelIndex& index) const
{
    return index.isValid() ? itemOf(index) : nullptr;
}

void KVLearnSelectionModel::update()
{
    emit layoutChanged();
}

Qt::ItemFlags KVLearnSelectionModel::flags(const QModelIndex& index) const
{
    // The empty area below the rows takes drops only (a valid Qt model).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return KVTreeModel::flags(index) | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList KVLearnSelectionModel::mimeTypes() const
{
    return {LessonMimeType};
}

Qt::DropActions KVLearnSelectionModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

// The row, column and parent are ignored: where a lesson lands follows from its own parent and
// order id, not from the drop position.
bool KVLearnSelectionModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int, int, const QModelIndex&)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data->hasFormat(LessonMimeType))
        return false;
    QList<KVMimeDataInput> records;
    // The records carry item addresses that are cast back to pointers below, so this check has to
    // come before any of them is used.
    if (!trustedLessonRecords(data, records))
        return false;
    bool allStored = true;
    for (const KVMimeDataInput& record : records) {
        auto* lessonItem = reinterpret_cast<KVCLTreeLessonItem*>(static_cast<quintptr>(record.itemHandle));
        // dropLesson stands on the left of && so that it runs for each record, even after an
        // earlier one has failed.
        allStored = dropLesson(lessonItem) && allStored;
    }
    if (!allStored)
        KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::LearnSelectionNotStoredTitle),
                                   KVLanguageText::ui(KVTextId::LearnSelectionNotStored),
                                   KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
    emit layoutChanged();
    return true;
}

bool KVLearnSelectionModel::dropLesson(KVCLTreeLessonItem* lessonItem)
{
    KVLesson* lesson = lessonItem->getLesson();
    // A multimedia lesson is passed over and counts as success, so it does not raise the "not
    // stored" message.
    if (!isValidLessonForLearnselection(lesson))
        return true;
    int categoryId = -1;
    // The receiver answers through the reference, so it must be connected directly and write the
    // category before emit returns. Without an answer, -1 is used.
    emit signalGetCategory(categoryId);
    // Random learning when the option cannot be read.
    int learningMethodId = 0;
    KVOptionController::getLearnEngineMode(learningMethodId);
    QList<int> lessonIds;
    getAllLessonIdsFromSubTree(lessonItem, lessonIds);
    lessonIds.append(lesson->getID());
    // The tree shows only what is stored.
    if (!storeInSelection(categoryId, learningMethodId, lessonIds))
        return false;
    fill(lessonItem);
    return true;
}

bool KVLearnSelectionModel::storeInSelection(int categoryId, int learningMethodId, QList<int> lessonIds)
{
    KVDatabase* database = KVDAOService::getDatabase();
    int selectionId = 0;
    if (!database->getLearnSelectionId(selectionId, categoryId, learningMethodId))
        return false;
    // An id of 0 means that no selection exists yet for this category and learn method, so an
    // empty one is created first.
    if (selectionId == 0 && !database->createEmptyLearnSelection(selectionId, categoryId, learningMethodId))
        return false;
    if (selectionId == 0) {
        KVLogger::instance()->logError(QStringLiteral(
            "KVLearnSelectionModel::dropMimeData: learn selection does not exist in DB and error in creating a new "
            "learn selection for the category!"));
        return false;
    }
    QList<int> storedIds;
    if (!database->loadAllLessonsOfALearnSelection(storedIds, selectionId))
        return false;
    // Sets drop the duplicates: stored 3, 5 and dropped 5, 9 give 3, 5, 9. QSet has no defined
    // order, so the ids are sorted to be stored in a repeatable one.
    QSet<int> allIds(lessonIds.cbegin(), lessonIds.cend());
    allIds.unite(QSet<int>(storedIds.cbegin(), storedIds.cend()));
    lessonIds = allIds.values();
    std::sort(lessonIds.begin(), lessonIds.end());
    KVLearnSelection selection;
    selection.setID(selectionId);
    for (int id : lessonIds)
        selection.appendLessonId(id);
    selection.setLearningMethodId(learningMethodId);
    selection.setCategoryId(categoryId);
    selection.setModified(true);
    return database->storeLearnSelection(selection);
}

void KVLearnSelectionModel::releaseUnlinkedItem(KVCLTreeItem* item)
{
    delete item;
}
