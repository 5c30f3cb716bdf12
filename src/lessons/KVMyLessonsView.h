#pragma once

#include <QList>
#include <QWidget>

#include "KVMainviewNamespace.h"

class KVCategory;
class KVFileCard;
class KVLearnSelectionKeeper;
class KVLearnSelectionModel;
class KVLesson;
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
    KVLesson* currentLesson() const;
    int currentRow() const;
    KVLearnSelectionModel* learnSelectionModel() const;

    void retranslateUI();
    void saveCurrentGuiState();
    // Nothing to save until the card edit view takes the card view's place.
    void saveFilecardChanges();
    void reloadView();
    void unsetUser();
    void adjustHeader();
    void setContextMenus(QMenu* lessonMenu, QMenu* cardMenu, QMenu* categoryMenu, QMenu* learnSelectionMenu);
    void searchFilecards(const QString& text, KVMainviewNamespace::SearchFilters filter);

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

public slots:
    void slotUserDataHasChanged(bool changed);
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

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void initConnects();
    void connectScrollBars();
    void connectLessonTree();
    void connectLearnSelection();
    void readTableStyleSheet();
    void attachModels();
    // Empties every view that points into the user's categories.
    void dropReferencesToUserData();
    void restoreSavedSelection();
    void restoreLessonAndCard(KVCategory* category);
    void switchLearningMethod(int methodId);
    void pageTo(int row);
    int currentCategoryId() const;

    Ui_KVMyLessonsView* ui;
    KVLearnSelectionModel* m_pLearnSelectionModel;
    KVLearnSelectionKeeper* m_pLearnSelection;
    KVLesson* m_pCurrentLesson = nullptr;
    int m_iCurrentRow = 0;
    int m_iSortClickState = 0;
    int m_iLastSortColumn = -1;
};
