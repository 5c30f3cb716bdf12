/*
 * Runs the page on which lessons and cards are edited: it ties the category box, lesson tree, card
 * table, card editor and learn selection together and passes menu commands on to them. A chosen
 * lesson goes through treeViewCategoryLessonClicked(), which fills the table or opens the media
 * area, and the table's current card is shown in the editor. These widgets and the GUI state point
 * into the current user's loaded categories. Such pointers must be dropped before the categories
 * are freed; reloadView() does this, loads everything anew and finds the selection again by its
 * saved ids.
 */
#include "KVMyLessonsView.h"

#include <QFile>
#include <QAction>
#include <QDataStream>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QRadioButton>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include "KVCLTreeLessonItem.h"
#include "KVCategory.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVCopyPasteService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVHeapRelease.h"
#include "KVEditToolbar.h"
#include "KVFileCardEditView.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionKeeper.h"
#include "KVLearnSelectionModel.h"
#include "KVLearningMethod.h"
#include "KVLessonExchangeCommands.h"
#include "KVLessonFileDrop.h"
#include "KVLessonSharing.h"
#include "KVLesson.h"
#include "KVMediaContainer.h"
#include "KVLogger.h"
#include "KVMediaLessonArea.h"
#include "KVModelMimeData.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVTableViewFilecards.h"
#include "KVTableViewItem.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeViewLearnSelection.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"
#include "texts/mainwindow.h"

namespace {

// The index the main tab reports for this page; slotMainTabChanged() compares with it.
const int MyLessonsPageIndex = 2;

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

KVUser* currentUser()
{
    return KVUserController::instance()->getCurrentUser();
}

}

KVMyLessonsView::KVMyLessonsView(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui_KVMyLessonsView())
{
    // Needs only the current user, so it can run before the widgets exist. The argument makes no
    // difference: an existing user is marked as modified.
    slotUserDataHasChanged(false);
    ui->setupUi(this);
    ui->tableViewFilecardsHScroll->hide();
    ui->tableViewFilecardsVScroll->hide();
    // The keeper is given this model and the tree's model by reference, so both have to exist
    // before it. The destructor goes the other way round and deletes the keeper before the model.
    m_pLearnSelectionModel = new KVLearnSelectionModel();
    m_pLearnSelection = new KVLearnSelectionKeeper(*m_pLearnSelectionModel,
                                                   ui->treeViewCategoryLesson->categoryLessonModel());
    attachModels();
    m_pMediaArea = new KVMediaLessonArea(*ui->mediaLessonWidget, *ui->videoWidgetLayout, *ui->splitterRight, this);
    connect(m_pMediaArea, &KVMediaLessonArea::signalShown, this, &KVMyLessonsView::signalHideSearchBar);
    connect(m_pMediaArea, &KVMediaLessonArea::signalHidden, this, &KVMyLessonsView::signalShowSearchBar);
    connect(m_pMediaArea, &KVMediaLessonArea::signalError, this, &KVMyLessonsView::showErrorPopup);
    connect(m_pMediaArea, &KVMediaLessonArea::signalSwitchToLearnview, this,
            &KVMyLessonsView::slotSwitchVideoToLearnview);
    m_pSharing = new KVLessonSharing(*this);
    m_pExchange = new KVLessonExchangeCommands(*this);
    m_pFileDrop = new KVLessonFileDrop(*ui->treeViewCategoryLesson);
    initConnects();
    // A view receives its drag and drop events through the viewport, so the filter is set there
    // and not on the tree itself. eventFilter() compares with the same object.
    ui->treeViewCategoryLesson->viewport()->installEventFilter(this);
    ui->tableViewFilecards->setAlternatingRowColors(true);
    ui->treeViewLearnSelection->viewport()->setAcceptDrops(true);
    readTableStyleSheet();
    ui->tableViewFilecards->horizontalHeader()->setHighlightSections(false);
    ui->comboBoxCategoryFilter->setCurrentIndex(0);
    // The signal carries an int by reference and the slot writes the answer into it. This works
    // only as a direct call within one thread; a queued connection could not return the value.
    connect(m_pLearnSelectionModel, &KVLearnSelectionModel::signalGetCategory, this, &KVMyLessonsView::slotGetCategory);
    ui->mediaLessonWidget->hide();
    retranslateUI();
    setAcceptDrops(true);
}

KVMyLessonsView::~KVMyLessonsView()
{
    // Still uses the widgets and the learn selection model, so it comes before the first delete.
    unsetUser();
    delete m_pLearnSelection;
    delete ui;
    delete m_pLearnSelectionModel;
}

Ui_KVMyLessonsView* KVMyLessonsView::form() const
{
    return ui;
}

KVMediaLessonArea* KVMyLessonsView::mediaArea() const
{
    return m_pMediaArea;
}

KVLessonSharing* KVMyLessonsView::sharing() const
{
    return m_pSharing;
}

KVLessonExchangeCommands* KVMyLessonsView::exchange() const
{
    return m_pExchange;
}

KVLessonFileDrop* KVMyLessonsView::fileDrop() const
{
    return m_pFileDrop;
}

KVLesson* KVMyLessonsView::currentLesson() const
{
    return m_pCurrentLesson;
}

int KVMyLessonsView::currentRow() const
{
    return m_iCurrentRow;
}

KVLearnSelectionModel* KVMyLessonsView::learnSelectionModel() const
{
    return m_pLearnSelectionModel;
}

void KVMyLessonsView::readTableStyleSheet()
{
    QFile file(QStringLiteral(":/qss/recources/qss/general/tableview.qss"));
    // If the resource cannot be opened the sheet is empty, and the table is left without a style
    // sheet of its own.
    const QString sheet = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    ui->tableViewFilecards->setStyleSheet(sheet);
}

void KVMyLessonsView::initConnects()
{
    connectScrollBars();
    connectLessonTree();
    connectLearnSelection();
    KVTableViewFilecards* table = ui->tableViewFilecards;
    connect(ui->splitterRight, &QSplitter::splitterMoved, this, &KVMyLessonsView::slotSplitterMoved);
    connect(table, &KVTableViewFilecards::signalCurrentRowChanged, this, &KVMyLessonsView::slotTableRowIndexHasChanged);
    connect(table->horizontalHeader(), &QHeaderView::sectionClicked, this, &KVMyLessonsView::slotSectionClicked);
    connect(table, &KVTableViewFilecards::signalResetSortFlag, this, &KVMyLessonsView::slotSectionClicked);
    connect(table, &KVTableViewFilecards::signalReloadEditView, this, &KVMyLessonsView::reloadView);
    connect(ui->comboBoxCategoryFilter, &KVComboBoxCategoryFilter::signalSetPushButtonLessonEnabled, this,
            &KVMyLessonsView::slotSetPushButtonLessonEnabled);
    // A lesson can be deleted through the tree or along with its category through the combo box.
    // Both announce it beforehand, so that the table can react while the lesson still exists.
    connect(ui->treeViewCategoryLesson, &KVTreeViewCategoryLesson::signalLessonWillBeDeleted, table,
            &KVTableViewFilecards::slotLessonWillBeDeleted);
    connect(ui->comboBoxCategoryFilter, &KVComboBoxCategoryFilter::signalLessonWillBeDeleted, table,
            &KVTableViewFilecards::slotLessonWillBeDeleted);
    connectCardEditView();
}

