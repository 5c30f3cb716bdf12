/*
 * Presents either a user's categories or one category's lessons with their sub-lessons as a tree
 * of items. A lesson is therefore held twice, by a row item and by a domain list, and a move has
 * to change both. An edit runs from setData to renameLesson, which takes the new title back if it
 * cannot be stored. A drop runs from dropMimeData to dropLesson, which relinks the lesson and then
 * renumbers the tree: rows decide the order ids, and these decide the order of the domain lists.
 */
#include "KVCategoryLessonModel.h"

#include <algorithm>
#include <QDebug>

#include "KVCLTreeCategoryItem.h"
#include "KVCLTreeLessonItem.h"
#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVModelMimeData.h"
#include "KVMyLessonsGuiState.h"
#include "KVReportedWrite.h"
#include "KVUser.h"
#include "texts/lessons-views.h"

namespace {

// A title of 254 is accepted and one of 255 refused; QString::size counts UTF-16 units, not
// visible characters.
const int LongestLessonTitle = 254;

QString withoutLineBreaks(QString text)
{
    return text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
}

}

KVCategoryLessonModel::KVCategoryLessonModel(QObject* parent)
    : KVTreeModel(parent)
{
    // collectRenumbered passes over ids below 0, so this entry never gets an order id and never
    // enters its list of lessons to store.
    m_wholeCategoryLesson.setID(-1);
    m_wholeCategoryLesson.setTitle(KVLanguageText::ui(KVTextId::TreeWholeCategoryEntry));
}

void KVCategoryLessonModel::clear()
{
    beginResetModel();
    KVTreeModel::clear();
    m_lessonItems.clear();
    endResetModel();
}

void KVCategoryLessonModel::fill(KVUser* user)
{
    beginResetModel();
    replaceRootItem();
    // These pointers refer to rows of the tree just replaced and must not outlive it.
    m_lessonItems.clear();
    for (KVCategory* category : user->getCategorys()) {
        category->setTitle(withoutLineBreaks(category->getDisplayTitle()));
        m_pRootItem->appendChild(new KVCLTreeCategoryItem(category, m_pRootItem));
    }
    endResetModel();
    emit layoutChanged();
}

// With the extra entry the lessons hang one level deeper. For three lessons the root then has a
// single row 0, and the lessons are rows 0 to 2 below it; without the entry they are rows 0 to 2
// of the root.
void KVCategoryLessonModel::fill(KVCategory* category, bool withWholeCategoryEntry)
{
    beginResetModel();
    replaceRootItem();
    m_lessonItems.clear();
    KVCLTreeItem* lessonParent = m_pRootItem;
    if (withWholeCategoryEntry) {
        lessonParent = new KVCLTreeLessonItem(&m_wholeCategoryLesson, m_pRootItem, false);
        m_pRootItem->appendChild(lessonParent);
    }
    for (KVLesson* lesson : category->getLessons()) {
        auto* item = new KVCLTreeLessonItem(lesson, lessonParent, false);
        lessonParent->appendChild(item);
        m_lessonItems.append(item);
    }
    endResetModel();
    emit layoutChanged();
}

KVLesson* KVCategoryLessonModel::lesson(const QModelIndex& index) const
{
    if (!index.isValid())
        return nullptr;
    return qobject_cast<KVLesson*>(businessLogicObject(index));
}

KVCLTreeItem* KVCategoryLessonModel::treeItem(const QModelIndex& index) const
{
    return index.isValid() ? itemOf(index) : nullptr;
}

// Searches depth first and compares ids, so another object for the same lesson also matches. The
// items must be the children of parent, because each index is built from the item's row under that
// parent and is passed on as the parent of the next level. When nothing matches, result keeps its
// former value.
bool KVCategoryLessonModel::findindex(QModelIndex parent, QModelIndex& result, KVLesson* lesson,
                                      QList<KVCLTreeItem*> items)
{
    for (KVCLTreeItem* item : items) {
        auto* lessonItem = qobject_cast<KVCLTreeLessonItem*>(item);
        const QModelIndex itemIndex = index(item->row(), 0, parent);
        if (lessonItem && lessonItem->getLesson() && lessonItem->getLesson()->getID() == lesson->getID()) {
            result = itemIndex;
            return true;
        }
        if (item->childCount() > 0 && findindex(itemIndex, result, lesson, item->children()))
            return true;
    }
    return false;
}

