/*
 * Shows the options of a card as table rows, for editing or for learning, and while editing writes
 * ticks and texts back into them. The item at index n of m_items belongs to table row n, so both
 * are extended and shortened together and the rest is renumbered after a removal. showCard empties
 * the table in the old mode, switches m_learn and fills it again. A card without options gets one
 * row whose option the widget owns until the user edits or ticks it or adds another; then the card
 * takes it over. While learning, checkGivenAnswers compares the ticks with the options.
 */
#include "KVMultipleChoiceWidget.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTimer>
#include <QtDebug>

#include "EraseFocusDottedRectangleDelegate.h"
#include "KVConnection.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFocusStepKey.h"
#include "KVLanguageText.h"
#include "KVMultipleChoiceItem.h"
#include "KVMultipleChoiceOption.h"
#include "KVRandomSource.h"
#include "KVTableWidget.h"
#include "KVTextEdit.h"
#include "KVTranslucentMenu.h"
#include "texts/editor-input.h"
#include "texts/learnview.h"

namespace {
// Must equal the property name that KVMultipleChoiceItem::initCheckboxByRow sets on the check box.
const char* RowProperty = "row";
// Set by checkGivenAnswers on the check boxes; a style sheet rule that selects on it takes effect
// once the box is polished again.
const char* CorrectProperty = "isCorrect";
const char* MissingCellMessage = "ERROR: QTableWidget.cellWidget is 0";
const int DefaultSectionSize = 10;
}

KVMultipleChoiceWidget::KVMultipleChoiceWidget(QWidget* parent)
    : QWidget(parent)
    , m_pStandaloneAnswerEdit(new KVTextEdit)
    , m_pStandaloneCommentEdit(new KVTextEdit)
{
    ui.setupUi(this);
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    table->setShowGrid(true);
    for (QHeaderView* header : {table->horizontalHeader(), table->verticalHeader()}) {
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setDefaultSectionSize(DefaultSectionSize);
    }
    table->setColumnWidth(0, DefaultSectionSize);
    table->setItemDelegate(new EraseFocusDottedRectangleDelegate(table));
    m_pStandaloneAnswerEdit->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    m_pStandaloneCommentEdit->setTextEditType(KVConnection::KVTextEditTypeAnswer);
    // Until a card is first shown, the getters return these standalone editors. clear then sets
    // the current editors to null, and afterwards they point only into rows. The standalone pair
    // has no parent and is deleted in the destructor.
    m_pCurrentAnswerEdit = m_pStandaloneAnswerEdit;
    m_pCurrentCommentEdit = m_pStandaloneCommentEdit;
    connect(table, &QWidget::customContextMenuRequested, this, &KVMultipleChoiceWidget::slotContextMenu);
    connect(table, &KVTableWidget::focusLost, this, &KVMultipleChoiceWidget::slotTableLostFocus);
    connect(table, &QTableWidget::itemClicked, this,
            QOverload<QTableWidgetItem*>::of(&KVMultipleChoiceWidget::slotCurrentTableWidgetChanged));
    connect(table, &KVTableWidget::signalToggleCurrentItemCheckbox, this,
            &KVMultipleChoiceWidget::slotToggleCurrentCheckbox);
    // The table and each row's editors share this filter, so the keys that step the focus out of
    // the options are handled in one place.
    table->installEventFilter(this);
    setFocusStops();
    retranslateUI();
}

KVMultipleChoiceWidget::~KVMultipleChoiceWidget()
{
    // The table outlives this part of the widget: closing a shown widget
    // moves the focus, and the table's focus loss must not reach it here.
    disconnect(ui.tableWidgetMultipleChoice, nullptr, this, nullptr);
    // The items have no parent and are owned through this list; their visible parts belong to the
    // table as cell widgets.
    qDeleteAll(m_items);
    delete m_pStandaloneAnswerEdit;
    delete m_pStandaloneCommentEdit;
}

QSize KVMultipleChoiceWidget::sizeHint() const
{
    return QSize(10000, 0);
}

QSize KVMultipleChoiceWidget::minimumSizeHint() const
{
    return QSize(0, 0);
}

void KVMultipleChoiceWidget::setEditToolbar(KVEditToolbar* toolbar)
{
    m_pEditToolbar = toolbar;
}

void KVMultipleChoiceWidget::setMediaContainer(KVMediaContainer* container)
{
    m_pMediaContainer = container;
}

KVFileCard* KVMultipleChoiceWidget::getCurrentFileCard() const
{
    return m_pCard;
}