void KVMyLessonsView::connectCardEditView()
{
    KVFileCardEditView* editor = ui->fileCardEditView;
    KVTableViewFilecards* table = ui->tableViewFilecards;
    KVEditToolbar* toolbar = editor->getEditToolbar();
    connect(editor, &KVFileCardEditView::signalFileCardHasChanged, this, &KVMyLessonsView::slotUserDataHasChanged);
    connect(editor, &KVFileCardEditView::stepToNextFilecard, this, &KVMyLessonsView::nextOrNewFileCard);
    connect(table, &KVTableViewFilecards::signalFilecardCreated, editor, &KVFileCardEditView::slotFilecardCreated);
    connect(table, &KVTableViewFilecards::signalSetFocusOnQuestion, editor,
            &KVFileCardEditView::setFocusOnQuestionTextedit);
    connect(ui->comboBoxCategoryFilter, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged, editor,
            &KVFileCardEditView::slotHideNoteEditorElementsOnCategoryChange);
    connect(toolbar, &KVEditToolbar::signalPageFWD, this, &KVMyLessonsView::slotPageFwd);
    connect(toolbar, &KVEditToolbar::signalPageBWD, this, &KVMyLessonsView::slotPageBackwd);
    // Splits one signal into the two calls of the toolbar. The toolbar is the context object, so
    // the connection ends when it is deleted and the captured pointer is not used afterwards.
    connect(this, &KVMyLessonsView::signalPagingButtonsEnabled, toolbar, [toolbar](bool back, bool forward) {
        toolbar->enableBWDButton(back);
        toolbar->enableFWDButton(forward);
    });
    connect(editor, &KVFileCardEditView::signalFavouriteStateChanged, &table->fileCardsModel(),
            &KVFileCardsTableModel::triggerUpdate);
    connect(table, &KVTableViewFilecards::signalToggleFavourite, editor,
            &KVFileCardEditView::slotSetCurrentFavouriteIcon);
    connect(editor, &KVFileCardEditView::signalAddNewFilecard, this, &KVMyLessonsView::menuActionAddFileCard);
    connect(this, &KVMyLessonsView::signalSetPlaceholderText, editor, &KVFileCardEditView::slotSetPlaceholderText);
    connect(this, &KVMyLessonsView::signalSetCribTextEmpty, editor, &KVFileCardEditView::slotSetCribTextEmpty);
    connect(table, &KVTableViewFilecards::signalSetTextEditsReadOnly, editor,
            &KVFileCardEditView::slotSetTextEditsReadOnly);
}

// The page shows scroll bars of its own next to the table. Ranges go one way, from the table's
// bars to the page's, while values go both ways. That makes no endless loop, since a scroll bar
// sends valueChanged only when its value really changes.
void KVMyLessonsView::connectScrollBars()
{
    KVTableViewFilecards* table = ui->tableViewFilecards;
    connect(table->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            &KVMyLessonsView::slotTableViewFilecardsScrollBarRangeChanged);
    connect(table->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &KVMyLessonsView::slotTableViewFilecardsScrollBarRangeChanged);
    connect(ui->tableViewFilecardsHScroll, &QScrollBar::valueChanged, table->horizontalScrollBar(), &QScrollBar::setValue);
    connect(ui->tableViewFilecardsVScroll, &QScrollBar::valueChanged, table->verticalScrollBar(), &QScrollBar::setValue);
    connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, ui->tableViewFilecardsHScroll, &QScrollBar::setValue);
    connect(table->verticalScrollBar(), &QScrollBar::valueChanged, ui->tableViewFilecardsVScroll, &QScrollBar::setValue);
}

void KVMyLessonsView::connectLessonTree()
{
    KVTreeViewCategoryLesson* tree = ui->treeViewCategoryLesson;
    KVTableViewFilecards* table = ui->tableViewFilecards;
    KVComboBoxCategoryFilter* combo = ui->comboBoxCategoryFilter;
    connect(tree, &KVTreeViewCategoryLesson::signalSelectionHasChanged, this,
            &KVMyLessonsView::treeViewCategoryLessonClicked);
    connect(tree, &KVTreeViewCategoryLesson::signalFavouriteFilterSwitched, &table->fileCardsModel(),
            &KVFileCardsTableModel::currentModelModeChanged);
    connect(combo, &KVComboBoxCategoryFilter::signalDataChanged, this, &KVMyLessonsView::slotUserDataHasChanged);
    connect(table, &KVTableViewFilecards::signalDataChanged, this, &KVMyLessonsView::slotUserDataHasChanged);
    connect(tree, &KVTreeViewCategoryLesson::signalDataChanged, this, &KVMyLessonsView::slotUserDataHasChanged);
    connect(table, &KVTableViewFilecards::signalCurrentFilecardChanged, ui->fileCardEditView,
            &KVFileCardEditView::slotCurrentFilecardChanged);
    connect(table, &KVTableViewFilecards::signalCurrentFilecardChanged, tree, &KVTreeViewCategoryLesson::slotUpdateView);
    connect(table, &KVTableViewFilecards::signalDataChanged, tree, &KVTreeViewCategoryLesson::slotUpdateView);
    // Qt calls the slots of a signal in the order they were connected. On a change of category the
    // tree is therefore told first, then this page, and the learn selection is rebuilt after both.
    connect(combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged, tree,
            &KVTreeViewCategoryLesson::slotCategoryChanged);
    connect(combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged, this, &KVMyLessonsView::slotCategoryChanged);
    connect(combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged, this, &KVMyLessonsView::reloadLearnSelection);
}

void KVMyLessonsView::connectLearnSelection()
{
    KVTreeViewCategoryLesson* tree = ui->treeViewCategoryLesson;
    connect(ui->pushButtonAddToLearnselection, &QPushButton::clicked, this,
            &KVMyLessonsView::slotAddCurrentTreeItemToLearnselection);
    connect(tree, &KVTreeViewCategoryLesson::signalNewLessonInsert, this,
            &KVMyLessonsView::slotAddNewCreatedLessonToTheModel);
    connect(ui->pushButtonRemoveFromLearnselection, &QPushButton::clicked, this,
            &KVMyLessonsView::slotRemoveCurrentItemFromLearnSelection);
    connect(&tree->categoryLessonModel(), &KVCategoryLessonModel::signalLessonRemoved, this,
            &KVMyLessonsView::slotRemoveLessonFromLearnSelection);
    // The learn selection is built from the lesson tree, so a change the tree announces and a
    // change in its model both lead to a rebuild.
    connect(tree, &KVTreeViewCategoryLesson::signalDataChanged, this, &KVMyLessonsView::reloadLearnSelection);
    connect(&tree->categoryLessonModel(), &QAbstractItemModel::dataChanged, this,
            &KVMyLessonsView::reloadLearnSelection);
    connect(tree, &KVTreeViewCategoryLesson::signalLessonMove, this, &KVMyLessonsView::slotLessonHasMoved);
    connect(ui->treeViewLearnSelection, &KVTreeViewLearnSelection::signalDeleteItemFromLearnSelection, this,
            &KVMyLessonsView::slotRemoveCurrentItemFromLearnSelection);
    // Clears the selection in the learn selection tree once an item was taken out, so that
    // pressing the remove button again does not hit another item by chance.
    connect(this, &KVMyLessonsView::signalItemRemovedFromLearnSelection, ui->treeViewLearnSelection,
            &QAbstractItemView::clearSelection);
}

void KVMyLessonsView::retranslateUI()
{
    ui->fileCardEditView->retranslateUI();
    ui->labelLearnSelection->setText(KVLanguageText::ui(KVTextId::LearnSelectionLabel));
    ui->pushButtonAddToLearnselection->setToolTip(KVLanguageText::ui(KVTextId::PageAddToLearnSelectionTooltip));
    ui->pushButtonRemoveFromLearnselection->setToolTip(
        KVLanguageText::ui(KVTextId::PageRemoveFromLearnSelectionTooltip));
    ui->treeViewCategoryLesson->retranslateUi();
    ui->treeViewLearnSelection->retranslateUi();
}

void KVMyLessonsView::slotDefaultFontChanged()
{
    ui->fileCardEditView->slotSetNewFont(KVOptionController::getCurrentDefaultFont());
}

// The argument is ignored, so that signals with a bool can be connected directly; even false marks
// the user as modified. Without a current user nothing happens.
void KVMyLessonsView::slotUserDataHasChanged(bool)
{
    if (KVUser* user = currentUser())
        user->setModified(true);
}

void KVMyLessonsView::focusOutEvent(QFocusEvent*)
{
    saveCurrentGuiState();
    slotHideMultimediaLesson();
}

