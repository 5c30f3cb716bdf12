#include "KVMyLessonsView.h"

#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "KVCLTreeLessonItem.h"
#include "KVCategory.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileCardPreview.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionKeeper.h"
#include "KVLearnSelectionModel.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeViewLearnSelection.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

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
    slotUserDataHasChanged(false);
    ui->setupUi(this);
    ui->tableViewFilecardsHScroll->hide();
    ui->tableViewFilecardsVScroll->hide();
    m_pLearnSelectionModel = new KVLearnSelectionModel();
    m_pLearnSelection = new KVLearnSelectionKeeper(*m_pLearnSelectionModel,
                                                   ui->treeViewCategoryLesson->categoryLessonModel());
    attachModels();
    initConnects();
    ui->treeViewCategoryLesson->viewport()->installEventFilter(this);
    ui->tableViewFilecards->setAlternatingRowColors(true);
    ui->treeViewLearnSelection->viewport()->setAcceptDrops(true);
    readTableStyleSheet();
    ui->tableViewFilecards->horizontalHeader()->setHighlightSections(false);
    ui->comboBoxCategoryFilter->setCurrentIndex(0);
    connect(m_pLearnSelectionModel, &KVLearnSelectionModel::signalGetCategory, this, &KVMyLessonsView::slotGetCategory);
    ui->mediaLessonWidget->hide();
    retranslateUI();
    setAcceptDrops(true);
}

KVMyLessonsView::~KVMyLessonsView()
{
    unsetUser();
    delete m_pLearnSelection;
    delete ui;
    delete m_pLearnSelectionModel;
}

Ui_KVMyLessonsView* KVMyLessonsView::form() const
{
    return ui;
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
    connect(ui->treeViewCategoryLesson, &KVTreeViewCategoryLesson::signalLessonWillBeDeleted, table,
            [table](KVLesson*) { table->fileCardsModel().clear(); });
    connect(ui->comboBoxCategoryFilter, &KVComboBoxCategoryFilter::signalLessonWillBeDeleted, table,
            [table](KVLesson*) { table->fileCardsModel().clear(); });
}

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
            &KVFileCardPreview::slotCurrentFilecardChanged);
    connect(table, &KVTableViewFilecards::signalCurrentFilecardChanged, tree, &KVTreeViewCategoryLesson::slotUpdateView);
    connect(table, &KVTableViewFilecards::signalDataChanged, tree, &KVTreeViewCategoryLesson::slotUpdateView);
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
    connect(tree, &KVTreeViewCategoryLesson::signalDataChanged, this, &KVMyLessonsView::reloadLearnSelection);
    connect(&tree->categoryLessonModel(), &QAbstractItemModel::dataChanged, this,
            &KVMyLessonsView::reloadLearnSelection);
    connect(tree, &KVTreeViewCategoryLesson::signalLessonMove, this, &KVMyLessonsView::slotLessonHasMoved);
    connect(ui->treeViewLearnSelection, &KVTreeViewLearnSelection::signalDeleteItemFromLearnSelection, this,
            &KVMyLessonsView::slotRemoveCurrentItemFromLearnSelection);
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

void KVMyLessonsView::slotUserDataHasChanged(bool)
{
    if (KVUser* user = currentUser())
        user->setModified(true);
}

void KVMyLessonsView::focusOutEvent(QFocusEvent* event)
{
    saveCurrentGuiState();
    QWidget::focusOutEvent(event);
}

void KVMyLessonsView::saveCurrentGuiState()
{
    KVUser* user = currentUser();
    KVCategory* category = user ? user->getCategory(ui->comboBoxCategoryFilter->currentText()) : nullptr;
    if (!category && user && !user->getCategorys().isEmpty())
        category = user->getCategorys().first();
    if (!category) {
        guiState()->setCurrentCategory(nullptr);
    } else {
        KVLesson* lesson = nullptr;
        const QModelIndex lessonIndex = ui->treeViewCategoryLesson->currentIndex();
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
            guiState()->setCurrentFilecard(card);
        }
    }
    guiState()->saveCurrentState();
}

