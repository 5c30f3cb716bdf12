#pragma once

#include <QList>
#include <QSet>
#include <QWidget>

#include "KVBusinessLogicObjectList.h"
#include "KVMainviewNamespace.h"

class KVCategory;
class KVFileCard;
class KVLearnSelectionKeeper;
class KVLearnSelectionModel;
class KVLessonExchangeCommands;
class KVLessonFileDrop;
class KVLessonSharing;
class KVMediaLessonArea;
class KVLesson;
class QAction;
class QDropEvent;
class QMenu;
class Ui_KVMyLessonsView;

// Page 2 of the main window: the category chooser, the lesson tree, the
// learn selection and the card table with the card view, kept in step with
// the shared selection state; saves the selection when the page is left and
// restores it after each reload.
class KVMyLessonsView : public QWidget
{
    Q_OBJECT

public:
    explicit KVMyLessonsView(QWidget* parent = nullptr);
    ~KVMyLessonsView() override;

    Ui_KVMyLessonsView* form() const;
    KVMediaLessonArea* mediaArea() const;
    KVLessonSharing* sharing() const;
    KVLessonExchangeCommands* exchange() const;
    KVLessonFileDrop* fileDrop() const;
    KVLesson* currentLesson() const;
    int currentRow() const;
    KVLearnSelectionModel* learnSelectionModel() const;

    void retranslateUI();
    void saveCurrentGuiState();
    // Nothing to save until the card edit view takes the card view's place.
    void saveFilecardChanges();
    // Tries the card edits whose store failed again; true when none is left.
    void reloadView();
    // Another page stored the learning states, statistics and user data of
    // these cards: the loaded cards take them over in place.
    void refreshLearningDataOfCards(const QSet<int>& cardIds);
    void unsetUser();
    void adjustHeader();
    void setContextMenus(QMenu* lessonMenu, QMenu* cardMenu, QMenu* categoryMenu, QMenu* learnSelectionMenu);
    void searchFilecards(const QString& text, KVMainviewNamespace::SearchFilters filter);
    // The category box's row, 0 when none is chosen: the statistics page opens on it.
    int getCurrentCategoryComboboxIndex() const;

signals:
    void signalLeaveSearchStatus(QString empty);
    void signalItemRemovedFromLearnSelection();
    void signalStartLearning();
    void signalHideSearchBar();
    void signalShowSearchBar();
    void signalSetPlaceholderText(bool visible);
    void signalSetPushButtonFilecardEnabled(bool enabled);
    void signalSetPushButtonLessonEnabledToMainView(bool enabled);
    void signalSetCribTextEmpty();
    // The card editor's back and forward buttons follow this.
    void signalPagingButtonsEnabled(bool backEnabled, bool forwardEnabled);

public slots:
    void slotUserDataHasChanged(bool changed);
    // Applies the stored default card font to the card view.
    void slotDefaultFontChanged();
    void slotCategoryChanged(KVCategory* category);
    void treeViewCategoryLessonClicked(KVLesson* lesson);
    void slotSetPushButtonLessonEnabled(bool enabled);

    void slotAddCurrentTreeItemToLearnselection();
    void slotRemoveCurrentItemFromLearnSelection();
    void slotRemoveAllItemsFromLearnSelectionAndDatabase();
    void slotClearSelectionFromLearnSelection();
    void slotRemoveLessonFromLearnSelection(unsigned int primaryKey);
    void reloadLearnSelection();
    void slotGetCurrentLearnSelection(QList<int>& pio_learnSelection);
    void slotGetCategory(int& category);
    void slotSetOptionValueToRandomEngine();
    void slotSetOptionValueToLongTimeEngine();
    void slotSetOptionValueToSequenceEngine();
    void slotAddNewCreatedLessonToTheModel(KVLesson* newLesson);
    void slotLessonHasMoved(KVCategory* moveFromCategory, KVCategory* moveToCategory, KVLesson* lessonToMove);
    // A lesson stored by an import (XML, cloud or CSV): the page is reloaded
    // from the database.
    void slotLessonImported(const KVLesson* lesson);

