/*
 * Builds the main window's widget tree, menus and texts in setupUi() and stores the parts in
 * member pointers that the builders share. The central grid takes the tool bar in row 0, the stack
 * of sub-menu bars in row 3, the stack of pages in row 4 and the notice line in row 7. Both stacks
 * use the same order, so one index names a bar and its page. The learn page starts as an empty
 * placeholder, which buildLearnView() later swaps for the real view.
 */
#include "Ui_KVMainView.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "KVCentralWidget.h"
#include "KVLearnView.h"
#include "KVMyLessonsView.h"
#include "KVNewHomeview.h"
#include "KVOptionViewNew.h"
#include "KVResizingStackedWidget.h"
#include "KVSearchBox.h"
#include "KVStackedWidget.h"
#include "KVStatisticsView.h"

namespace {

// The window owns the action. QMetaObject::connectSlotsByName() matches the object name against
// slots of the form on_name_signal, so renaming an action here would cut such a slot off.
QAction* newAction(QMainWindow* window, const char* name)
{
    auto* action = new QAction(window);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QPushButton* newBarButton(QWidget* parent, const char* name, bool checkable = false, bool checked = false)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    // setChecked() has no effect on a button that is not checkable, so this comes first; the other
    // way round, the search filters would start switched off.
    button->setCheckable(checkable);
    button->setChecked(checked);
    // A dynamic property that style sheet selectors can test. It is set before the button is first
    // shown, as a later change would need the style to be applied again.
    button->setProperty("overrideGlobalButtonStyle", true);
    return button;
}

QMenu* newMenu(QWidget* parent, const char* name)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
}

// Made without a parent: the page has no owner until a stack's addWidget() adopts it, so each page
// from here must end up in a stack.
QWidget* newPage(const char* name)
{
    auto* page = new QWidget();
    page->setObjectName(QString::fromLatin1(name));
    return page;
}

void addActions(QMenu* menu, const QList<QAction*>& actions)
{
    for (QAction* action : actions)
        menu->addAction(action);
}

}

// The steps depend on each other: the bars and pages need the grid from createFrame(), the menus
// need the actions from createActions(), and retranslateUi() dereferences the finished widgets,
// menus and actions without checking them. Run it once per object, since a second run would
// overwrite the member pointers.
void Ui_KVMainView::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("KVMainView"));
    window->resize(1119, 800);
    QSizePolicy windowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // A new policy starts without the height-for-width flag, so the window's own setting is
    // carried over.
    windowPolicy.setHeightForWidth(window->sizePolicy().hasHeightForWidth());
    window->setSizePolicy(windowPolicy);
    window->setIconSize(QSize(24, 24));
    window->setUnifiedTitleAndToolBarOnMac(true);

    createActions(window);
    createFrame(window);
    createSubMenuBars();
    createPages();
    window->setCentralWidget(centralWidget);
    createMenus(window);

    retranslateUi(window);
    // Index 2 is the my-lessons entry in both stacks: home is 0, learn 1, my lessons 2. The switch
    // comes before the connection by name, so slots connected that way do not see it.
    stackedWidgetSubMenu->setCurrentIndex(2);
    stackedWidget->setCurrentIndex(2);
    // Looks through the window's children as they are now. The learn view does not exist yet, so
    // its signals are not connected by this call.
    QMetaObject::connectSlotsByName(window);
}

