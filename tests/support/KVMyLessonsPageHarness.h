#pragma once

#include <QList>
#include <QModelIndex>
#include <QPoint>

#include "KVScriptedDialogPresenter.h"

class KVMyLessonsView;
class KVTableViewFilecards;
class KVTreeViewCategoryLesson;
class QWidget;

// A shown my-lessons page inside a plain window (the offscreen platform
// warns when a top-level window's size hints change), with its dialogs
// answered by a scripted presenter.
class KVMyLessonsPageHarness
{
public:
    KVMyLessonsPageHarness();
    ~KVMyLessonsPageHarness();

    KVMyLessonsView& page() const;
    KVTreeViewCategoryLesson& tree() const;
    KVTableViewFilecards& table() const;
    KVScriptedDialogPresenter& presenter();

    // Loads the user's data again and restores the given keys.
    void reload(int categoryKey, int lessonKey = -1, int cardKey = -1);
    QModelIndex lessonIndex(int lessonId) const;
    QPoint centreOf(int lessonId) const;
    // Clicks the lesson in the tree; false when it did not become current.
    bool select(int lessonId);
    void selectRows(const QList<int>& rows);
    // The stored learn selection of the category and method, sorted.
    static QList<int> storedSelection(int categoryId, int method);
    QList<int> shownSelection() const;

private:
    KVScriptedDialogPresenter m_presenter;
    QWidget* m_pWindow;
    KVMyLessonsView* m_pPage;
};
