/*
 * Shows the cards of a lesson or the hits of a search in one table and turns clicks, keys, drops
 * and menu choices into model changes, stored states and signals. The model member knows which
 * mode is on, and filling it swaps the position column against the open marker. Selecting a single
 * row writes its card to the shared gui state; sorting and dropping find the row again through
 * that card, not through an index. Box moves and favourites change the card first, then store it,
 * and put the old values back if the store fails. Adding, removing, copying and pasting go to the
 * commands member.
 */
#include "KVTableViewFilecards.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>

#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardUserdata.h"
#include "KVFocusStepKey.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVInternalEventService.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVReportedWrite.h"
#include "KVSettingsService.h"
#include "KVTableViewItem.h"
#include "KVTableviewFilecardsDelegate.h"
#include "KVTranslucentMenu.h"
#include "texts/lessons-views.h"

namespace {

const int MaximumHiddenSections = 5;
// Length of the card menu with the save entry in it. Without that entry it is one less, which is
// how prepareCardMenu() tells the two states apart.
const int SortedMenuEntries = 4;

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

}

KVTableViewFilecards::KVTableViewFilecards(QWidget* parent)
    : QTableView(parent)
    , m_model(this)
    , m_commands(*this)
{
    // Its dates are texts of the program language.
    setLocale(KVSettingsService::programLocale());
    horizontalHeader()->setSectionsMovable(true);
    // The narrow columns are 30 pixels wide.
    horizontalHeader()->setMinimumSectionSize(20);
    setDropIndicatorShown(true);
    setAcceptDrops(true);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &KVTableViewFilecards::slotContextMenu);
    connect(horizontalHeader(), &QHeaderView::sectionCountChanged, this,
            &KVTableViewFilecards::slotSectionCountChanged);
    horizontalHeader()->setStyleSheet(QStringLiteral(
        " QHeaderView::section:hover {background-color: rgb(64,64,64)}  QHeaderView::down-arrow {image: "
        "url(:/images/recources/img/assets/toolbar/addArrow.png);;width: 10px;height: 10px; color:red;} "
        "QHeaderView::up-arrow {image: url(:/images/recources/img/assets/toolbar/removeArrow.png);width: "
        "10px;height: 10px;}"));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
    // The view does not take ownership of an item delegate, so each one gets the table as its
    // parent and is deleted with it.
    setItemDelegateForColumn(KVFileCardsTableModel::ColumnFavourite, new KVTableviewFilecardsDelegate(m_model, this));
    setItemDelegateForColumn(KVFileCardsTableModel::ColumnOpenMarker, new KVTableviewFilecardsDelegate(m_model, this));
    setItemDelegateForColumn(KVFileCardsTableModel::ColumnCardType, new KVTableviewFilecardsDelegate(m_model, this));
    // Without tracking, move events arrive only while a button is held, and the hand cursor set in
    // mouseMoveEvent() would not follow a plain hover.
    setMouseTracking(true);
}

QSize KVTableViewFilecards::minimumSizeHint() const
{
    return QSize(100, 70);
}

KVFileCardsTableModel& KVTableViewFilecards::fileCardsModel()
{
    return m_model;
}

bool KVTableViewFilecards::isInSearchMode() const
{
    return !m_model.isInLessonMode();
}

bool KVTableViewFilecards::isInSortMode() const
{
    return m_model.isInSortMode();
}

// Only keeps the size; the columns take it over at the next updateColumnWidth().
void KVTableViewFilecards::setCurrentSize(QSize size)
{
    m_currentSize = size;
}

