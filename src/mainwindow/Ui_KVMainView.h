/*
 * Holds pointers to the main window's actions, bars, pages and menus, and declares the methods
 * that build them. Code of the window reaches the widgets directly through the public members, so
 * a renamed member touches that code too. The public methods are the entry points; the private
 * create methods each stand for one section of the tree. The class declares no destructor, so
 * destroying it deletes none of the widgets or actions it points to.
 */
#pragma once

#include <QList>

// Forward declarations are enough here because the class holds and passes pointers only. Code that
// calls a method of one of these types has to include its header.
class KVCentralWidget;
class KVLearnView;
class KVMyLessonsView;
class KVResizingStackedWidget;
class KVSearchBox;
class KVStackedWidget;
class KVStatisticsView;
class KVNewHomeview;
class KVOptionViewNew;
class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

// The widget tree of the main window: actions, toolbar slot, sub-menu bars,
// the page stack and the (hidden) menu bar with its menus. It carries only
// placeholder texts; the window sets the shown ones.
class Ui_KVMainView
{
public:
    // The pointers have no initialisers. With plain default initialisation they hold indeterminate
    // values until the setup code assigns them, so a null check proves nothing before that.
    QAction* actionCreateCategory;
    QAction* actionCreateLesson;
    QAction* actionCreateUser;
    QAction* actionDeleteUser;
    QAction* actionSignOut;
    QAction* actionExit;
    QAction* actionNewFilecard;
    QAction* actionRemoveCategory;
    QAction* actionRenameCategory;
    QAction* actionRenameLesson;
    QAction* actionRemoveLesson;
    QAction* actionSave;
    QAction* actionRemoveFilecard;
    QAction* moveLessonAction1;
    QAction* actionImportFromCSV;
    QAction* actionAbout;
    QAction* actionPrintLesson;
    QAction* actionHelp;
    QAction* actionExport_to_Lec;
    // The filecard and the lesson have separate sets of box actions. A connection, text or enabled
    // state given to an action of one set does not carry over to the other.
    QAction* actionMoveToBox1;
    QAction* actionMoveToBox2;
    QAction* actionMoveToBox3;
    QAction* actionMoveToBox4;
    QAction* actionMoveToBox5;
    QAction* actionMoveToBox6;
    QAction* actionMoveToBox1Lesson;
    QAction* actionMoveToBox2Lesson;
    QAction* actionMoveToBox3Lesson;
    QAction* actionMoveToBox4Lesson;
    QAction* actionMoveToBox5Lesson;
    QAction* actionMoveToBox6Lesson;
    QAction* actionImportContent;
    QAction* actionExportLessonToXML;
    QAction* actionExportContent;
    QAction* actionExportCategory;
    QAction* actionImportfromEpub;
    QAction* actionImportVideoLesson;
    QAction* actionImportAudioLesson;
    QAction* actionImportEpubLesson;
    QAction* actionShare_on_Facebook;
    QAction* actionShare_by_email;
    QAction* actionCopyFilecard;
    QAction* actionPasteFilecard;
    QAction* actionImportAttachmentLesson;

    KVCentralWidget* centralWidget;
    QGridLayout* gridLayout;
    QWidget* widgetToolBar;
    QGridLayout* gridLayout_2;
    QWidget* widgetForLayout;
    QWidget* horizontalWidget;
    QHBoxLayout* versionLabelLayout;
    QLabel* labelUserNotice;
    QSpacerItem* horizontalSpacerNotice;

    KVResizingStackedWidget* stackedWidgetSubMenu;
    QWidget* subMenuHome;
    QWidget* subMenuLearn;
    QHBoxLayout* horizontalLayout_5;
    QLabel* labelLecture;
    QSpacerItem* horizontalSpacerLearn;
    QLabel* labelLearnViewTimer;
    QPushButton* buttonNoteEditorLearning;
    QPushButton* pushButtonLearnEdit;
    QWidget* subMenuView;
    QHBoxLayout* horizontalLayout_4;
    QVBoxLayout* verticalLayout;
    QWidget* widget;
    QHBoxLayout* horizontalLayout_3;
    QPushButton* pushButtonCategories;
    QPushButton* pushButtonLesson;
    QPushButton* pushButtonFileCard;
    QPushButton* pushButtonLearnMode;
    QPushButton* pushButtonView;
    QSpacerItem* verticalSpacerMenuButtons;
    QSpacerItem* horizontalSpacerSearch;
    QWidget* widgetSearchBarWrapper;
    QHBoxLayout* horizontalLayout;
    QVBoxLayout* verticalLayoutSearchControls;
    QHBoxLayout* horizontalLayout_2;
    KVSearchBox* lineEditSearch;
    QWidget* widgetSearchBar;
    QHBoxLayout* horizontalLayoutRadioButtonsSearch;
    QLabel* labelSearchIn;
    QPushButton* pushButtonSearchAllLessons;
    QPushButton* pushButtonSearchQuestion;
    QPushButton* pushButtonSearchAnswer;
    QPushButton* pushButtonSearchCrib;
    QWidget* subMenuStatistics;
    QWidget* subMenuOption;

    QHBoxLayout* horizontalLayout_MainView;
    KVStackedWidget* stackedWidget;
    KVNewHomeview* homeView;
    // Null until buildLearnView(); a blank page holds its place in the stack.
    KVLearnView* learnView;
    // Typed as a plain QWidget, so code that needs the learn page's own interface has to go
    // through learnView and check it for null.
    QWidget* learnPagePlaceholder;
    KVMyLessonsView* myLessonsMainView;
    KVStatisticsView* statisticsView;
    KVOptionViewNew* optionView;

    QMenuBar* menuBar;
    QMenu* menuFile;
    QMenu* menuCategory;
    QMenu* menuLesson;
    QMenu* subMenuMoveLesson;
    QMenu* submenuMoveCardsToBoxFromLesson;
    QMenu* submenuShareLesson;
    QMenu* menuFilecard;
    QMenu* submenuMoveCardToBoxFromFilecard;
    QMenu* menuUser;
    QMenu* menuQuestionmark;

    // Has to run before other code uses the members, since nothing else in this class gives them a
    // starting value.
    void setupUi(QMainWindow* window);
    KVLearnView* buildLearnView();
    void retranslateUi(QMainWindow* window);

    // Both lists are returned by value: changing a list leaves the members alone, but its pointers
    // lead to the same actions, so a change to an action shows wherever it is used.
    QList<QAction*> boxActionsOfFilecard() const;
    QList<QAction*> boxActionsOfLesson() const;

private:
    void createActions(QMainWindow* window);
    void createFrame(QMainWindow* window);
    void createLearnBar();
    void createMyLessonsBar();
    void createSearch();
    void createSubMenuBars();
    void createPages();
    void createMenus(QMainWindow* window);
    // Takes both pages as plain QWidgets, so the exchange does not depend on the type of page.
    void replacePage(QWidget* placeholder, QWidget* page);
};