void KVMultipleChoiceWidget::retranslateUI()
{
    ui.labelPossibleAnswers->setText(KVLanguageText::ui(KVTextId::LearnOptionsHeading));
}

void KVMultipleChoiceWidget::setCurrentFileCard(KVFileCard* card)
{
    showCard(card, false);
}

void KVMultipleChoiceWidget::setCurrentFileCardForLearn(KVFileCard* card)
{
    showCard(card, true);
}

void KVMultipleChoiceWidget::showCard(KVFileCard* card, bool learn)
{
    // With a null card the table ends up empty, but m_pCard keeps the card shown before.
    if (card)
        m_pCard = card;
    // Cleared in the mode the rows were made in, so editing rows leave the toolbar.
    clear();
    m_learn = learn;
    // The stops depend on m_learn, so they are set after the mode has changed.
    setFocusStops();
    ui.tableWidgetMultipleChoice->clear();
    // A card of another type leaves the table empty.
    if (card && card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice)
        fillMCTable();
    retranslateUI();
    workaroundMissingPadding();
}

void KVMultipleChoiceWidget::clear()
{
    // The items go first: their editors sit in cell widgets that removeRow destroys, and they are
    // still used here. The unstored option follows, once no item points to it any more.
    clearTextEdits();
    dropUnstoredOption();
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    // Going from the bottom up, no remaining row changes its number during the loop.
    for (int row = table->rowCount() - 1; row >= 0; --row)
        table->removeRow(row);
    table->clearContents();
    m_pCurrentItem = nullptr;
    invalidateCurrentEdits();
}

void KVMultipleChoiceWidget::clearTextEdits()
{
    // The toolbar must let go of the editors before they are destroyed. m_learn still describes
    // the rows being removed, since showCard changes it only after clear.
    if (!m_learn && !m_items.isEmpty())
        unregisterAllFromToolbar();
    while (!m_items.isEmpty()) {
        // Taken out of the list before it is deleted, so that m_items never holds a dangling
        // pointer.
        KVMultipleChoiceItem* item = m_items.takeFirst();
        item->getAnswerEdit()->clear();
        item->getExplanationEdit()->clear();
        delete item;
    }
    m_pCurrentItem = nullptr;
    // Null tells the receivers that no editor is current any more.
    emit signalTexteditChanged(nullptr);
}

// While learning the rows show the options shuffled; the card keeps the author's order.
QList<KVMultipleChoiceOption*> KVMultipleChoiceWidget::rowOrder() const
{
    // This is a list of its own, so shuffling it does not reorder the card. Only the pointers are
    // copied: the rows work on the card's own option objects.
    QList<KVMultipleChoiceOption*> options = m_pCard->getOptions_const();
    if (m_learn) {
        KVRandomSource random;
        std::shuffle(options.begin(), options.end(), random.generator());
    }
    return options;
}

void KVMultipleChoiceWidget::fillMCTable()
{
    m_pCurrentItem = nullptr;
    invalidateCurrentEdits();
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    table->clearContents();
    table->setRowCount(0);
    const QList<KVMultipleChoiceOption*> options = rowOrder();
    for (KVMultipleChoiceOption* option : options)
        appendRow(option);
    // This guarantees at least one row, which m_items.first() below relies on, as first() must not
    // be called on an empty list.
    if (options.isEmpty())
        showUnstoredOption();
    table->selectRow(0);
    setCurrentMCItem(m_items.first());
    if (m_pCurrentItem)
        emit signalTexteditChanged(m_pCurrentItem->getAnswerEdit());
    // Lays the rows out at once and clears the pending flag, so a relayout queued while the rows
    // were filled does nothing when its timer fires.
    slotContentChangedUpdateView();
}

void KVMultipleChoiceWidget::showUnstoredOption()
{
    // The option is not passed to addOption here, so merely showing a card without options stores
    // none in it.
    m_pUnstoredOption = new KVMultipleChoiceOption(m_pCard);
    appendRow(m_pUnstoredOption);
    ui.tableWidgetMultipleChoice->resizeRowsToContents();
}

void KVMultipleChoiceWidget::adoptUnstoredOption()
{
    // signalOptionEdited arrives here for every saved text, so usually there is nothing left to
    // adopt.
    if (!m_pUnstoredOption)
        return;
    m_pCard->addOption(m_pUnstoredOption);
    // From here on the card holds the option; a pointer left behind would make dropUnstoredOption
    // delete it.
    m_pUnstoredOption = nullptr;
}