void KVTableViewFilecards::updateColumnWidth()
{
    // A width of 100 or less counts as 1000. The rest is then 850, which gives 255 pixels each to
    // entries 3 and 4, 170 each to 6 and 7, and 85 to 8, before the date columns are widened to
    // their content.
    int width = m_currentSize.width();
    if (width <= 100)
        width = 1000;
    const float rest = float(width - 150);
    const QList<QPair<int, int>> widths{
        {0, 50}, {1, 30}, {2, 30}, {3, int(rest * 0.3f)}, {4, int(rest * 0.3f)},
        {7, int(rest * 0.2f)}, {5, 60}, {6, int(rest * 0.2f)}, {8, int(rest * 0.1f)}};
    for (const auto& columnWidth : widths) {
        int width = columnWidth.second;
        // A narrow table would cut the dates short: they keep what they need.
        if (columnWidth.first == KVFileCardsTableModel::ColumnLastLearned
            || columnWidth.first == KVFileCardsTableModel::ColumnDue)
            width = qMax(width, dateColumnContentWidth(columnWidth.first));
        setColumnWidth(horizontalHeader()->visualIndex(columnWidth.first), width);
    }
}

// Measures a sample text in the table's locale, with the time for the last-learned column and the
// date alone otherwise. The result is at least what the column's header needs.
int KVTableViewFilecards::dateColumnContentWidth(int column) const
{
    // Two-digit days and months, and the evening hours, are the widest.
    const QDateTime widest(QDate(2000, 12, 28), QTime(23, 58));
    const QString text = column == KVFileCardsTableModel::ColumnLastLearned
                             ? locale().toString(widest, QLocale::ShortFormat)
                             : locale().toString(widest.date(), QLocale::ShortFormat);
    // The item delegate's text margin on either side, and a little air.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    return qMax(fontMetrics().horizontalAdvance(text) + margins, horizontalHeader()->sectionSizeHint(column));
}

// Columns

void KVTableViewFilecards::slotContextMenu(const QPoint&)
{
    // Built anew for each request, so the check marks show the columns as they are now, even after
    // toggleColumn() has refused to hide one.
    auto* menu = new QMenu(this);
    menu->addAction(KVLanguageText::ui(KVTextId::CardTableColumnsMenuHeading));
    const QList<QPair<qint64, void (KVTableViewFilecards::*)()>> entries{
        {KVTextId::CardTableColumnQuestion, &KVTableViewFilecards::slotHideQuestion},
        {KVTextId::CardTableColumnAnswer, &KVTableViewFilecards::slotHideAnswer},
        {KVTextId::CardTableColumnBox, &KVTableViewFilecards::slotHideStack},
        {KVTextId::CardTableColumnLastLearned, &KVTableViewFilecards::slotHideLastLearned},
        {KVTextId::CardTableColumnDue, &KVTableViewFilecards::slotHideDueOn},
        {KVTextId::CardTableColumnType, &KVTableViewFilecards::slotHideType}};
    // Counts up along with the entries: their order must match the column order from the question
    // on, or a check mark would show the state of another column.
    int column = KVFileCardsTableModel::ColumnQuestion;
    for (const auto& entry : entries) {
        QAction* action = menu->addAction(KVLanguageText::ui(entry.first));
        action->setCheckable(true);
        action->setChecked(!isColumnHidden(column++));
        connect(action, &QAction::triggered, this, entry.second);
    }
    KVTranslucentMenu::getInstance()->apply(*menu);
    menu->exec(QCursor::pos());
    // exec() returns once the menu has closed, so the menu can be released here instead of piling
    // up as a child of the table.
    menu->deleteLater();
}

// The limit counts all hidden sections, including the open marker or position column that the
// current mode hides. In a lesson with the marker and the type column hidden, three more can go; a
// further request then does nothing. Showing a column is not limited.
void KVTableViewFilecards::toggleColumn(int column)
{
    if (isColumnHidden(column))
        showColumn(column);
    else if (horizontalHeader()->hiddenSectionCount() < MaximumHiddenSections)
        hideColumn(column);
}

void KVTableViewFilecards::slotHideQuestion()
{
    toggleColumn(KVFileCardsTableModel::ColumnQuestion);
}

void KVTableViewFilecards::slotHideAnswer()
{
    toggleColumn(KVFileCardsTableModel::ColumnAnswer);
}

void KVTableViewFilecards::slotHideStack()
{
    toggleColumn(KVFileCardsTableModel::ColumnBox);
}

void KVTableViewFilecards::slotHideLastLearned()
{
    toggleColumn(KVFileCardsTableModel::ColumnLastLearned);
}

