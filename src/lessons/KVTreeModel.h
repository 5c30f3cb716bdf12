#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>

class KVBusinessLogicObject;
class KVCLTreeItem;
class QMimeData;

// The base of the category and lesson tree models: one column, the index's
// internal pointer is its KVCLTreeItem. Items are taken out of the tree with
// Qt's row removal notifications, so views keep valid selections.
class KVTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // One record of an "application/lesson" drag.
    struct KVMimeDataInput
    {
        quint64 itemHandle = 0;
        int row = 0;
        int column = 0;
        QString text;
    };

    explicit KVTreeModel(QObject* parent = nullptr);
    ~KVTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Throws KVException 16 for an invalid index.
    KVBusinessLogicObject* businessLogicObject(const QModelIndex& index) const;
    virtual void clear();
    KVCLTreeItem* rootItem() const;
    // Pre-order search below item (item itself not compared) by lesson id.
    virtual const KVCLTreeItem* contains_const(unsigned int id, const KVCLTreeItem* item) const;
    virtual KVCLTreeItem* contains(unsigned int id, KVCLTreeItem* item);
    // Takes out of this tree every item that stands for item's lesson or a
    // lesson below it in item's (other) tree.
    void walkTree(KVCLTreeItem* item);
    // Unlinks everything below item.
    void removeSubTree(KVCLTreeItem* item);

    // The index of an item of this tree; invalid for the root and for an
    // item that is not linked into the tree.
    QModelIndex indexOfItem(KVCLTreeItem* item) const;
    // True when item hangs, through linked parents, below this root.
    bool isLinked(const KVCLTreeItem* item) const;

    static const QString LessonMimeType;
    static QByteArray encodeLessonRecords(const QList<KVMimeDataInput>& records);
    static QList<KVMimeDataInput> decodeLessonRecords(const QByteArray& payload);
    // The records of a lesson drag made by one of this program's lesson
    // models, each naming a lesson row that is still in that model's tree.
    // False for any other payload: a handle is an address and must never be
    // taken from outside.
    static bool trustedLessonRecords(const QMimeData* data, QList<KVMimeDataInput>& records);

protected:
    // Inserts item, with Qt's notifications when parentItem is in the tree.
    void insertItem(KVCLTreeItem* parentItem, KVCLTreeItem* item, int position);
    // Takes item out of its parent's list, announced when it is in the tree.
    void unlinkItem(KVCLTreeItem* item);
    // Called for each item taken out of the tree once its removal was announced.
    virtual void releaseUnlinkedItem(KVCLTreeItem* item);
    KVCLTreeItem* itemOf(const QModelIndex& index) const;
    void replaceRootItem();

    KVCLTreeItem* m_pRootItem;
    QIcon* m_pFolderIcon;

private:
    static void unlinkDescendants(KVCLTreeItem* item);
};
