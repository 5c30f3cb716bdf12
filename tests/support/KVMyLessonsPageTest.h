#pragma once

#include <QModelIndex>
#include <QObject>

class KVMyLessonsPageFixture;
class KVMyLessonsPageHarness;
class KVMyLessonsView;
class KVScriptedDialogPresenter;
class KVTableViewFilecards;
class KVTreeViewCategoryLesson;

// The set-up the my-lessons page's test programs share: each test function
// gets a fresh database (createData, then its own lessons and cards), then the
// page shown over it (showPage); cleanup ends both.
class KVMyLessonsPageTest : public QObject
{
protected:
    void createData();
    void showPage();
    void endPage();

    // Loads the data again and restores the category.
    void reload();
    // Clicks the lesson in the tree and fails the test when it did not become current.
    void select(int lessonId);
    QModelIndex lessonIndex(int lessonId) const;
    KVTreeViewCategoryLesson* tree() const;
    KVTableViewFilecards* table() const;

    KVMyLessonsPageFixture* m_pData = nullptr;
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVMyLessonsPageHarness* m_pHarness = nullptr;
    KVMyLessonsView* m_pPage = nullptr;
};