void KVMultipleChoiceWidget::dropUnstoredOption()
{
    // After an adoption this is null, and deleting null does nothing.
    delete m_pUnstoredOption;
    m_pUnstoredOption = nullptr;
}

KVMultipleChoiceItem* KVMultipleChoiceWidget::appendRow(KVMultipleChoiceOption* option)
{
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    // The count before the insertion is the new row's index: with three rows present the new one
    // is row 3, which is also the index its item gets in m_items.
    const int row = table->rowCount();
    table->insertRow(row);
    auto* item = new KVMultipleChoiceItem(option, m_pMediaContainer, m_learn, nullptr);
    // While learning the box stays unticked, since a tick taken from the option would give the
    // answer away.
    if (!m_learn) {
        // Set before the check box is wired, so this reports nothing.
        item->getCheckboxRightWrong()->setCheckState(option->isTrue() ? Qt::Checked : Qt::Unchecked);
        refreshWidgetStyle(item->getCheckboxRightWrong());
    }
    connectEditorMenus(item);
    for (KVTextEdit* edit : {item->getAnswerEdit(), item->getExplanationEdit()}) {
        // Reached through the widget's own stop, never on their own.
        if (!m_learn)
            edit->setFocusPolicy(Qt::ClickFocus);
        edit->installEventFilter(this);
    }
    // Connects the check box, so it has to follow the initial tick above; otherwise filling the
    // table would count as a change by the user.
    initMultipleChoiceItem(item, row);
    setCellWidgets(item, row);
    initTableWidgetItems(row);
    return item;
}

void KVMultipleChoiceWidget::connectEditorMenus(KVMultipleChoiceItem* item)
{
    // Both editors send the same two requests without saying which row they mean; rowToRemove
    // finds that out through isToDelete.
    for (KVTextEdit* edit : {item->getAnswerEdit(), item->getExplanationEdit()}) {
        connect(edit, &KVTextEdit::signalMCAdd, this, &KVMultipleChoiceWidget::slotAddAnswer, Qt::UniqueConnection);
        connect(edit, &KVTextEdit::signalMCRemove, this, &KVMultipleChoiceWidget::slotRemoveAnswer,
                Qt::UniqueConnection);
    }
}

void KVMultipleChoiceWidget::initMultipleChoiceItem(KVMultipleChoiceItem* item, int row)
{
    item->initConnects();
    item->initCheckboxByRow(row);
    connect(item->getCheckboxRightWrong(), &QCheckBox::toggled, this, &KVMultipleChoiceWidget::slotCheckBoxToggled);
    // While learning the button stays hidden until enableExplanationPushbutton shows it again.
    if (m_learn)
        item->hideInfoButton();
    else
        registerWithToolbar(item);
    // itemOfRow uses the row as an index into this list, so the item must be appended in step with
    // the table row.
    m_items.append(item);
    connect(item, &KVMultipleChoiceItem::signalActivated, this,
            QOverload<KVMultipleChoiceItem*, KVTextEdit*>::of(&KVMultipleChoiceWidget::slotCurrentTableWidgetChanged));
    connect(item, &KVMultipleChoiceItem::signalContentChanged, this,
            &KVMultipleChoiceWidget::scheduleContentRelayout);
    connect(item, &KVMultipleChoiceItem::signalExplanationVisible, this,
            &KVMultipleChoiceWidget::slotExplanationVisible);
    connect(item, &KVMultipleChoiceItem::signalScrollpointChanged, ui.tableWidgetMultipleChoice,
            &KVTableWidget::processScrollEvent);
    connect(item, &KVMultipleChoiceItem::signalOptionEdited, this, &KVMultipleChoiceWidget::adoptUnstoredOption);
}

void KVMultipleChoiceWidget::setCellWidgets(KVMultipleChoiceItem* item, int row)
{
    // The table takes ownership of both widgets and destroys them with the row; the item keeps
    // only pointers to them.
    ui.tableWidgetMultipleChoice->setCellWidget(row, 0, item->getCheckboxWidget());
    ui.tableWidgetMultipleChoice->setCellWidget(row, 1, item->getInputWidget());
}

void KVMultipleChoiceWidget::initTableWidgetItems(int row)
{
    auto* checkboxItem = new QTableWidgetItem;
    // An item without flags is neither enabled nor selectable, which leaves column 1 as the cell
    // to select. The check box is a widget of its own and is not affected.
    checkboxItem->setFlags(Qt::NoItemFlags);
    ui.tableWidgetMultipleChoice->setItem(row, 0, checkboxItem);
    ui.tableWidgetMultipleChoice->setItem(row, 1, new QTableWidgetItem);
}

