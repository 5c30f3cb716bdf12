#pragma once

#include <QSize>
#include <QTableView>

#include "KVContextMenuOwner.h"
#include "KVFileCardCommands.h"
#include "KVFileCardsTableModel.h"
#include "KVLearningMethod.h"
#include "KVMainviewNamespace.h"

class KVFileCard;
class KVLesson;

// The card table of the my-lessons page: a lesson's cards or search hits,
// kept in step with the page state's current card.
class KVTableViewFilecards : public QTableView, public KVContextMenuOwner
{
    Q_OBJECT

public:
    explicit KVTableViewFilecards(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    void setContextMenu(QMenu& menu) override;
    void updateColumnWidth();
    void setCurrentSize(QSize size);
    void fillWithLesson(KVLesson* lesson);
    void fillWithSearchResults(QString text, QFlags<KVMainviewNamespace::SearchFilter> filters);
    void resetModel();
    void sortByColumn(int column, Qt::SortOrder order);
    void deselectLastRow();
    // False when the card's state could not be stored; it keeps its states.
    bool moveFilecardToBox(KVFileCard* card, int box);
    void moveCurrentSelectionToNewBox(int box);
    void moveAllFCToNewBox(int box);
    bool isInSearchMode() const;
    bool isInSortMode() const;
    KVFileCardsTableModel& fileCardsModel();
    // Adds or removes the save-sort-order entry of the card menu before it
    // is shown; the first three entries are the page's.
    void prepareCardMenu();
    // The next selection of a single row puts the focus on the question.
    void setFocusQuestionOnSelect(bool focus);

public slots:
    void learningMethodChanged(KVLearningMethod newLearningMethod);
    void slotContextMenu(const QPoint& position);
    void slotHideQuestion();
    void slotHideAnswer();
    void slotHideStack();
    void slotHideLastLearned();
    void slotHideDueOn();
    void slotHideType();
    void slotSectionCountChanged(int oldCount, int newCount);
    void slotSaveSortOrder();
    void menuActionAddFileCard();
    bool stepToFilecard(bool forward);
    void menuActionRemoveFilecard();
    void menuActionCopyFilecardSelection();
    void menuActionPasteFilecard();
    void slotLessonWillBeDeleted(KVLesson* lesson);

signals:
    void signalCurrentFilecardChanged(KVFileCard* card);
    void signalFilecardCreated(KVFileCard* card);
    void signalDataChanged(bool changed);
    void signalCurrentRowChanged(int row);
    void signalSetFocusOnQuestion();
    void signalSaveSortOrder();
    void signalResetSortFlag(int column);
    void signalToggleFavourite(bool isChecked);
    void signalReloadEditView();
    void signalSetTextEditsReadOnly(bool readOnly);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void moveFilecardsToBox(const QList<KVFileCard*>& cards, int box);
    // The width the header and the widest date (with its time) of a date column need.
    int dateColumnContentWidth(int column) const;
    void toggleColumn(int column);
    void toggleFavourite(const QModelIndex& index);
    void openSearchHit(const QModelIndex& index);
    void selectCurrentCardRow();

    KVFileCardsTableModel m_model;
    QMenu* m_pContextMenu = nullptr;
    QSize m_currentSize;
    bool m_focusQuestionOnSelect = false;
    KVFileCardCommands m_commands;
};