void KVMyLessonsView::saveCurrentGuiState()
{
    KVUser* user = currentUser();
    // The category is looked up by the text shown in the combo box. If that finds none, the user's
    // first category stands in, so the lesson and card below are still saved; only a user without
    // categories clears the current category.
    KVCategory* category = user ? user->getCategory(ui->comboBoxCategoryFilter->currentText()) : nullptr;
    if (!category && user && !user->getCategorys().isEmpty())
        category = user->getCategorys().first();
    if (!category) {
        guiState()->setCurrentCategory(nullptr);
    } else {
        KVLesson* lesson = nullptr;
        const QModelIndex lessonIndex = ui->treeViewCategoryLesson->currentIndex();
        // The model may throw for an index it cannot resolve. That counts as no selected lesson
        // and does not keep the rest of the state from being saved.
        try {
            if (lessonIndex.isValid())
                lesson = ui->treeViewCategoryLesson->categoryLessonModel().lesson(lessonIndex);
        } catch (const KVException&) {
            lesson = nullptr;
        }
        guiState()->setCurrentLesson(lesson);
        if (lesson) {
            KVFileCard* card = nullptr;
            const QModelIndex cardIndex = ui->tableViewFilecards->currentIndex();
            try {
                if (cardIndex.isValid())
                    card = ui->tableViewFilecards->fileCardsModel().fileCard(cardIndex);
            } catch (const KVException&) {
                card = nullptr;
            }
            // Stored only together with a lesson. A null card is written as well, so a card chosen
            // earlier does not remain in the state when the table has no current row.
            guiState()->setCurrentFilecard(card);
        }
    }
    guiState()->saveCurrentState();
}

void KVMyLessonsView::saveFilecardChanges()
{
    ui->fileCardEditView->saveFilecardChangedBeforeSettingNewCard();
}

void KVMyLessonsView::dropReferencesToUserData()
{
    // The card table, the card view, both trees and the state point into the
    // categories; they let go before the categories are deleted.
    m_pCurrentLesson = nullptr;
    // The table before the view: after a synchronisation the cards shown are
    // gone or stale, and nothing of them may be stored over what it wrote.
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->fileCardEditView->clear();
    m_pLearnSelectionModel->removeAllTree();
    ui->treeViewCategoryLesson->categoryLessonModel().clear();
    ui->comboBoxCategoryFilter->categoryModel().clear();
    // The ids are read before reset() and put back after it. The pointers are gone then, but
    // restoreSavedSelection() can still look up category, lesson and card among the newly loaded
    // objects.
    const int categoryKey = guiState()->getSavedCatPK();
    const int lessonKey = guiState()->getSavedLesPK();
    const int cardKey = guiState()->getSavedCardPK();
    guiState()->reset();
    guiState()->setCurrentState(categoryKey, lessonKey, cardKey);
}

// Loads the user's categories again from the database, but only if the reload flag was set before;
// callers that want a reload set it first. A current user is required. Edits that were not stored
// are lost, as the editor is cleared without saving.
void KVMyLessonsView::reloadView()
{
    if (!guiState()->getEditViewNeedsReload())
        return;
    KVUser* user = currentUser();
    // Has to come before user->clear(), which frees the objects that the widgets and the state
    // still point to.
    dropReferencesToUserData();
    user->clear();
    KVHeapRelease::giveBackFreePages();
    KVDAOService::getDatabase()->loadAllCategories(user, user->getCategorys());
    ui->comboBoxCategoryFilter->categoryModel().fill(user);
    attachModels();
    // The table is told the learning method again before restoreSavedSelection() fills it, so that
    // the lesson appears with the method in use.
    ui->tableViewFilecards->learningMethodChanged(KVOptionController::getLearningMethod());
    reloadLearnSelection();
    ui->fileCardEditView->slotSetNewFont(KVOptionController::getCurrentDefaultFont());
    retranslateUI();
    // The flag is cleared after the data is complete and before the selection returns, so slots
    // triggered by the selection already see a finished view.
    guiState()->setEditViewNeedsReload(false);
    restoreSavedSelection();
}

// Learning stores per card, so a long session touches few of the loaded
// cards; reloading every loaded lesson would read each of its cards again.
void KVMyLessonsView::refreshLearningDataOfCards(const QSet<int>& cardIds)
{
    // With a reload pending the cards will be read anew in any case, so refreshing single ones
    // would be wasted work.
    if (cardIds.isEmpty() || guiState()->getEditViewNeedsReload())
        return;
    KVDatabase* database = KVDAOService::getDatabase();
    const QList<KVFileCard*> cards = loadedCardsAmong(cardIds);
    for (KVFileCard* card : cards) {
        KVFileCard stored;
        // A card that is loaded here but cannot be read any more shows that memory and database
        // differ. The refresh stops and leaves the rest to a full reload; cards handled before
        // this one keep their new values.
        if (!database->loadFilecardForLearning(card->getID(), stored)) {
            guiState()->setEditViewNeedsReload(true);
            return;
        }
        // Only learning method, statistics and user data are taken over. The sides of the loaded
        // card are not touched, so text changed in memory is not replaced by the stored one.
        card->setLearningMethod(stored.getLearningMethod());
        card->setStatistics(stored.getStatistics());
        card->setFilecardUserdata(*stored.getFilecardUserdata());
    }
    if (cards.isEmpty())
        return;
    ui->tableViewFilecards->fileCardsModel().refreshRowsOfCards(cards);
    // The editor holds the card itself, not a row of the table. It is told again only if its card
    // is among the refreshed ones, which saves it a needless redraw.
    KVFileCard* edited = ui->fileCardEditView->mediaContainer()->getCurrentFileCard();
    if (cards.contains(edited))
        ui->fileCardEditView->slotCurrentFilecardChanged(edited);
}

// Walks all lessons of all categories with a work list in place of recursion: a lesson is taken
// from the end, its sub-lessons are appended, and then its cards are compared. The result may hold
// two objects with the same id, one from the lesson and one from the search table, and both need
// the refresh.
QList<KVFileCard*> KVMyLessonsView::loadedCardsAmong(const QSet<int>& cardIds)
{
    QList<KVFileCard*> found;
    QList<KVLesson*> lessons;
    for (KVCategory* category : currentUser()->getCategorys())
        lessons.append(category->getLessons());
    while (!lessons.isEmpty()) {
        KVLesson* lesson = lessons.takeLast();
        lessons.append(lesson->getSubLessons());
        for (KVFileCard* card : lesson->getFileCards()) {
            if (cardIds.contains(card->getID()))
                found.append(card);
        }
    }
    // Search hits are loaded for the table apart from their lessons' cards.
    const KVFileCardsTableModel& table = ui->tableViewFilecards->fileCardsModel();
    if (!table.isInLessonMode()) {
        for (KVTableViewItem* item : table.items()) {
            KVFileCard* card = item->getFileCard();
            if (card && cardIds.contains(card->getID()))
                found.append(card);
        }
    }
    return found;
}

// The combo box, the lesson tree and the card table each get the model they hand out themselves;
// only the learn selection tree shows a model owned by this page. Called from the constructor and
// again after a reload.
void KVMyLessonsView::attachModels()
{
    KVComboBoxCategoryFilter* combo = ui->comboBoxCategoryFilter;
    combo->setModel(&combo->categoryModel());
    ui->treeViewCategoryLesson->setModel(&ui->treeViewCategoryLesson->categoryLessonModel());
    ui->tableViewFilecards->setModel(&ui->tableViewFilecards->fileCardsModel());
    ui->tableViewFilecards->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->treeViewLearnSelection->setModel(m_pLearnSelectionModel);
}