// On the learn page there is no toolbar and every toolbar call is skipped.
void KVMultipleChoiceWidget::registerWithToolbar(KVMultipleChoiceItem* item)
{
    if (!m_pEditToolbar)
        return;
    m_pEditToolbar->addMCEdit(item->getAnswerEdit());
    m_pEditToolbar->addMCEdit(item->getExplanationEdit());
}

void KVMultipleChoiceWidget::unregisterFromToolbar(KVMultipleChoiceItem* item)
{
    if (!m_pEditToolbar)
        return;
    m_pEditToolbar->removeMCEdit(item->getAnswerEdit());
    m_pEditToolbar->removeMCEdit(item->getExplanationEdit());
}

void KVMultipleChoiceWidget::unregisterAllFromToolbar()
{
    if (m_pEditToolbar)
        m_pEditToolbar->removeAllMCEdits();
}

void KVMultipleChoiceWidget::invalidateToolbarEdit()
{
    if (m_pEditToolbar)
        m_pEditToolbar->invalidateCurrentActiveEdit();
}

void KVMultipleChoiceWidget::activateInToolbar(KVTextEdit* edit)
{
    if (m_pEditToolbar)
        m_pEditToolbar->setCurrentMCEditActive(edit);
}

void KVMultipleChoiceWidget::slotAddAnswer()
{
    if (!m_pCard)
        return;
    // On a card without options the row already on show is stored first, so one add leaves two
    // options in the card, one for each row.
    adoptUnstoredOption();
    auto* option = new KVMultipleChoiceOption(m_pCard);
    m_pCard->addOption(option);
    KVMultipleChoiceItem* item = appendRow(option);
    setCurrentMCItem(item);
    // The row heights must be settled before the table scrolls to its bottom further down.
    ui.tableWidgetMultipleChoice->resizeRowsToContents();
    item->getAnswerEdit()->setFocus();
    emit signalTexteditChanged(item->getAnswerEdit());
    emit signalMCAnswerAdded();
    ui.tableWidgetMultipleChoice->scrollTableToBottom();
    highlightCurrentItem();
    ui.tableWidgetMultipleChoice->selectRow(item->getRow());
}

// The row whose editor chose its own remove entry, else the current row; -1 for none.
int KVMultipleChoiceWidget::rowToRemove() const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->getAnswerEdit()->isToDelete() || m_items.at(row)->getExplanationEdit()->isToDelete())
            return row;
    }
    // The list holds no null, so a missing current item gives -1 here as well.
    return m_items.indexOf(m_pCurrentItem);
}

void KVMultipleChoiceWidget::slotRemoveAnswer()
{
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    // The last row cannot be removed, so a multiple-choice card on show keeps a row to type in.
    if (table->rowCount() <= 1)
        return;
    const int row = rowToRemove();
    if (row < 0)
        return;
    KVMultipleChoiceItem* item = m_items.at(row);
    m_pCurrentItem = item;
    // With two or more rows there is no unstored option left, because slotAddAnswer adopts it
    // before it adds a row. The option removed here is therefore one that was handed to the card.
    m_pCard->removeOption(item->getAccordingOption());
    // Has to come before removeRow, which destroys the editors the toolbar still refers to.
    unregisterFromToolbar(item);
    table->removeRow(row);
    m_items.removeAt(row);
    // Rows below the removed one have moved up: after removing row 1 of four, the old rows 2 and 3
    // become 1 and 2.
    for (int i = 0; i < m_items.size(); ++i)
        m_items.at(i)->initCheckboxByRow(i);
    // A removed option is reported through the same flag as a changed tick.
    m_checkChanged = true;
    delete item;
    m_pCurrentItem = nullptr;
    // The current editors may have belonged to the removed row, so they are dropped before
    // anything can ask for them.
    invalidateCurrentEdits();
    invalidateToolbarEdit();
    table->updateTablewidgetGeometry();
    if (m_items.isEmpty())
        return;
    // The row that moved up into the gap becomes current, or the new last row if the last was
    // removed: with three rows, removing row 2 leaves two, and qMin(2, 1) selects row 1.
    KVMultipleChoiceItem* next = m_items.at(qMin(row, m_items.size() - 1));
    table->selectRow(next->getRow());
    setCurrentMCItem(next);
    activateInToolbar(next->getAnswerEdit());
    emit signalTexteditChanged(next->getAnswerEdit());
    emit signalMCAnswerRemoved();
    highlightCurrentItem();
}

