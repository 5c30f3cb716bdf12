#pragma once

#include <memory>

#include <QTreeView>

#include "KVBusinessLogicObjectList.h"
#include "KVCategoryLessonModel.h"
#include "KVContextMenuOwner.h"
#include "KVLessonDeletionRun.h"
#include "KVLessonImportTarget.h"
#include "KVMainviewNamespace.h"
#include "KVMediaService.h"

class KVCategory;
class KVDialog;
class KVLesson;
class KVTreeviewHeaderView;
class QAction;
class QDropEvent;

// The lesson tree of the current category on the my-lessons page, with the
// lesson commands: select, add, rename in place, delete, move to another
// category, the favourite filter of the edit side and the imports of video,
// e-book and attachment lessons.
class KVTreeViewCategoryLesson : public QTreeView, public KVContextMenuOwner, public KVLessonImportTarget
{
    Q_OBJECT

public:
    explicit KVTreeViewCategoryLesson(QWidget* parent = nullptr);
    ~KVTreeViewCategoryLesson() override;

    QSize minimumSizeHint() const override;
    void setContextMenu(QMenu& menu) override;
    void initMenus();
    void clearTreeSelection();
    // Runs the selection handling of the current row once more, so that a
    // lesson completed after it was selected shows as it is now.
    void reselectCurrentLesson() override;
    void loadFilecardsForLesson(KVLesson* lesson);
    void edit(const QModelIndex& index);
    void helpStoringSublessons(KVBusinessLogicObjectList<KVLesson>& lessons, int categoryId);
    bool generalConfirmDialog(QString& title, QString& text, bool yesFocus);
    // Deletes the lesson with everything below it without asking; false, with
    // the lesson kept, when the database refused.
    bool deleteLesson(KVLesson* lesson) override;
    void resetModel();
    void retranslateUi();
    KVCategoryLessonModel& categoryLessonModel();
    KVTreeviewHeaderView* headerView() const;
    // A drag of lesson rows that started in one of the program's lesson trees.
    static bool isOwnLessonDrag(const QDropEvent* event);
    // The tree's own handling of a drop that its viewport's filter took.
    void handleDrop(QDropEvent* event);
    // Starts copying a plain file encrypted into the media store under the
    // media name, with the progress window on top until the copy ends; a
    // copy still running is waited for first. Throws std::runtime_error with
    // a user-readable text when the source cannot be opened.
    void startMediaCopy(const QString& source, const QString& mediaName) override;
    KVMediaService& copyService() override;
    KVLesson* createMultimediaLesson(QString& title) override;
    QWidget* noticeParent() override;
    KVDialog* progressDialog() const;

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
    void slotImportVideo();
    void slotImportEpub();
    void slotImportAttachment();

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
    KVLessonDeletionRun::Outcome removeLesson(KVLesson* lesson);
    void selectLesson(KVLesson* lesson);
    bool storeMovedLesson(KVLesson* lesson, KVCategory* target);
    static void showMessage(qint64 titleId, const QString& text);
    void buildProgressDialog();
    void waitForMediaCopy();

    KVCategoryLessonModel m_categoryLessonModel;
    QMenu* m_pContextMenu = nullptr;
    std::unique_ptr<KVMediaService> m_pCopyService;
    std::unique_ptr<KVDialog> m_pProgressDialog;
    // Set from the start of a copy until its end has reached this thread.
    bool m_mediaCopyRunning = false;
    KVTreeviewHeaderView* m_pHeaderView;
    KVMediaService m_importService;
};