bool KVCategoryLessonModel::lessonIndex(QModelIndex& result, KVLesson* lesson)
{
    QList<KVCLTreeItem*> items;
    for (KVCLTreeLessonItem* item : m_lessonItems)
        items.append(item);
    return findindex(QModelIndex(), result, lesson, items);
}

bool KVCategoryLessonModel::findLessonIndex(QModelIndex& result, KVLesson* lesson)
{
    return findindex(QModelIndex(), result, lesson, m_pRootItem->children());
}

QVariant KVCategoryLessonModel::headerData(int, Qt::Orientation, int) const
{
    return QVariant();
}

bool KVCategoryLessonModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    if (role == Qt::DisplayRole) {
        // Lesson titles stay out of the plain log.
        qDebug() << "set data was called for the display role";
        return false;
    }
    if (role != Qt::EditRole)
        return false;
    const QString title = value.toString();
    if (title.isEmpty())
        return false;
    if (title.size() > LongestLessonTitle) {
        KVInputDialog::showMessage(nullptr, QString(), KVLanguageText::ui(KVTextId::LessonTitleTooLong),
                                   KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
        return false;
    }
    if (qobject_cast<KVCLTreeLessonItem*>(itemOf(index))) {
        if (KVLesson* lesson = qobject_cast<KVLesson*>(businessLogicObject(index)))
            renameLesson(lesson, title);
    }
    emit dataChanged(index, index);
    return true;
}

// Asks the database about the title before touching the lesson, so a refusal needs no undo.
// storeLesson is handed the object and no separate title, so the lesson must already carry the new
// one; the old title and flag are kept for the case that the store fails.
bool KVCategoryLessonModel::renameLesson(KVLesson* lesson, const QString& title)
{
    KVDatabase* database = KVDAOService::getDatabase();
    if (!database->lessonCanBeRenamed(lesson->getID(), title, lesson->getCategoryForeignKey(), false,
                                      lesson->getParentlessonForeignkey())) {
        emit signalLessonTitleAlreadyInUse(title);
        return false;
    }
    const QString oldTitle = lesson->getTitle();
    const bool wasModified = lesson->isModified();
    lesson->setTitle(title);
    lesson->setModified(true);
    if (database->storeLesson(lesson, lesson->getCategoryForeignKey(), lesson->getParentlessonForeignkey()))
        return true;
    // What is shown must be what is stored.
    lesson->setTitle(oldTitle);
    lesson->setModified(wasModified);
    return false;
}

Qt::ItemFlags KVCategoryLessonModel::flags(const QModelIndex& index) const
{
    // The empty area below the rows takes drops only (a valid Qt model).
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return KVTreeModel::flags(index) | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsSelectable
        | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList KVCategoryLessonModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), LessonMimeType, QStringLiteral("application/filecard")};
}

QMimeData* KVCategoryLessonModel::mimeData(const QModelIndexList& indexes) const
{
    QList<KVMimeDataInput> records;
    for (const QModelIndex& index : indexes) {
        if (!index.isValid())
            continue;
        KVMimeDataInput record;
        // The handle is the address of the tree item, which dropLesson casts back; it has a
        // meaning only in this process and while that item exists.
        record.itemHandle = reinterpret_cast<quintptr>(index.internalPointer());
        record.row = index.row();
        record.column = index.column();
        record.text = data(index, Qt::DisplayRole).toString();
        records.append(record);
    }
    auto* mimeData = new KVModelMimeData(this);
    mimeData->setData(LessonMimeType, encodeLessonRecords(records));
    return mimeData;
}

Qt::DropActions KVCategoryLessonModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::TargetMoveAction;
}

Qt::DropActions KVCategoryLessonModel::supportedDragActions() const
{
    return supportedDropActions() | Qt::LinkAction;
}

// A row equal to the child count is allowed and appends. The last row given to beginInsertRows is
// inclusive: two rows at row 3 are announced as 3 to 4. The new items have no lesson yet and show
// the placeholder title until setLesson is called.
bool KVCategoryLessonModel::insertRows(int row, int count, const QModelIndex& parent)
{
    KVCLTreeItem* parentItem = itemOf(parent);
    if (row < 0 || row > parentItem->childCount() || count < 1)
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int offset = 0; offset < count; ++offset)
        parentItem->insertChildAt(new KVCLTreeLessonItem(nullptr, parentItem, false), row + offset);
    endInsertRows();
    return true;
}