void KVMultipleChoiceWidget::slotCurrentTableWidgetChanged(KVMultipleChoiceItem* item, KVTextEdit* currentActive)
{
    if (!currentActive)
        return;
    // The current item is set before the signal, so a receiver that asks for the current editors
    // already gets those of the new row.
    setCurrentMCItem(item);
    ui.tableWidgetMultipleChoice->selectRow(item->getRow());
    emit signalTexteditChanged(currentActive);
    highlightCurrentItem();
}

void KVMultipleChoiceWidget::slotCurrentTableWidgetChanged(QTableWidgetItem* tableItem)
{
    // Serves clicks on the table cell itself; clicks in an editor arrive through signalActivated.
    // A null table item becomes row -1, for which itemOfRow returns null.
    KVMultipleChoiceItem* item = itemOfRow(tableItem ? tableItem->row() : -1);
    if (item)
        slotCurrentTableWidgetChanged(item, item->getAnswerEdit());
}

void KVMultipleChoiceWidget::setCurrentMCItem(KVMultipleChoiceItem* item)
{
    // The item and both editors change together, so that the getters refer to the current row. The
    // item must not be null.
    m_pCurrentItem = item;
    m_pCurrentAnswerEdit = item->getAnswerEdit();
    m_pCurrentCommentEdit = item->getExplanationEdit();
}

void KVMultipleChoiceWidget::highlightCurrentItem()
{
    if (m_learn)
        return;
    // The previously highlighted row is not remembered, so all rows are reset before the current
    // one is marked.
    for (KVMultipleChoiceItem* item : qAsConst(m_items))
        item->setnormal();
    if (m_pCurrentItem)
        m_pCurrentItem->setHighlighted();
}

void KVMultipleChoiceWidget::invalidateCurrentEdits()
{
    m_pCurrentAnswerEdit = nullptr;
    m_pCurrentCommentEdit = nullptr;
}

void KVMultipleChoiceWidget::slotCheckBoxToggled(bool toggled)
{
    // sender() is the check box that was toggled, so this slot works only when called through its
    // signal.
    const int row = sender()->property(RowProperty).toInt();
    KVMultipleChoiceItem* item = itemOfRow(row);
    if (!item)
        return;
    ui.tableWidgetMultipleChoice->selectRow(row);
    if (!m_learn) {
        // The tick is written before the adoption, so the card receives an option that already
        // carries it.
        item->getAccordingOption()->setTrue(toggled);
        adoptUnstoredOption();
        m_checkChanged = true;
        emit signalCheckChanged();
        return;
    }
    KVTextEdit* answer = item->getAnswerEdit();
    if (answer->toPlainText().isEmpty())
        return;
    // While learning a tick changes no option; it only sets the whole answer in bold.
    answer->setBold(toggled, QTextCursor::Document);
    // The bold format marks the document as modified; without this reset takeModifiedOptionTexts
    // would take it for an edit by the user.
    answer->document()->setModified(false);
}

