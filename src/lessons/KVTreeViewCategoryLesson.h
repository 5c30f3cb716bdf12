#pragma once

#include <QTreeView>

#include "KVBusinessLogicObjectList.h"
#include "KVCategoryLessonModel.h"
#include "KVContextMenuOwner.h"
#include "KVMainviewNamespace.h"

class KVCategory;
class KVLesson;
class KVTreeviewHeaderView;
class QAction;
class QDropEvent;

// The lesson tree of the current category on the my-lessons page, with the
// lesson commands: select, add, rename in place, delete, move to another
// category, and the favourite filter of the edit side.
class KVTreeViewCategoryLesson : public QTreeView, public KVContextMenuOwner
{
    Q_OBJECT

public:
    explicit KVTreeViewCategoryLesson(QWidget* parent = nullptr);
    ~KVTreeViewCategoryLesson() override;

    QSize minimumSizeHint() const override;
    void setContextMenu(QMenu& menu) override;
    void initMenus();
    void clearTreeSelection();
    void loadFilecardsForLesson(KVLesson* lesson);
    void edit(const QModelIndex& index);
    void helpStoringSublessons(KVBusinessLogicObjectList<KVLesson>& lessons, int categoryId);
    bool generalConfirmDialog(QString& title, QString& text, bool yesFocus);
    void resetModel();
    void retranslateUi();
    KVCategoryLessonModel& categoryLessonModel();
    KVTreeviewHeaderView* headerView() const;
    // A drag of lesson rows that started in one of the program's lesson trees.
    static bool isOwnLessonDrag(const QDropEvent* event);
    // The tree's own handling of a drop that its viewport's filter took.
    void handleDrop(QDropEvent* event);

public slots:
    void slotMenuActionRenameLesson();
    void slotMenuActionRemoveLesson();
    // Returns the new lesson, null when none was created.
    KVLesson* slotMenuActionAddLesson(QString& title, bool multimediaLesson = false);
    void slotMoveLesson(QAction* action);
    void slotCategoryChanged(KVCategory* currentCategory);
    void slotUpdateView();
    void slotLessonHasToBeRenamed(QString title);
    void slotUpdateViewToDroppedLesson();

signals:
    void signalSelectionHasChanged(KVLesson* lesson);
    void signalDataChanged(bool changed);
    void signalLessonWillBeDeleted(KVLesson* lesson);
    void signalNewLessonInsert(KVLesson* lesson);
    void signalLessonMove(KVCategory* moveFromCategory, KVCategory* moveToCategory, KVLesson* lessonToMove);
    void signalFavouriteFilterSwitched(KVMainviewNamespace::KVSpecialFilecardFilter mode);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private slots:
    void slotCurrentEditModeChanged(KVMainviewNamespace::KVSpecialFilecardFilter mode);

private:
    static bool isForeignLessonDrag(const QDropEvent* event);
    KVLesson* lessonToSelectAfterRemoving(const QModelIndex& removedIndex, KVLesson* removed);
    void selectLesson(KVLesson* lesson);
    bool storeMovedLesson(KVLesson* lesson, KVCategory* target);
    static void showMessage(qint64 titleId, const QString& text);

    KVCategoryLessonModel m_categoryLessonModel;
    QMenu* m_pContextMenu = nullptr;
    KVTreeviewHeaderView* m_pHeaderView;
};