void KVTableViewFilecards::slotHideDueOn()
{
    toggleColumn(KVFileCardsTableModel::ColumnDue);
}

void KVTableViewFilecards::slotHideType()
{
    toggleColumn(KVFileCardsTableModel::ColumnCardType);
}

// Hides the type column by default as soon as the header gains enough sections to contain it,
// which is when a model supplies its columns. A shrinking count is ignored.
void KVTableViewFilecards::slotSectionCountChanged(int oldCount, int newCount)
{
    if (oldCount < newCount && newCount > KVFileCardsTableModel::ColumnCardType)
        hideColumn(KVFileCardsTableModel::ColumnCardType);
}

// The card menu

void KVTableViewFilecards::setContextMenu(QMenu& menu)
{
    // Keeps a pointer, not a copy: prepareCardMenu() adds its entry to the caller's own menu,
    // which has to outlive its use here.
    m_pContextMenu = &menu;
}

// Adds or removes the save entry according to the sort mode. It goes by the number of actions: 3
// while sorted becomes 4, 4 while unsorted becomes 3, and any other combination stays as it is.
// Giving the menu another permanent entry therefore means changing SortedMenuEntries too.
void KVTableViewFilecards::prepareCardMenu()
{
    if (!m_pContextMenu)
        return;
    const QList<QAction*> actions = m_pContextMenu->actions();
    if (isInSortMode() && actions.size() == SortedMenuEntries - 1) {
        QAction* save = m_pContextMenu->addAction(KVLanguageText::ui(KVTextId::CardTableSaveSortOrder));
        connect(save, &QAction::triggered, this, &KVTableViewFilecards::slotSaveSortOrder);
    } else if (!isInSortMode() && actions.size() == SortedMenuEntries) {
        m_pContextMenu->removeAction(actions.last());
        // The list was taken before the removal, so its last element is still the save action.
        actions.last()->deleteLater();
    }
}

// Shows no menu for search results. The save entry is brought up to date just before the menu
// opens, since the sort mode may have changed since the last time.
void KVTableViewFilecards::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_pContextMenu || isInSearchMode())
        return;
    prepareCardMenu();
    m_pContextMenu->exec(event->globalPos());
}

// Mouse

void KVTableViewFilecards::deselectLastRow()
{
    // Clears the shared current card and tells the listeners, who get a null card. The table's own
    // selection is left to the mouse handling of the base class.
    guiState()->setCurrentFilecard(nullptr);
    emit signalCurrentFilecardChanged(nullptr);
    emit signalSetTextEditsReadOnly(true);
}

void KVTableViewFilecards::toggleFavourite(const QModelIndex& index)
{
    KVFileCard* card = m_model.fileCard(index);
    if (!card)
        return;
    KVFilecardUserdata* userdata = card->getFilecardUserdata();
    // The reminder belongs to marking a card, not to taking the mark away, so it is asked for
    // while the old value still stands.
    if (!userdata->isFavourite())
        KVInternalEventService::instance()->checkIfUserHasToBeRemindedForTheGivenEvent(
            KVConnection::KVInternalEventTypeUserRemindedAboutSpecialFilecardFilterTableviewFilecards,
            KVLanguageText::ui(KVTextId::CardTableFavouriteReminder));
    // Remembered for a failed store: the card then gets back both its favourite mark and its
    // former modified flag, and neither the row update nor the signal follows.
    const bool wasModified = userdata->isModified();
    userdata->setModified(true);
    userdata->setFavourite(!userdata->isFavourite());
    const auto store = [&] { return KVDAOService::getDatabase()->storeFilecardUserdata(*userdata, card->getID()); };
    if (!KVReportedWrite::run(this, store)) {
        userdata->setFavourite(!userdata->isFavourite());
        userdata->setModified(wasModified);
        return;
    }
    m_model.updateRow(index.row(), {});
    emit signalToggleFavourite(userdata->isFavourite());
}