void KVMultipleChoiceWidget::slotToggleCurrentCheckbox()
{
    if (!m_pCurrentItem)
        return;
    QCheckBox* checkBox = m_pCurrentItem->getCheckboxRightWrong();
    // The box is disabled after the answers were checked and in read-only mode, and the keyboard
    // must not get past that.
    if (!checkBox->isEnabled())
        return;
    // Changing the state emits toggled, so this takes the same path through slotCheckBoxToggled as
    // a click.
    checkBox->setCheckState(checkBox->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    refreshWidgetStyle(checkBox);
}

void KVMultipleChoiceWidget::slotTableLostFocus()
{
    // The flag is not reset here: each loss of focus reports again until
    // setCheckChangedFlag(false) is called.
    if (m_checkChanged)
        emit signalCheckChanged();
}

bool KVMultipleChoiceWidget::checkGivenAnswers()
{
    // The boxes are locked first, so the ticks being judged cannot be changed afterwards.
    setCheckable(false);
    bool allRight = true;
    for (int row = 0; row < rowCount(); ++row) {
        QCheckBox* checkBox = checkBoxOfRow(row);
        if (!checkBox)
            continue;
        const bool ticked = checkBox->checkState() == Qt::Checked;
        const bool right = optionOfRow(row)->isTrue();
        if (ticked != right)
            allRight = false;
        // Rows that are ticked or should be ticked get a mark. A wrong tick is marked false, a
        // right option true even if it was missed, and a wrong option left unticked gets none. A
        // missed option still makes the result false.
        if (ticked || right) {
            checkBox->setProperty(CorrectProperty, right);
            refreshWidgetStyle(checkBox);
        }
    }
    // Column 0 holds items without flags, so the answer cell of the first row is made current.
    if (QTableWidgetItem* answerItem = ui.tableWidgetMultipleChoice->item(0, 1))
        ui.tableWidgetMultipleChoice->setCurrentItem(answerItem);
    return allRight;
}

void KVMultipleChoiceWidget::setCheckable(bool checkable)
{
    for (int row = 0; row < rowCount(); ++row) {
        if (!ui.tableWidgetMultipleChoice->cellWidget(row, 0)) {
            qDebug() << MissingCellMessage;
            continue;
        }
        if (QCheckBox* checkBox = checkBoxOfRow(row))
            checkBox->setEnabled(checkable);
    }
}

void KVMultipleChoiceWidget::enableExplanationPushbutton(bool on)
{
    for (KVMultipleChoiceItem* item : qAsConst(m_items)) {
        // When switching on, rows without an explanation keep their button as it is; switching off
        // hides the button in every row.
        if (on && item->getAccordingOption()->getPlainTextExplanation().isEmpty())
            continue;
        item->getShowExplanationButton()->setVisible(on);
        item->getShowExplanationButton()->setEnabled(on);
    }
}

void KVMultipleChoiceWidget::saveCurrentlyCheckedItems()
{
    for (int row = 0; row < rowCount(); ++row) {
        QCheckBox* checkBox = checkBoxOfRow(row);
        if (checkBox && checkBox->isChecked())
            m_rememberedOptionIds.append(optionOfRow(row)->getID());
    }
}

void KVMultipleChoiceWidget::checkCurrentlyCheckedItems()
{
    for (int optionId : qAsConst(m_rememberedOptionIds)) {
        for (KVMultipleChoiceItem* item : qAsConst(m_items)) {
            // A negative id is never matched, so it cannot restore a tick on some other option
            // that has a negative id too.
            if (optionId < 0 || item->getAccordingOption()->getID() != optionId)
                continue;
            setCurrentMCItem(item);
            // toggle inverts the tick instead of setting it, so the rows must be freshly filled
            // and unticked, as they are after showing a card for learning.
            item->getCheckboxRightWrong()->toggle();
            break;
        }
    }
    // Saving only appends, so the list is emptied here to keep old ids out of the next round.
    m_rememberedOptionIds.clear();
}

KVTextEdit* KVMultipleChoiceWidget::getAnswerBrowser() const
{
    return m_pCurrentAnswerEdit;
}

KVTextEdit* KVMultipleChoiceWidget::getCommentBrowser() const
{
    return m_pCurrentCommentEdit;
}

// Not only the current row's: an editor reached by the keyboard, or a row the
// context menu made current, may hold what was typed elsewhere.
bool KVMultipleChoiceWidget::takeModifiedOptionTexts()
{
    bool answerTaken = false;
    bool explanationTaken = false;
    for (KVMultipleChoiceItem* item : qAsConst(m_items)) {
        if (item->getAnswerEdit()->document()->isModified()) {
            // Calling the slot directly stores the text without waiting for the editor's own
            // signal, and through signalOptionEdited it also adopts an unstored option. The
            // modified flag is left as it is.
            item->slotAnswerTextChanged();
            answerTaken = true;
        }
        if (item->getExplanationEdit()->document()->isModified()) {
            item->slotExplanationTextChanged();
            explanationTaken = true;
        }
    }
    // Sent once for all rows, and only for explanations; changed answers reach the caller through
    // the return value.
    if (explanationTaken)
        emit signalMCTextMustBeChanged();
    return answerTaken || explanationTaken;
}

bool KVMultipleChoiceWidget::getCheckChangedFlag() const
{
    return m_checkChanged;
}

void KVMultipleChoiceWidget::setCheckChangedFlag(bool changed)
{
    m_checkChanged = changed;
}

void KVMultipleChoiceWidget::setReadOnlyMode(bool locked)
{
    // Remembered for the keys and the context menu. The editors and boxes are locked only in rows
    // that exist now, as appendRow does not look at this flag, so call this after the card is
    // shown.
    m_readOnly = locked;
    for (KVMultipleChoiceItem* item : qAsConst(m_items)) {
        for (KVTextEdit* edit : {item->getAnswerEdit(), item->getExplanationEdit()}) {
            edit->lockContent(locked);
            edit->setEnabled(!locked);
        }
    }
    setCheckable(!locked);
}

void KVMultipleChoiceWidget::makeTableVisible()
{
    setTableShown(true);
}

void KVMultipleChoiceWidget::makeTableInvisible()
{
    setTableShown(false);
}

void KVMultipleChoiceWidget::toggleTableInvisible()
{
    setTableShown(!ui.tableWidgetMultipleChoice->isVisible());
}

void KVMultipleChoiceWidget::setTableShown(bool shown)
{
    ui.tableWidgetMultipleChoice->setVisible(shown);
    ui.labelPossibleAnswers->setVisible(shown);
}

void KVMultipleChoiceWidget::slotContextMenu(const QPoint& pos)
{
    if (m_learn)
        return;
    const QModelIndex index = ui.tableWidgetMultipleChoice->indexAt(pos);
    auto* menu = new QMenu(this);
    menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuAddOption), this, &KVMultipleChoiceWidget::slotAddAnswer);
    // Removal is offered under the same condition that slotRemoveAnswer checks: more than one row
    // must exist.
    if (index.isValid() && rowCount() > 1) {
        // The row and its editors together, so that a later store takes the
        // editor it tested.
        setCurrentMCItem(itemOfRow(index.row()));
        // The slot is given no row; rowToRemove falls back on the current item set just above.
        menu->addAction(KVLanguageText::ui(KVTextId::EditorMenuRemoveOption), this,
                        &KVMultipleChoiceWidget::slotRemoveAnswer);
    }
    // In read-only mode the menu still opens, but none of its entries can be chosen.
    menu->setEnabled(!m_readOnly);
    KVTranslucentMenu::getInstance()->apply(*menu);
    // exec returns only when the menu has closed, so a chosen slot has run by the time the menu is
    // released.
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

