#include "KVFileCardCommands.h"

#include <QApplication>
#include <QHash>
#include <QMap>

#include "KVCopyPasteService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVMyLessonsGuiState.h"
#include "KVOneWriteMessage.h"
#include "KVReportedWrite.h"
#include "KVShopDialogHandler.h"
#include "KVTableViewFilecards.h"
#include "KVTableViewItem.h"
#include "KVUnstoredCardEdits.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

// The page dims while a large selection is deleted.
const double WaitOpacity = 0.7;

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

void showMessage(const QString& title, const QString& text)
{
    KVInputDialog::showMessage(nullptr, title, text, KVLanguageText::ui(KVTextId::ButtonOk), KVErrorObj());
}

bool hasLessonSelected()
{
    return !guiState()->isCurrentCategoryNull() && !guiState()->isCurrentLessonNull();
}

}

KVFileCardCommands::KVFileCardCommands(KVTableViewFilecards& table)
    : m_table(table)
{
}

int KVFileCardCommands::insertionPosition() const
{
    // The row selected last, which need not be the lowest one.
    const QModelIndexList rows = m_table.selectionModel() ? m_table.selectionModel()->selectedRows(0) : QModelIndexList();
    return m_table.fileCardsModel().insertionPosition(rows.isEmpty() ? -1 : rows.last().row());
}

bool KVFileCardCommands::refusedInSearchOrSortMode() const
{
    const QString title = KVLanguageText::ui(KVTextId::CardCommandNoticeTitle);
    if (m_table.isInSearchMode()) {
        showMessage(title, KVLanguageText::ui(KVTextId::CardCommandInSearchMode));
        return true;
    }
    if (m_table.isInSortMode()) {
        showMessage(title, KVLanguageText::ui(KVTextId::CardCommandInSortMode));
        return true;
    }
    return false;
}