void KVMyLessonsView::restoreSavedSelection()
{
    KVComboBoxCategoryFilter* combo = ui->comboBoxCategoryFilter;
    KVCategory* category = currentUser()->getCategory(guiState()->getSavedCatPK());
    // The saved category may have been deleted meanwhile, or none was saved. The first entry is
    // then chosen and no lesson or card is restored.
    if (!category) {
        combo->setCurrentIndex(0);
        combo->slotSetCurrentCategory(0);
        return;
    }
    combo->setCurrentIndex(combo->findText(category->getDisplayTitle(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Called explicitly, because setCurrentIndex() sends no change when the index is already the
    // current one. After a reload the number may be the same although the category behind it is a
    // new object.
    combo->slotSetCurrentCategory(combo->currentIndex());
    restoreLessonAndCard(category);
}

// Looks up the saved lesson and then the saved card. Both are loaded from the database as local
// copies that serve only to find the matching index in the models; the copies are gone when the
// method ends.
void KVMyLessonsView::restoreLessonAndCard(KVCategory* category)
{
    KVDatabase* database = KVDAOService::getDatabase();
    const int lessonKey = guiState()->getSavedLesPK();
    const int cardKey = guiState()->getSavedCardPK();
    KVLesson savedLesson;
    if (!database->loadLesson(category, lessonKey, savedLesson, false))
        return;
    KVTreeViewCategoryLesson* tree = ui->treeViewCategoryLesson;
    try {
        QModelIndex lessonIndex;
        // The lesson has to be current before the card is looked up, since the table's model must
        // hold that lesson's cards for the search below.
        if (tree->categoryLessonModel().lessonIndex(lessonIndex, &savedLesson) && lessonIndex.isValid())
            tree->setCurrentIndex(lessonIndex);
    } catch (const KVException&) {
        return;
    }
    KVTableViewFilecards* table = ui->tableViewFilecards;
    KVFileCardsTableModel& model = table->fileCardsModel();
    QModelIndex cardIndex = model.index(0, 0);
    // Without a current card (none chosen, or it was deleted) the first row is current.
    KVFileCard savedCard;
    if (cardKey > 0 && !database->loadFilecard(&savedLesson, cardKey, savedCard))
        return;
    // A card that now belongs to another lesson is not searched for, and one that the table does
    // not contain gives an invalid index. In both cases the index of the first row is kept.
    if (cardKey > 0 && savedCard.getLessonForeignKey() == savedLesson.getID()) {
        const QModelIndex found = model.getFilecardIndexFromList(&savedCard);
        if (found.isValid())
            cardIndex = found;
    }
    table->setCurrentIndex(cardIndex);
    m_iCurrentRow = table->currentIndex().row();
}

// Detaches the page from the user, at logout as well as in the destructor. The editor finishes its
// work first, while its card still exists; then the state lets go of its pointers, and the models
// are emptied last.
void KVMyLessonsView::unsetUser()
{
    ui->fileCardEditView->slotQuitWorkaround();
    m_pCurrentLesson = nullptr;
    guiState()->setCurrentCategory(nullptr);
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    ui->fileCardEditView->clear();
    m_pLearnSelectionModel->removeAllTree();
    ui->comboBoxCategoryFilter->resetModel();
    ui->treeViewCategoryLesson->resetModel();
    ui->tableViewFilecards->resetModel();
}

void KVMyLessonsView::adjustHeader()
{
    ui->tableViewFilecards->updateColumnWidth();
}

void KVMyLessonsView::setContextMenus(QMenu* lessonMenu, QMenu* cardMenu, QMenu* categoryMenu,
                                      QMenu* learnSelectionMenu)
{
    ui->treeViewCategoryLesson->setContextMenu(*lessonMenu);
    ui->tableViewFilecards->setContextMenu(*cardMenu);
    ui->comboBoxCategoryFilter->setContextMenu(*categoryMenu);
    ui->treeViewLearnSelection->setContextMenu(*learnSelectionMenu);
}

void KVMyLessonsView::searchFilecards(const QString& text, KVMainviewNamespace::SearchFilters filter)
{
    // A cleared search text ends the search: the lesson comes back as its
    // selection shows it, and its cards can be added and removed again.
    if (text.isEmpty()) {
        if (ui->tableViewFilecards->isInSearchMode())
            treeViewCategoryLessonClicked(m_pCurrentLesson);
        return;
    }
    // The view first: the table's clear frees the cards of an earlier search.
    ui->fileCardEditView->clear();
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->tableViewFilecards->fillWithSearchResults(text, filter);
}

void KVMyLessonsView::slotCategoryChanged(KVCategory* category)
{
    // Only the loss of the category is handled here. For a real category the tree reacts to the
    // same signal and loads the lessons.
    if (category)
        return;
    m_pCurrentLesson = nullptr;
    // The editor comes first, as long as the card it shows is still there; the table and the tree
    // lose their contents afterwards.
    ui->fileCardEditView->slotQuitWorkaround();
    ui->fileCardEditView->clear();
    slotHideMultimediaLesson();
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->treeViewCategoryLesson->categoryLessonModel().clear();
    guiState()->setCurrentCategory(nullptr);
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
}

// Shows the chosen lesson, or an empty page for null. It is also called directly with the same
// lesson to refresh the page after a change of learning method, a card move or the end of a
// search. The steps are ordered: store the edited card, close the media area, empty the editor and
// the table, then fill them again and select the first row.
void KVMyLessonsView::treeViewCategoryLessonClicked(KVLesson* lesson)
{
    KVTableViewFilecards* table = ui->tableViewFilecards;
    if (table->width() > 0)
        table->setCurrentSize(table->size());
    emit signalLeaveSearchStatus(QString());
    // Stores what the editor holds and resets the sorting. This has to happen before the editor is
    // cleared below, or the last typing would be lost.
    slotSectionClicked(-1);
    slotHideMultimediaLesson();
    // The view first: the table's clear frees the cards of a search.
    ui->fileCardEditView->clear();
    table->fileCardsModel().clear();
    table->clearSelection();
    if (lesson) {
        emit signalSetPushButtonFilecardEnabled(true);
        slotSetPushButtonLessonEnabled(true);
        if (!lesson->hasFilecards()) {
            guiState()->setCurrentFilecard(nullptr);
            emit signalSetPlaceholderText(false);
        }
        emit signalSetPlaceholderText(!lesson->hasFilecards());
        // The editor's font list is adjusted per lesson, so it is renewed here, before the first
        // card is shown.
        ui->fileCardEditView->getEditToolbar()->removeCustomFontsAndAddForLesson(lesson->getID());
        if (lesson->isMultimediaLesson())
            openMultimediaLesson(lesson);
        else
            table->fillWithLesson(lesson);
    } else {
        emit signalPagingButtonsEnabled(false, false);
        emit signalSetPlaceholderText(true);
        emit signalSetPushButtonFilecardEnabled(false);
        emit signalSetCribTextEmpty();
        // Without a lesson, lessons can still be added as long as a category is current. Only when
        // that is missing too is the lesson button switched off.
        if (!guiState()->getCurrentCategory())
            slotSetPushButtonLessonEnabled(false);
    }
    // Set only after the old contents are gone, so slots that run during the clearing still see
    // the previous lesson.
    m_pCurrentLesson = lesson;
    m_iCurrentRow = 0;
    // A multimedia lesson leaves the table empty, as does a lesson without cards; then there is no
    // row to select and the editor stays cleared.
    if (table->fileCardsModel().rowCount() > 0)
        table->selectRow(0);
    table->updateColumnWidth();
}

// Switching the lesson button off also switches off the card button, because cards need a lesson.
// Switching it on leaves the card button as it is; whoever enables lessons decides about cards
// separately.
void KVMyLessonsView::slotSetPushButtonLessonEnabled(bool enabled)
{
    emit signalSetPushButtonLessonEnabledToMainView(enabled);
    if (!enabled)
        emit signalSetPushButtonFilecardEnabled(false);
}

// Gives 0 for "no category". An empty combo box counts as none, whatever category the GUI state
// still holds.
int KVMyLessonsView::currentCategoryId() const
{
    if (ui->comboBoxCategoryFilter->count() == 0)
        return 0;
    KVCategory* category = guiState()->getCurrentCategory();
    return category ? category->getID() : 0;
}

void KVMyLessonsView::reloadLearnSelection()
{
    m_pLearnSelection->rebuild(currentCategoryId());
}

void KVMyLessonsView::slotAddCurrentTreeItemToLearnselection()
{
    // A view without a model has no selection model, so that case is turned into an empty list.
    const QModelIndexList selected = ui->treeViewCategoryLesson->selectionModel()
                                         ? ui->treeViewCategoryLesson->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (selected.isEmpty())
        return;
    // The cast gives null for an item that is not a lesson, such as the tree's root, and such a
    // selection is ignored.
    auto* item = qobject_cast<KVCLTreeLessonItem*>(
        ui->treeViewCategoryLesson->categoryLessonModel().treeItem(selected.first()));
    if (item && item->getLesson())
        m_pLearnSelection->addSubTree(item);
}

void KVMyLessonsView::slotRemoveCurrentItemFromLearnSelection()
{
    QItemSelectionModel* selection = ui->treeViewLearnSelection->selectionModel();
    const QModelIndexList selected = selection ? selection->selectedIndexes() : QModelIndexList();
    if (selected.isEmpty())
        return;
    if (KVCLTreeItem* item = m_pLearnSelectionModel->treeItem(selected.first()))
        m_pLearnSelection->removeShown(item);
    emit signalItemRemovedFromLearnSelection();
}

void KVMyLessonsView::slotRemoveAllItemsFromLearnSelectionAndDatabase()
{
    if (ui->comboBoxCategoryFilter->count() == 0)
        return;
    m_pLearnSelection->removeAll();
    emit signalItemRemovedFromLearnSelection();
}

void KVMyLessonsView::slotClearSelectionFromLearnSelection()
{
    ui->treeViewLearnSelection->clearSelection();
}

void KVMyLessonsView::slotRemoveLessonFromLearnSelection(unsigned int primaryKey)
{
    // The signal clears the selection in the learn selection tree, so it is sent only if the
    // deleted lesson was really part of it. Otherwise deleting an unrelated lesson would cost the
    // user the selected item.
    if (m_pLearnSelection->removeDeletedLesson(primaryKey))
        emit signalItemRemovedFromLearnSelection();
}

void KVMyLessonsView::slotGetCurrentLearnSelection(QList<int>& pio_learnSelection)
{
    m_pLearnSelection->appendCurrentSelection(pio_learnSelection);
}

void KVMyLessonsView::slotGetCategory(int& category)
{
    m_pLearnSelection->categoryOfShownLessons(category);
}

// The mode is stored first, because the table, the refilled lesson and the learn selection are
// then built for the method that getLearningMethod() returns. Choosing the lesson again stores the
// edited card and starts at the first row.
void KVMyLessonsView::switchLearningMethod(int methodId)
{
    KVOptionController::setLearnEngineMode(methodId);
    ui->tableViewFilecards->learningMethodChanged(KVOptionController::getLearningMethod());
    treeViewCategoryLessonClicked(m_pCurrentLesson);
    reloadLearnSelection();
}

void KVMyLessonsView::slotSetOptionValueToRandomEngine()
{
    switchLearningMethod(KVLearningMethod::instanceRandom().getID());
}

void KVMyLessonsView::slotSetOptionValueToLongTimeEngine()
{
    switchLearningMethod(KVLearningMethod::instanceLongTime().getID());
}

void KVMyLessonsView::slotSetOptionValueToSequenceEngine()
{
    switchLearningMethod(KVLearningMethod::instanceSequence().getID());
}

void KVMyLessonsView::slotAddNewCreatedLessonToTheModel(KVLesson* newLesson)
{
    if (!newLesson)
        return;
    // The signal brings only the lesson. Its tree item is found by the lesson's id, and the keeper
    // works on that item.
    KVCategoryLessonModel& model = ui->treeViewCategoryLesson->categoryLessonModel();
    auto* item = qobject_cast<KVCLTreeLessonItem*>(
        model.contains(static_cast<unsigned int>(newLesson->getID()), model.rootItem()));
    m_pLearnSelection->addNewLesson(item);
}

void KVMyLessonsView::slotLessonHasMoved(KVCategory* moveFromCategory, KVCategory* moveToCategory,
                                         KVLesson* lessonToMove)
{
    if (!moveFromCategory || !moveToCategory || !lessonToMove)
        return;
    // The keeper gets the ids of both categories and still reads the lesson here, so the lesson
    // may be released only after this call.
    m_pLearnSelection->lessonMoved(moveFromCategory->getID(), moveToCategory->getID(), lessonToMove);
    // The tree left the moved lesson to the page; the target loads its own copy.
    lessonToMove->deleteLater();
}

void KVMyLessonsView::openMultimediaLesson(KVLesson* lesson)
{
    // If the medium cannot be shown, the state keeps its current card; otherwise the card is
    // dropped, because a multimedia lesson offers none for editing.
    if (m_pMediaArea->open(lesson))
        guiState()->setCurrentFilecard(nullptr);
}

void KVMyLessonsView::slotHideMultimediaLesson()
{
    m_pMediaArea->hide();
}

void KVMyLessonsView::slotOpenAttachment()
{
    m_pMediaArea->slotOpenAttachment();
}

// Leaving the page closes the medium, so that no sound or video goes on behind another tab.
// Returning does not open it again by itself.
void KVMyLessonsView::slotMainTabChanged(int page)
{
    if (page != MyLessonsPageIndex)
        slotHideMultimediaLesson();
}

// Takes the parent of the video lesson, with everything below it, as the new learn selection and
// starts learning. A video without a parent lesson, or one whose parent is not in the tree, does
// nothing. Learning starts only when the keeper reports that the new selection is in place.
void KVMyLessonsView::slotSwitchVideoToLearnview()
{
    KVLesson* video = guiState()->getCurrentLesson();
    if (!video || video->getParentlessonForeignkey() <= 0)
        return;
    KVCategoryLessonModel& model = ui->treeViewCategoryLesson->categoryLessonModel();
    auto* parentItem = qobject_cast<KVCLTreeLessonItem*>(
        model.contains(static_cast<unsigned int>(video->getParentlessonForeignkey()), model.rootItem()));
    if (!parentItem || !parentItem->getLesson())
        return;
    // The new selection is stored before the old one is given up.
    if (m_pLearnSelection->replaceWithSubTree(parentItem))
        emit signalStartLearning();
}

bool KVMyLessonsView::hasCurrentCategoryAndLesson() const
{
    return !guiState()->isCurrentCategoryNull() && !guiState()->isCurrentLessonNull();
}

void KVMyLessonsView::showErrorPopup(const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::PageErrorTitle), text,
                               KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
}

QString KVMyLessonsView::inquireObjectTitle(bool& ok)
{
    return KVInputDialog::getText(this, KVLanguageText::ui(KVTextId::PageNewLessonTitle),
                                  KVLanguageText::ui(KVTextId::PageNewLessonLabel),
                                  KVLanguageText::ui(KVTextId::PageNewLessonSuggestion), &ok, Qt::NoContextMenu);
}

void KVMyLessonsView::menuActionAddCategory()
{
    ui->comboBoxCategoryFilter->slotMenuActionAddCategory();
}

void KVMyLessonsView::menuActionRenameCategory()
{
    if (!guiState()->isCurrentCategoryNull())
        ui->comboBoxCategoryFilter->slotMenuActionRenameCategory();
}

void KVMyLessonsView::menuActionRemoveCategory()
{
    // Unlike the renaming above, a missing category is reported to the user and not passed over
    // silently.
    if (guiState()->isCurrentCategoryNull()) {
        showErrorPopup(KVLanguageText::ui(KVTextId::PageNoCategoryChosen));
        return;
    }
    if (KVInputDialog::showMessageWithTwoChoices(this, KVLanguageText::ui(KVTextId::PageRemoveCategoryTitle),
                                                 KVLanguageText::ui(KVTextId::PageRemoveCategoryQuestion),
                                                 KVLanguageText::ui(KVTextId::ButtonYes),
                                                 KVLanguageText::ui(KVTextId::ButtonNo), true))
        ui->comboBoxCategoryFilter->slotMenuActionRemoveCategory();
}

void KVMyLessonsView::menuActionAddLesson()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    bool ok = false;
    QString title = inquireObjectTitle(ok);
    // An empty title is treated like a cancelled dialog, so no lesson without a name is created.
    if (!ok || title.isEmpty()) {
        KVLogger::instance()->logDebug(QStringLiteral("Cancelled creating new (sub) lesson"));
        return;
    }
    // Without a current lesson the tree makes a top-level lesson.
    guiState()->setCurrentLesson(nullptr);
    ui->treeViewCategoryLesson->slotMenuActionAddLesson(title, false);
}

void KVMyLessonsView::menuActionRenameLesson()
{
    ui->treeViewCategoryLesson->slotMenuActionRenameLesson();
}

void KVMyLessonsView::menuActionRemoveLesson()
{
    ui->treeViewCategoryLesson->slotMenuActionRemoveLesson();
}

// Checks the move before the tree carries it out. The target is read from the number in the
// entry's data; an entry without a number, or with the id of a category the user does not have, is
// ignored.
void KVMyLessonsView::menuActionMoveLessonToCategory(QAction* action)
{
    if (!hasCurrentCategoryAndLesson() || !action)
        return;
    // Two categories may show one title: the entry carries the category's id.
    bool isId = false;
    const int targetId = action->data().toInt(&isId);
    KVCategory* target = isId ? currentUser()->getCategory(targetId) : nullptr;
    if (!target)
        return;
    KVLesson* lesson = guiState()->getCurrentLesson();
    // A lesson title must be free in the target category, so the database is asked about the
    // lesson's own title there. If it is taken, the user is told and nothing is moved.
    if (!KVDAOService::getDatabase()->lessonCanBeRenamed(lesson->getID(), lesson->getTitle(), target->getID(), true, 0)) {
        KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::PageMoveRefusedTitle),
                                   KVLanguageText::ui(KVTextId::PageMoveTitleInUse),
                                   KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
        return;
    }
    ui->treeViewCategoryLesson->slotMoveLesson(action);
}