// Every editor of a card being shown reports its size: one relayout of all
// rows after them, not one each.
void KVMultipleChoiceWidget::scheduleContentRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    // A timer of 0 fires when control returns to the event loop, after the reports of the current
    // run. With this as its context it is dropped if the widget is destroyed first. The flag is
    // tested again because a direct relayout may have come in between.
    QTimer::singleShot(0, this, [this] {
        if (m_relayoutPending)
            slotContentChangedUpdateView();
    });
}

void KVMultipleChoiceWidget::slotContentChangedUpdateView()
{
    m_relayoutPending = false;
    ui.tableWidgetMultipleChoice->resizeRowsToContents();
    ui.tableWidgetMultipleChoice->resizeColumnToContents(0);
}

void KVMultipleChoiceWidget::slotExplanationVisible(bool)
{
    // Runs at once instead of through the timer; the item sends its signal after it has set the
    // new heights, so they can be measured here.
    slotContentChangedUpdateView();
}

void KVMultipleChoiceWidget::setFocusOnCurrentEditor()
{
    if (m_pCurrentItem)
        m_pCurrentItem->getCurrentActiveEdit()->setFocus();
}

// Resizing the table once out and back makes the cell widgets take their paddings.
void KVMultipleChoiceWidget::workaroundMissingPadding()
{
    KVTableWidget* table = ui.tableWidgetMultipleChoice;
    const QSize size = table->size();
    table->resize(99999, 99999);
    table->resize(size);
}

void KVMultipleChoiceWidget::keyPressEvent(QKeyEvent* event)
{
    // The editing keys are ignored while learning or read-only, whereas Up and Down work in every
    // mode. A key reaches this method only if the focused child did not use it.
    const bool editing = !m_learn && !m_readOnly;
    if (editing && event->key() == Qt::Key_N && event->modifiers() == Qt::ControlModifier) {
        slotAddAnswer();
        return;
    }
    if (editing && event->key() == Qt::Key_Delete) {
        slotRemoveAnswer();
        return;
    }
    if (editing && event->key() == Qt::Key_Escape) {
        // setFocus works in spite of the table's NoFocus policy, which only keeps Tab and clicks
        // from focusing it. From there the event filter still handles Tab.
        ui.tableWidgetMultipleChoice->setFocus();
        return;
    }
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && m_pCurrentItem) {
        moveCurrentRow(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

// While editing, the options are one stop of the focus chain, which leads
// into the current option's answer and out of the options again; typed keys
// go to the answer, never to the table. While learning the table is the
// stop, whose Space ticks the current option.
void KVMultipleChoiceWidget::setFocusStops()
{
    setFocusPolicy(m_learn ? Qt::NoFocus : Qt::TabFocus);
    ui.tableWidgetMultipleChoice->setFocusPolicy(m_learn ? Qt::StrongFocus : Qt::NoFocus);
}

// A window coming up gives its first stop the focus: that needs no editor.
void KVMultipleChoiceWidget::focusInEvent(QFocusEvent* event)
{
    // The reason is handed on because the item's own filter judges the focus change by it when it
    // makes the row current.
    if (!m_learn && m_pCurrentItem && event->reason() != Qt::ActiveWindowFocusReason)
        m_pCurrentItem->getAnswerEdit()->setFocus(event->reason());
    QWidget::focusInEvent(event);
}

bool KVMultipleChoiceWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !leavesTheOptions(watched, static_cast<QKeyEvent*>(event)))
        return QWidget::eventFilter(watched, event);
    const bool next = !KVFocusStepKey::isBackward(static_cast<QKeyEvent*>(event));
    if (QWidget* stop = focusStopBeside(next))
        stop->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The key is consumed even when no other stop was found, so an editor does not insert a tab
    // character instead.
    return true;
}

