#pragma once

#include <QHash>
#include <QList>

class KVCLTreeItem;
class KVCLTreeLessonItem;
class KVCategoryLessonModel;
class KVLearnSelectionModel;
class KVLesson;

// Keeps the learn-selection tree of the my-lessons page and the stored
// selections (one per category and learn method) in step.
class KVLearnSelectionKeeper
{
public:
    KVLearnSelectionKeeper(KVLearnSelectionModel& selectionModel, KVCategoryLessonModel& lessonModel);

    // Empties the tree and shows the stored selection of the category for
    // the current learn method; no category shows nothing.
    void rebuild(int categoryId);
    // The lesson with its sub-tree joins the tree and the stored selection.
    void addSubTree(KVCLTreeLessonItem* lessonItem);
    // Takes the selection item with its sub-tree out of tree and storage.
    void removeShown(KVCLTreeItem* selectionItem);
    // Empties the current method's selection of the shown category.
    void removeAll();
    // A deleted lesson leaves every stored selection; false when it was not shown.
    bool removeDeletedLesson(unsigned int lessonId);
    // A new lesson joins the shown tree and the selections of all methods.
    void addNewLesson(KVCLTreeLessonItem* lessonItem);
    // The lesson (with its sub-lessons) takes its memberships from one
    // category's selections to the other's.
    void lessonMoved(int fromCategoryId, int toCategoryId, KVLesson* lesson);
    // The category key of the first top-level lesson of the lesson tree;
    // false when the tree is empty.
    bool categoryOfShownLessons(int& categoryId) const;
    void appendCurrentSelection(QList<int>& lessonIds) const;
    // The lesson with its sub-tree becomes the whole stored selection of its
    // category, in one store; false, with the old selection kept, on failure.
    bool replaceWithSubTree(KVCLTreeLessonItem* lessonItem);

    static int currentLearningMethodId();
    // Finds or creates the stored selection; 0 when neither worked.
    static int selectionIdFor(int categoryId, int learningMethodId);

private:
    QHash<int, KVCLTreeLessonItem*> lessonItemsById() const;
    static void collectLessonItems(KVCLTreeItem* item, QHash<int, KVCLTreeLessonItem*>& items);
    static void collectSubTreeIds(KVLesson* lesson, QList<int>& ids);
    static void removeLineBreaks(KVLesson* lesson);
    void dropShownItem(int lessonId);

    KVLearnSelectionModel& m_selectionModel;
    KVCategoryLessonModel& m_lessonModel;
};
