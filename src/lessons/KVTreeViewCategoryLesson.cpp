/*
 * Shows the lessons of one category as a tree and carries out the commands on them. The commands
 * read the current category and lesson from the shared KVMyLessonsGuiState, so that state has to
 * be right before a command runs. Selecting a row writes its lesson there, loads the cards and
 * then emits signalSelectionHasChanged. When the database refuses an add or a move, the change
 * already made in memory is taken back. Media files are copied one at a time behind a progress
 * dialog that the view owns.
 */
#include "KVTreeViewCategoryLesson.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QVBoxLayout>

#include "KVCategory.h"
#include "KVCustomTreeviewDropIndicator.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialog.h"
#include "KVErrorObj.h"
#include "KVHeapRelease.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVInternalEventService.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVTreeItemDelegate.h"
#include "KVTreeviewHeaderView.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/lessons-views.h"

namespace {

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

// The lesson and every lesson below it, each sub-tree before its parent.
void collectSubtree(KVLesson* lesson, QList<KVLesson*>& lessons)
{
    for (KVLesson* subLesson : lesson->getSubLessons())
        collectSubtree(subLesson, lessons);
    // With B and C below A, and D below B, the list becomes D, B, C, A.
    lessons.append(lesson);
}

// The three keys of a lesson that storeMovedLesson overwrites, kept so that they can be put back
// when the database refuses the move.
struct KVStoredKeys
{
    KVLesson* lesson;
    int categoryKey;
    int parentKey;
    int orderId;
};

}

KVTreeViewCategoryLesson::KVTreeViewCategoryLesson(QWidget* parent)
    : QTreeView(parent)
    , m_categoryLessonModel(this)
    , m_importService(KVMediaService::StoringModeEncrypt)
{
    initMenus();
    setItemDelegate(new KVTreeItemDelegate(true, this));
    setDropIndicatorShown(true);
    m_pHeaderView = new KVTreeviewHeaderView(KVLanguageText::ui(KVTextId::LessonTreeHeaderTitle), this);
    m_pHeaderView->setSectionsMovable(false);
    m_pHeaderView->setStarTooltip(KVLanguageText::ui(KVTextId::LessonTreeStarTooltip));
    connect(m_pHeaderView, &KVTreeviewHeaderView::signalFavouriteFilterSwitched, this,
            &KVTreeViewCategoryLesson::slotCurrentEditModeChanged);
    setHeader(m_pHeaderView);
    connect(&m_categoryLessonModel, &KVCategoryLessonModel::signalLessonTitleAlreadyInUse, this,
            &KVTreeViewCategoryLesson::slotLessonHasToBeRenamed);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Without a base style the proxy makes its own copy of the application's:
    // a proxy owns its base style.
    auto* dropIndicatorStyle = new KVCustomTreeviewDropIndicator();
    // QWidget::setStyle does not take ownership, so the view as parent is what frees the style.
    dropIndicatorStyle->setParent(this);
    setStyle(dropIndicatorStyle);
    buildProgressDialog();
    connect(&m_categoryLessonModel, &KVCategoryLessonModel::signalLessonDragAndDropped, this,
            &KVTreeViewCategoryLesson::slotUpdateViewToDroppedLesson);
}

KVTreeViewCategoryLesson::~KVTreeViewCategoryLesson()
{
    // The model is a member and is destroyed before the QTreeView base, so the view lets go of it
    // while both still exist.
    setModel(nullptr);
}

