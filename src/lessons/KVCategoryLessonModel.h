#pragma once

#include <QList>

#include "KVLesson.h"
#include "KVTreeModel.h"

class KVCategory;
class KVCLTreeLessonItem;
class KVUser;

// The model of the category combo box (the user's categories) and of the
// lesson tree (one category's lessons). Renames lessons in place and moves
// dropped lessons, storing the new structure at once.
class KVCategoryLessonModel : public KVTreeModel
{
    Q_OBJECT

public:
    explicit KVCategoryLessonModel(QObject* parent = nullptr);

    void fill(KVUser* user);
    void fill(KVCategory* category, bool withWholeCategoryEntry);
    void clear() override;
    KVLesson* lesson(const QModelIndex& index) const;
    KVCLTreeItem* treeItem(const QModelIndex& index) const;
    bool lessonIndex(QModelIndex& result, KVLesson* lesson);
    bool findLessonIndex(QModelIndex& result, KVLesson* lesson);
    bool findindex(QModelIndex parent, QModelIndex& result, KVLesson* lesson, QList<KVCLTreeItem*> items);

    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

    int insertLesson(KVLesson* lesson, const QModelIndex& parent);
    void removeLesson(int row, const QModelIndex& parent, KVLesson* lesson, KVCategory* category);
    virtual bool removeRow(int row, const QModelIndex& parent = QModelIndex());
    // Gives every lesson below item its row as order id; only those whose
    // order id changes are marked changed and stored, in one list store.
    void updateOrderIDsOfLessons(KVCLTreeItem* item);
    void updateOrderIDsFromRootItem();
    void updateModel();

signals:
    void signalLessonTitleAlreadyInUse(QString title);
    void signalLessonRemoved(unsigned int lessonId);
    void signalLessonDragAndDropped();

private:
    enum class DropOutcome { Moved, Skipped, Refused };
    DropOutcome dropLesson(const KVMimeDataInput& record, const QModelIndex& parent, int insertionRow, bool ontoItem);
    void moveIntoLesson(KVLesson* sourceLesson, KVCLTreeItem* targetItem, KVLesson* targetLesson, int row);
    void moveToTopLevel(KVLesson* sourceLesson, int row);
    void detachFromOldParent(KVCLTreeItem* sourceItem, KVLesson* sourceLesson);
    void collectRenumbered(KVCLTreeItem* item, QList<KVLesson*>& changed);
    void sortLessonListsByOrderId(KVCLTreeItem* item);
    bool renameLesson(KVLesson* lesson, const QString& title);

    QList<KVCLTreeLessonItem*> m_lessonItems;
    KVLesson m_wholeCategoryLesson;
};