// An action made here shows nowhere by itself: its text comes from retranslateUi() and its place
// from createMenus(). A new action needs an entry in the first and, to be seen in a menu, in the
// second.
void Ui_KVMainView::createActions(QMainWindow* window)
{
    actionCreateCategory = newAction(window, "actionCreateCategory");
    actionCreateLesson = newAction(window, "actionCreateLesson");
    actionCreateUser = newAction(window, "actionCreateUser");
    actionDeleteUser = newAction(window, "actionDeleteUser");
    actionSignOut = newAction(window, "actionSignOut");
    actionExit = newAction(window, "actionExit");
    actionNewFilecard = newAction(window, "actionNewFilecard");
    actionRemoveCategory = newAction(window, "actionRemoveCategory");
    actionRenameCategory = newAction(window, "actionRenameCategory");
    actionRenameLesson = newAction(window, "actionRenameLesson");
    actionRemoveLesson = newAction(window, "actionRemoveLesson");
    actionSave = newAction(window, "actionSave");
    actionRemoveFilecard = newAction(window, "actionRemoveFilecard");
    moveLessonAction1 = newAction(window, "moveLessonAction1");
    actionImportFromCSV = newAction(window, "actionImportFromCSV");
    actionAbout = newAction(window, "actionAbout");
    actionPrintLesson = newAction(window, "actionPrintLesson");
    actionHelp = newAction(window, "actionHelp");
    actionExport_to_Lec = newAction(window, "actionExport_to_Lec");
    actionMoveToBox1 = newAction(window, "actionMoveToBox1");
    actionMoveToBox2 = newAction(window, "actionMoveToBox2");
    actionMoveToBox3 = newAction(window, "actionMoveToBox3");
    actionMoveToBox4 = newAction(window, "actionMoveToBox4");
    actionMoveToBox5 = newAction(window, "actionMoveToBox5");
    actionMoveToBox6 = newAction(window, "actionMoveToBox6");
    // A separate set for the lesson menu, although the texts match those of the first six: each
    // action has its own triggered() signal, so a handler can tell the card menu from the lesson
    // menu.
    actionMoveToBox1Lesson = newAction(window, "actionMoveToBox1Lesson");
    actionMoveToBox2Lesson = newAction(window, "actionMoveToBox2Lesson");
    actionMoveToBox3Lesson = newAction(window, "actionMoveToBox3Lesson");
    actionMoveToBox4Lesson = newAction(window, "actionMoveToBox4Lesson");
    actionMoveToBox5Lesson = newAction(window, "actionMoveToBox5Lesson");
    actionMoveToBox6Lesson = newAction(window, "actionMoveToBox6Lesson");
    actionImportContent = newAction(window, "actionImportContent");
    actionExportLessonToXML = newAction(window, "actionExportLessonToXML");
    actionExportLessonToXML->setIconVisibleInMenu(true);
    actionExportContent = newAction(window, "actionExportContent");
    actionExportCategory = newAction(window, "actionExportCategory");
    actionImportfromEpub = newAction(window, "actionImportfromEpub");
    actionImportVideoLesson = newAction(window, "actionImportVideoLesson");
    actionImportAudioLesson = newAction(window, "actionImportAudioLesson");
    actionImportEpubLesson = newAction(window, "actionImportEpubLesson");
    actionShare_on_Facebook = newAction(window, "actionShare_on_Facebook");
    actionShare_by_email = newAction(window, "actionShare_by_email");
    actionCopyFilecard = newAction(window, "actionCopyFilecard");
    actionPasteFilecard = newAction(window, "actionPasteFilecard");
    actionImportAttachmentLesson = newAction(window, "actionImportAttachmentLesson");
}