// The keys that step the focus on from the table or an option's editor: those
// that leave a widget keeping Tab for itself, and Tab where an editor gives it up.
bool KVMultipleChoiceWidget::leavesTheOptions(QObject* watched, const QKeyEvent* key) const
{
    if (KVFocusStepKey::isFocusStep(key))
        return true;
    // For the table this cast gives null, so there only the first test counts.
    const auto* editor = qobject_cast<const KVTextEdit*>(watched);
    return editor && editor->tabChangesFocus() && KVFocusStepKey::isTabOrBacktab(key);
}

// The rows' editors stand anywhere in the window's focus chain: the stop
// beside the options is sought from the widget itself, past its children.
QWidget* KVMultipleChoiceWidget::focusStopBeside(bool next) const
{
    QWidget* candidate = next ? nextInFocusChain() : previousInFocusChain();
    // The focus chain is a ring, so coming back to this widget means that every candidate was
    // tried.
    while (candidate && candidate != this) {
        // StrongFocus contains the TabFocus bit: 11 & 1 is 1 and passes, while ClickFocus, 2 & 1,
        // gives 0 and is passed over. That also skips editors that can only be clicked.
        if (!isAncestorOf(candidate) && candidate->window() == window()
            && (candidate->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && candidate->isVisibleTo(window())
            && candidate->isEnabled())
            return candidate;
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    }
    return nullptr;
}

// Past the first or the last row nothing moves.
void KVMultipleChoiceWidget::moveCurrentRow(int step)
{
    // The caller has made sure that there is a current item. From row 0 a step of -1 asks for row
    // -1, and itemOfRow answers with null.
    KVMultipleChoiceItem* target = itemOfRow(m_pCurrentItem->getRow() + step);
    if (target)
        slotCurrentTableWidgetChanged(target, target->getAnswerEdit());
}

int KVMultipleChoiceWidget::rowCount() const
{
    return ui.tableWidgetMultipleChoice->rowCount();
}

KVMultipleChoiceItem* KVMultipleChoiceWidget::itemOfRow(int row) const
{
    // Out-of-range rows, -1 included, give null, so callers can pass a computed row without
    // testing it first.
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

KVMultipleChoiceOption* KVMultipleChoiceWidget::optionOfRow(int row) const
{
    KVMultipleChoiceItem* item = itemOfRow(row);
    return item ? item->getAccordingOption() : nullptr;
}

QCheckBox* KVMultipleChoiceWidget::checkBoxOfRow(int row) const
{
    QWidget* holder = ui.tableWidgetMultipleChoice->cellWidget(row, 0);
    // The lookup goes through the cell widget and the object name given in
    // KVMultipleChoiceItem::initUiItems; a row without a cell widget gives null.
    return holder ? holder->findChild<QCheckBox*>(QStringLiteral("checkBoxRightWrong")) : nullptr;
}

KVTextEdit* KVMultipleChoiceWidget::answerOfRow(int row) const
{
    KVMultipleChoiceItem* item = itemOfRow(row);
    return item ? item->getAnswerEdit() : nullptr;
}

int KVMultipleChoiceWidget::currentRow() const
{
    return m_pCurrentItem ? m_pCurrentItem->getRow() : -1;
}

void KVMultipleChoiceWidget::refreshWidgetStyle(QWidget* widget)
{
    // Changing a property does not restyle a widget by itself; polishing it again makes the style
    // read the new value.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}
