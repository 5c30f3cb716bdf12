#pragma once

class KVComboBoxCategoryFilter;
class KVFileCardEditView;
class KVTableViewFilecards;
class KVTreeViewCategoryLesson;
class KVTreeViewLearnSelection;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollBar;
class QSplitter;
class QVBoxLayout;
class QWidget;

#include <QSizePolicy>

// The form of the my-lessons page: categories, lesson tree and learn
// selection on the left, the card table above the card view on the right,
// and the panel for the players of multimedia lessons. The object names are
// those the style sheets select on.
class Ui_KVMyLessonsView
{
public:
    QGridLayout* gridLayout;
    QSplitter* splitterOverall;
    QWidget* layoutWidgetLeft;
    QVBoxLayout* verticalLayoutLeft;
    KVComboBoxCategoryFilter* comboBoxCategoryFilter;
    QSplitter* splitter;
    KVTreeViewCategoryLesson* treeViewCategoryLesson;
    QWidget* layoutWidget;
    QVBoxLayout* verticalLayoutLeftLower;
    QHBoxLayout* horizontalLayoutAddRemoveControls;
    QPushButton* pushButtonAddToLearnselection;
    QLabel* labelLearnSelection;
    QPushButton* pushButtonRemoveFromLearnselection;
    KVTreeViewLearnSelection* treeViewLearnSelection;
    QSplitter* splitterRight;
    QWidget* gridLayoutWidget;
    QHBoxLayout* horizontalLayout;
    QWidget* tableViewFilecardsBorder;
    QVBoxLayout* verticalLayout_2;
    KVTableViewFilecards* tableViewFilecards;
    QHBoxLayout* tableViewFilecardsHScrollLayout;
    QScrollBar* tableViewFilecardsHScroll;
    QVBoxLayout* verticalLayout_3;
    QScrollBar* tableViewFilecardsVScroll;
    // The read-only card view that stands in for the card edit view.
    KVFileCardEditView* fileCardEditView;
    QVBoxLayout* mediaLessonLayout;
    QWidget* mediaLessonWidget;
    QHBoxLayout* videoWidgetLayout;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);

private:
    void setupLeftSide();
    void setupRightSide();
    static void setPolicy(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical,
                          int verticalStretch = 0);
};