void KVFileCardCommands::addFileCard()
{
    if (!hasLessonSelected() || refusedInSearchOrSortMode())
        return;
    KVLesson* lesson = guiState()->getCurrentLesson();
    KVFileCardsTableModel& model = m_table.fileCardsModel();
    m_table.setFocusQuestionOnSelect(true);
    // The renumbering of the cards behind the new one and its own store.
    const KVOneWriteMessage oneMessage;
    KVFileCard* card = model.insertNewCard(insertionPosition(), lesson);
    if (!card)
        return;
    const bool favouritesOnly = model.getCurrentModelMode() == KVMainviewNamespace::FavouriteFilecards;
    if (favouritesOnly) {
        card->getFilecardUserdata()->setFavourite(true);
        model.fillWithLesson(lesson);
    }
    card->setModified(true);
    emit m_table.signalFilecardCreated(card);
    guiState()->setCurrentFilecard(card);
    // Kept as any failed store: the next retry creates it with what was typed into it.
    if (!KVReportedWrite::run(&m_table, [card] { return KVDAOService::getDatabase()->createFilecard(*card); })) {
        KVUnstoredCardEdits* unstored = KVUnstoredCardEdits::instance();
        unstored->noteStore(card, false);
        unstored->noteFailureShown(card);
    }
    emit m_table.signalCurrentFilecardChanged(card);
    emit m_table.signalDataChanged(true);
    const QModelIndex shown = model.getFilecardIndexFromList(card);
    m_table.selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool KVFileCardCommands::stepToFilecard(bool forward)
{
    const int row = m_table.currentIndex().row() + (forward ? 1 : -1);
    if (row >= m_table.fileCardsModel().rowCount() || row < 0)
        return false;
    m_table.selectionModel()->setCurrentIndex(m_table.fileCardsModel().index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

void KVFileCardCommands::removeFilecards()
{
    if (!hasLessonSelected() || refusedInSearchOrSortMode())
        return;
    KVFileCardsTableModel& model = m_table.fileCardsModel();
    const QModelIndexList rows = m_table.selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    KVTableViewItem* current = model.getTableviewItemForCurrentMode(m_table.currentIndex());
    if (!current || !current->hasFileCard())
        return;
    if (!KVInputDialog::showMessageWithTwoChoices(&m_table, KVLanguageText::ui(KVTextId::CardRemoveTitle),
                                                  KVLanguageText::ui(KVTextId::CardRemoveQuestion),
                                                  KVLanguageText::ui(KVTextId::ButtonYes),
                                                  KVLanguageText::ui(KVTextId::ButtonNo), false))
        return;
    // The shown card is left, and what it holds stored, before the rows go:
    // stored after its deletion, the card would be written back.
    emit m_table.signalCurrentFilecardChanged(nullptr);
    QList<KVTableViewItem*> items;
    for (const QModelIndex& row : rows)
        items.append(model.getTableviewItemForCurrentMode(row));
    KVLesson* lesson = guiState()->getCurrentLesson();
    const bool allDeleted = deleteCards(items, lesson);
    KVFileCard* newCurrent = lesson->hasFilecards() ? lesson->getFileCards().last() : nullptr;
    m_table.fillWithLesson(lesson);
    model.updateOrderIdsOfAllFilecards();
    guiState()->setCurrentFilecard(newCurrent);
    emit m_table.signalCurrentFilecardChanged(newCurrent);
    if (!allDeleted)
        showMessage(KVLanguageText::ui(KVTextId::CardRemoveTitle), KVLanguageText::ui(KVTextId::CardRemoveFailed));
}

// One transaction for the whole selection: either every card goes or all stay.
bool KVFileCardCommands::deleteCards(const QList<KVTableViewItem*>& items, KVLesson* lesson)
{
    QHash<int, KVFileCard*> lessonCards;
    for (KVFileCard* card : lesson->getFileCards())
        lessonCards.insert(card->getID(), card);
    QList<KVFileCard*> cards;
    for (KVTableViewItem* item : items) {
        KVFileCard* card = item && item->getFileCard() ? lessonCards.take(item->getFileCard()->getID()) : nullptr;
        if (!card)
            continue;
        card->setModified(true);
        cards.append(card);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    KVShopDialogHandler::getInstance()->slotShowOverlay(WaitOpacity, KVConnection::KVOverlayTypePlain);
    // The deletion marks the cards' notes too, which come with the sides.
    KVDatabase* database = KVDAOService::getDatabase();
    const bool deleted = database->loadFilecardSides(cards) && database->deleteFilecard(cards);
    if (deleted) {
        for (KVFileCard* card : cards) {
            KVCopyPasteService::instance()->removeFilecard(card);
            card->deleteLater();
        }
        lesson->removeFilecards(cards);
    }
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    QApplication::restoreOverrideCursor();
    return deleted;
}

bool KVFileCardCommands::hasForbiddenMedium(KVFileCard* card)
{
    QMap<int, KVMedia*> media;
    KVDAOService::getDatabase()->loadAllMediaForFilecard(media, *card);
    bool forbidden = false;
    for (KVMedia* medium : media) {
        forbidden = forbidden || KVCopyPasteService::instance()->isForbiddenType(medium->getType());
        delete medium;
    }
    return forbidden;
}

void KVFileCardCommands::copySelection()
{
    const QModelIndexList rows = m_table.selectionModel() ? m_table.selectionModel()->selectedRows(0) : QModelIndexList();
    if (rows.size() > CopyLimit) {
        showMessage(KVLanguageText::ui(KVTextId::CardCopyLimitTitle).arg(CopyLimit),
                    KVLanguageText::ui(KVTextId::CardCopyLimit).arg(CopyLimit));
        return;
    }
    KVCopyPasteService* clipboard = KVCopyPasteService::instance();
    clipboard->clearFilecards();
    bool videoFound = false;
    for (const QModelIndex& row : rows) {
        KVFileCard* card = m_table.fileCardsModel().fileCard(row);
        if (!card)
            continue;
        clipboard->addFilecard(card);
        videoFound = videoFound || hasForbiddenMedium(card);
    }
    if (videoFound)
        showMessage(KVLanguageText::ui(KVTextId::CardCopyVideoTitle), KVLanguageText::ui(KVTextId::CardCopyVideo));
}

bool KVFileCardCommands::pasteOne(KVFileCard* source, KVFileCard* copy, KVLesson* lesson)
{
    return copy && copy->copyContent(source, static_cast<unsigned int>(lesson->getID()));
}

void KVFileCardCommands::paste()
{
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (!lesson)
        return;
    KVFileCardsTableModel& model = m_table.fileCardsModel();
    int position = insertionPosition();
    QList<KVFileCard*> sources;
    KVCopyPasteService::instance()->getFilecards(sources);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool allPasted = true;
    const KVOneWriteMessage oneMessage;
    for (KVFileCard* source : sources) {
        KVFileCard* copy = model.insertNewCard(position, lesson);
        if (pasteOne(source, copy, lesson)) {
            ++position;
            continue;
        }
        allPasted = false;
        if (copy) {
            model.removeRows(position, 1);
            lesson->removeFilecard(copy);
            copy->deleteLater();
        }
    }
    qDeleteAll(sources);
    model.triggerUpdate();
    QApplication::restoreOverrideCursor();
    if (!allPasted)
        showMessage(KVLanguageText::ui(KVTextId::CardPasteFailedTitle), KVLanguageText::ui(KVTextId::CardPasteFailed));
}

void KVFileCardCommands::lessonWillBeDeleted(KVLesson* lesson)
{
    if (!lesson)
        return;
    QList<KVFileCard*> cards;
    KVCopyPasteService::instance()->getFilecards(cards);
    if (lesson->containsFilecardsRecursive(cards))
        KVCopyPasteService::instance()->clearFilecards();
    qDeleteAll(cards);
}
