#pragma once

#include <QList>
#include <QObject>
#include <QString>

class KVBusinessLogicObject;

// A node of the category and lesson trees. The child list does not own its
// items: every item is a Qt child of the item it was created under, so an
// item taken out of the list lives on until that parent goes.
class KVCLTreeItem : public QObject
{
    Q_OBJECT

public:
    explicit KVCLTreeItem(KVCLTreeItem* parent);
    ~KVCLTreeItem() override;

    virtual QString title() const;
    virtual KVBusinessLogicObject* businessLogicObject();
    virtual KVBusinessLogicObject* lessonObject();

    void appendChild(KVCLTreeItem* item);
    // Any position outside 0 .. childCount() - 1 appends.
    void insertChildAt(KVCLTreeItem* item, int position);
    void removeChild(KVCLTreeItem* item);
    KVCLTreeItem* child(int row);
    const KVCLTreeItem* child_const(int row) const;
    int childCount() const;
    KVCLTreeItem* parent();
    const KVCLTreeItem* parentItem_const() const;
    QList<KVCLTreeItem*> children() const;
    // 0 for a root, -1 once the item was taken out of its parent's list.
    int row() const;

protected:
    QList<KVCLTreeItem*> m_childItems;
    KVCLTreeItem* m_pParentItem;
    KVBusinessLogicObject* m_pObject = nullptr;
};