    void menuActionAddCategory();
    void menuActionRenameCategory();
    void menuActionRemoveCategory();
    void menuActionAddLesson();
    void menuActionRenameLesson();
    void menuActionRemoveLesson();
    void menuActionMoveLessonToCategory(QAction* action);
    void menuActionAddFileCard();
    // The card edit view's step: the next or previous card, a new one past either end.
    void nextOrNewFileCard(bool forward);
    void menuActionCopyFilecardSelection();
    void menuActionPasteFilecard();
    void menuActionRemoveFilecard();

    void menuActionMoveCardToBox(QAction* action, bool wholeLesson = false);
    void slotShareLesson(QAction* action);
    void menuActionImportContent();
    void menuActionImportFromCSV();
    void menuActionStartExport();
    void menuActionExportCategory();
    void menuActionImportVideoLesson();
    void menuActionImportEpubLesson();
    void menuActionImportAttachmentLesson();
    void printFilecard();

    void slotHideMultimediaLesson();
    void slotOpenAttachment();
    void slotSwitchVideoToLearnview();
    void slotMainTabChanged(int page);

    void slotTableRowIndexHasChanged(int row);
    void slotPageFwd();
    void slotPageBackwd();
    void slotSectionClicked(int column);
    void slotTableViewFilecardsScrollBarRangeChanged(int minimum, int maximum);
    void slotShowOrHideSideBar(bool show);
    void slotShowOrHideListOfFileCards(bool show);
    void slotSetViewToComplete();
    void slotSetViewToWithoutSidebar();
    void slotSetViewToFileCardOnly();
    void slotSplitterMoved(int position, int index);
    // Follows the statistics page's category; a row out of range means row 0.
    void setCurrentCategoryComboboxIndex(int index);

public:
    QWidget* initRadioGroupbox();
    void moveCardsOfLessonsToBox(KVBusinessLogicObjectList<KVLesson>& lessons, QList<int>& cardIds);
    // The box named by a menu entry; 1 for a text that names none.
    static int boxOfEntry(const QString& text);

private slots:
    void slotMoveAllFilecardsRecursiveChecked(bool);
    void slotMoveAllFilecardsOfThisLossonOnlyChecked(bool);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void initConnects();
    void connectScrollBars();
    void connectLessonTree();
    void connectLearnSelection();
    void connectCardEditView();
    void readTableStyleSheet();
    void attachModels();
    // Empties every view that points into the user's categories.
    void dropReferencesToUserData();
    void restoreSavedSelection();
    QList<KVFileCard*> loadedCardsAmong(const QSet<int>& cardIds);
    void restoreLessonAndCard(KVCategory* category);
    void switchLearningMethod(int methodId);
    QString inquireObjectTitle(bool& ok);
    void showErrorPopup(const QString& text);
    bool handleShortcut(int key);
    bool hasCurrentCategoryAndLesson() const;
    bool confirmMoveToBox(KVLesson* lesson, int box);
    void moveLessonTreeToBox(KVLesson* lesson, int box);
    void dropCards(QDropEvent* event);
    bool refusedCardDrop() const;
    // The card rows of a drag from this page's own table, each a row of the
    // source lesson's list, highest first; empty for any other drag.
    QList<int> droppedCardRows(const QDropEvent* event, KVLesson* source) const;
    bool moveCardsToLesson(const QList<int>& rows, KVLesson* source, KVLesson* target);
    void pageTo(int row);
    void openMultimediaLesson(KVLesson* lesson);
    int currentCategoryId() const;

    Ui_KVMyLessonsView* ui;
    KVLearnSelectionModel* m_pLearnSelectionModel;
    KVLearnSelectionKeeper* m_pLearnSelection;
    KVMediaLessonArea* m_pMediaArea;
    KVLessonSharing* m_pSharing;
    KVLessonExchangeCommands* m_pExchange;
    KVLessonFileDrop* m_pFileDrop;
    KVLesson* m_pCurrentLesson = nullptr;
    int m_iCurrentRow = 0;
    bool m_bMoveCardsRecursive = false;
    int m_iSortClickState = 0;
    int m_iLastSortColumn = -1;
};
