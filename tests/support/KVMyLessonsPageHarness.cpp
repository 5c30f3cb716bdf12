/*
 * Shows the page in a real window and drives it as a user would, with mouse clicks and row
 * selections. A lesson id is turned into a model index, then into a point in the tree, and
 * select() clicks there. The two selection readers give sorted ids, one from the database and one
 * from the page, so a test can compare what is stored with what is shown.
 */
#include "KVMyLessonsPageHarness.h"

#include <algorithm>

#include <QTest>
#include <QWidget>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVDatabase.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVTableViewFilecards.h"
#include "KVTestDatabase.h"
#include "KVTreeViewCategoryLesson.h"
#include "Ui_KVMyLessonsView.h"

KVMyLessonsPageHarness::KVMyLessonsPageHarness()
    : m_pWindow(new QWidget())
{
    m_pWindow->resize(1180, 680);
    // The window is the page's parent, so deleting the window in the destructor deletes the page
    // as well.
    m_pPage = new KVMyLessonsView(m_pWindow);
    m_pPage->resize(1180, 680);
    m_pWindow->show();
    if (!QTest::qWaitForWindowExposed(m_pWindow))
        qWarning("the my-lessons page was not exposed");
}

KVMyLessonsPageHarness::~KVMyLessonsPageHarness()
{
    delete m_pWindow;
}

KVMyLessonsView& KVMyLessonsPageHarness::page() const
{
    return *m_pPage;
}

KVTreeViewCategoryLesson& KVMyLessonsPageHarness::tree() const
{
    return *m_pPage->form()->treeViewCategoryLesson;
}

KVTableViewFilecards& KVMyLessonsPageHarness::table() const
{
    return *m_pPage->form()->tableViewFilecards;
}

KVScriptedDialogPresenter& KVMyLessonsPageHarness::presenter()
{
    return m_presenter;
}

void KVMyLessonsPageHarness::reload(int categoryKey, int lessonKey, int cardKey)
{
    // The keys and the reload flag go into the shared state before reloadView() runs, so that they
    // are in place when the page loads.
    KVMyLessonsGuiState::getInstance()->setCurrentState(categoryKey, lessonKey, cardKey);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    m_pPage->reloadView();
    // A lesson below a collapsed item has an empty visual rectangle, and centreOf() would find no
    // point on it.
    tree().expandAll();
}

QModelIndex KVMyLessonsPageHarness::lessonIndex(int lessonId) const
{
    KVCategoryLessonModel& model = tree().categoryLessonModel();
    return model.indexOfItem(model.contains(static_cast<unsigned int>(lessonId), model.rootItem()));
}

QPoint KVMyLessonsPageHarness::centreOf(int lessonId) const
{
    return tree().visualRect(lessonIndex(lessonId)).center();
}

bool KVMyLessonsPageHarness::select(int lessonId)
{
    // An invalid index has an empty rectangle whose centre works out as (0, 0), so a click could
    // hit whatever lies in the tree's top left corner.
    if (!lessonIndex(lessonId).isValid())
        return false;
    QTest::mouseClick(tree().viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(lessonId));
    return m_pPage->currentLesson() && m_pPage->currentLesson()->getID() == lessonId;
}

void KVMyLessonsPageHarness::selectRows(const QList<int>& rows)
{
    // The flags below add to the selection, so the old one must go first for the given rows to be
    // the whole result.
    table().clearSelection();
    for (int row : rows)
        table().selectionModel()->select(table().model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<int> KVMyLessonsPageHarness::storedSelection(int categoryId, int method)
{
    KVDatabase* database = KVTestDatabase::facade();
    int selectionId = 0;
    QList<int> ids;
    // When the category and method have no selection, the id stays 0 and the result is an empty
    // list.
    if (database->getLearnSelectionId(selectionId, categoryId, method) && selectionId != 0)
        database->loadAllLessonsOfALearnSelection(ids, selectionId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> KVMyLessonsPageHarness::shownSelection() const
{
    QList<int> ids;
    m_pPage->slotGetCurrentLearnSelection(ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}
