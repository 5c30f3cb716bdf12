/*
 * Presents a tree of KVCLTreeItem objects to Qt views through a hidden root, which the invalid
 * index stands for. Lookups turn an index into an item by its internal pointer, and indexOfItem()
 * goes the other way. Changes made through insertItem(), unlinkItem() and removeSubTree() are
 * announced only if the place concerned is linked below the root, so detached branches can be
 * changed silently. Lesson drags travel as encoded records whose item addresses are checked
 * against the source model's present tree before use.
 */
#include "KVTreeModel.h"

#include <QDataStream>
#include <QSet>

#include "KVBusinessLogicObject.h"
#include "KVCLTreeCategoryItem.h"
#include "KVCLTreeLessonItem.h"
#include "KVException.h"
#include "KVLesson.h"
#include "KVModelMimeData.h"
#include "KVMyLessonsGuiState.h"

const QString KVTreeModel::LessonMimeType = QStringLiteral("application/lesson");

KVTreeModel::KVTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
    , m_pRootItem(new KVCLTreeItem(nullptr))
    , m_pFolderIcon(new QIcon(QStringLiteral(":/images/recources/img/assets/icons/ordner_24x24.png")))
{
}

KVTreeModel::~KVTreeModel()
{
    delete m_pFolderIcon;
    delete m_pRootItem;
}

KVCLTreeItem* KVTreeModel::itemOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<KVCLTreeItem*>(index.internalPointer()) : m_pRootItem;
}

QModelIndex KVTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    KVCLTreeItem* child = itemOf(parent)->child(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex KVTreeModel::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    KVCLTreeItem* parentItem = static_cast<KVCLTreeItem*>(index.internalPointer())->parent();
    // The root has no index of its own, so its children must report an invalid parent like any
    // top-level row.
    if (!parentItem || parentItem == m_pRootItem)
        return QModelIndex();
    return createIndex(parentItem->row(), 0, parentItem);
}

int KVTreeModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 carries children, by Qt's convention for tree models.
    if (parent.column() > 0)
        return 0;
    return itemOf(parent)->childCount();
}

int KVTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant KVTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    auto* item = static_cast<KVCLTreeItem*>(index.internalPointer());
    auto* lessonItem = qobject_cast<KVCLTreeLessonItem*>(item);
    switch (role) {
    case Qt::DisplayRole:
        return item->title();
    case Qt::DecorationRole:
        return qobject_cast<KVCLTreeCategoryItem*>(item) ? *m_pFolderIcon : QIcon();
    case Qt::EditRole:
        if (lessonItem && lessonItem->getLesson())
            return lessonItem->getLesson()->getTitle();
        return QVariant();
    case Qt::UserRole: {
        if (!lessonItem || !lessonItem->getLesson())
            return 0;
        // The count follows the page's edit mode: a lesson with 12 cards, 3 of them favourites,
        // gives 3 in favourites mode and 12 otherwise.
        const bool favouritesOnly
            = KVMyLessonsGuiState::getInstance()->getCurrentEditMode() == KVMainviewNamespace::FavouriteFilecards;
        return favouritesOnly ? lessonItem->getLesson()->getFilecardCountForFavourites()
                              : lessonItem->getLesson()->getFilecardCount();
    }
    default:
        return QVariant();
    }
}

KVBusinessLogicObject* KVTreeModel::businessLogicObject(const QModelIndex& index) const
{
    if (!index.isValid())
        throw KVException(KVException::getMessage(KVException::InvalidModelIndex), KVException::InvalidModelIndex);
    auto* item = static_cast<KVCLTreeItem*>(index.internalPointer());
    return item ? item->businessLogicObject() : nullptr;
}

// Sends no notification, so the caller has to tell the views. The root is never left null, because
// itemOf() returns it for every invalid index.
void KVTreeModel::replaceRootItem()
{
    delete m_pRootItem;
    m_pRootItem = new KVCLTreeItem(nullptr);
}

void KVTreeModel::clear()
{
    replaceRootItem();
    emit layoutChanged();
}

KVCLTreeItem* KVTreeModel::rootItem() const
{
    return m_pRootItem;
}

KVCLTreeItem* KVTreeModel::contains(unsigned int id, KVCLTreeItem* item)
{
    for (KVCLTreeItem* child : item->children()) {
        const KVBusinessLogicObject* lesson = child->lessonObject();
        if (lesson && static_cast<unsigned int>(lesson->getID()) == id)
            return child;
        if (KVCLTreeItem* found = contains(id, child))
            return found;
    }
    return nullptr;
}

// Forwards to the virtual contains(), so a subclass that overrides that one changes both searches.
const KVCLTreeItem* KVTreeModel::contains_const(unsigned int id, const KVCLTreeItem* item) const
{
    return const_cast<KVTreeModel*>(this)->contains(id, const_cast<KVCLTreeItem*>(item));
}

// The item must belong to another tree, since unlinking from its own would alter the child lists
// being walked. A match takes its descendants along, so later lookups for those ids may simply
// find nothing.
void KVTreeModel::walkTree(KVCLTreeItem* item)
{
    if (const KVBusinessLogicObject* object = item->businessLogicObject()) {
        if (KVCLTreeItem* shown = contains(static_cast<unsigned int>(object->getID()), m_pRootItem))
            unlinkItem(shown);
    }
    for (KVCLTreeItem* child : item->children())
        walkTree(child);
}