void KVMyLessonsView::menuActionAddFileCard()
{
    if (!hasCurrentCategoryAndLesson())
        return;
    // What was typed into the shown card is stored before the new card replaces it.
    ui->fileCardEditView->saveFilecardChangedBeforeSettingNewCard();
    ui->tableViewFilecards->menuActionAddFileCard();
    KVFileCardEditView* editor = ui->fileCardEditView;
    editor->slotSetNewFont(KVOptionController::getCurrentDefaultFont());
    // Runs when control is back in the event loop, after the signals of the new card have been
    // handled. With the editor as context object the call is dropped if the editor is deleted
    // before then.
    QTimer::singleShot(0, editor, [editor] { editor->slotInitViewAfterCreatingNewFilecard(1); });
}

// A card made past either end is made as by the command, so that the editor
// is prepared for it and its type can be chosen.
void KVMyLessonsView::nextOrNewFileCard(bool forward)
{
    if (!ui->tableViewFilecards->stepToFilecard(forward))
        menuActionAddFileCard();
}

void KVMyLessonsView::menuActionCopyFilecardSelection()
{
    if (hasCurrentCategoryAndLesson())
        ui->tableViewFilecards->menuActionCopyFilecardSelection();
}

void KVMyLessonsView::menuActionPasteFilecard()
{
    if (hasCurrentCategoryAndLesson())
        ui->tableViewFilecards->menuActionPasteFilecard();
}