// Points the shared state at the hit's category, lesson and card, then asks for the edit view to
// be reloaded, so that it can open there.
void KVTableViewFilecards::openSearchHit(const QModelIndex& index)
{
    KVFileCard* card = m_model.fileCard(index);
    if (!card)
        return;
    KVLesson lesson;
    KVDAOService::getDatabase()->loadLesson(nullptr, card->getLessonForeignKey(), lesson, false);
    guiState()->setCurrentState(lesson.getCategoryForeignKey(), lesson.getID(), card->getID());
    guiState()->setEditViewNeedsReload(true);
    // The ids are read from the card before this, because the card came from the model that is
    // emptied here.
    m_model.clear();
    emit signalReloadEditView();
}

void KVTableViewFilecards::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // An exact comparison: Control together with Shift does not count as Control alone.
    const bool commandOnly = event->modifiers() == Qt::ControlModifier;
    if (!index.isValid()) {
        if (!commandOnly)
            deselectLastRow();
        QTableView::mousePressEvent(event);
        return;
    }
    // A Control click on the one selected row is about to deselect it in the base class, so the
    // current card is cleared first.
    if (commandOnly && selectionModel()->selectedRows(0).size() == 1
        && selectionModel()->selectedIndexes().contains(index) && event->button() == Qt::LeftButton)
        deselectLastRow();
    // A row chosen by mouse must not send the focus to the question field, so a pending request is
    // dropped before the base class changes the selection.
    m_focusQuestionOnSelect = false;
    if (event->button() == Qt::LeftButton && index.column() == KVFileCardsTableModel::ColumnFavourite) {
        toggleFavourite(index);
    } else if (event->button() == Qt::LeftButton && index.column() == KVFileCardsTableModel::ColumnOpenMarker) {
        openSearchHit(index);
        // The model has been emptied, so the index is stale and the base class must not handle
        // this click. A favourite click, in contrast, goes on and selects its row.
        return;
    }
    QTableView::mousePressEvent(event);
}

void KVTableViewFilecards::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
}

void KVTableViewFilecards::mouseMoveEvent(QMouseEvent* event)
{
    horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The header translates the position into a logical column, so the hand cursor stays with the
    // right columns after they have been dragged elsewhere.
    const int column = horizontalHeader()->logicalIndexAt(event->pos());
    const bool pointing = column == KVFileCardsTableModel::ColumnOpenMarker
        || column == KVFileCardsTableModel::ColumnFavourite;
    setCursor(pointing ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

// Selection

void KVTableViewFilecards::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    const QModelIndexList indexes = selectedIndexes();
    if (!indexes.isEmpty() && indexes.first().isValid()) {
        KVFileCard* card = m_model.fileCard(indexes.first());
        // Only a single selected row changes the current card; while several are selected, the
        // shared state keeps the card it had.
        if (card && selectionModel()->selectedRows(0).size() == 1) {
            guiState()->setCurrentFilecard(card);
            emit signalCurrentFilecardChanged(card);
            // The request is good for one selection: it is reset once served, or later arrow key
            // steps would pull the focus out of the table.
            if (m_focusQuestionOnSelect) {
                emit signalSetFocusOnQuestion();
                m_focusQuestionOnSelect = false;
            }
        }
        scrollTo(indexes.first(), EnsureVisible);
    }
    QTableView::selectionChanged(selected, deselected);
}

void KVTableViewFilecards::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    emit signalCurrentRowChanged(current.row());
    QTableView::currentChanged(current, previous);
    scrollTo(current, EnsureVisible);
}

// Dragging

void KVTableViewFilecards::dragEnterEvent(QDragEnterEvent* event)
{
    QTableView::dragEnterEvent(event);
}

// Looks the current card up in the model, because its row may have changed through a sort or a
// drop. Without a current card, or when the model does not hold it, the selection stays as it is.
void KVTableViewFilecards::selectCurrentCardRow()
{
    KVFileCard* card = guiState()->getCurrentFilecard();
    if (!card)
        return;
    const QModelIndex index = m_model.getFilecardIndexFromList(card);
    if (index.isValid())
        selectRow(index.row());
}