void KVMyLessonsView::saveFilecardChanges()
{
}

void KVMyLessonsView::dropReferencesToUserData()
{
    // The card table, the card view, both trees and the state point into the
    // categories; they let go before the categories are deleted.
    m_pCurrentLesson = nullptr;
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->fileCardEditView->slotCurrentFilecardChanged(nullptr);
    m_pLearnSelectionModel->removeAllTree();
    ui->treeViewCategoryLesson->categoryLessonModel().clear();
    ui->comboBoxCategoryFilter->categoryModel().clear();
    const int categoryKey = guiState()->getSavedCatPK();
    const int lessonKey = guiState()->getSavedLesPK();
    const int cardKey = guiState()->getSavedCardPK();
    guiState()->reset();
    guiState()->setCurrentState(categoryKey, lessonKey, cardKey);
}

void KVMyLessonsView::reloadView()
{
    if (!guiState()->getEditViewNeedsReload())
        return;
    KVUser* user = currentUser();
    dropReferencesToUserData();
    user->clear();
    KVDAOService::getDatabase()->loadAllCategories(user, user->getCategorys());
    ui->comboBoxCategoryFilter->categoryModel().fill(user);
    attachModels();
    ui->tableViewFilecards->learningMethodChanged(KVOptionController::getLearningMethod());
    reloadLearnSelection();
    retranslateUI();
    guiState()->setEditViewNeedsReload(false);
    restoreSavedSelection();
}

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
    if (!category) {
        combo->setCurrentIndex(0);
        combo->slotSetCurrentCategory(0);
        return;
    }
    combo->setCurrentIndex(combo->findText(category->getDisplayTitle(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    combo->slotSetCurrentCategory(combo->currentIndex());
    restoreLessonAndCard(category);
}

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
        if (tree->categoryLessonModel().lessonIndex(lessonIndex, &savedLesson) && lessonIndex.isValid())
            tree->setCurrentIndex(lessonIndex);
    } catch (const KVException&) {
        return;
    }
    KVFileCard savedCard;
    if (!database->loadFilecard(&savedLesson, cardKey, savedCard))
        return;
    KVTableViewFilecards* table = ui->tableViewFilecards;
    KVFileCardsTableModel& model = table->fileCardsModel();
    QModelIndex cardIndex = model.index(0, 0);
    if (savedCard.getLessonForeignKey() == savedLesson.getID()) {
        const QModelIndex found = model.getFilecardIndexFromList(&savedCard);
        if (found.isValid())
            cardIndex = found;
    }
    table->setCurrentIndex(cardIndex);
    m_iCurrentRow = table->currentIndex().row();
}

void KVMyLessonsView::unsetUser()
{
    m_pCurrentLesson = nullptr;
    guiState()->setCurrentCategory(nullptr);
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    ui->fileCardEditView->slotCurrentFilecardChanged(nullptr);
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
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->fileCardEditView->slotCurrentFilecardChanged(nullptr);
    ui->tableViewFilecards->fillWithSearchResults(text, filter);
}

void KVMyLessonsView::slotCategoryChanged(KVCategory* category)
{
    if (category)
        return;
    m_pCurrentLesson = nullptr;
    ui->fileCardEditView->slotCurrentFilecardChanged(nullptr);
    ui->tableViewFilecards->fileCardsModel().clear();
    ui->treeViewCategoryLesson->categoryLessonModel().clear();
    guiState()->setCurrentCategory(nullptr);
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
}