void KVMyLessonsView::menuActionRemoveFilecard()
{
    ui->tableViewFilecards->menuActionRemoveFilecard();
}

void KVMyLessonsView::keyPressEvent(QKeyEvent* event)
{
    // Control has to be the only modifier, so Control with Shift is left to Qt. A key that
    // handleShortcut() does not know goes on to the base class too.
    if (event->modifiers() == Qt::ControlModifier && handleShortcut(event->key()))
        return;
    QWidget::keyPressEvent(event);
}

// Returns true for the three keys it knows even when nothing could be done, which keeps them from
// being handled elsewhere. Copying and pasting need an ordinary lesson, since a multimedia lesson
// has no card table.
bool KVMyLessonsView::handleShortcut(int key)
{
    KVLesson* lesson = guiState()->getCurrentLesson();
    const bool ordinaryLesson = lesson && !lesson->isMultimediaLesson();
    switch (key) {
    case Qt::Key_N:
        if (guiState()->isCurrentCategoryNull())
            return true;
        // The focus decides what Control and N create: a lesson while the tree has it, a card
        // while the table or a field of the editor has it. Elsewhere the key is taken but creates
        // nothing.
        if (ui->treeViewCategoryLesson->hasFocus()) {
            menuActionAddLesson();
        } else if (ui->tableViewFilecards->hasFocus() || ui->fileCardEditView->isAncestorOf(focusWidget())) {
            guiState()->setCurrentFilecard(nullptr);
            if (lesson)
                menuActionAddFileCard();
        }
        return true;
    case Qt::Key_V:
        if (ordinaryLesson && !KVCopyPasteService::instance()->filecardBufferIsEmpty())
            menuActionPasteFilecard();
        return true;
    case Qt::Key_C:
        if (ordinaryLesson && !guiState()->isCurrentFilecardNull())
            menuActionCopyFilecardSelection();
        return true;
    default:
        return false;
    }
}

// Turns a menu text back into a box number by comparing it with the six box names in the current
// language. The position counts from 0 and the box from 1, so the third name gives 2 + 1 = 3. A
// text that matches none gives box 1.
int KVMyLessonsView::boxOfEntry(const QString& text)
{
    const QList<qint64> boxNames = {KVTextId::LearningBox1, KVTextId::LearningBox2, KVTextId::LearningBox3,
                                    KVTextId::LearningBox4, KVTextId::LearningBox5, KVTextId::LearningBox6};
    for (int box = 0; box < boxNames.size(); ++box) {
        if (KVLanguageText::ui(boxNames.at(box)) == text)
            return box + 1;
    }
    return 1;
}

void KVMyLessonsView::menuActionMoveCardToBox(QAction* action, bool wholeLesson)
{
    if (!action)
        return;
    const int box = boxOfEntry(action->text());
    KVTableViewFilecards* table = ui->tableViewFilecards;
    // For single cards the table does the work without asking; with no selected rows the command
    // has no effect.
    if (!wholeLesson) {
        if (table->selectionModel() && table->selectionModel()->hasSelection())
            table->moveCurrentSelectionToNewBox(box);
        return;
    }
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (!lesson)
        return;
    // Set before the question, because only the radio buttons change it. For a lesson without
    // sub-lessons the question has no such buttons, so the flag stays true and the tree version
    // moves just the lesson's own cards.
    m_bMoveCardsRecursive = true;
    if (!confirmMoveToBox(lesson, box))
        return;
    if (m_bMoveCardsRecursive)
        moveLessonTreeToBox(lesson, box);
    else
        table->moveAllFCToNewBox(box);
}

void KVMyLessonsView::slotShareLesson(QAction* action)
{
    m_pSharing->slotShareLesson(action);
}

void KVMyLessonsView::menuActionImportContent()
{
    m_pExchange->importContent();
}

void KVMyLessonsView::menuActionImportFromCSV()
{
    m_pExchange->importFromCsv();
}

void KVMyLessonsView::slotLessonImported(const KVLesson*)
{
    // reloadView() returns at once without this flag, and the imported lesson would not appear.
    guiState()->setEditViewNeedsReload(true);
    reloadView();
}

void KVMyLessonsView::menuActionStartExport()
{
    m_pExchange->startExport();
}

void KVMyLessonsView::menuActionExportCategory()
{
    m_pExchange->exportCategory();
}

void KVMyLessonsView::menuActionImportVideoLesson()
{
    ui->treeViewCategoryLesson->slotImportVideo();
}

void KVMyLessonsView::menuActionImportEpubLesson()
{
    ui->treeViewCategoryLesson->slotImportEpub();
}

void KVMyLessonsView::menuActionImportAttachmentLesson()
{
    ui->treeViewCategoryLesson->slotImportAttachment();
}

void KVMyLessonsView::printFilecard()
{
    m_pExchange->printFilecards(m_pCurrentLesson);
}

// Asks before the cards of a whole lesson are moved. Only a lesson with sub-lessons gets the radio
// buttons, whose slots write the choice into m_bMoveCardsRecursive while the dialog is open; the
// caller reads it after a yes.
bool KVMyLessonsView::confirmMoveToBox(KVLesson* lesson, int box)
{
    const QString title = KVLanguageText::ui(KVTextId::PageMoveToBoxTitle).arg(box);
    if (lesson->hasLessons())
        return KVInputDialog::showMessageWithOKButtonAndAdditionalWidgets(
            this, title, KVLanguageText::ui(KVTextId::PageMoveToBoxQuestionTree), {initRadioGroupbox()},
            KVLanguageText::ui(KVTextId::ButtonOk), KVLanguageText::ui(KVTextId::PageMoveToBoxCancel));
    return KVInputDialog::showMessageWithTwoChoices(this, title,
                                                    KVLanguageText::ui(KVTextId::PageMoveToBoxQuestion).arg(box),
                                                    KVLanguageText::ui(KVTextId::ButtonYes),
                                                    KVLanguageText::ui(KVTextId::ButtonNo), true);
}