// Creates the central widget, its grid and the top and bottom strips. The tool bar goes into the
// grid at once; the notice line is built here but enters the grid in createPages(). Margins and
// spacing are 0, so the rows touch.
void Ui_KVMainView::createFrame(QMainWindow* window)
{
    centralWidget = new KVCentralWidget(window);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    gridLayout = new QGridLayout(centralWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    widgetToolBar = new QWidget(centralWidget);
    widgetToolBar->setObjectName(QStringLiteral("widgetToolBar"));
    gridLayout_2 = new QGridLayout(widgetToolBar);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    widgetForLayout = new QWidget(widgetToolBar);
    widgetForLayout->setObjectName(QStringLiteral("widgetForLayout"));
    // 16777215 is Qt's QWIDGETSIZE_MAX, so the width is unlimited while the height is held at 0:
    // the widget takes part in the layout without using any height.
    widgetForLayout->setMaximumSize(QSize(16777215, 0));
    gridLayout_2->addWidget(widgetForLayout, 0, 0, 1, 1);
    gridLayout->addWidget(widgetToolBar, 0, 0, 1, 1);

    horizontalWidget = new QWidget(centralWidget);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    horizontalWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    horizontalWidget->setMaximumSize(QSize(16777215, 20));
    versionLabelLayout = new QHBoxLayout(horizontalWidget);
    versionLabelLayout->setObjectName(QStringLiteral("versionLabelLayout"));
    versionLabelLayout->setSpacing(0);
    versionLabelLayout->setContentsMargins(10, 0, 0, 0);
    labelUserNotice = new QLabel(horizontalWidget);
    labelUserNotice->setObjectName(QStringLiteral("labelUserNotice"));
    // Maximum lets the label shrink below its hint but not grow past it, and the minimum of 120
    // wins over a shorter hint: a text 200 wide gets 120 to 200, one 80 wide gets 120.
    labelUserNotice->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    labelUserNotice->setMinimumSize(QSize(120, 0));
    labelUserNotice->setStyleSheet(QStringLiteral("font: 75 italic 9pt \"Arial\";\n"));
    versionLabelLayout->addWidget(labelUserNotice);
    horizontalSpacerNotice = new QSpacerItem(25, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    versionLabelLayout->addItem(horizontalSpacerNotice);
}

// Puts the title on the left and a stretching spacer after it, which pushes the timer and the two
// buttons to the right edge. createSubMenuBars() adds the finished bar to the stack.
void Ui_KVMainView::createLearnBar()
{
    subMenuLearn = newPage("subMenuLearn");
    subMenuLearn->setMinimumSize(QSize(0, 30));
    horizontalLayout_5 = new QHBoxLayout(subMenuLearn);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setSpacing(7);
    horizontalLayout_5->setContentsMargins(16, 0, 15, 0);

    labelLecture = new QLabel(subMenuLearn);
    labelLecture->setObjectName(QStringLiteral("labelLecture"));
    labelLecture->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    // Category and lesson titles are user text: never read as markup.
    labelLecture->setTextFormat(Qt::PlainText);
    horizontalLayout_5->addWidget(labelLecture);
    horizontalSpacerLearn = new QSpacerItem(384, 17, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacerLearn);
    labelLearnViewTimer = new QLabel(subMenuLearn);
    labelLearnViewTimer->setObjectName(QStringLiteral("labelLearnViewTimer"));
    horizontalLayout_5->addWidget(labelLearnViewTimer);

    buttonNoteEditorLearning = newBarButton(subMenuLearn, "buttonNoteEditorLearning");
    buttonNoteEditorLearning->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Equal limits fix the button at 37 by 34, which leaves 6 pixels on either side of the 25 by
    // 26 icon and 4 above and below.
    buttonNoteEditorLearning->setMinimumSize(QSize(37, 34));
    buttonNoteEditorLearning->setMaximumSize(QSize(37, 34));
    buttonNoteEditorLearning->setIcon(QIcon(QStringLiteral(":/images/icon_notice_inactive")));
    buttonNoteEditorLearning->setIconSize(QSize(25, 26));
    horizontalLayout_5->addWidget(buttonNoteEditorLearning);

    pushButtonLearnEdit = newBarButton(subMenuLearn, "pushButtonLearnEdit", true);
    pushButtonLearnEdit->setIcon(QIcon(QStringLiteral(":/images/recources/img/assets/learnview/bearbeiten-36x23.png")));
    pushButtonLearnEdit->setIconSize(QSize(36, 23));
    horizontalLayout_5->addWidget(pushButtonLearnEdit);
}

// Puts a row of buttons on the left, stretching room in the middle and the search on the right.
// The buttons sit in a widget of their own inside a vertical layout, so that a spacer below can
// hold them at the top.
void Ui_KVMainView::createMyLessonsBar()
{
    subMenuView = newPage("subMenuView");
    horizontalLayout_4 = new QHBoxLayout(subMenuView);
    horizontalLayout_4->setObjectName(QStringLiteral("horizontalLayout_4"));
    horizontalLayout_4->setSpacing(8);
    horizontalLayout_4->setContentsMargins(18, 0, 9, 0);

    // No parent here: subMenuView already has horizontalLayout_4, and a widget takes one top-level
    // layout. addLayout() below adopts this one.
    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(6);
    widget = new QWidget(subMenuView);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(QSize(300, 0));
    horizontalLayout_3 = new QHBoxLayout(widget);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(8);
    // A negative margin counts as unset; for a layout set directly on a widget the style's default
    // is used, here on the right side.
    horizontalLayout_3->setContentsMargins(0, 8, -1, 0);
    pushButtonCategories = newBarButton(widget, "pushButtonCategories");
    pushButtonLesson = newBarButton(widget, "pushButtonLesson");
    pushButtonFileCard = newBarButton(widget, "pushButtonFileCard");
    pushButtonFileCard->setMinimumSize(QSize(0, 0));
    pushButtonLearnMode = newBarButton(widget, "pushButtonLearnMode");
    pushButtonView = newBarButton(widget, "pushButtonView");
    for (QPushButton* button : {pushButtonCategories, pushButtonLesson, pushButtonFileCard, pushButtonLearnMode, pushButtonView})
        horizontalLayout_3->addWidget(button);
    verticalLayout->addWidget(widget);
    verticalSpacerMenuButtons = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacerMenuButtons);
    horizontalLayout_4->addLayout(verticalLayout);

    horizontalSpacerSearch = new QSpacerItem(40, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    horizontalLayout_4->addItem(horizontalSpacerSearch);
    // Must stand between the creation of subMenuView, which it uses as parent, and the next line,
    // which adds the wrapper it creates.
    createSearch();
    horizontalLayout_4->addWidget(widgetSearchBarWrapper);
}

// Builds the search area as two rows in a wrapper: the search box above, the label and four filter
// buttons below. It does not put the wrapper into the bar's layout; the caller does.
void Ui_KVMainView::createSearch()
{
    widgetSearchBarWrapper = new QWidget(subMenuView);
    widgetSearchBarWrapper->setObjectName(QStringLiteral("widgetSearchBarWrapper"));
    widgetSearchBarWrapper->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    widgetSearchBarWrapper->setMinimumSize(QSize(390, 0));
    widgetSearchBarWrapper->setMaximumSize(QSize(450, 16777215));
    horizontalLayout = new QHBoxLayout(widgetSearchBarWrapper);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(6);
    horizontalLayout->setContentsMargins(-1, 0, 0, 0);
    verticalLayoutSearchControls = new QVBoxLayout();
    verticalLayoutSearchControls->setObjectName(QStringLiteral("verticalLayoutSearchControls"));
    verticalLayoutSearchControls->setSpacing(6);
    verticalLayoutSearchControls->setContentsMargins(-1, -1, 6, -1);
    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(6);
    lineEditSearch = new KVSearchBox(widgetSearchBarWrapper);
    lineEditSearch->setObjectName(QStringLiteral("lineEditSearch"));
    // Ignored drops the width hint, so the box fills the width it is given, from 250 upwards,
    // while equal limits pin the height at 30. The minimum replaces the one the box set in its
    // constructor.
    lineEditSearch->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lineEditSearch->setMinimumSize(QSize(250, 30));
    lineEditSearch->setMaximumSize(QSize(16777215, 30));
    lineEditSearch->setProperty("overrideGlobalStyle", false);
    horizontalLayout_2->addWidget(lineEditSearch);
    verticalLayoutSearchControls->addLayout(horizontalLayout_2);

    widgetSearchBar = new QWidget(widgetSearchBarWrapper);
    widgetSearchBar->setObjectName(QStringLiteral("widgetSearchBar"));
    horizontalLayoutRadioButtonsSearch = new QHBoxLayout(widgetSearchBar);
    horizontalLayoutRadioButtonsSearch->setObjectName(QStringLiteral("horizontalLayoutRadioButtonsSearch"));
    horizontalLayoutRadioButtonsSearch->setSpacing(6);
    horizontalLayoutRadioButtonsSearch->setContentsMargins(0, 0, 0, 0);
    labelSearchIn = new QLabel(widgetSearchBar);
    labelSearchIn->setObjectName(QStringLiteral("labelSearchIn"));
    labelSearchIn->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    horizontalLayoutRadioButtonsSearch->addWidget(labelSearchIn);
    // The four filters are independent toggles, not an exclusive group: question, answer and crib
    // start switched on, all lessons switched off.
    pushButtonSearchAllLessons = newBarButton(widgetSearchBar, "pushButtonSearchAllLessons", true, false);
    pushButtonSearchQuestion = newBarButton(widgetSearchBar, "pushButtonSearchQuestion", true, true);
    pushButtonSearchAnswer = newBarButton(widgetSearchBar, "pushButtonSearchAnswer", true, true);
    pushButtonSearchCrib = newBarButton(widgetSearchBar, "pushButtonSearchCrib", true, true);
    for (QPushButton* button : {pushButtonSearchAllLessons, pushButtonSearchQuestion, pushButtonSearchAnswer, pushButtonSearchCrib})
        horizontalLayoutRadioButtonsSearch->addWidget(button);
    verticalLayoutSearchControls->addWidget(widgetSearchBar);
    horizontalLayout->addLayout(verticalLayoutSearchControls);
}

void Ui_KVMainView::createSubMenuBars()
{
    stackedWidgetSubMenu = new KVResizingStackedWidget(centralWidget);
    stackedWidgetSubMenu->setObjectName(QStringLiteral("stackedWidgetSubMenu"));
    stackedWidgetSubMenu->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    subMenuHome = newPage("subMenuHome");
    // These two builders set subMenuLearn and subMenuView, so they must run before the loop that
    // passes those pointers to addWidget().
    createLearnBar();
    createMyLessonsBar();
    subMenuStatistics = newPage("subMenuStatistics");
    subMenuOption = newPage("subMenuOption");
    // Fixes the indices: home 0, learn 1, my lessons 2, statistics 3, options 4. createPages()
    // adds its pages in the same order; a bar inserted here needs a page at the same place, or the
    // two stacks no longer match.
    for (QWidget* bar : {subMenuHome, subMenuLearn, subMenuView, subMenuStatistics, subMenuOption})
        stackedWidgetSubMenu->addWidget(bar);
    gridLayout->addWidget(stackedWidgetSubMenu, 3, 0, 1, 1);
}

// Creates the pages without parents and lets the stack adopt them. It uses gridLayout and
// horizontalWidget, so createFrame() must have run.
void Ui_KVMainView::createPages()
{
    horizontalLayout_MainView = new QHBoxLayout();
    horizontalLayout_MainView->setObjectName(QStringLiteral("horizontalLayout_MainView"));
    horizontalLayout_MainView->setSpacing(0);
    horizontalLayout_MainView->setContentsMargins(-1, -1, 20, -1);
    stackedWidget = new KVStackedWidget(centralWidget);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    stackedWidget->setAutoFillBackground(false);
    stackedWidget->setFrameShape(QFrame::NoFrame);
    stackedWidget->setLineWidth(1);

    homeView = new KVNewHomeview();
    homeView->setObjectName(QStringLiteral("homeView"));
    // Null until buildLearnView() has run, so code that uses it must check first. The placeholder
    // holds index 1 meanwhile, which gives the later pages their final indices from the start.
    learnView = nullptr;
    learnPagePlaceholder = newPage("learnPagePlaceholder");
    myLessonsMainView = new KVMyLessonsView();
    myLessonsMainView->setObjectName(QStringLiteral("myLessonsMainView"));
    statisticsView = new KVStatisticsView();
    statisticsView->setObjectName(QStringLiteral("statisticsView"));
    optionView = new KVOptionViewNew();
    optionView->setObjectName(QStringLiteral("optionView"));
    optionView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    optionView->setMinimumSize(QSize(0, 30));
    // The type is spelled out because the pointers are of different classes, and a plain braced
    // list would not give the loop one element type.
    for (QWidget* page : std::initializer_list<QWidget*>{homeView, learnPagePlaceholder, myLessonsMainView, statisticsView, optionView})
        stackedWidget->addWidget(page);
    horizontalLayout_MainView->addWidget(stackedWidget);
    gridLayout->addLayout(horizontalLayout_MainView, 4, 0, 1, 1);
    gridLayout->addWidget(horizontalWidget, 7, 0, 1, 1);
}

// Creates the learn view and puts it where the placeholder stood, at index 1. Call it once, after
// setupUi(), because it uses up the placeholder. The stack owns the view; the returned pointer is
// also kept in learnView.
KVLearnView* Ui_KVMainView::buildLearnView()
{
    learnView = new KVLearnView();
    learnView->setObjectName(QStringLiteral("learnView"));
    // A page added to a shown window is shown once more later on; the learn
    // page clears itself whenever it is shown, which would take away the
    // card a session has just drawn.
    learnView->hide();
    replacePage(learnPagePlaceholder, learnView);
    learnPagePlaceholder = nullptr;
    return learnView;
}

// Inserted before it is taken out, so that the shown page and its index stay.
void Ui_KVMainView::replacePage(QWidget* placeholder, QWidget* page)
{
    // With my lessons shown at index 2 and the placeholder at 1, inserting at 1 moves them to 3
    // and 2; removing the placeholder brings my lessons back to 2, and the new page sits at 1.
    stackedWidget->insertWidget(stackedWidget->indexOf(placeholder), page);
    stackedWidget->removeWidget(placeholder);
    // removeWidget() takes the page out of the stack without deleting it, so it would otherwise
    // live on as a hidden child.
    delete placeholder;
}

// Creates the menus first, then fills them with actions and with the menuAction() of the submenus,
// which is how a submenu becomes an entry. The menu passed as parent settles ownership, not the
// place.
void Ui_KVMainView::createMenus(QMainWindow* window)
{
    menuBar = new QMenuBar(window);
    menuBar->setObjectName(QStringLiteral("menuBar"));
    menuBar->setGeometry(QRect(0, 0, 1119, 26));
    menuBar->setNativeMenuBar(true);
    menuFile = newMenu(menuBar, "menuFile");
    menuCategory = newMenu(menuBar, "menuCategory");
    menuCategory->setContextMenuPolicy(Qt::DefaultContextMenu);
    menuLesson = newMenu(menuBar, "menuLesson");
    subMenuMoveLesson = newMenu(menuLesson, "subMenuMoveLesson");
    // Disabling the menu also disables its entry in the lesson menu, so it starts greyed out.
    subMenuMoveLesson->setEnabled(false);
    submenuMoveCardsToBoxFromLesson = newMenu(menuLesson, "submenuMoveCardsToBoxFromLesson");
    submenuShareLesson = newMenu(menuLesson, "submenuShareLesson");
    menuFilecard = newMenu(menuBar, "menuFilecard");
    submenuMoveCardToBoxFromFilecard = newMenu(menuFilecard, "submenuMoveCardToBoxFromFilecard");
    menuUser = newMenu(menuBar, "menuUser");
    menuQuestionmark = newMenu(menuBar, "menuQuestionmark");
    window->setMenuBar(menuBar);

    // This list sets the order in the bar, not the order of creation: the user menu comes second
    // though it is created after the filecard menu.
    for (QMenu* menu : {menuFile, menuUser, menuCategory, menuLesson, menuFilecard, menuQuestionmark})
        menuBar->addAction(menu->menuAction());
    menuFile->addSeparator();
    addActions(menuCategory, {actionCreateCategory, actionRemoveCategory, actionRenameCategory, actionExportCategory});
    addActions(menuLesson, {actionCreateLesson, actionRenameLesson, actionRemoveLesson, subMenuMoveLesson->menuAction(),
                            actionPrintLesson});
    menuLesson->addSeparator();
    addActions(menuLesson, {actionImportFromCSV, actionImportContent, actionExportContent,
                            submenuMoveCardsToBoxFromLesson->menuAction(), actionImportfromEpub, actionImportVideoLesson,
                            actionImportEpubLesson, actionImportAttachmentLesson, submenuShareLesson->menuAction()});
    subMenuMoveLesson->addAction(moveLessonAction1);
    addActions(submenuMoveCardsToBoxFromLesson, boxActionsOfLesson());
    addActions(submenuShareLesson, {actionShare_on_Facebook, actionShare_by_email});
    addActions(menuFilecard, {actionNewFilecard, actionRemoveFilecard, submenuMoveCardToBoxFromFilecard->menuAction(),
                              actionCopyFilecard, actionPasteFilecard});
    addActions(submenuMoveCardToBoxFromFilecard, boxActionsOfFilecard());
    menuUser->addSeparator();
    menuUser->addAction(actionSignOut);
    menuQuestionmark->addAction(actionAbout);
}

// The position in the list is the box number minus one. retranslateUi() relies on this and uses
// this list's size to index the lesson list too, so both must keep the same length and order.
QList<QAction*> Ui_KVMainView::boxActionsOfFilecard() const
{
    return {actionMoveToBox1, actionMoveToBox2, actionMoveToBox3, actionMoveToBox4, actionMoveToBox5, actionMoveToBox6};
}

QList<QAction*> Ui_KVMainView::boxActionsOfLesson() const
{
    return {actionMoveToBox1Lesson, actionMoveToBox2Lesson, actionMoveToBox3Lesson,
            actionMoveToBox4Lesson, actionMoveToBox5Lesson, actionMoveToBox6Lesson};
}

// Sets texts, titles and tool tips and creates no widgets or actions, so it can run again. A later
// run also puts the starting texts back into labelLecture and labelUserNotice, replacing what they
// showed by then.
void Ui_KVMainView::retranslateUi(QMainWindow* window)
{
    window->setWindowTitle(QString());
    // The twelve box actions are not in this table because the loop below numbers them.
    const QList<QPair<QAction*, const char*>> actionTexts = {
        {actionCreateCategory, "I18N Create Category"}, {actionCreateLesson, "I18N Create Lesson"},
        {actionCreateUser, "I18N Create new User"}, {actionDeleteUser, "I18N Delete existing User"},
        {actionSignOut, "I18N Sign Out"}, {actionExit, "I18N Exit"}, {actionNewFilecard, "I18N New Filecard"},
        {actionRemoveCategory, "I18N Remove Category"}, {actionRenameCategory, "I18N Rename Category"},
        {actionRenameLesson, "I18N Rename Lesson"}, {actionRemoveLesson, "I18N Remove Lesson"},
        {actionSave, "I18N Save"}, {actionRemoveFilecard, "I18N Remove Filecard"},
        {moveLessonAction1, "I18N moveLessonAction1"}, {actionImportFromCSV, "I18N Import from CSV"},
        {actionAbout, "I18N About..."}, {actionPrintLesson, "I18N Print Lesson"}, {actionHelp, "I18N Help"},
        {actionExport_to_Lec, "Export to LEC"}, {actionImportContent, "I18N Import from XML"},
        {actionExportLessonToXML, "I18N Export Lesson to XML"}, {actionExportContent, "I18N Export Content"},
        {actionExportCategory, "I18N Export Category"}, {actionImportfromEpub, "I18N Import from Epub"},
        {actionImportVideoLesson, "I18N Import Video Lesson"}, {actionImportAudioLesson, "I18N Import Audio Lesson"},
        {actionImportEpubLesson, "I18N Import Epub Lesson"}, {actionShare_on_Facebook, "Share on Facebook"},
        {actionShare_by_email, "Share by email"}, {actionCopyFilecard, "I18N Copy Filecard"},
        {actionPasteFilecard, "I18N Paste Filecard"}, {actionImportAttachmentLesson, "I18N Import Attachment Lesson"}};
    for (const auto& entry : actionTexts)
        entry.first->setText(QString::fromUtf8(entry.second));
    const QList<QAction*> fileCardBoxes = boxActionsOfFilecard();
    const QList<QAction*> lessonBoxes = boxActionsOfLesson();
    // The index counts from 0 and the text from 1: the first pass names both first actions "I18N
    // Kasten 1", the sixth "I18N Kasten 6".
    for (int box = 0; box < fileCardBoxes.size(); ++box) {
        fileCardBoxes.at(box)->setText(QStringLiteral("I18N Kasten %1").arg(box + 1));
        lessonBoxes.at(box)->setText(QStringLiteral("I18N Kasten %1").arg(box + 1));
    }
    actionExportLessonToXML->setToolTip(QStringLiteral("I18N Export to XML"));
    actionCopyFilecard->setToolTip(QStringLiteral("I18N Copy Filecard"));
    actionPasteFilecard->setToolTip(QStringLiteral("I18N Paste Filecard"));

    horizontalWidget->setStyleSheet(QString());
    labelUserNotice->setText(QStringLiteral("posting successful..."));
    labelLecture->setText(QStringLiteral("I18N Lesson:"));
    buttonNoteEditorLearning->setText(QString());
    pushButtonCategories->setText(QStringLiteral("I18N KATEGORIEN"));
    pushButtonLesson->setText(QStringLiteral("I18N LEKTION"));
    pushButtonFileCard->setText(QStringLiteral("I18N KARTEIKARTE"));
    pushButtonLearnMode->setText(QStringLiteral("I18N LERNMODUS"));
    pushButtonView->setText(QStringLiteral("I18N ANSICHT"));
    labelSearchIn->setText(QStringLiteral("I18N Search In"));
    pushButtonSearchAllLessons->setText(QStringLiteral("I18N ALL LESSONS"));
    pushButtonSearchQuestion->setText(QStringLiteral("I18N QUESTION"));
    pushButtonSearchAnswer->setText(QStringLiteral("I18N ANSWER"));
    pushButtonSearchCrib->setText(QStringLiteral("I18N CRIB"));

    // A menu's title is the text of its menuAction(), so these calls also name the submenu entries
    // inside the lesson and filecard menus.
    menuFile->setTitle(QStringLiteral("I18N File"));
    menuCategory->setTitle(QStringLiteral("I18N Category"));
    menuLesson->setTitle(QStringLiteral("I18N Lesson"));
    subMenuMoveLesson->setTitle(QStringLiteral("I18N Move Lesson"));
    submenuMoveCardsToBoxFromLesson->setTitle(QStringLiteral("I18N Move alle the filecards of this lesson into another box"));
    submenuShareLesson->setTitle(QStringLiteral("I18N Share Lesson"));
    menuFilecard->setTitle(QStringLiteral("I18N File Card"));
    submenuMoveCardToBoxFromFilecard->setTitle(QStringLiteral("I18N Pack de kadde in de kaschde nei"));
    menuUser->setTitle(QStringLiteral("I18N User"));
    menuQuestionmark->setTitle(QStringLiteral("?"));
}