void KVTreeViewCategoryLesson::buildProgressDialog()
{
    // The dialog has no parent widget: it is a window of its own, and the unique_ptr alone frees
    // it.
    m_pProgressDialog = std::make_unique<KVDialog>(nullptr, QColor(),
                                                   Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_pProgressDialog->setFixedSize(300, 100);
    // The dialog itself is translucent; without a card of its own the window
    // would be a label floating over whatever lies below it.
    m_pProgressDialog->setStyleSheet(QStringLiteral(
        "QWidget#widgetContainer { background-color: white; border-radius: 5px; } "
        "QLabel { color: rgb(89, 89, 89); font-size: 14px; }"));
    auto* layout = new QVBoxLayout(m_pProgressDialog->centralWidget());
    layout->addWidget(new QLabel(KVLanguageText::ui(KVTextId::MediaCopyProgress)));
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    layout->addWidget(bar);
    m_pCopyService = std::make_unique<KVMediaService>(KVMediaService::StoringModeEncrypt);
    connect(m_pCopyService.get(), &KVMediaService::signalBytesTotal, bar, &QProgressBar::setMaximum);
    connect(m_pCopyService.get(), &KVMediaService::signalBytesProcessed, bar, &QProgressBar::setValue);
    connect(m_pCopyService.get(), &KVMediaService::signalFilesaved, m_pProgressDialog.get(), &QDialog::accept);
    // With the view as context object the lambda runs in the view's thread, the one in which
    // waitForMediaCopy reads the flag.
    connect(m_pCopyService.get(), &KVMediaService::signalFilesaved, this, [this] { m_mediaCopyRunning = false; });
}

KVMediaService& KVTreeViewCategoryLesson::copyService()
{
    return *m_pCopyService;
}

// Imports take the same path as the menu command, so a lesson they create is stored, selected and
// reported in the same way. The result is null when no category is current or the lesson could not
// be added.
KVLesson* KVTreeViewCategoryLesson::createMultimediaLesson(QString& title)
{
    return slotMenuActionAddLesson(title, true);
}

QWidget* KVTreeViewCategoryLesson::noticeParent()
{
    return this;
}

KVDialog* KVTreeViewCategoryLesson::progressDialog() const
{
    return m_pProgressDialog.get();
}

void KVTreeViewCategoryLesson::startMediaCopy(const QString& source, const QString& mediaName)
{
    waitForMediaCopy();
    m_pCopyService->setFilenamesAndInitialize(source, mediaName, KVMediaService::DirectoryModeMediaFolder);
    // If setting up the copy throws, this point is not reached: the dialog stays hidden and the
    // flag stays false, so a later copy does not wait for one that never began.
    m_pProgressDialog->findChild<QProgressBar*>()->reset();
    m_pProgressDialog->show();
    // The flag has to be set before the copy starts. Set afterwards, it could overwrite the reset
    // made by a copy that had already ended, and the next waitForMediaCopy would never return.
    m_mediaCopyRunning = true;
    m_pCopyService->processSaving();
}

// Blocks the caller but keeps handling events, user input included. Other slots of the view can
// therefore run during the wait, and a caller must not count on the selection or the model being
// the same afterwards.
void KVTreeViewCategoryLesson::waitForMediaCopy()
{
    // The service carries one copy at a time; its end arrives as a queued signal.
    while (m_mediaCopyRunning)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QSize KVTreeViewCategoryLesson::minimumSizeHint() const
{
    return QSize(0, 0);
}

void KVTreeViewCategoryLesson::setContextMenu(QMenu& menu)
{
    // Only the address is kept, so the menu stays the caller's and has to live as long as the view
    // may open it.
    m_pContextMenu = &menu;
}

void KVTreeViewCategoryLesson::initMenus()
{
    m_pContextMenu = nullptr;
}

KVCategoryLessonModel& KVTreeViewCategoryLesson::categoryLessonModel()
{
    return m_categoryLessonModel;
}

KVTreeviewHeaderView* KVTreeViewCategoryLesson::headerView() const
{
    return m_pHeaderView;
}

void KVTreeViewCategoryLesson::retranslateUi()
{
    m_pHeaderView->setTitle(KVLanguageText::ui(KVTextId::LessonTreeHeaderTitle));
    m_pHeaderView->setStarTooltip(KVLanguageText::ui(KVTextId::LessonTreeStarTooltip));
}

void KVTreeViewCategoryLesson::resetModel()
{
    m_categoryLessonModel.clear();
    setModel(nullptr);
}

void KVTreeViewCategoryLesson::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pContextMenu)
        m_pContextMenu->exec(event->globalPos());
}