// Collects the ids of the lesson's own cards and those of all lessons below, moves them in the
// database and then reloads the page. The loaded cards are not changed one by one, so without the
// reload they would still show their old box.
void KVMyLessonsView::moveLessonTreeToBox(KVLesson* lesson, int box)
{
    // Saved before the work starts, since reloadView() restores the selection from the saved ids.
    saveCurrentGuiState();
    KVDatabase* database = KVDAOService::getDatabase();
    QList<int> cardIds;
    database->getFilecardPrivateKeysForLesson(lesson->getID(), cardIds);
    moveCardsOfLessonsToBox(lesson->getSubLessons(), cardIds);
    const int methodId = KVOptionController::getLearningMethod().getID();
    database->moveFilecardsToBox(cardIds, methodId, box);
    database->deactivateFilecardsFirstBox(cardIds, methodId, box);
    guiState()->setEditViewNeedsReload(true);
    reloadView();
}

// Despite its name this moves nothing: it appends the card ids of the given lessons and their
// descendants to cardIds, and moveLessonTreeToBox() moves them all afterwards. The loaded cards of
// these lessons are freed on the way, so the caller must reload the view.
void KVMyLessonsView::moveCardsOfLessonsToBox(KVBusinessLogicObjectList<KVLesson>& lessons, QList<int>& cardIds)
{
    KVDatabase* database = KVDAOService::getDatabase();
    for (KVLesson* lesson : lessons) {
        // A list of its own for each lesson, so the ids gathered so far stay intact whatever the
        // query does with the list it is given.
        QList<int> ownCards;
        database->getFilecardPrivateKeysForLesson(lesson->getID(), ownCards);
        cardIds.append(ownCards);
        if (lesson->hasLessons())
            moveCardsOfLessonsToBox(lesson->getSubLessons(), cardIds);
        lesson->getFileCards().deleteAll();
    }
}