void KVTreeModel::removeSubTree(KVCLTreeItem* item)
{
    // Copied first, because the item's own list is empty by the time the children are passed to
    // releaseUnlinkedItem().
    const QList<KVCLTreeItem*> children = item->children();
    if (children.isEmpty())
        return;
    const bool announced = isLinked(item);
    // Qt needs the announcement before the rows go; four children are announced as rows 0 to 3.
    // For the root, indexOfItem() gives the invalid index, which means the top level.
    if (announced)
        beginRemoveRows(indexOfItem(item), 0, children.size() - 1);
    unlinkDescendants(item);
    if (!announced)
        return;
    endRemoveRows();
    for (KVCLTreeItem* child : children)
        releaseUnlinkedItem(child);
}

// Works from the bottom up and sends no notifications, so callers enclose it in their own. The
// loop ends only because removeChild() shortens the list.
void KVTreeModel::unlinkDescendants(KVCLTreeItem* item)
{
    while (item->childCount() > 0) {
        KVCLTreeItem* child = item->child(0);
        unlinkDescendants(child);
        item->removeChild(child);
    }
}

// A parent pointer alone is no proof: a negative row means the parent does not list the item. The
// root counts as linked, null does not.
bool KVTreeModel::isLinked(const KVCLTreeItem* item) const
{
    while (item && item != m_pRootItem) {
        if (item->row() < 0)
            return false;
        item = item->parentItem_const();
    }
    return item == m_pRootItem;
}

QModelIndex KVTreeModel::indexOfItem(KVCLTreeItem* item) const
{
    if (!item || item == m_pRootItem || !isLinked(item))
        return QModelIndex();
    return createIndex(item->row(), 0, item);
}

void KVTreeModel::insertItem(KVCLTreeItem* parentItem, KVCLTreeItem* item, int position)
{
    const int count = parentItem->childCount();
    // A position outside the present rows appends: with three children, 1 inserts at row 1, while
    // -1 or 3 gives row 3.
    const int row = (position >= 0 && position < count) ? position : count;
    const bool announced = isLinked(parentItem);
    if (announced)
        beginInsertRows(indexOfItem(parentItem), row, row);
    parentItem->insertChildAt(item, row);
    if (announced)
        endInsertRows();
}

void KVTreeModel::unlinkItem(KVCLTreeItem* item)
{
    KVCLTreeItem* parentItem = item->parent();
    if (!parentItem)
        return;
    const int row = item->row();
    if (row < 0)
        return;
    // Decided before the removal, as the item no longer counts as linked afterwards and
    // endRemoveRows() would be missed.
    const bool announced = isLinked(item);
    if (announced)
        beginRemoveRows(indexOfItem(parentItem), row, row);
    unlinkDescendants(item);
    parentItem->removeChild(item);
    if (!announced)
        return;
    endRemoveRows();
    releaseUnlinkedItem(item);
}

// The base does nothing; an override runs after endRemoveRows(), when the item's descendants are
// already unlinked from it.
void KVTreeModel::releaseUnlinkedItem(KVCLTreeItem*)
{
}

QByteArray KVTreeModel::encodeLessonRecords(const QList<KVMimeDataInput>& records)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    // The field order and the fixed 32-bit row and column must match decodeLessonRecords(). A
    // record with the text "AB" takes 8 + 4 + 4 bytes plus 8 for the string, 24 in all.
    for (const KVMimeDataInput& record : records)
        stream << record.itemHandle << qint32(record.row) << qint32(record.column) << record.text;
    return payload;
}

QList<KVTreeModel::KVMimeDataInput> KVTreeModel::decodeLessonRecords(const QByteArray& payload)
{
    QList<KVMimeDataInput> records;
    QDataStream stream(payload);
    while (!stream.atEnd()) {
        KVMimeDataInput record;
        qint32 row = 0;
        qint32 column = 0;
        stream >> record.itemHandle >> row >> column >> record.text;
        // A record cut short is dropped and ends the reading; the complete ones before it are
        // still returned.
        if (stream.status() != QDataStream::Ok)
            break;
        record.row = row;
        record.column = column;
        records.append(record);
    }
    return records;
}

namespace {

void collectLessonItems(KVCLTreeItem* item, QSet<quint64>& handles)
{
    for (KVCLTreeItem* child : item->children()) {
        auto* lessonItem = qobject_cast<KVCLTreeLessonItem*>(child);
        // Only items with a lesson are collected, but the search also descends through categories,
        // which can hold lessons deeper down.
        if (lessonItem && lessonItem->getLesson())
            handles.insert(reinterpret_cast<quintptr>(child));
        collectLessonItems(child, handles);
    }
}

}

bool KVTreeModel::trustedLessonRecords(const QMimeData* data, QList<KVMimeDataInput>& records)
{
    const auto* sourceModel = qobject_cast<const KVTreeModel*>(KVModelMimeData::sourceOf(data));
    if (!sourceModel || !data->hasFormat(LessonMimeType))
        return false;
    QSet<quint64> liveHandles;
    collectLessonItems(sourceModel->rootItem(), liveHandles);
    records = decodeLessonRecords(data->data(LessonMimeType));
    for (const KVMimeDataInput& record : records) {
        // Handles are compared as plain numbers and not followed here. One that is no longer in
        // the tree refuses the whole drag: of three records with one row since removed, none is
        // accepted. The list is already filled by then, so callers may use it only when the result
        // is true.
        if (!liveHandles.contains(record.itemHandle))
            return false;
    }
    return true;
}