int KVCategoryLessonModel::insertLesson(KVLesson* lesson, const QModelIndex& parent)
{
    if (!lesson)
        return -1;
    KVCLTreeItem* parentItem = itemOf(parent);
    const int row = parentItem->childCount();
    insertRows(row, 1, parent);
    // setLesson adds no child rows for sub-lessons the lesson already has. The dataChanged below
    // makes views replace the placeholder title they may have read during insertRows.
    static_cast<KVCLTreeLessonItem*>(parentItem->child(row))->setLesson(lesson);
    const QModelIndex inserted = index(row, 0, parent);
    emit dataChanged(inserted, inserted);
    emit layoutChanged();
    return row;
}

// The id is announced before clear() is called on the lesson. The domain list is changed first and
// the row unlinked last; category is used only when parent is invalid, that is, for a top-level
// lesson.
void KVCategoryLessonModel::removeLesson(int row, const QModelIndex& parent, KVLesson* lesson, KVCategory* category)
{
    emit signalLessonRemoved(static_cast<unsigned int>(lesson->getID()));
    lesson->clear();
    if (parent.isValid()) {
        if (KVLesson* parentLesson = this->lesson(parent))
            parentLesson->removeLesson(lesson);
    } else {
        category->removeLesson(lesson);
    }
    removeRow(row, parent);
}

bool KVCategoryLessonModel::removeRow(int row, const QModelIndex& parent)
{
    KVCLTreeItem* item = itemOf(parent)->child(row);
    if (!item)
        return false;
    unlinkItem(item);
    return true;
}

// Rows count from 0 among siblings, so siblings with order ids 0, 2 and 3 become 0, 1 and 2, and
// only the last two are collected. The descent comes before the checks, so lessons below a skipped
// row, such as the whole-category entry, are still numbered.
void KVCategoryLessonModel::collectRenumbered(KVCLTreeItem* item, QList<KVLesson*>& changed)
{
    for (KVCLTreeItem* child : item->children()) {
        if (child->childCount() > 0)
            collectRenumbered(child, changed);
        auto* lesson = qobject_cast<KVLesson*>(child->lessonObject());
        if (!lesson || lesson->getID() < 0 || lesson->getOrderId() == child->row())
            continue;
        lesson->setOrderId(child->row());
        lesson->setModified(true);
        changed.append(lesson);
    }
}

// The root item stands for the current category's lesson list, a lesson item for its own
// sub-lessons. The stable sort leaves lessons with equal order ids in their present sequence.
void KVCategoryLessonModel::sortLessonListsByOrderId(KVCLTreeItem* item)
{
    const auto byOrderId = [](const KVLesson* a, const KVLesson* b) { return a->getOrderId() < b->getOrderId(); };
    KVBusinessLogicObjectList<KVLesson>* lessons = nullptr;
    if (auto* lesson = qobject_cast<KVLesson*>(item->lessonObject()))
        lessons = &lesson->getSubLessons();
    else if (item == m_pRootItem && !KVMyLessonsGuiState::getInstance()->isCurrentCategoryNull())
        lessons = &KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getLessons();
    if (lessons)
        std::stable_sort(lessons->begin(), lessons->end(), byOrderId);
    for (KVCLTreeItem* child : item->children())
        sortLessonListsByOrderId(child);
}

void KVCategoryLessonModel::updateOrderIDsOfLessons(KVCLTreeItem* item)
{
    QList<KVLesson*> changed;
    // Must precede the sort, which reads the order ids written here.
    collectRenumbered(item, changed);
    // The domain lists follow the rows, so that a later renumbering by list
    // position keeps the order the user made.
    sortLessonListsByOrderId(item);
    if (!changed.isEmpty())
        KVReportedWrite::run(nullptr, [&] { return KVDAOService::getDatabase()->storeLesson(changed); });
}

void KVCategoryLessonModel::updateOrderIDsFromRootItem()
{
    updateOrderIDsOfLessons(m_pRootItem);
}

void KVCategoryLessonModel::updateModel()
{
    emit layoutChanged();
}

bool KVCategoryLessonModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                         const QModelIndex& parent)
{
    if (action == Qt::IgnoreAction)
        return true;
    if (!data->hasFormat(LessonMimeType))
        return false;
    // dropLesson uses the current category without a check of its own, so the drop has to end here
    // when there is none.
    if (KVMyLessonsGuiState::getInstance()->isCurrentCategoryNull())
        return true;
    QList<KVMimeDataInput> records;
    if (!trustedLessonRecords(data, records))
        return false;
    // Qt passes row -1 for a drop on an item itself or on the empty area. With four children the
    // lesson then goes to row 4, after the last; a drop between rows names the row to insert
    // before.
    const bool ontoItem = row == -1;
    const int insertionRow = ontoItem ? rowCount(parent) : qMax(row, 0);
    for (const KVMimeDataInput& record : records) {
        if (dropLesson(record, parent, insertionRow, ontoItem) == DropOutcome::Refused)
            return true;
    }
    emit layoutAboutToBeChanged();
    emit signalLessonDragAndDropped();
    emit layoutChanged();
    return true;
}

