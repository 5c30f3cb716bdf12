/*
 * Keeps an ordered list of child nodes and a link to the parent, from which a node works out its
 * own row. Constructing a node does not list it: the caller must also append or insert it, and
 * under the same parent, or row will not find it.
 */
#include "KVCLTreeItem.h"

KVCLTreeItem::KVCLTreeItem(KVCLTreeItem* parent)
    : QObject(parent)
    , m_pParentItem(parent)
{
}

KVCLTreeItem::~KVCLTreeItem() = default;

QString KVCLTreeItem::title() const
{
    return QString();
}

KVBusinessLogicObject* KVCLTreeItem::businessLogicObject()
{
    return m_pObject;
}

KVBusinessLogicObject* KVCLTreeItem::lessonObject()
{
    return m_pObject;
}

void KVCLTreeItem::appendChild(KVCLTreeItem* item)
{
    m_childItems.append(item);
}

void KVCLTreeItem::insertChildAt(KVCLTreeItem* item, int position)
{
    if (position >= 0 && position < m_childItems.size())
        m_childItems.insert(position, item);
    else
        m_childItems.append(item);
}

void KVCLTreeItem::removeChild(KVCLTreeItem* item)
{
    m_childItems.removeOne(item);
}

KVCLTreeItem* KVCLTreeItem::child(int row)
{
    // A row outside the list yields null, not an error.
    return m_childItems.value(row);
}

const KVCLTreeItem* KVCLTreeItem::child_const(int row) const
{
    return m_childItems.value(row);
}

int KVCLTreeItem::childCount() const
{
    return m_childItems.size();
}

KVCLTreeItem* KVCLTreeItem::parent()
{
    return m_pParentItem;
}

const KVCLTreeItem* KVCLTreeItem::parentItem_const() const
{
    return m_pParentItem;
}

QList<KVCLTreeItem*> KVCLTreeItem::children() const
{
    return m_childItems;
}

int KVCLTreeItem::row() const
{
    if (!m_pParentItem)
        return 0;
    // The row is searched for on each call, so it stays right after siblings are inserted or
    // removed.
    return m_pParentItem->m_childItems.indexOf(const_cast<KVCLTreeItem*>(this));
}