// Selecting

void KVTreeViewCategoryLesson::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QTreeView::selectionChanged(selected, deselected);
    // A change that only deselects brings an empty list and reports nothing here, which is why
    // clearTreeSelection emits the null signal itself.
    for (const QModelIndex& index : selected.indexes()) {
        KVLesson* lesson = m_categoryLessonModel.lesson(index);
        if (!lesson) {
            emit signalSelectionHasChanged(nullptr);
            continue;
        }
        // The shared state and the cards are set before the signal, so receivers find the new
        // lesson current and its cards loaded.
        guiState()->setCurrentLesson(lesson);
        loadFilecardsForLesson(lesson);
        emit signalSelectionHasChanged(lesson);
    }
}

void KVTreeViewCategoryLesson::loadFilecardsForLesson(KVLesson* lesson)
{
    // Cards already loaded are reused until the lesson is marked for reloading. A lesson without
    // cards goes to the database at each call.
    if (lesson->hasFilecards() && !lesson->hasToBeReloaded())
        return;
    // The list and the count are emptied first, so a reload does not build on the cards of the
    // earlier load.
    lesson->getFileCards().deleteAll();
    lesson->setFilecardCount(0);
    // Rows only, with the state the table shows: a lesson of many cards shows
    // at once, each card completes when used.
    KVDAOService::getDatabase()->loadFilecardRowsForLesson(lesson, KVOptionController::getLearningMethod());
    // Left set, the mark would make each later selection of this lesson load its cards again.
    lesson->setHasToBeReloaded(false);
    // The cards listed before and the load's own lists are freed.
    KVHeapRelease::giveBackFreePages();
}

// Leaves no lesson current, in the shared state as well as in the view. It also works while no
// model is set, because the selection model is then skipped and the signal still goes out.
void KVTreeViewCategoryLesson::clearTreeSelection()
{
    guiState()->setCurrentLesson(nullptr);
    if (selectionModel()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    emit signalSelectionHasChanged(nullptr);
}

void KVTreeViewCategoryLesson::reselectCurrentLesson()
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection || !selection->currentIndex().isValid())
        return;
    // A persistent index follows its row if a receiver of the first change inserts or removes rows
    // before the second call.
    const QPersistentModelIndex current = selection->currentIndex();
    // Selecting a row that is already selected changes nothing and would not reach
    // selectionChanged, so the selection is emptied first.
    selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    selection->setCurrentIndex(current, QItemSelectionModel::Select);
}

// Selects by lesson instead of by row. The change runs through selectionChanged, which loads the
// cards and emits the signal, so callers do neither. A lesson that the model does not find leaves
// the selection alone.
void KVTreeViewCategoryLesson::selectLesson(KVLesson* lesson)
{
    QModelIndex index;
    if (!selectionModel() || !m_categoryLessonModel.findLessonIndex(index, lesson))
        return;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

// Mouse and keys

void KVTreeViewCategoryLesson::mousePressEvent(QMouseEvent* event)
{
    const bool leftOrRight = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    // A click on empty space leaves no lesson current, and a lesson added next goes to the top
    // level of the category. This is done before the base class handles the press.
    if (leftOrRight && !indexAt(event->pos()).isValid())
        clearTreeSelection();
    m_categoryLessonModel.updateModel();
    QTreeView::mousePressEvent(event);
}

void KVTreeViewCategoryLesson::mouseMoveEvent(QMouseEvent* event)
{
    if (indexAt(event->pos()).isValid())
        m_categoryLessonModel.updateModel();
    QTreeView::mouseMoveEvent(event);
}

void KVTreeViewCategoryLesson::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (guiState()->isCurrentCategoryNull())
        return;
    QTreeView::mouseDoubleClickEvent(event);
}