KVCategoryLessonModel::DropOutcome KVCategoryLessonModel::dropLesson(const KVMimeDataInput& record,
                                                                     const QModelIndex& parent, int insertionRow,
                                                                     bool ontoItem)
{
    auto* sourceItem = reinterpret_cast<KVCLTreeLessonItem*>(static_cast<quintptr>(record.itemHandle));
    KVLesson* sourceLesson = sourceItem->getLesson();
    KVCLTreeItem* targetItem = treeItem(parent);
    KVLesson* targetLesson = lesson(parent);
    if (targetItem && targetLesson && targetLesson->isMultimediaLesson())
        return DropOutcome::Skipped;
    // A lesson moved below itself or one of its descendants would form a cycle cut off from the
    // root. A drop onto the present parent is refused as well, but a drop between that parent's
    // rows is not, because that is how siblings are reordered.
    if (targetLesson
        && (sourceLesson == targetLesson || sourceLesson->containsChildRecursive(targetLesson)
            || (ontoItem && targetLesson->isDirectChild(sourceLesson))))
        return DropOutcome::Refused;
    sourceLesson->setCategoryForeignKey(KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getID());
    // Taken out of its old list first, so that its own title does not count
    // as a sibling's when it moves among the same siblings.
    detachFromOldParent(sourceItem, sourceLesson);
    if (targetLesson)
        moveIntoLesson(sourceLesson, targetItem, targetLesson, insertionRow);
    else
        moveToTopLevel(sourceLesson, insertionRow);
    // The new item is inserted while the old one is still in place, so the insertion row counts
    // both. Dragging A to row 2 of A, B, C gives A, B, A, C and, after this unlinking, B, A, C.
    // Renumbering has to wait until then, or the old row would be counted too.
    unlinkItem(sourceItem);
    updateOrderIDsOfLessons(m_pRootItem);
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(sourceLesson);
    return DropOutcome::Moved;
}

// The old tree parent tells which domain list holds the lesson, so this must run before the item
// is unlinked.
void KVCategoryLessonModel::detachFromOldParent(KVCLTreeItem* sourceItem, KVLesson* sourceLesson)
{
    KVCLTreeItem* oldParent = sourceItem->parent();
    if (oldParent == m_pRootItem)
        KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getLessons().remove(sourceLesson);
    else if (auto* parentLesson = qobject_cast<KVLesson*>(oldParent->businessLogicObject()))
        parentLesson->getSubLessons().remove(sourceLesson);
}

void KVCategoryLessonModel::moveIntoLesson(KVLesson* sourceLesson, KVCLTreeItem* targetItem, KVLesson* targetLesson,
                                           int row)
{
    // The new item builds rows for the lesson's sub-lessons itself, so the whole sub-tree moves
    // along.
    insertItem(targetItem, new KVCLTreeLessonItem(sourceLesson, targetItem, false), row);
    sourceLesson->setParentlessonForeignkey(targetLesson->getID());
    targetLesson->addLessonRenamingNeihghbouredLessons(sourceLesson);
    sourceLesson->setModified(true);
    // Stored last, so that the new parent key and whatever taking the lesson in changed on it are
    // written.
    KVReportedWrite::run(nullptr, [sourceLesson] {
        return KVDAOService::getDatabase()->storeLesson(sourceLesson, sourceLesson->getCategoryForeignKey(),
                                                        sourceLesson->getParentlessonForeignkey());
    });
}

void KVCategoryLessonModel::moveToTopLevel(KVLesson* sourceLesson, int row)
{
    insertItem(m_pRootItem, new KVCLTreeLessonItem(sourceLesson, m_pRootItem, false), row);
    // Key 0 stands for no parent lesson. It is set before addLesson, whose result is what gets
    // reported as the write.
    sourceLesson->setParentlessonForeignkey(0);
    KVReportedWrite::run(nullptr, [sourceLesson] {
        return KVMyLessonsGuiState::getInstance()->getCurrentCategory()->addLesson(sourceLesson);
    });
}
