#pragma once

#include <QList>

#include "KVTreeModel.h"

class KVCLTreeLessonItem;
class KVLesson;

// The learn-selection tree: mirrors the lessons chosen for learning from the
// lesson tree and stores them, per category and learn method, when they are
// dropped here. Items taken out of this tree are freed once announced.
class KVLearnSelectionModel : public KVTreeModel
{
    Q_OBJECT

public:
    explicit KVLearnSelectionModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

    // The lesson with its non-multimedia sub-tree, at its ordered place.
    void fill(KVCLTreeLessonItem* lessonItem);
    // The lesson alone, last at its place.
    void addLessonToRoot(KVCLTreeLessonItem* lessonItem);
    // Replaces the tree with the lessons, each alone, below its shown parent
    // or at the top level, in list order; one reset for all of them.
    void showLessons(const QList<KVCLTreeLessonItem*>& lessonItems);
    void getPlaceToInsertNewItem(int orderId, int& place, KVCLTreeItem* parentItem);
    void remove(KVCLTreeLessonItem* lessonItem);
    // Takes an item of this tree out, with everything below it.
    void removeShownItem(KVCLTreeItem* item);
    void removeAllTree();
    void getAllLessonIdsFromSubTree(KVCLTreeItem* item, QList<int>& ids);
    void createList(KVCLTreeItem* item, QList<int>& ids);
    void getCurrentLearnSelection(QList<int>& ids);
    bool isValidLessonForLearnselection(KVLesson* lesson);
    KVCLTreeItem* getRootItem() const;
    KVCLTreeItem* treeItem(const QModelIndex& index) const;
    void update();

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    void signalGetCategory(int& category);

protected:
    void releaseUnlinkedItem(KVCLTreeItem* item) override;

private:
    // The place below the shown parent lesson, else at the top level.
    KVCLTreeItem* parentItemFor(KVCLTreeLessonItem* lessonItem);
    // Stores the union of the stored selection and the ids; false when no
    // selection could be found, made or stored.
    bool storeInSelection(int categoryId, int learningMethodId, QList<int> lessonIds);
    bool dropLesson(KVCLTreeLessonItem* lessonItem);
};