// Delete acts on the current lesson of the shared state and asks first; other keys keep the tree's
// usual handling.
void KVTreeViewCategoryLesson::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        slotMenuActionRemoveLesson();
    else
        QTreeView::keyPressEvent(event);
    m_categoryLessonModel.updateModel();
}

bool KVTreeViewCategoryLesson::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Only the two ways in which a user opens the editor are blocked without a category; other
    // triggers go on to the base class.
    if ((trigger == DoubleClicked || trigger == EditKeyPressed) && guiState()->isCurrentCategoryNull())
        return false;
    return QTreeView::edit(index, trigger, event);
}

// The three-argument override hides the base class's edit with one argument, so it is declared
// again here. The base version passes AllEditTriggers, which the check in the override lets
// through.
void KVTreeViewCategoryLesson::edit(const QModelIndex& index)
{
    QTreeView::edit(index);
}

// Dragging

bool KVTreeViewCategoryLesson::isOwnLessonDrag(const QDropEvent* event)
{
    // The source is null for a drag from another program, a second running instance included, so
    // such a drag is not an own one even with the right format. Any lesson tree of this program
    // counts as a source, not just this view.
    return event->mimeData()->hasFormat(KVTreeModel::LessonMimeType)
        && qobject_cast<KVTreeViewCategoryLesson*>(event->source());
}

bool KVTreeViewCategoryLesson::isForeignLessonDrag(const QDropEvent* event)
{
    // Data without the lesson format is neither own nor foreign and is left to the base class.
    return event->mimeData()->hasFormat(KVTreeModel::LessonMimeType) && !isOwnLessonDrag(event);
}