void KVTableViewFilecards::dropEvent(QDropEvent* event)
{
    const QModelIndex target = indexAt(event->pos());
    const QModelIndex current = currentIndex();
    const KVTableViewItem* currentItem = current.isValid() ? m_model.getTableviewItemForCurrentMode(current) : nullptr;
    const KVTableViewItem* targetItem = target.isValid() ? m_model.getTableviewItemForCurrentMode(target) : nullptr;
    // Decided before the base class handles the drop, since the rows may differ afterwards. A drop
    // on empty space, on the current row itself or on a row without a card is no reordering and
    // reports no changed data.
    const bool reorder = target.isValid() && target.row() != current.row() && currentItem && currentItem->data()
        && targetItem && targetItem->data() && !guiState()->isCurrentFilecardNull();
    QTableView::dropEvent(event);
    if (!reorder)
        return;
    // Order ids are the rows after the move: the current card's own row.
    selectCurrentCardRow();
    emit signalDataChanged(true);
}

// Sorting and filling

void KVTableViewFilecards::sortByColumn(int column, Qt::SortOrder order)
{
    // A negative column hides the sort arrow. With -1 the model is not sorted at all, but the
    // current card's row is still selected again; below -2 that selection is skipped too.
    horizontalHeader()->setSortIndicatorShown(column >= 0);
    horizontalHeader()->setSortIndicator(column, order);
    if (column != -1)
        m_model.sort(column, order);
    if (column >= -2)
        selectCurrentCardRow();
}

void KVTableViewFilecards::slotSaveSortOrder()
{
    // Connected just for this one emission. The disconnect below drops all receivers of the
    // signal; without it, a second save would run the model's slot twice.
    connect(this, &KVTableViewFilecards::signalSaveSortOrder, &m_model, &KVFileCardsTableModel::slotSaveSortOrder);
    emit signalSaveSortOrder();
    disconnect(this, &KVTableViewFilecards::signalSaveSortOrder, nullptr, nullptr);
    emit signalResetSortFlag(-1);
    // The lesson is marked for reloading, as the order of its cards has just been saved anew.
    if (KVLesson* lesson = guiState()->getCurrentLesson())
        lesson->setHasToBeReloaded(true);
}

void KVTableViewFilecards::fillWithLesson(KVLesson* lesson)
{
    // The model is filled before columns are shown or hidden. The open marker leads from a hit to
    // its lesson and has no use here, while the position column returns after a search.
    m_model.fillWithLesson(lesson);
    hideColumn(KVFileCardsTableModel::ColumnOpenMarker);
    showColumn(KVFileCardsTableModel::ColumnPosition);
}

void KVTableViewFilecards::fillWithSearchResults(QString text, QFlags<KVMainviewNamespace::SearchFilter> filters)
{
    m_model.fillWithSearchResults(text, filters);
    showColumn(KVFileCardsTableModel::ColumnOpenMarker);
    horizontalHeader()->setSectionResizeMode(KVFileCardsTableModel::ColumnOpenMarker, QHeaderView::Fixed);
    hideColumn(KVFileCardsTableModel::ColumnPosition);
}

// Detaches the model as well as emptying it, so the table has no columns until a model is set
// again.
void KVTableViewFilecards::resetModel()
{
    m_model.clear();
    setModel(nullptr);
}

void KVTableViewFilecards::learningMethodChanged(KVLearningMethod newLearningMethod)
{
    m_model.learningMethodChanged(newLearningMethod);
}

// Boxes

// A card whose state could not be stored keeps the states it had.
bool KVTableViewFilecards::moveFilecardToBox(KVFileCard* card, int box)
{
    // A copy of all states, taken before the first change, so that a failed store can be undone as
    // a whole.
    const QList<KVFilecardLearningMethod> states = card->getLearningMethod();
    const KVLearningMethod method = KVOptionController::getLearningMethod();
    card->setBoxNr(box, method);
    // Under the random method, a card put into box 1 also loses its activation in the learning
    // engine.
    if (method == KVLearningMethod::instanceRandom() && box == 1)
        card->setLearnEngineActivationStatus(false, method.getID());
    KVFilecardLearningMethod* record = nullptr;
    // A card without a record for this method has nothing to store and counts as moved.
    if (!card->getFilecardLearningMethod(method, record))
        return true;
    const int epochYear = QDateTime::fromMSecsSinceEpoch(0).toLocalTime().date().year();
    // A last-learned date in the epoch's year stands for a card not yet learned, which gets its
    // date set now. Both years are taken in local time: five hours west of UTC the epoch falls in
    // 1969, and so does an unset date, so they still match.
    if (record->getLastLearned().toLocalTime().date().year() == epochYear)
        card->setFilecardLearnMethodLastLearnedDate(method.getID());
    // Fetched again after the date may have been set, so that the record to be stored is the
    // card's present one.
    card->getFilecardLearningMethod(method, record);
    if (KVDAOService::getDatabase()->storeFilecardLearningMethod(record, card->getID(), true))
        return true;
    card->setLearningMethod(states);
    return false;
}