QWidget* KVMyLessonsView::initRadioGroupbox()
{
    auto* box = new QGroupBox();
    box->setStyleSheet(QStringLiteral("color:white;border:none;"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 6);
    layout->setSpacing(10);
    auto* wholeTree = new QRadioButton(KVLanguageText::ui(KVTextId::PageMoveToBoxWithSubLessons), box);
    wholeTree->setObjectName(QStringLiteral("radioButtonWithSubLessons"));
    connect(wholeTree, &QRadioButton::clicked, this, &KVMyLessonsView::slotMoveAllFilecardsRecursiveChecked);
    auto* lessonOnly = new QRadioButton(KVLanguageText::ui(KVTextId::PageMoveToBoxLessonOnly), box);
    lessonOnly->setObjectName(QStringLiteral("radioButtonLessonOnly"));
    connect(lessonOnly, &QRadioButton::clicked, this, &KVMyLessonsView::slotMoveAllFilecardsOfThisLossonOnlyChecked);
    layout->addWidget(wholeTree);
    layout->addWidget(lessonOnly);
    layout->addStretch(1);
    // Setting the button in code sends no clicked signal, so the slot does not run. The preset
    // matches the flag only because menuActionMoveCardToBox() sets it to true beforehand; both
    // have to be changed together.
    wholeTree->setChecked(true);
    return box;
}

void KVMyLessonsView::slotMoveAllFilecardsRecursiveChecked(bool)
{
    m_bMoveCardsRecursive = true;
}

void KVMyLessonsView::slotMoveAllFilecardsOfThisLossonOnlyChecked(bool)
{
    m_bMoveCardsRecursive = false;
}

// Sorts what is dragged over the lesson tree into three kinds: files go to the file drop, cards to
// dropCards() and lessons to the tree. Returning true ends the event here, and false or the base
// class lets the viewport treat it as usual. Drags of cards and lessons are filtered only at the
// drop.
bool KVMyLessonsView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->treeViewCategoryLesson->viewport())
        return QWidget::eventFilter(watched, event);
    // The type is tested before the cast below: drag enter and drag move events derive from
    // QDropEvent, while other events arriving here do not.
    const bool dragOver = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove;
    if (dragOver && KVLessonFileDrop::carriesFiles(static_cast<QDropEvent*>(event))) {
        // The tree's model takes lesson rows only; files are this page's to take.
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        return true;
    }
    if (event->type() != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    if (KVLessonFileDrop::carriesFiles(drop)) {
        m_pFileDrop->drop(drop);
        return true;
    }
    if (drop->mimeData()->hasFormat(KVFileCardsTableModel::FilecardMimeType)) {
        dropCards(drop);
        return true;
    }
    if (drop->mimeData()->hasFormat(KVTreeModel::LessonMimeType)) {
        // Handed over once; the viewport's own way would run it a second time.
        ui->treeViewCategoryLesson->handleDrop(drop);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Tells the user why cards cannot be moved now and returns true. In a search or a sorted table a
// row number is no longer the card's place in the lesson's list, which the move relies on.
bool KVMyLessonsView::refusedCardDrop() const
{
    KVTableViewFilecards* table = ui->tableViewFilecards;
    const qint64 text = table->isInSearchMode() ? KVTextId::CardTableMoveRefusedInSearch
                                                : KVTextId::CardTableMoveRefusedWhileSorted;
    if (!table->isInSearchMode() && !table->isInSortMode())
        return false;
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::CardTableMoveRefusedTitle),
                               KVLanguageText::ui(text), KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
    return true;
}

void KVMyLessonsView::dropCards(QDropEvent* event)
{
    // Refused in advance, so that every early return below leaves the drop refused. It is accepted
    // only after the move has been stored.
    event->ignore();
    if (refusedCardDrop() || !hasCurrentCategoryAndLesson())
        return;
    KVTreeViewCategoryLesson* tree = ui->treeViewCategoryLesson;
    KVLesson* source = guiState()->getCurrentLesson();
    KVLesson* target = tree->categoryLessonModel().lesson(tree->indexAt(event->pos()));
    // Dropping cards on their own lesson changes nothing, and a multimedia lesson cannot show
    // cards, so both are turned away.
    if (!target || target->getID() == source->getID() || target->isMultimediaLesson())
        return;
    const QList<int> rows = droppedCardRows(event, source);
    if (rows.isEmpty() || !moveCardsToLesson(rows, source, target))
        return;
    event->acceptProposedAction();
    KVFileCardsTableModel& model = ui->tableViewFilecards->fileCardsModel();
    // The cards have left the lesson, so their rows leave the table, and the remaining cards are
    // numbered anew without the gaps.
    model.removeRowsWithGaps(rows);
    model.updateOrderIdsOfAllFilecards();
    // Shows the source lesson again, not the target, so the user can go on moving cards from it.
    // The current lesson is then set in the state explicitly.
    treeViewCategoryLessonClicked(source);
    guiState()->setCurrentLesson(source);
    tree->slotUpdateView();
    slotUserDataHasChanged(true);
}

// Reads the dragged rows from the payload, which holds two 32-bit numbers per entry, the row
// first. One entry that is cut short or outside the lesson's list makes the whole drop invalid, so
// no part of a damaged payload is used. The result has no duplicates and runs from the highest row
// to the lowest.
QList<int> KVMyLessonsView::droppedCardRows(const QDropEvent* event, KVLesson* source) const
{
    // Rows index the source lesson's list: they are taken only from this
    // page's own table, and only when every one of them is in the list.
    if (KVModelMimeData::sourceOf(event->mimeData()) != &ui->tableViewFilecards->fileCardsModel())
        return {};
    QDataStream stream(event->mimeData()->data(KVFileCardsTableModel::FilecardMimeType));
    QList<int> rows;
    while (!stream.atEnd()) {
        qint32 row = -1;
        qint32 unused = 0;
        stream >> row >> unused;
        if (stream.status() != QDataStream::Ok || row < 0 || row >= source->getFileCards().size())
            return {};
        if (!rows.contains(row))
            rows.append(row);
    }
    // moveCardsToLesson() removes the rows one after another and relies on this order. With
    // entries 2, 5, 2 the result is 5, 2: taking out row 5 leaves row 2 in place, while the other
    // order would shift row 5 to 4.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    return rows;
}

// Moves the cards in the database first and changes the two lessons in memory only after that
// succeeded. The rows must be valid in the source and sorted downwards, as droppedCardRows()
// delivers them.
bool KVMyLessonsView::moveCardsToLesson(const QList<int>& rows, KVLesson* source, KVLesson* target)
{
    KVDatabase* database = KVDAOService::getDatabase();
    // Behind the target's last card, also where its stored order has a gap.
    const int stored = database->getFilecardOrderEndForLesson(target->getID());
    QList<KVFileCard*> cards;
    // The card pointers are collected before anything is removed, because the rows describe the
    // list as it is now.
    for (int row : rows)
        cards.append(source->getFileCards().at(row));
    // The move stores whole cards.
    if (!database->loadFilecardSides(cards))
        return false;
    // With rows 5 and 2 and an order end of 4, the card of row 5 gets 4 + 2 - 1 - 0 = 5 and the
    // card of row 2 gets 4. In the target the card of row 2 still comes first.
    for (int k = 0; k < cards.size(); ++k) {
        KVFileCard* card = cards.at(k);
        // The highest row gets the largest order id: the cards keep their order.
        card->setOrderId(stored + rows.size() - 1 - k);
        card->setLessonForeignKey(target->getID());
        card->setModified(true);
    }
    // One store for all: a failure moves none of them.
    if (!database->storeFilecard(cards, target->getID(), false)) {
        // The cards still belong to the source, so their lesson id is set back. Their order ids
        // and modified flags are not, which is why the source is marked to be loaded again.
        for (KVFileCard* card : cards)
            card->setLessonForeignKey(source->getID());
        source->setHasToBeReloaded(true);
        return false;
    }
    // The target does not receive the card objects. Its count is raised for the display, and the
    // cards themselves come from the database when it is loaded again.
    target->setHasToBeReloaded(true);
    for (int row : rows) {
        source->removeFilecard(row);
        target->increaseFilecards();
    }
    return true;
}

// Decides which paging buttons work. With three rows, row 0 allows only forward, row 1 both ways
// and row 2 only back. A negative row, meaning no current row, leaves the buttons as they are.
void KVMyLessonsView::slotTableRowIndexHasChanged(int row)
{
    m_iCurrentRow = row;
    const int rows = ui->tableViewFilecards->fileCardsModel().rowCount();
    if (row == 0)
        emit signalPagingButtonsEnabled(false, true);
    else if (row > 0 && row < rows - 1)
        emit signalPagingButtonsEnabled(true, true);
    else if (row > 0)
        emit signalPagingButtonsEnabled(true, false);
}

void KVMyLessonsView::pageTo(int row)
{
    // Stored before the selection moves on, because the editor then receives another card.
    saveFilecardChanges();
    KVTableViewFilecards* table = ui->tableViewFilecards;
    table->clearSelection();
    // Set before selectRow(), so slots that run during the selection already see the new row.
    m_iCurrentRow = row;
    table->selectRow(row);
    table->scrollTo(table->fileCardsModel().index(row, 0), QAbstractItemView::EnsureVisible);
}

// Stops at the last row: with three rows and the current row 2 the test 2 >= 3 - 1 holds and
// nothing happens. Paging does not create a card, unlike nextOrNewFileCard().
void KVMyLessonsView::slotPageFwd()
{
    const int rows = ui->tableViewFilecards->fileCardsModel().rowCount();
    if (rows < 2 || m_iCurrentRow >= rows - 1)
        return;
    pageTo(m_iCurrentRow + 1);
}

void KVMyLessonsView::slotPageBackwd()
{
    const int rows = ui->tableViewFilecards->fileCardsModel().rowCount();
    if (rows < 2 || m_iCurrentRow <= 0)
        return;
    pageTo(m_iCurrentRow - 1);
}

// Steps through the sort order with each click on a column header. It is also called with -1 to
// reset the sorting when a lesson is chosen.
void KVMyLessonsView::slotSectionClicked(int column)
{
    // The rows sort by what is stored: what the shown card holds goes in first.
    ui->fileCardEditView->saveFilecardChangedBeforeSettingNewCard();
    KVTableViewFilecards* table = ui->tableViewFilecards;
    // No row at the top means an empty table. There is nothing to sort then, and the click state
    // stays as it was.
    if (table->rowAt(0) == -1)
        return;
    if (column == -1) {
        table->sortByColumn(-3, Qt::AscendingOrder);
        m_iSortClickState = 0;
        return;
    }
    // Another column starts its own round, so the first click on it sorts upwards even if the
    // previous column was sorted downwards.
    if (column != m_iLastSortColumn)
        m_iSortClickState = 0;
    m_iLastSortColumn = column;
    // The state tells what the next click does and runs 0, 2, 1 and back to 0. Three clicks on one
    // column thus sort upwards, sort downwards and then call the table with -2 in place of a
    // column, after which the round begins again.
    switch (m_iSortClickState) {
    case 0:
        table->sortByColumn(column, Qt::AscendingOrder);
        m_iSortClickState = 2;
        break;
    case 2:
        table->sortByColumn(column, Qt::DescendingOrder);
        m_iSortClickState = 1;
        break;
    default:
        table->sortByColumn(-2, Qt::AscendingOrder);
        m_iSortClickState = 0;
        break;
    }
}

// Serves both of the table's scroll bars and tells them apart by the sender's orientation, so it
// works only when called through a signal; a direct call has no sender and returns.
void KVMyLessonsView::slotTableViewFilecardsScrollBarRangeChanged(int minimum, int maximum)
{
    auto* source = qobject_cast<QScrollBar*>(sender());
    if (!source)
        return;
    QScrollBar* own = source->orientation() == Qt::Horizontal ? ui->tableViewFilecardsHScroll
                                                               : ui->tableViewFilecardsVScroll;
    // A range from 0 to 0 means that everything fits, and the page's own bar is hidden. Page and
    // single step are copied too, so that both bars scroll by the same amounts.
    own->setVisible(minimum != 0 || maximum != 0);
    own->setRange(minimum, maximum);
    own->setPageStep(source->pageStep());
    own->setSingleStep(source->singleStep());
}

void KVMyLessonsView::slotShowOrHideSideBar(bool show)
{
    // The side bar gets its minimum width and the rest goes to the cards: 250 of 1000 pixels leave
    // 750. To hide it, the sizes 0 and 1 are enough, since the splitter spreads the space by their
    // proportion.
    const int width = ui->verticalLayoutLeft->minimumSize().width();
    ui->splitterOverall->setSizes(show ? QList<int>{width, ui->splitterOverall->width() - width} : QList<int>{0, 1});
}

void KVMyLessonsView::slotShowOrHideListOfFileCards(bool show)
{
    // Table and editor share the height equally when the list is shown; a position the user
    // dragged the splitter to is not kept.
    const int half = ui->splitterRight->height() / 2;
    ui->splitterRight->setSizes(show ? QList<int>{half, half} : QList<int>{0, 1});
}

void KVMyLessonsView::slotSetViewToComplete()
{
    KVLesson* lesson = guiState()->getCurrentLesson();
    // The media area has replaced the splitter with the cards, so the layout is left alone while a
    // multimedia lesson is current.
    if (lesson && lesson->isMultimediaLesson())
        return;
    slotShowOrHideSideBar(true);
    slotShowOrHideListOfFileCards(true);
}

void KVMyLessonsView::slotSetViewToWithoutSidebar()
{
    slotShowOrHideSideBar(false);
    slotShowOrHideListOfFileCards(true);
}

void KVMyLessonsView::slotSetViewToFileCardOnly()
{
    slotShowOrHideSideBar(false);
    slotShowOrHideListOfFileCards(false);
}

void KVMyLessonsView::slotSplitterMoved(int, int)
{
}

int KVMyLessonsView::getCurrentCategoryComboboxIndex() const
{
    // A combo box without a selection reports -1; callers get 0 in that case.
    return qMax(ui->comboBoxCategoryFilter->currentIndex(), 0);
}

void KVMyLessonsView::setCurrentCategoryComboboxIndex(int index)
{
    KVComboBoxCategoryFilter* combo = ui->comboBoxCategoryFilter;
    // An index that no longer fits, for instance after a category was removed, falls back to the
    // first entry.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : 0);
}