void KVTreeViewCategoryLesson::dragEnterEvent(QDragEnterEvent* event)
{
    if (isForeignLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragEnterEvent(event);
}

void KVTreeViewCategoryLesson::dragMoveEvent(QDragMoveEvent* event)
{
    if (isForeignLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dragMoveEvent(event);
}

void KVTreeViewCategoryLesson::dropEvent(QDropEvent* event)
{
    // The test is repeated at the drop because handleDrop calls this method directly, without the
    // enter and move events of this view.
    if (isForeignLessonDrag(event)) {
        event->ignore();
        return;
    }
    QTreeView::dropEvent(event);
}

// Opens the protected dropEvent to the code that caught the event before the view did.
void KVTreeViewCategoryLesson::handleDrop(QDropEvent* event)
{
    dropEvent(event);
}

// The favourite filter

void KVTreeViewCategoryLesson::slotCurrentEditModeChanged(KVMainviewNamespace::KVSpecialFilecardFilter mode)
{
    // The reminder belongs to switching the filter on; going back to all cards skips it.
    if (mode == KVMainviewNamespace::FavouriteFilecards)
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
            KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterLessonTree,
            KVLanguageText::ui(KVTextId::LessonTreeFavouriteReminder));
    // The mode is stored before the view is updated and the signal sent, so whoever reads the
    // shared state then gets the new mode.
    guiState()->setCurrentEditMode(mode);
    slotUpdateView();
    m_categoryLessonModel.updateModel();
    emit signalFavouriteFilterSwitched(mode);
}

// Tells the view that the data of its current index changed, without a signal from the model.
void KVTreeViewCategoryLesson::slotUpdateView()
{
    dataChanged(currentIndex(), currentIndex());
}

// Commands

void KVTreeViewCategoryLesson::showMessage(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

void KVTreeViewCategoryLesson::slotMenuActionRenameLesson()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    // This only opens the editor in the row. A title that is already taken comes back from the
    // model through slotLessonHasToBeRenamed.
    edit(currentIndex());
    emit signalDataChanged(true);
}

void KVTreeViewCategoryLesson::slotLessonHasToBeRenamed(QString title)
{
    showMessage(KVTextId::LessonTitleInUseTitle, KVLanguageText::ui(KVTextId::LessonTitleInUse).arg(title));
}

// Creates the lesson below the current one, or at the top level when none is current. It is put
// into the model first and stored second, so a refused write has to undo the row, the list entry
// and the object.
KVLesson* KVTreeViewCategoryLesson::slotMenuActionAddLesson(QString& title, bool multimediaLesson)
{
    KVCategory* category = guiState()->getCurrentCategory();
    if (!category)
        return nullptr;
    KVLesson* parentLesson = guiState()->getCurrentLesson();
    QModelIndex parentIndex;
    if (parentLesson) {
        // Nothing can hang below a multimedia lesson.
        if (parentLesson->isMultimediaLesson() || !m_categoryLessonModel.findLessonIndex(parentIndex, parentLesson))
            return nullptr;
    }
    KVLesson* lesson = parentLesson ? parentLesson->createSubLesson(title) : category->createLesson(title);
    if (!lesson)
        return nullptr;
    lesson->setMultimediaLesson(multimediaLesson);
    lesson->setModified(true);
    const int row = m_categoryLessonModel.insertLesson(lesson, parentIndex);
    if (row == -1)
        return nullptr;
    if (parentIndex.isValid())
        expand(parentIndex);
    // A parent id of 0 stands for the top level, the same value that storeMovedLesson writes.
    if (!KVDAOService::getDatabase()->storeLesson(lesson, category->getID(), parentLesson ? parentLesson->getID() : 0)) {
        // The row goes first and the object last, so that neither the model nor the list is left
        // with a pointer to a freed lesson.
        m_categoryLessonModel.removeRow(row, parentIndex);
        if (parentLesson)
            parentLesson->getSubLessons().remove(lesson);
        else
            category->getLessons().remove(lesson);
        delete lesson;
        showMessage(KVTextId::LessonDeleteTitle, KVLanguageText::ui(KVTextId::LessonAddFailed));
        return nullptr;
    }
    // Receivers of this signal still find the previous lesson current; the new one becomes current
    // just below.
    emit signalNewLessonInsert(lesson);
    guiState()->setCurrentLesson(lesson);
    // The card that was current belongs to another lesson and must not stay current beside the new
    // one.
    guiState()->setCurrentFilecard(nullptr);
    selectLesson(lesson);
    return lesson;
}

bool KVTreeViewCategoryLesson::generalConfirmDialog(QString& title, QString& text, bool yesFocus)
{
    return KVInputDialog::showMessageWithTwoChoices(this, title, text, KVLanguageText::ui(KVTextId::ButtonYes),
                                                    KVLanguageText::ui(KVTextId::ButtonNo), yesFocus);
}

// Has to be called while the row still exists, because the neighbours are found from it. A
// sub-lesson gives way to its parent. Of three top-level rows 0 to 2, removing row 1 picks row 2,
// and removing row 2 picks row 1 because there is no row 3. Removing the only row gives null.
KVLesson* KVTreeViewCategoryLesson::lessonToSelectAfterRemoving(const QModelIndex& removedIndex, KVLesson* removed)
{
    if (qobject_cast<KVLesson*>(removed->parent()))
        return m_categoryLessonModel.lesson(removedIndex.parent());
    if (KVLesson* next = m_categoryLessonModel.lesson(removedIndex.sibling(removedIndex.row() + 1, 0)))
        return next;
    return m_categoryLessonModel.lesson(removedIndex.sibling(removedIndex.row() - 1, 0));
}

void KVTreeViewCategoryLesson::slotMenuActionRemoveLesson()
{
    KVLesson* lesson = guiState()->getCurrentLesson();
    QModelIndex index;
    if (guiState()->isCurrentCategoryNull() || !lesson || !m_categoryLessonModel.findLessonIndex(index, lesson))
        return;
    QString title = KVLanguageText::ui(KVTextId::LessonDeleteTitle);
    QString question = KVLanguageText::ui(KVTextId::LessonDeleteQuestion);
    if (!generalConfirmDialog(title, question, false))
        return;
    // Only Failed brings a message; any other outcome ends quietly.
    if (removeLesson(lesson) == KVLessonDeletionRun::Outcome::Failed)
        showMessage(KVTextId::LessonDeleteTitle, KVLanguageText::ui(KVTextId::LessonDeleteFailed));
}

bool KVTreeViewCategoryLesson::deleteLesson(KVLesson* lesson)
{
    return removeLesson(lesson) == KVLessonDeletionRun::Outcome::Deleted;
}

// The shared path of the menu command and deleteLesson; it does not ask. The tree and the objects
// are changed only after the run reports Deleted, and in the other cases the lesson keeps its row.
KVLessonDeletionRun::Outcome KVTreeViewCategoryLesson::removeLesson(KVLesson* lesson)
{
    KVCategory* category = guiState()->getCurrentCategory();
    QModelIndex index;
    // The row comes from the lesson, not from the view's current index.
    if (!category || !lesson || !m_categoryLessonModel.findLessonIndex(index, lesson))
        return KVLessonDeletionRun::Outcome::Failed;
    // Sent while the lesson can still be read, but before the outcome is known: the lesson may yet
    // be kept.
    emit signalLessonWillBeDeleted(lesson);
    const KVLessonDeletionRun::Outcome outcome = KVLessonDeletionRun::run(*lesson, this);
    // The progress dialog's event loop may have refilled the model.
    if (outcome != KVLessonDeletionRun::Outcome::Deleted || !m_categoryLessonModel.findLessonIndex(index, lesson))
        return outcome;
    KVLesson* next = lessonToSelectAfterRemoving(index, lesson);
    // The shared state moves on before the row is removed, so it does not point to the removed
    // lesson while the view reacts.
    guiState()->setCurrentLesson(next);
    m_categoryLessonModel.removeLesson(index.row(), index.parent(), lesson, category);
    lesson->clear();
    // The object lives until control is back in the event loop, so callers further up may still
    // hold the pointer for the moment.
    lesson->deleteLater();
    KVHeapRelease::giveBackFreePages();
    if (next)
        selectLesson(next);
    else
        clearTreeSelection();
    emit signalDataChanged(true);
    return outcome;
}

// Stores nothing: it sets the category key and the modified mark on everything below, at any
// depth. Parent keys stay, so the sub-tree keeps its shape. The lesson that owns the list is not
// included and has to be changed by the caller.
void KVTreeViewCategoryLesson::helpStoringSublessons(KVBusinessLogicObjectList<KVLesson>& lessons, int categoryId)
{
    for (KVLesson* subLesson : lessons) {
        helpStoringSublessons(subLesson->getSubLessons(), categoryId);
        subLesson->setCategoryForeignKey(categoryId);
        subLesson->setModified(true);
    }
}

bool KVTreeViewCategoryLesson::storeMovedLesson(KVLesson* lesson, KVCategory* target)
{
    KVDatabase* database = KVDAOService::getDatabase();
    // Counted before the move, so a target with a count of 4 gives the moved lesson order id 4.
    const int targetCount = database->getLessonCountForCategory(target->getID());
    QList<KVLesson*> subtree;
    collectSubtree(lesson, subtree);
    // The keys have to be recorded before the first of them is changed below.
    QList<KVStoredKeys> before;
    for (KVLesson* moved : subtree)
        before.append({moved, moved->getCategoryForeignKey(), moved->getParentlessonForeignkey(), moved->getOrderId()});
    helpStoringSublessons(lesson->getSubLessons(), target->getID());
    lesson->setCategoryForeignKey(target->getID());
    // A moved lesson arrives at the top level of the target, even if it was a sub-lesson before.
    lesson->setParentlessonForeignkey(0);
    lesson->setOrderId(targetCount);
    lesson->setModified(true);
    // One transaction: the subtree never ends up split across two categories.
    if (database->storeLesson(subtree))
        return true;
    // The database kept its old rows, so the objects get their old keys back to agree with it.
    for (const KVStoredKeys& keys : before) {
        keys.lesson->setCategoryForeignKey(keys.categoryKey);
        keys.lesson->setParentlessonForeignkey(keys.parentKey);
        keys.lesson->setOrderId(keys.orderId);
    }
    return false;
}

void KVTreeViewCategoryLesson::slotMoveLesson(QAction* action)
{
    KVCategory* category = guiState()->getCurrentCategory();
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (!category || !lesson || !action)
        return;
    bool isId = false;
    const int targetId = action->data().toInt(&isId);
    // The menu action carries the id of the target category. Data that is not a number gives no
    // target, and neither that nor the current category leads to a move.
    KVCategory* target = isId ? KVUserController::instance()->getCurrentUser()->getCategory(targetId) : nullptr;
    if (!target || target->getID() == category->getID())
        return;
    // The database comes first: until it has agreed, the lesson stays in its list and in the tree.
    if (!storeMovedLesson(lesson, target)) {
        showMessage(KVTextId::LessonMoveTitle, KVLanguageText::ui(KVTextId::LessonMoveFailed));
        return;
    }
    if (auto* parentLesson = qobject_cast<KVLesson*>(lesson->parent()))
        parentLesson->removeLesson(lesson);
    else
        category->removeLesson(lesson);
    // Cleared before the refill, because the lesson is no longer part of the category shown.
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    m_categoryLessonModel.fill(category, false);
    emit signalDataChanged(true);
    emit signalSelectionHasChanged(nullptr);
    emit signalLessonMove(category, target, lesson);
    // Nothing here puts the lesson into the target's own list, so the target is marked to be read
    // again.
    target->setHasToBeReloaded(true);
}

// Fills the tree and selects the first lesson. The category is not written to the shared state
// here, yet the commands take it from there, so the caller has to see to that.
void KVTreeViewCategoryLesson::slotCategoryChanged(KVCategory* currentCategory)
{
    if (!currentCategory)
        return;
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    m_categoryLessonModel.fill(currentCategory, false);
    const QModelIndex first = m_categoryLessonModel.index(0, 0);
    KVLesson* lesson = m_categoryLessonModel.lesson(first);
    if (!lesson) {
        emit signalSelectionHasChanged(nullptr);
        return;
    }
    guiState()->setCurrentLesson(lesson);
    loadFilecardsForLesson(lesson);
    // With a selection model the change reaches selectionChanged, which emits the signal; emitting
    // it here too would report the lesson twice.
    if (selectionModel())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect);
    else
        emit signalSelectionHasChanged(lesson);
}

// The drop may have given the lesson another row, so its index is looked up from the lesson
// itself.
void KVTreeViewCategoryLesson::slotUpdateViewToDroppedLesson()
{
    QModelIndex index;
    if (!guiState()->getCurrentLesson() || !m_categoryLessonModel.findLessonIndex(index, guiState()->getCurrentLesson()))
        return;
    setCurrentIndex(index);
    if (selectionModel())
        selectionModel()->select(index, QItemSelectionModel::Select);
}

// Media lesson imports

void KVTreeViewCategoryLesson::slotImportVideo()
{
    // Without a category no lesson could be created for the file, so the import does not start.
    // The tree hands itself over as the target of the import.
    if (!guiState()->isCurrentCategoryNull())
        m_importService.importLessonVideo(this);
}

void KVTreeViewCategoryLesson::slotImportEpub()
{
    if (!guiState()->isCurrentCategoryNull())
        m_importService.importLessonEpub(this);
}

void KVTreeViewCategoryLesson::slotImportAttachment()
{
    if (!guiState()->isCurrentCategoryNull())
        m_importService.importLessonAttachmentDialog(this);
}