// The first card that cannot be stored ends the move, with one message.
void KVTableViewFilecards::moveFilecardsToBox(const QList<KVFileCard*>& cards, int box)
{
    // Cards moved before the failing one keep their new box, and the ones after it are not
    // touched.
    KVReportedWrite::run(this, [&] {
        for (KVFileCard* card : cards) {
            if (!moveFilecardToBox(card, box))
                return false;
        }
        return true;
    });
    // Runs after a failure too, because some of the cards may already have changed.
    m_model.triggerUpdate();
}

void KVTableViewFilecards::moveCurrentSelectionToNewBox(int box)
{
    QList<KVFileCard*> cards;
    // Asks for the selected rows by column 0, so each card is collected once and not once per
    // cell; rows without a card are skipped.
    for (const QModelIndex& index : selectionModel()->selectedRows(0)) {
        if (KVFileCard* card = m_model.fileCard(index))
            cards.append(card);
    }
    moveFilecardsToBox(cards, box);
}

void KVTableViewFilecards::moveAllFCToNewBox(int box)
{
    QList<KVFileCard*> cards;
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (KVFileCard* card = m_model.fileCard(m_model.index(row, 0)))
            cards.append(card);
    }
    moveFilecardsToBox(cards, box);
}

// Card commands

void KVTableViewFilecards::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete) {
        menuActionRemoveFilecard();
        return;
    }
    // As from the card's editors, Control+Tab leaves the table at once.
    if (KVFocusStepKey::isFocusStep(event)) {
        // Calls the QWidget version by name, because this class's own override would step to the
        // next card instead of leaving the table.
        QWidget::focusNextPrevChild(!KVFocusStepKey::isBackward(event));
        return;
    }
    QTableView::keyPressEvent(event);
}

// The rows are selected whole: Tab steps from card to card, never sideways
// through the columns, and past the last card, or before the first, on to
// the next widget.
bool KVTableViewFilecards::focusNextPrevChild(bool next)
{
    const QModelIndex current = currentIndex();
    // With ten cards, Tab on row 9 gives 10 and Shift+Tab on row 0 gives -1; both go on to another
    // widget. The check for a valid current index comes before model() is used, which matters
    // after resetModel().
    const int row = current.row() + (next ? 1 : -1);
    if (!hasFocus() || !current.isValid() || row < 0 || row >= model()->rowCount())
        return QWidget::focusNextPrevChild(next);
    selectionModel()->setCurrentIndex(model()->index(row, current.column()),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Takes effect at the next selection of a single card, unless a mouse press on a row cancels it
// first.
void KVTableViewFilecards::setFocusQuestionOnSelect(bool focus)
{
    m_focusQuestionOnSelect = focus;
}

void KVTableViewFilecards::menuActionAddFileCard()
{
    m_commands.addFileCard();
}

bool KVTableViewFilecards::stepToFilecard(bool forward)
{
    return m_commands.stepToFilecard(forward);
}

void KVTableViewFilecards::menuActionRemoveFilecard()
{
    m_commands.removeFilecards();
}

void KVTableViewFilecards::menuActionCopyFilecardSelection()
{
    m_commands.copySelection();
}

void KVTableViewFilecards::menuActionPasteFilecard()
{
    m_commands.paste();
}

void KVTableViewFilecards::slotLessonWillBeDeleted(KVLesson* lesson)
{
    m_commands.lessonWillBeDeleted(lesson);
}