void KVMyLessonsView::treeViewCategoryLessonClicked(KVLesson* lesson)
{
    KVTableViewFilecards* table = ui->tableViewFilecards;
    if (table->width() > 0)
        table->setCurrentSize(table->size());
    emit signalLeaveSearchStatus(QString());
    slotSectionClicked(-1);
    table->fileCardsModel().clear();
    ui->fileCardEditView->slotCurrentFilecardChanged(nullptr);
    table->clearSelection();
    if (lesson) {
        emit signalSetPushButtonFilecardEnabled(true);
        slotSetPushButtonLessonEnabled(true);
        if (!lesson->hasFilecards()) {
            guiState()->setCurrentFilecard(nullptr);
            emit signalSetPlaceholderText(false);
        }
        emit signalSetPlaceholderText(!lesson->hasFilecards());
        if (!lesson->isMultimediaLesson())
            table->fillWithLesson(lesson);
    } else {
        emit signalSetPlaceholderText(true);
        emit signalSetPushButtonFilecardEnabled(false);
        emit signalSetCribTextEmpty();
        if (!guiState()->getCurrentCategory())
            slotSetPushButtonLessonEnabled(false);
    }
    m_pCurrentLesson = lesson;
    m_iCurrentRow = 0;
    if (table->fileCardsModel().rowCount() > 0)
        table->selectRow(0);
    table->updateColumnWidth();
}

void KVMyLessonsView::slotSetPushButtonLessonEnabled(bool enabled)
{
    emit signalSetPushButtonLessonEnabledToMainView(enabled);
    if (!enabled)
        emit signalSetPushButtonFilecardEnabled(false);
}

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
    const QModelIndexList selected = ui->treeViewCategoryLesson->selectionModel()
                                         ? ui->treeViewCategoryLesson->selectionModel()->selectedIndexes()
                                         : QModelIndexList();
    if (selected.isEmpty())
        return;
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
    m_pLearnSelection->lessonMoved(moveFromCategory->getID(), moveToCategory->getID(), lessonToMove);
    // The tree left the moved lesson to the page; the target loads its own copy.
    lessonToMove->deleteLater();
}

void KVMyLessonsView::slotTableRowIndexHasChanged(int row)
{
    m_iCurrentRow = row;
}

void KVMyLessonsView::pageTo(int row)
{
    saveFilecardChanges();
    KVTableViewFilecards* table = ui->tableViewFilecards;
    table->clearSelection();
    m_iCurrentRow = row;
    table->selectRow(row);
    table->scrollTo(table->fileCardsModel().index(row, 0), QAbstractItemView::EnsureVisible);
}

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

void KVMyLessonsView::slotSectionClicked(int column)
{
    KVTableViewFilecards* table = ui->tableViewFilecards;
    if (table->rowAt(0) == -1)
        return;
    if (column == -1) {
        table->sortByColumn(-3, Qt::AscendingOrder);
        m_iSortClickState = 0;
        return;
    }
    if (column != m_iLastSortColumn)
        m_iSortClickState = 0;
    m_iLastSortColumn = column;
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

void KVMyLessonsView::slotTableViewFilecardsScrollBarRangeChanged(int minimum, int maximum)
{
    auto* source = qobject_cast<QScrollBar*>(sender());
    if (!source)
        return;
    QScrollBar* own = source->orientation() == Qt::Horizontal ? ui->tableViewFilecardsHScroll
                                                               : ui->tableViewFilecardsVScroll;
    own->setVisible(minimum != 0 || maximum != 0);
    own->setRange(minimum, maximum);
    own->setPageStep(source->pageStep());
    own->setSingleStep(source->singleStep());
}

void KVMyLessonsView::slotShowOrHideSideBar(bool show)
{
    const int width = ui->verticalLayoutLeft->minimumSize().width();
    ui->splitterOverall->setSizes(show ? QList<int>{width, ui->splitterOverall->width() - width} : QList<int>{0, 1});
}

void KVMyLessonsView::slotShowOrHideListOfFileCards(bool show)
{
    const int half = ui->splitterRight->height() / 2;
    ui->splitterRight->setSizes(show ? QList<int>{half, half} : QList<int>{0, 1});
}

void KVMyLessonsView::slotSetViewToComplete()
{
    KVLesson* lesson = guiState()->getCurrentLesson();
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
