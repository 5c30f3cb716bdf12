#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "Ui_KVMultipleChoiceWidget.h"

class KVEditToolbar;
class KVFileCard;
class KVMediaContainer;
class KVMultipleChoiceItem;
class KVMultipleChoiceOption;
class KVTextEdit;
class QCheckBox;
class QTableWidgetItem;

// The options of a multiple-choice card, one table row each: the right/wrong
// check box and the option text with its explanation. In editing mode every
// change goes into the card at once and the signals let the caller store it;
// in learning mode the options appear shuffled and read-only, the learner
// ticks the ones believed right and checkGivenAnswers marks every row.
class KVMultipleChoiceWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KVMultipleChoiceWidget(QWidget* parent = nullptr);
    ~KVMultipleChoiceWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The toolbar the option editors register with; null on the learn page.
    void setEditToolbar(KVEditToolbar* toolbar);
    void setMediaContainer(KVMediaContainer* container);
    void setCurrentFileCard(KVFileCard* card);
    void setCurrentFileCardForLearn(KVFileCard* card);
    KVFileCard* getCurrentFileCard() const;
    void clear();
    void retranslateUI();
    // True when every option was ticked as it is right or wrong.
    bool checkGivenAnswers();
    void enableExplanationPushbutton(bool on);
    void saveCurrentlyCheckedItems();
    void checkCurrentlyCheckedItems();
    KVTextEdit* getAnswerBrowser() const;
    KVTextEdit* getCommentBrowser() const;
    // Every option editor whose document is modified gives its text to its
    // option; true when one did.
    bool takeModifiedOptionTexts();
    bool getCheckChangedFlag() const;
    void setCheckChangedFlag(bool changed);
    void setReadOnlyMode(bool locked);
    void makeTableVisible();
    void makeTableInvisible();
    void toggleTableInvisible();

    int rowCount() const;
    // The option a table row shows; in learning mode the rows are shuffled.
    KVMultipleChoiceOption* optionOfRow(int row) const;
    KVMultipleChoiceItem* itemOfRow(int row) const;
    QCheckBox* checkBoxOfRow(int row) const;
    KVTextEdit* answerOfRow(int row) const;
    int currentRow() const;

public slots:
    void slotAddAnswer();
    void slotRemoveAnswer();

signals:
    void signalTexteditChanged(KVTextEdit* current);
    void signalMCAnswerAdded();
    void signalMCAnswerRemoved();
    void signalCheckChanged();
    void signalMCTextMustBeChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void slotCurrentTableWidgetChanged(KVMultipleChoiceItem* item, KVTextEdit* currentActive);
    void slotCurrentTableWidgetChanged(QTableWidgetItem* tableItem);
    void slotCheckBoxToggled(bool toggled);
    void slotToggleCurrentCheckbox();
    void slotTableLostFocus();
    void slotContextMenu(const QPoint& pos);
    void slotContentChangedUpdateView();
    void scheduleContentRelayout();
    void slotExplanationVisible(bool visible);
    void adoptUnstoredOption();

private:
    void showCard(KVFileCard* card, bool learn);
    void fillMCTable();
    void showUnstoredOption();
    void dropUnstoredOption();
    QList<KVMultipleChoiceOption*> rowOrder() const;
    void clearTextEdits();
    KVMultipleChoiceItem* appendRow(KVMultipleChoiceOption* option);
    void registerWithToolbar(KVMultipleChoiceItem* item);
    void unregisterFromToolbar(KVMultipleChoiceItem* item);
    void unregisterAllFromToolbar();
    void invalidateToolbarEdit();
    void activateInToolbar(KVTextEdit* edit);
    void initMultipleChoiceItem(KVMultipleChoiceItem* item, int row);
    void setCellWidgets(KVMultipleChoiceItem* item, int row);
    void initTableWidgetItems(int row);
    void connectEditorMenus(KVMultipleChoiceItem* item);
    void setCurrentMCItem(KVMultipleChoiceItem* item);
    void highlightCurrentItem();
    void invalidateCurrentEdits();
    void setCheckable(bool checkable);
    int rowToRemove() const;
    void moveCurrentRow(int step);
    void setFocusStops();
    bool leavesTheOptions(QObject* watched, const QKeyEvent* key) const;
    QWidget* focusStopBeside(bool next) const;
    void setFocusOnCurrentEditor();
    void workaroundMissingPadding();
    void setTableShown(bool shown);
    static void refreshWidgetStyle(QWidget* widget);

    Ui_KVMultipleChoiceWidget ui;
    KVMediaContainer* m_pMediaContainer = nullptr;
    KVFileCard* m_pCard = nullptr;
    bool m_checkChanged = false;
    bool m_learn = false;
    // Row i's item and the option it shows; while learning the rows are shuffled,
    // the card's own list keeps the author's order.
    QList<KVMultipleChoiceItem*> m_items;
    QList<int> m_rememberedOptionIds;
    KVTextEdit* m_pCurrentAnswerEdit = nullptr;
    KVTextEdit* m_pCurrentCommentEdit = nullptr;
    KVTextEdit* m_pStandaloneAnswerEdit = nullptr;
    KVTextEdit* m_pStandaloneCommentEdit = nullptr;
    KVMultipleChoiceItem* m_pCurrentItem = nullptr;
    bool m_readOnly = false;
    bool m_relayoutPending = false;
    QPointer<KVEditToolbar> m_pEditToolbar;
    // The empty row of a card without options: its option joins the card with the
    // user's first edit, so merely showing the card stores nothing.
    QPointer<KVMultipleChoiceOption> m_pUnstoredOption;
};
