/*
 * Runs the main window: it wires the form's menus, tool bar and pages together and moves the user
 * between five pages. Page requests arrive as triggered signals of the tool bar's actions; leaving
 * the learn page passes a check that can keep the user there, and showPage() then makes the
 * change. A synchronisation reports to a separate dialog by signals and ends with the user's
 * categories loaded again. Sign-out and closing store the window settings, make the pages let go
 * of the user's data and then clear it. The learn page is built late, so its pointer can be null.
 */
#include "KVMainView.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QUrl>

#include <QCloseEvent>
#include <QResizeEvent>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include "KVAboutDialog.h"
#include "KVApplicationName.h"
#include "KVCategory.h"
#include "KVCentralWidget.h"
#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVErrorObj.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVExternalLinkPolicy.h"
#include "KVFirstPaintCall.h"
#include "KVFontService.h"
#include "KVGlobalObjectNotifier.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLearnView.h"
#include "KVLogger.h"
#include "KVMediaplayerController.h"
#include "KVMainToolBar.h"
#include "KVMenuStateHandler.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVNetworkSettingsService.h"
#include "KVNewHomeview.h"
#include "KVOptionController.h"
#include "KVOptionViewNew.h"
#include "KVOverlay.h"
#include "KVResizingStackedWidget.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenFit.h"
#include "KVSearchBox.h"
#include "KVSettingsService.h"
#include "KVShopDialogHandler.h"
#include "KVStackedWidget.h"
#include "KVStatisticsView.h"
#include "KVSyncDialog.h"
#include "KVSyncService.h"
#include "KVTranslucentMenu.h"
#include "KVUnstoredCardEdits.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVVideoPlayerController.h"
#include "KVUserSettingsService.h"
#include "Ui_KVMainView.h"
#include "texts/lessons-page.h"
#include "texts/mainwindow-home.h"
#include "texts/mainwindow.h"

namespace {

// The values are indexes into both stacks that showPage() switches, so their order has to match
// the order of the pages in the form.
enum Page { HomePage = 0, LearnPage = 1, MyLessonsPage = 2, StatisticsPage = 3, OptionPage = 4 };


// The menu owns the new action. The group is exclusive by default, so checking one of its actions
// unchecks the previous one. The text is a placeholder until retranslateUi() sets the real one.
QAction* newCheckableAction(QMenu* menu, QActionGroup* group, const char* text)
{
    auto* action = menu->addAction(QString::fromLatin1(text));
    action->setCheckable(true);
    group->addAction(action);
    return action;
}

// Takes the title by value because replace() alters it in place: "R&D" becomes "R&&D", which a
// menu displays as "R&D" again.
QString menuText(QString title)
{
    // A single "&" would turn the next letter into a mnemonic.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}

// The order of the steps matters. setupUi() comes first because the rest works on its widgets. The
// tool bar must exist before its actions are connected, and the learning method, view and learn
// selection menus must be made before registerMenuRules() or connectMyLessonsPage() uses their
// actions.
KVMainView::KVMainView(QWidget* parent)
    : QMainWindow(parent)
    , m_pUi(new Ui_KVMainView())
{
    m_pUi->setupUi(this);
    m_pUi->menuBar->hide();
    // Takes the menus off the hidden bar without deleting them; they open from the push buttons
    // below instead.
    m_pUi->menuBar->clear();
    createLogoMenu();
    m_pUi->widgetSearchBar->hide();
    m_pUi->pushButtonCategories->setMenu(m_pUi->menuCategory);
    m_pUi->pushButtonLesson->setMenu(m_pUi->menuLesson);
    m_pUi->pushButtonFileCard->setMenu(m_pUi->menuFilecard);
    m_pToolBar = new KVMainToolBar(m_pUi->widgetToolBar);
    // The layout places a menu bar above its other content and makes it a child of the layout's
    // widget. That gives the tool bar the parent it was built without.
    m_pUi->widgetToolBar->layout()->setMenuBar(m_pToolBar);
    createLearningMethodMenu();
    createViewMenu();
    registerMenuRules();
    createLearnSelectionContextMenu();
    m_pUi->labelLearnViewTimer->hide();
    m_pUi->labelLearnViewTimer->setText(QStringLiteral("0s"));
    connectToolBar();
    connectHomeView();
    connectForm();
    connectPlayers();
    connectMyLessonsPage();
    m_pUi->lineEditSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The tool bar's own gaps end at 64 pixels. This filler has no such limit, so it takes the
    // width left over and keeps the buttons to the left.
    auto* toolBarFiller = new QWidget();
    toolBarFiller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_pToolBar->addWidget(toolBarFiller);
    setUnifiedTitleAndToolBarOnMac(false);
    connectOverlayRelay();
    // Made after every other child of the central widget, so it lies above them.
    m_pOverlay = new KVOverlay(m_pUi->centralWidget);
    m_pOverlay->hide();
    // Made without a parent, so the destructor has to delete it, and the event filter is what
    // keeps it centred over this window.
    m_pSyncDialog = new KVSyncDialog(nullptr);
    m_pSyncDialog->hide();
    m_pSyncDialog->installEventFilter(this);
    connect(m_pSyncDialog, SIGNAL(signalDialogConfirmed()), this, SLOT(slotSyncdialogConfirmed()));
    connectSyncService();
    connectOptionsPage();
    // Reaches the combo boxes that exist at this moment; learnPage() repeats the step for the page
    // it builds later.
    useListViewPopups(*this);
    // The sign-in waits for the home page only; the learn page is ready
    // before the user can reach it, or built at once when asked for earlier.
    KVFirstPaintCall::after(*m_pUi->homeView, [this] { learnPage(); });
    m_pUi->buttonNoteEditorLearning->setIcon(QIcon(QStringLiteral(":/images/comment.png")));
    m_pUi->buttonNoteEditorLearning->setFocusPolicy(Qt::NoFocus);
    m_pUi->horizontalLayout_MainView->setContentsMargins(10, 0, 10, 0);
    KVGlobalObjectNotifier* notifier = KVGlobalObjectNotifier::instance();
    notifier->connectForEvent(KVNotificationEvents::VideoplayerIsEnteringFullscreen, this, SLOT(slotFullscreen()),
                              Qt::UniqueConnection);
    notifier->connectForEvent(KVNotificationEvents::VideoplayerIsLeavingFullscreen, this, SLOT(slotNormalscreen()),
                              Qt::UniqueConnection);
    notifier->connectForEvent(KVNotificationEvents::VideoplayerQuitsAfterFullscreen, this, SLOT(slotQuit()),
                              Qt::UniqueConnection);
    m_pUi->labelUserNotice->setText(QString());
    ensurePolished();
    readStyleSheet();
}

// The sync dialog and the menu state handler have no parent that would free them. The overlay is a
// child of the central widget; deleting it here takes it off that parent, which then does not
// delete it again. The tool bar is left to the widget that adopted it.
KVMainView::~KVMainView()
{
    delete m_pOverlay;
    delete m_pSyncDialog;
    delete m_pMenuStateHandler;
    delete m_pUi;
}

QSize KVMainView::minimumSizeHint() const
{
    return QSize(0, 0);
}

KVUpdaterUi& KVMainView::updaterUi()
{
    return m_updaterUi;
}

Ui_KVMainView* KVMainView::form() const
{
    return m_pUi;
}

KVMainToolBar* KVMainView::toolBar() const
{
    return m_pToolBar;
}

QMenu* KVMainView::logoMenu() const
{
    return m_pLogoMenu;
}

QMenu* KVMainView::learningMethodMenu() const
{
    return m_pLearningMethodMenu;
}

QMenu* KVMainView::viewMenu() const
{
    return m_pViewMenu;
}

QMenu* KVMainView::learnSelectionContextMenu() const
{
    return m_pLearnSelectionContextMenu;
}

// The filter of the latest search as slotSearchFilecards() passed it on, with the substitute for
// an empty search text already in place.
KVMainviewNamespace::SearchFilters KVMainView::searchFilter() const
{
    return m_searchFilter;
}

KVOverlay* KVMainView::overlay() const
{
    return m_pOverlay;
}

KVSyncDialog* KVMainView::syncDialog() const
{
    return m_pSyncDialog;
}

// Lets other code dim the window through a shared relay object without knowing the window. The two
// show signals have the same name; the argument types written in SIGNAL and SLOT pick the matching
// overload.
void KVMainView::connectOverlayRelay()
{
    // A queued connection can carry this type only after it is registered, and under the same name
    // that the signatures below use.
    qRegisterMetaType<KVConnection::KVOverlayType>("KVConnection::KVOverlayType");
    KVShopDialogHandler* relay = KVShopDialogHandler::getInstance();
    connect(relay, SIGNAL(signalShowOverlay(QWidget*, KVConnection::KVOverlayType)), this,
            SLOT(slotShowOverlay(QWidget*, KVConnection::KVOverlayType)));
    connect(relay, SIGNAL(signalShowOverlay(double, KVConnection::KVOverlayType)), this,
            SLOT(slotShowOverlay(double, KVConnection::KVOverlayType)));
    connect(relay, SIGNAL(signalHideOverlay()), this, SLOT(slotHideOverlay()));
}

// Shows the overlay with a widget on it. Content and type are set before show(), so that it does
// not first appear with those of an earlier use.
void KVMainView::slotShowOverlay(QWidget* content, KVConnection::KVOverlayType type)
{
    m_pOverlay->setContentWidget(content);
    m_pOverlay->setOverlayType(type);
    m_pOverlay->show();
}

// Sets an opacity and no content widget. The synchronisation uses this form with 0.7 to dim the
// window behind its dialog.
void KVMainView::slotShowOverlay(double opacity, KVConnection::KVOverlayType type)
{
    m_pOverlay->setOpacity(opacity);
    m_pOverlay->setOverlayType(type);
    m_pOverlay->show();
}

void KVMainView::slotHideOverlay()
{
    m_pOverlay->clear();
    m_pOverlay->hide();
}

// The overlay is not part of a layout, so it gets the window's size by hand. A size set while the
// window is still hidden is delivered as an event when it is shown, and by then the constructor
// has made the overlay.
void KVMainView::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    m_pUi->myLessonsMainView->adjustHeader();
    m_pOverlay->resize(event->size());
    event->accept();
}

void KVMainView::createLogoMenu()
{
    m_pLogoMenu = new QMenu(this);
    m_pLogoMenu->setProperty("isKalvorinMenu", true);
    m_pLogoMenu->addAction(m_pUi->actionHelp);
    m_pLogoMenu->addAction(m_pUi->actionAbout);
    m_pLogoMenu->addAction(m_pUi->actionSignOut);
    // create() returns null where there is no style of that name, and the menu then keeps the
    // style it has. setStyle() does not take ownership, so the menu is made the parent and deletes
    // the style along with itself.
    QStyle* windowsStyle = QStyleFactory::create(QStringLiteral("Windows"));
    if (windowsStyle) {
        windowsStyle->setParent(m_pLogoMenu);
        m_pLogoMenu->setStyle(windowsStyle);
    }
}

// Fills the menu of the learn mode button. Its check mark is not maintained in between:
// slotUpdateLearningMethodMenu() reads the stored method whenever the menu is about to open.
void KVMainView::createLearningMethodMenu()
{
    m_pLearningMethodMenu = new QMenu(this);
    auto* group = new QActionGroup(m_pLearningMethodMenu);
    m_pActionLongTime = newCheckableAction(m_pLearningMethodMenu, group, "I18N longTimeEngine");
    m_pActionRandom = newCheckableAction(m_pLearningMethodMenu, group, "I18N randomEngine");
    m_pActionSequence = newCheckableAction(m_pLearningMethodMenu, group, "I18N sequenceEngine");
    m_pUi->pushButtonLearnMode->setMenu(m_pLearningMethodMenu);
    connect(m_pLearningMethodMenu, SIGNAL(aboutToShow()), this, SLOT(slotUpdateLearningMethodMenu()));
}

void KVMainView::createViewMenu()
{
    m_pViewMenu = new QMenu(this);
    m_pActionViewComplete = m_pViewMenu->addAction(QStringLiteral("I18N viewComplete"));
    m_pActionViewWithoutSidebar = m_pViewMenu->addAction(QStringLiteral("I18N viewWithoutSidebar"));
    m_pActionViewSingleCard = m_pViewMenu->addAction(QStringLiteral("I18N viewSingleFileCard"));
    m_pUi->pushButtonView->setMenu(m_pViewMenu);
}

// No button opens this menu. connectMyLessonsPage() hands it to the lessons page, so it has to be
// made before that call.
void KVMainView::createLearnSelectionContextMenu()
{
    m_pLearnSelectionContextMenu = new QMenu(m_pUi->menuBar);
    m_pActionRemoveCurrentItem = m_pLearnSelectionContextMenu->addAction(QStringLiteral("actionRemove_Lection"));
    m_pActionRemoveAllItems = m_pLearnSelectionContextMenu->addAction(QStringLiteral("actionRemoveAllLections"));
}

// The slots hang on triggered() and not on toggled(). So setChecked() on a page action moves the
// mark alone, which refusePageChange() relies on, while trigger() acts like a click and asks for
// the page as well.
void KVMainView::connectToolBar()
{
    connect(m_pToolBar->m_pLogoAction, SIGNAL(triggered()), this, SLOT(slotKalvorinMenu()));
    connect(m_pToolBar->m_pHomeAction, SIGNAL(triggered()), this, SLOT(slotHomeView()));
    connect(m_pToolBar->m_pLearnAction, SIGNAL(triggered()), this, SLOT(slotLearnView()));
    connect(m_pToolBar->m_pEditAction, SIGNAL(triggered()), this, SLOT(slotEditView()));
    connect(m_pToolBar->m_pStatisticsAction, SIGNAL(triggered()), this, SLOT(slotStatisticsView()));
    connect(m_pToolBar->m_pOptionsAction, SIGNAL(triggered()), this, SLOT(slotOptionView()));
    // The button does not start a run directly: the home view's check comes first, and its
    // startPostValidationSync() signal then leads to slotStartSync().
    connect(m_pToolBar->m_pSyncAction, SIGNAL(triggered()), m_pUi->homeView, SLOT(slotPreSyncValidation()));
}

// Page requests from the home view trigger the tool bar's actions instead of calling the page
// slots, so the check mark moves along with the page.
void KVMainView::connectHomeView()
{
    KVNewHomeview* home = m_pUi->homeView;
    connect(home, SIGNAL(signalLearningRequested()), m_pToolBar->m_pLearnAction, SLOT(trigger()));
    connect(home, SIGNAL(startPostValidationSync()), this, SLOT(slotStartSync()));
    connect(home, SIGNAL(signalSignOutValidationFailed()), this, SLOT(slotSignoutUser()));
    connect(home, SIGNAL(signalMylessonsviewRequested()), m_pToolBar->m_pEditAction, SLOT(trigger()));
}

void KVMainView::connectForm()
{
    connect(m_pUi->actionSignOut, SIGNAL(triggered()), this, SLOT(slotSignoutUser()));
    connect(m_pUi->actionAbout, SIGNAL(triggered()), this, SLOT(slotShowAbout()));
    connect(m_pUi->actionHelp, SIGNAL(triggered()), this, SLOT(slotShowHelp()));
    // The state of the entries is worked out as a menu opens, so a change of selection in between
    // needs no update here.
    for (QMenu* menu : {m_pUi->menuLesson, m_pUi->menuCategory, m_pUi->menuFilecard, m_pViewMenu})
        connect(menu, SIGNAL(aboutToShow()), this, SLOT(toggleMenuEntries()));
    connect(m_pUi->lineEditSearch, SIGNAL(textChanged(QString)), this, SLOT(slotShowSearchBar(QString)));
    connect(m_pUi->lineEditSearch, SIGNAL(signalSearchForFileCardsWith(QString)), this,
            SLOT(slotSearchFilecards(QString)));
    for (QPushButton* button : {m_pUi->pushButtonSearchAllLessons, m_pUi->pushButtonSearchQuestion,
                                m_pUi->pushButtonSearchAnswer, m_pUi->pushButtonSearchCrib})
        connect(button, SIGNAL(clicked()), m_pUi->lineEditSearch, SLOT(slotTimedOut()));
}

// Returns the learn page and builds it on the first call, which is either the one after the home
// view's first paint or the one in slotLearnView(). Code that merely wants to know whether the
// page exists must read m_pUi->learnView and test it for null, since calling this would build it.
KVLearnView* KVMainView::learnPage()
{
    if (m_pUi->learnView)
        return m_pUi->learnView;
    KVLearnView* learnView = m_pUi->buildLearnView();
    connectLearnPage(learnView);
    // The constructor and show() treat the widgets that exist when they run, so a page built later
    // needs both steps for itself.
    useListViewPopups(*learnView);
    KVTranslucentMenu::getInstance()->apply(*learnView);
    return learnView;
}

// Called once, right after the page is built. The connections carry no unique flag, so a second
// call would make their slots run twice.
void KVMainView::connectLearnPage(KVLearnView* learnView)
{
    connect(learnView, SIGNAL(signalTimerActive(bool)), this, SLOT(slotTimerLableIsVisible(bool)));
    connect(learnView, SIGNAL(signalUpdateTimer(QTime)), this, SLOT(slotTimerLableSetTime(QTime)));
    connect(learnView, SIGNAL(signalLearnDialogClosed()), m_pToolBar->m_pEditAction, SLOT(trigger()));
    // The page fills the caller's list during the emission.
    connect(learnView, &KVLearnView::signalGetCurrentLearnSelection, m_pUi->myLessonsMainView,
            &KVMyLessonsView::slotGetCurrentLearnSelection, Qt::DirectConnection);
    connect(learnView, SIGNAL(signalShowNoteButton(bool)), this, SLOT(slotShowNotesButton(bool)));
    connect(learnView, SIGNAL(signalHideNoteButton()), m_pUi->buttonNoteEditorLearning, SLOT(hide()));
    connect(learnView, SIGNAL(signalEnableNoteButtonLearning(bool)), this, SLOT(slotEnableNoteButton(bool)));
    connect(learnView, SIGNAL(signalLearnViewFileCardPath(QString, QString)), this,
            SLOT(slotLearnViewFileCardPath(QString, QString)));
    // Editing follows the checked state of the button, which is why slotLearnView() can turn it
    // off by unchecking the button.
    connect(m_pUi->pushButtonLearnEdit, SIGNAL(toggled(bool)), learnView, SLOT(slotStartEditing(bool)));
    connect(m_pUi->buttonNoteEditorLearning, SIGNAL(clicked()), learnView, SLOT(slotShowNoteEditor()));
    // Joins a signal to a signal: the learn page passes a page change on as its own
    // signalViewChanged().
    connect(m_pUi->stackedWidget, SIGNAL(currentChanged(int)), learnView, SIGNAL(signalViewChanged()));
}

// A page change silences the file players and the lesson video; card videos
// play on until the window closes or synchronises.
void KVMainView::connectPlayers()
{
    // The stack emits currentChanged() only when the index really changes, so choosing the page
    // already in front stops no player.
    connect(m_pUi->stackedWidget, SIGNAL(currentChanged(int)), KVMediaplayerController::getInstance(),
            SLOT(stopPlaybackOnAllPlayers()));
    // With the controller as context object the connection ends when the controller is destroyed.
    // The lambda drops the index that the signal carries.
    connect(m_pUi->stackedWidget, &QStackedWidget::currentChanged, KVVideoPlayerController::instance(),
            [] { KVVideoPlayerController::instance()->stopLessonPlayback(); });
}

// The middle call is what a page change leaves out. Used when a synchronisation starts and when
// the window closes.
void KVMainView::stopAllPlayers()
{
    KVMediaplayerController::getInstance()->stopPlaybackOnAllPlayers(nullptr);
    KVVideoPlayerController::instance()->stopCurrentPlaybackOnAllPlayers();
    KVVideoPlayerController::instance()->stopLessonPlayback();
}

// Needs the menus from the constructor's earlier steps, because it gives them to the page as
// context menus and connects their actions.
void KVMainView::connectMyLessonsPage()
{
    KVMyLessonsView* page = m_pUi->myLessonsMainView;
    connect(page, SIGNAL(signalSetPushButtonFilecardEnabled(bool)), this, SLOT(slotSetPushButtonFilecardEnabled(bool)));
    connect(page, SIGNAL(signalSetPushButtonLessonEnabledToMainView(bool)), this,
            SLOT(slotSetPushButtonLessonEnabledToMainView(bool)));
    connect(page, SIGNAL(signalLeaveSearchStatus(QString)), this, SLOT(slotShowSearchBar(QString)));
    connect(page, SIGNAL(signalStartLearning()), m_pToolBar->m_pLearnAction, SLOT(trigger()));
    connect(page, SIGNAL(signalHideSearchBar()), m_pUi->widgetSearchBarWrapper, SLOT(hide()));
    connect(page, SIGNAL(signalShowSearchBar()), m_pUi->widgetSearchBarWrapper, SLOT(show()));
    // Qt calls the slots of a signal in the order of their connection. slotLearnView() was
    // connected in connectToolBar(), so learning has started before the page's slot runs;
    // connecting this one earlier would turn that round.
    connect(m_pToolBar->m_pLearnAction, SIGNAL(triggered()), page, SLOT(slotClearSelectionFromLearnSelection()));
    connect(m_pUi->stackedWidget, SIGNAL(currentChanged(int)), page, SLOT(slotMainTabChanged(int)));
    // A category chosen on the statistics page is chosen on the lessons page too.
    // reinitializeStatisticsPage() suspends this for a moment.
    connect(m_pUi->statisticsView, SIGNAL(signalCategoryIndexChanged(int)), page,
            SLOT(setCurrentCategoryComboboxIndex(int)));
    page->setContextMenus(m_pUi->menuLesson, m_pUi->menuFilecard, m_pUi->menuCategory, m_pLearnSelectionContextMenu);
    connectMyLessonsMenus();
}

void KVMainView::connectMyLessonsMenus()
{
    KVMyLessonsView* page = m_pUi->myLessonsMainView;
    // SIGNAL and SLOT yield plain strings that are checked at run time. A misspelt slot still
    // compiles; it prints a warning and leaves its menu entry without effect.
    const QList<QPair<QAction*, const char*>> pageSlots = {
        {m_pActionLongTime, SLOT(slotSetOptionValueToLongTimeEngine())},
        {m_pActionRandom, SLOT(slotSetOptionValueToRandomEngine())},
        {m_pActionSequence, SLOT(slotSetOptionValueToSequenceEngine())},
        {m_pActionViewComplete, SLOT(slotSetViewToComplete())},
        {m_pActionViewWithoutSidebar, SLOT(slotSetViewToWithoutSidebar())},
        {m_pActionViewSingleCard, SLOT(slotSetViewToFileCardOnly())},
        {m_pActionRemoveCurrentItem, SLOT(slotRemoveCurrentItemFromLearnSelection())},
        {m_pActionRemoveAllItems, SLOT(slotRemoveAllItemsFromLearnSelectionAndDatabase())}};
    for (const auto& entry : pageSlots)
        connect(entry.first, SIGNAL(triggered()), page, entry.second);
    const QList<QPair<QAction*, const char*>> menuSlots = {
        {m_pUi->actionCreateCategory, SLOT(menuActionAddCategory())},
        {m_pUi->actionCreateLesson, SLOT(menuActionAddLesson())},
        {m_pUi->actionRemoveCategory, SLOT(menuActionRemoveCategory())},
        {m_pUi->actionRenameCategory, SLOT(menuActionRenameCategory())},
        {m_pUi->actionRenameLesson, SLOT(menuActionRenameLesson())},
        {m_pUi->actionRemoveLesson, SLOT(menuActionRemoveLesson())},
        {m_pUi->actionNewFilecard, SLOT(menuActionAddFileCard())},
        {m_pUi->actionRemoveFilecard, SLOT(menuActionRemoveFilecard())},
        {m_pUi->actionCopyFilecard, SLOT(menuActionCopyFilecardSelection())},
        {m_pUi->actionPasteFilecard, SLOT(menuActionPasteFilecard())},
        {m_pUi->actionImportContent, SLOT(menuActionImportContent())},
        {m_pUi->actionExportContent, SLOT(menuActionStartExport())},
        {m_pUi->actionExportCategory, SLOT(menuActionExportCategory())},
        {m_pUi->actionImportFromCSV, SLOT(menuActionImportFromCSV())},
        {m_pUi->actionImportVideoLesson, SLOT(menuActionImportVideoLesson())},
        {m_pUi->actionImportEpubLesson, SLOT(menuActionImportEpubLesson())},
        {m_pUi->actionImportAttachmentLesson, SLOT(menuActionImportAttachmentLesson())}};
    for (const auto& entry : menuSlots)
        connect(entry.first, SIGNAL(triggered()), page, entry.second);
    // The share and move submenus get new entries while the program runs. The connection is
    // therefore made to the menu, whose triggered(QAction*) also covers entries added later.
    connect(m_pUi->submenuShareLesson, SIGNAL(triggered(QAction*)), page, SLOT(slotShareLesson(QAction*)));
    connect(m_pUi->actionPrintLesson, SIGNAL(triggered()), this, SLOT(slotPrint()));
    connect(m_pUi->subMenuMoveLesson, SIGNAL(triggered(QAction*)), page, SLOT(menuActionMoveLessonToCategory(QAction*)));
    // The flag tells the page which menu the command came from: false for the card menu, true for
    // the lesson menu.
    connect(m_pUi->submenuMoveCardToBoxFromFilecard, &QMenu::triggered, page,
            [page](QAction* action) { page->menuActionMoveCardToBox(action, false); });
    connect(m_pUi->submenuMoveCardsToBoxFromLesson, &QMenu::triggered, page,
            [page](QAction* action) { page->menuActionMoveCardToBox(action, true); });
}

// Printing belongs to the lessons page; with another page in front the action does nothing.
void KVMainView::slotPrint()
{
    if (m_pUi->stackedWidget->currentIndex() != MyLessonsPage)
        return;
    m_pUi->myLessonsMainView->printFilecard();
}

void KVMainView::useListViewPopups(QWidget& root)
{
    // The default popup of a combo box ignores the style sheet's item rules.
    const QList<QComboBox*> comboBoxes = root.findChildren<QComboBox*>();
    for (QComboBox* comboBox : comboBoxes) {
        // Font combo boxes keep the view they set up for themselves. The others take ownership of
        // the new view.
        if (!qobject_cast<QFontComboBox*>(comboBox))
            comboBox->setView(new QListView());
    }
}

void KVMainView::readStyleSheet()
{
    QFile file(QStringLiteral(":/qss/mainview_style"));
    if (file.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

void KVMainView::slotControlsVisible(bool visible)
{
    m_pUi->menuBar->setVisible(visible);
}

// QWidget::show() is not virtual, so this one hides it, and a call through a QWidget pointer skips
// the steps here. They open a session: texts, options, geometry and lessons are brought up to date
// for the current user before the window appears.
void KVMainView::show()
{
    slotUpdateLearningMethodMenu();
    const QString userName = currentUserName();
    retranslateUi();
    KVTranslucentMenu::getInstance()->apply(*this);
    m_pUi->optionView->slotLoadAllOptions();
    restoreUserGeometry(userName);
    m_pUi->myLessonsMainView->reloadView();
    m_pUi->myLessonsMainView->adjustHeader();
    m_pToolBar->m_pHomeAction->trigger();
    // slotHomeView(), reached by the trigger, can refuse and put the mark back on the learn page.
    // Mark and page are therefore set once more, whatever it decided.
    m_pToolBar->m_pHomeAction->setChecked(true);
    showPage(HomePage);
    QMainWindow::show();
    KVNewHomeview* home = m_pUi->homeView;
    home->initializeDummyNewsitem();
    // Sign-out stops both timers in resetMainWindowAndChangeToLoginView(); the next show() starts
    // them again.
    home->startTimer();
    home->startTimerValidateUser();
    KVFontService::instance()->applyAllFontsToTheFontDatabase();
}

// Geometry and state count only as a pair. If one is empty, or if reading the second throws after
// the first was read, the window is treated as having nothing stored: it keeps its present size,
// or takes that of firstSignInGeometry() when there are several screens. In each case the result
// is fitted to the screen at the end.
void KVMainView::restoreUserGeometry(const QString& userName)
{
    QByteArray geometry;
    QByteArray state;
    // A user without local profile has nothing stored: placed as at a first sign-in.
    try {
        geometry = KVUserSettingsService::getWindowGeometry(userName);
        state = KVUserSettingsService::getWindowState(userName);
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(QStringLiteral("KVMainView::show: ") + QString::fromUtf8(exception.what()));
    }
    if (!geometry.isEmpty() && !state.isEmpty()) {
        restoreGeometry(geometry);
        // The version 0 has to equal the one given to saveState() in saveWindowSettings(), because
        // QMainWindow rejects a state saved with a different version.
        restoreState(state, 0);
    } else {
        QScreen* primary = QGuiApplication::primaryScreen();
        // The list includes the screen itself, so a size above one means a desktop spread over at
        // least two screens.
        if (primary->virtualSiblings().size() > 1)
            setGeometry(firstSignInGeometry(primary->geometry(), true));
    }
    // The form's size, or one stored on a larger screen, may not fit this one.
    KVScreenFit::fitOnItsScreen(*this);
}

// Leaves a tenth of the screen free on each side: a screen of 1920 by 1080 gives a rectangle at
// 192, 108 with a size of 1536 by 864. Fractions of a pixel are cut off. Without a virtual desktop
// the result is a null rectangle, which is not meant to be set as a geometry.
QRect KVMainView::firstSignInGeometry(const QRect& primaryScreen, bool virtualDesktop)
{
    if (!virtualDesktop)
        return QRect();
    const int width = primaryScreen.width();
    const int height = primaryScreen.height();
    return QRect(int(width * 0.1), int(height * 0.1), int(width * 0.8), int(height * 0.8));
}

// Gives an empty name when there is no current user.
QString KVMainView::currentUserName() const
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    return user ? user->getName() : QString();
}

// Switches the page and its submenu together. A real change makes the stack emit currentChanged(),
// which silences players and informs the lessons page and the learn page. The tool bar's mark is
// not touched; that is up to the caller.
void KVMainView::showPage(int index)
{
    m_pUi->stackedWidget->setCurrentIndex(index);
    m_pUi->stackedWidgetSubMenu->setCurrentIndex(index);
}

// Asks the user only when a test with cards is running on the learn page in front; on a no,
// everything stays as it is. Outside a test it asks nothing but still tells the learn page to
// leave and hands its changes to the lessons page. So this is more than a query and should be
// called when the page is really about to change.
bool KVMainView::hasPermissionToLeaveView()
{
    KVLearnView* learnView = m_pUi->learnView;
    // A learn page not built yet has never learned.
    if (!learnView)
        return true;
    if (m_pUi->stackedWidget->currentIndex() == LearnPage && learnView->isTestModeActive()) {
        QList<int> lessonIds;
        m_pUi->myLessonsMainView->slotGetCurrentLearnSelection(lessonIds);
        // A test without cards to learn has nothing to lose.
        if (lessonIds.isEmpty() || !selectionHasCards(lessonIds))
            return true;
        if (!askToLeaveRunningTest())
            return false;
    }
    learnView->leavePage();
    takeLearnPageChanges();
    return true;
}

// Guards the steps that reload or clear the cards: synchronisation, sign-out and closing. False
// means the user wants to keep the changes, and the caller must stop. True means that nothing
// unstored is left, because it was stored or given up.
bool KVMainView::mayDropUnstoredCardChanges()
{
    // What was typed and not yet stored counts too: it is stored now, or kept
    // with the rest, whose stores are tried again. A store that fails here is
    // told by the one question below, not by a message of its own.
    {
        KVUnstoredCardEdits::instance()->setAskingAboutAllAtOnce(true);
        // The guard resets the flag on each way out of the block, also when one of the saves
        // throws.
        const auto oneByOneAgain
            = qScopeGuard([] { KVUnstoredCardEdits::instance()->setAskingAboutAllAtOnce(false); });
        m_pUi->myLessonsMainView->saveFilecardChanges();
        if (m_pUi->learnView)
            m_pUi->learnView->saveCardChanges();
    }
    if (KVUnstoredCardEdits::instance()->isEmpty())
        return true;
    if (!KVInputDialog::showMessageWithTwoChoices(
            this, KVLanguageText::ui(KVTextId::MainUnstoredCardTitle), KVLanguageText::ui(KVTextId::MainUnstoredCardText),
            KVLanguageText::ui(KVTextId::MainUnstoredCardDrop), KVLanguageText::ui(KVTextId::MainUnstoredCardKeep), false))
        return false;
    // The kept changes must not reach the cards loaded after this, perhaps of another user.
    KVUnstoredCardEdits::instance()->dropAll();
    return true;
}

// A card edited on the learn page may have changed in any part: the
// my-lessons page reloads; otherwise its cards take over what learning stored.
void KVMainView::takeLearnPageChanges()
{
    KVLearnView* learnView = m_pUi->learnView;
    // Fetched before the branch, so the learn page hands over its list in both cases. The caller
    // must have made sure that the learn page exists.
    const QSet<int> shownCards = learnView->takeShownCardIds();
    if (learnView->takeCardEdited())
        KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    else
        m_pUi->myLessonsMainView->refreshLearningDataOfCards(shownCards);
}

bool KVMainView::selectionHasCards(const QList<int>& lessonIds)
{
    QVector<KVFilecardRepresentation> cards;
    const bool loaded = KVDAOService::getDatabase()->loadFilecardRepresentationsBySelection(
        lessonIds, cards, KVLearningMethod::instanceSequence(),
        KVMyLessonsGuiState::getInstance()->getCurrentLearnselectionMode());
    return loaded || !cards.isEmpty();
}

// True when the user chooses to leave the test.
bool KVMainView::askToLeaveRunningTest()
{
    return KVInputDialog::showMessageWithTwoChoices(this, KVLanguageText::ui(KVTextId::PageLeaveTestTitle),
                                                    KVLanguageText::ui(KVTextId::PageLeaveTestQuestion),
                                                    KVLanguageText::ui(KVTextId::PageLeaveTestYes),
                                                    KVLanguageText::ui(KVTextId::PageLeaveTestNo), true);
}

// The click has already moved the mark to the refused action, so it is put back. setChecked()
// emits no triggered(), which means learning is not started again. The learn page is the right one
// to mark because a running test there is the one ground for refusal.
void KVMainView::refusePageChange()
{
    m_pToolBar->m_pLearnAction->setChecked(true);
}

// Runs in full even if the home page is already in front, which refreshes the user name and the
// to-do list.
void KVMainView::slotHomeView()
{
    m_pUi->myLessonsMainView->saveCurrentGuiState();
    if (!hasPermissionToLeaveView()) {
        refusePageChange();
        return;
    }
    m_pUi->homeView->setUsername(currentUserName());
    m_pUi->optionView->slotNumberOfCardsADayChanged();
    m_pUi->homeView->loadTodoItems();
    showPage(HomePage);
    // Comes last, so that slotStartSync() finds the home page in front and skips the steps for
    // leaving the learn page.
    offerSynchronisation();
}

void KVMainView::slotLearnView()
{
    m_pUi->myLessonsMainView->saveCurrentGuiState();
    // A click on the learn button while the page is in front must not start the round again.
    if (m_pUi->stackedWidget->currentIndex() == LearnPage)
        return;
    KVLearnView* page = learnPage();
    // If the button was checked this emits toggled(false), so the learn page leaves editing before
    // learning starts.
    m_pUi->pushButtonLearnEdit->setChecked(false);
    showPage(LearnPage);
    // Called after the page change, since that change sends signalViewChanged() through the learn
    // page and stops the players; neither should hit a round that has just begun.
    page->slotStartLearning();
}

// askPermission is false when leaveLearnPageForSync() calls, because by then the user has agreed
// and learning has been stopped.
void KVMainView::slotEditView(bool askPermission)
{
    if (askPermission && !hasPermissionToLeaveView()) {
        refusePageChange();
        return;
    }
    // What was typed is saved before the reload; in the opposite order the page would be reloaded
    // without it.
    m_pUi->myLessonsMainView->saveFilecardChanges();
    m_pUi->myLessonsMainView->reloadView();
    showPage(MyLessonsPage);
    offerSynchronisation();
}

// Many changed cards and a day since the last attempt: the user is asked to synchronise.
void KVMainView::offerSynchronisation()
{
    if (KVSyncService::getInstance()->checkIfUserShouldSync(this))
        slotStartSync();
}

// False has two meanings, and in both the caller does nothing more: the page is already in front,
// or the user stays with the running test and the mark has been put back. slotHomeView() and
// slotEditView() do without this method, as they refresh their page even when it is in front.
bool KVMainView::mayChangeTo(int page)
{
    if (m_pUi->stackedWidget->currentIndex() == page)
        return false;
    m_pUi->myLessonsMainView->saveCurrentGuiState();
    if (!hasPermissionToLeaveView()) {
        refusePageChange();
        return false;
    }
    return true;
}

void KVMainView::slotStatisticsView()
{
    if (!mayChangeTo(StatisticsPage))
        return;
    m_pUi->statisticsView->retranslateUi();
    showPage(StatisticsPage);
    // Filled once the page is in front, starting from the category chosen on the lessons page, so
    // that the two pages agree.
    m_pUi->statisticsView->initialize(m_pUi->myLessonsMainView->getCurrentCategoryComboboxIndex());
}

// If the page is already in front this returns early, but the action's other connection, made in
// connectOptionsPage(), still loads the options.
void KVMainView::slotOptionView()
{
    if (!mayChangeTo(OptionPage))
        return;
    m_pUi->optionView->loadQuotaStatistic();
    m_pUi->optionView->retranslateUi();
    showPage(OptionPage);
}

// Has to run after connectToolBar(). Slots are called in the order of connection, and
// slotOptionView() must be the first for this action.
void KVMainView::connectOptionsPage()
{
    KVOptionViewNew* page = m_pUi->optionView;
    // After the page change, so that the page shows the options as they are now.
    connect(m_pToolBar->m_pOptionsAction, SIGNAL(triggered()), page, SLOT(slotLoadAllOptions()));
    connect(page, SIGNAL(signalFontChanged()), m_pUi->myLessonsMainView, SLOT(slotDefaultFontChanged()));
    connect(page, &KVOptionViewNew::signalImportWizardDone, m_pUi->myLessonsMainView, &KVMyLessonsView::reloadView);
    connect(this, SIGNAL(signalUserSignedOut()), page, SLOT(slotUserSignedOut()));
}

void KVMainView::slotKalvorinMenu()
{
    QPoint position = m_pToolBar->mapToGlobal(m_pToolBar->pos());
    position += QPoint(50, m_pToolBar->height());
    // popup() opens the menu and returns at once, so handling of the button press is not held up
    // while the menu is open.
    m_pLogoMenu->popup(position);
}

// Serves two senders, the search field and the lessons page. An empty text from either one hides
// the bar.
void KVMainView::slotShowSearchBar(const QString& text)
{
    m_pUi->widgetSearchBar->setVisible(!text.isEmpty());
}

// Collects the checked buttons into one set of flags: with question and answer checked, the set is
// SearchQuestion | SearchAnswer. With no button checked it stays empty and reaches the page like
// that, unless the text is empty.
void KVMainView::slotSearchFilecards(QString text)
{
    KVMainviewNamespace::SearchFilters filter;
    if (m_pUi->pushButtonSearchAllLessons->isChecked())
        filter |= KVMainviewNamespace::SearchAllLessons;
    if (m_pUi->pushButtonSearchQuestion->isChecked())
        filter |= KVMainviewNamespace::SearchQuestion;
    if (m_pUi->pushButtonSearchAnswer->isChecked())
        filter |= KVMainviewNamespace::SearchAnswer;
    if (m_pUi->pushButtonSearchCrib->isChecked())
        filter |= KVMainviewNamespace::SearchCrib;
    // For an empty text the buttons do not count: question, answer and crib are set, and
    // SearchAllLessons is left out.
    if (text.isEmpty())
        filter = KVMainviewNamespace::SearchQuestion | KVMainviewNamespace::SearchAnswer
                 | KVMainviewNamespace::SearchCrib;
    // Stored before the page is called, so that searchFilter() already answers with the new set
    // while the search runs.
    m_searchFilter = filter;
    m_pUi->myLessonsMainView->searchFilecards(text, filter);
}

// Rebuilds the list of target categories and then applies the rules from registerMenuRules(), each
// time one of the four menus named in connectForm() is about to open.
void KVMainView::toggleMenuEntries()
{
    updateMoveLessonSubmenu();
    m_pMenuStateHandler->updateMenuState();
}

// Sets down once which conditions an entry depends on; the handler evaluates them when
// toggleMenuEntries() asks. Runs after createViewMenu() because two view actions take part. A new
// entry that depends on the selection has to be added here, or the handler does not know it.
void KVMainView::registerMenuRules()
{
    using Rule = KVMenuRuleHandler;
    // Three condition lists shared by several entries; entries with other needs write their list
    // in place.
    const QList<Rule::KVMenuRule> category{Rule::CategorySelected};
    const QList<Rule::KVMenuRule> lesson{Rule::CategorySelected, Rule::LessonSelected};
    const QList<Rule::KVMenuRule> cardLesson{Rule::CategorySelected, Rule::LessonSelected, Rule::LessonNotMultimedia};
    Ui_KVMainView& ui = *m_pUi;
    m_pMenuStateHandler = new KVMenuStateHandler();
    KVMenuStateHandler& rules = *m_pMenuStateHandler;
    for (QAction* action : {ui.actionRemoveCategory, ui.actionRenameCategory, ui.actionCreateLesson,
                            ui.actionImportContent, ui.actionImportFromCSV, ui.actionExportCategory,
                            ui.actionExportContent})
        rules.addAction(action, category, false);
    rules.addAction(m_pActionViewWithoutSidebar, {Rule::LessonNotMultimedia}, false);
    rules.addAction(m_pActionViewSingleCard, {Rule::LessonNotMultimedia}, false);
    rules.addAction(ui.actionRemoveLesson, lesson, false);
    rules.addAction(ui.actionRenameLesson, lesson, false);
    rules.addMenu(ui.submenuShareLesson, {Rule::CategorySelected, Rule::LessonSelected, Rule::LessonInCloud});
    for (QAction* action : {ui.actionImportVideoLesson, ui.actionImportfromEpub, ui.actionImportEpubLesson,
                            ui.actionImportAttachmentLesson})
        rules.addAction(action, category, true);
    rules.addAction(ui.actionExportLessonToXML, cardLesson, false);
    rules.addAction(ui.actionNewFilecard, cardLesson, false);
    rules.addAction(ui.actionCopyFilecard, {Rule::LessonSelected, Rule::LessonNotMultimedia, Rule::FilecardSelected},
                    false);
    rules.addAction(ui.actionPasteFilecard, {Rule::CategorySelected, Rule::LessonSelected, Rule::LessonNotMultimedia,
                                             Rule::FilecardBufferNotEmpty},
                    false);
    rules.addAction(ui.actionPrintLesson, {Rule::LessonSelected, Rule::LessonNotMultimedia}, false);
    rules.addMenu(ui.subMenuMoveLesson, {Rule::LessonSelected, Rule::CategorySelected});
    rules.addMenu(ui.submenuMoveCardsToBoxFromLesson, {Rule::LessonSelected, Rule::LessonHasSubLessonsOrFilecards});
    rules.addAction(ui.actionRemoveFilecard, {Rule::CategorySelected, Rule::FilecardSelected}, false);
    // Not registered, so it stays hidden.
    ui.actionImportAudioLesson->setVisible(false);
    rules.addMenu(ui.submenuMoveCardToBoxFromFilecard, {Rule::FilecardSelected});
}

// Built anew at each opening, since categories may have been added, removed or renamed. clear()
// also deletes the old actions, which the submenu owns. Without a current user the submenu stays
// empty.
void KVMainView::updateMoveLessonSubmenu()
{
    QMenu* subMenu = m_pUi->subMenuMoveLesson;
    subMenu->clear();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    if (!user)
        return;
    // The id tells categories apart that show the same title.
    for (KVCategory* category : user->getCategorys()) {
        QAction* action = subMenu->addAction(menuText(category->getDisplayTitle()));
        action->setData(category->getID());
    }
}

// Copies the stored learning method into the check marks. setChecked() emits no triggered(), so
// the option is not written back by this.
void KVMainView::slotUpdateLearningMethodMenu()
{
    int engine = -1;
    KVOptionController::getLearnEngineMode(engine);
    QAction* checked = nullptr;
    switch (engine) {
    case KVLearningMethod::RandomId:
        checked = m_pActionRandom;
        break;
    case KVLearningMethod::LongTimeId:
        checked = m_pActionLongTime;
        break;
    case KVLearningMethod::SequenceId:
        checked = m_pActionSequence;
        break;
    // A number that matches no case leaves nothing to check, and the code below then clears all
    // three marks.
    default:
        break;
    }
    if (checked) {
        checked->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last checked action.
    QActionGroup* group = m_pActionRandom->actionGroup();
    group->setExclusive(false);
    for (QAction* action : {m_pActionLongTime, m_pActionRandom, m_pActionSequence})
        action->setChecked(false);
    // Switched back at once, because from here on choosing one method has to uncheck the others
    // again.
    group->setExclusive(true);
}

// A page without a card names no lesson and no method.
void KVMainView::slotLearnViewFileCardPath(QString categoryTitle, QString lessonPath)
{
    // The plain label returns only if both texts are empty; with one of them given, the full line
    // is built.
    if (categoryTitle.isEmpty() && lessonPath.isEmpty()) {
        m_pUi->labelLecture->setText(KVLanguageText::ui(KVTextId::MainLectureLabel));
        return;
    }
    const QString separator = QStringLiteral("  |  ");
    // Builds three parts with bars between them. For the category "Spanish" and the lesson
    // "Verbs", each name follows its translated prefix. The learning method comes last; the signal
    // does not carry it, so it is read from the options at this moment.
    m_pUi->labelLecture->setText(KVLanguageText::ui(KVTextId::MainLecturePrefixCategory) + QLatin1Char(' ')
                                 + categoryTitle + separator
                                 + KVLanguageText::ui(KVTextId::MainLecturePrefixLesson) + QLatin1Char(' ')
                                 + lessonPath + separator
                                 + KVLanguageText::ui(KVTextId::MainLecturePrefixLearningMethod) + QLatin1Char(' ')
                                 + KVOptionController::getLearningMethod().getName());
}

// ---- Synchronisation ----

namespace {

KVSyncService* syncService()
{
    return KVSyncService::getInstance();
}

const char* const QuotaSignal = SIGNAL(signalQuotaExceeded(QString, KVSynchronizerUpload::KVQuotaExceedType));

// The progress signals of one run and the dialog slots they reach.
const QList<QPair<const char*, const char*>>& syncProgressConnections()
{
    // One table serves both connectSyncProgress() and disconnectSyncProgress(), so a connection
    // added here is also taken down again.
    static const QList<QPair<const char*, const char*>> connections{
        {SIGNAL(signalDLSyncSuccessful()), SLOT(slotSwitchToUploadMode())},
        {SIGNAL(signalObjectTypeProcessed(KVConnection::KVObjectType)),
         SLOT(slotObjectTypeProcessed(KVConnection::KVObjectType))},
        {SIGNAL(signalCurrentObjectCount(KVConnection::KVObjectType, qlonglong)),
         SLOT(slotObjectCountChanged(KVConnection::KVObjectType, qlonglong))}};
    return connections;
}

}

// Connects the ways in which a run can end, once for the lifetime of the window. Progress signals
// are handled differently: connectSyncProgress() connects them for each run.
void KVMainView::connectSyncService()
{
    qRegisterMetaType<KVSynchronizerUpload::KVQuotaExceedType>("KVSynchronizerUpload::KVQuotaExceedType");
    connect(syncService(), SIGNAL(signalSyncSuccessful()), this, SLOT(slotSyncFinishedSuccessful()));
    connect(syncService(), SIGNAL(signalSyncFailed(QString)), this, SLOT(slotSyncFailed(QString)));
    connect(syncService(), QuotaSignal, this,
            SLOT(slotSyncFailedQuotaExceeded(QString, KVSynchronizerUpload::KVQuotaExceedType)));
    connect(syncService(), SIGNAL(signalSyncRequiresReauthentication()), this,
            SLOT(slotSyncRequiresReauthentication()));
    connect(syncService(), SIGNAL(signalDatabaseVersionInvalid()), this, SLOT(slotDatabaseVersionInvalid()));
}

// The sync action is disabled here and comes back through refuseSync(), cleanupAfterSyncFailure()
// or slotSyncdialogConfirmed(). A new way out of a run has to pass one of these, or the button
// stays disabled.
void KVMainView::slotStartSync()
{
    m_pUi->homeView->stopTimerValidateUser();
    m_pToolBar->m_pSyncAction->setEnabled(false);
    // Comes before a possible page change below. offerSynchronisation(), reached through
    // slotEditView(), goes by the time of the last attempt and could otherwise ask about a run
    // that is just starting.
    stampSyncAttempt();
    m_pUi->myLessonsMainView->saveCurrentGuiState();
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    // After a yes the lessons page is in front, so the second call does not enter this branch
    // again and the recursion ends after one step. After a no, the sync action has already been
    // given back.
    if (m_pUi->stackedWidget->currentIndex() == LearnPage) {
        if (leaveLearnPageForSync())
            slotStartSync();
        return;
    }
    if (!mayStartSync())
        return;
    stopAllPlayers();
    // Dialog and connections are ready before the service is called, so its first signals are not
    // lost. The outcome arrives in the slots joined by connectSyncService().
    showSyncProgress();
    connectSyncProgress();
    syncService()->checkIfServerIsMaintained();
}

void KVMainView::stampSyncAttempt()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setLastSyncTry(QDateTime::currentDateTime());
    // Only the question of a sync at quit goes by it; the sync reports its own failures.
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    if (database && !database->storeUser(user))
        KVLogger::instance()->logError(QStringLiteral("KVMainView: the time of the sync attempt could not be stored."));
}

// True when the user agreed: the page has changed and the window is dimmed.
bool KVMainView::leaveLearnPageForSync()
{
    const bool leave = KVInputDialog::showMessageWithTwoChoices(
        this, KVLanguageText::ui(KVTextId::SyncLeaveLearningTitle), KVLanguageText::ui(KVTextId::SyncLeaveLearningText),
        KVLanguageText::ui(KVTextId::SyncLeaveLearningYes), KVLanguageText::ui(KVTextId::SyncLeaveLearningNo), true);
    if (!leave) {
        m_pToolBar->m_pLearnAction->setChecked(true);
        refuseSync();
        return false;
    }
    // Learning is ended and its results are handed over before slotEditView() reloads the lessons
    // page.
    m_pUi->learnView->slotStopTimer();
    m_pUi->learnView->slotStopLearning(false);
    takeLearnPageChanges();
    m_pToolBar->m_pEditAction->setChecked(true);
    // Dims the window early, so that the page changes behind the overlay. The flag hands the
    // overlay on: showSyncProgress() takes it over, and refuseSync() removes it.
    slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain);
    m_overlayAlreadyShown = true;
    slotEditView(false);
    return true;
}

// Goes through the checks in turn and stops at the first that fails. Each false return has passed
// refuseSync(), so the caller has nothing left to undo.
bool KVMainView::mayStartSync()
{
    if (!hasPermissionToLeaveView()) {
        m_pToolBar->m_pLearnAction->setChecked(true);
        refuseSync();
        return false;
    }
    // The synchronisation loads the cards again from the database.
    if (!mayDropUnstoredCardChanges()) {
        refuseSync();
        return false;
    }
    // A user without a cloud id gets an explanation, and no run is started.
    if (KVUserController::instance()->getCurrentUser()->getUserCloudID().isEmpty()) {
        KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::SyncNoServerIdTitle),
                                   KVLanguageText::ui(KVTextId::SyncNoServerIdText).arg(KVApplicationName),
                                   KVLanguageText::ui(KVTextId::MainOk), KVErrorObj());
        refuseSync();
        return false;
    }
    if (syncService()->isActive()) {
        refuseSync();
        return false;
    }
    if (!syncService()->checkLegalVersion()) {
        KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
        m_pUi->myLessonsMainView->reloadView();
        refuseSync();
        return false;
    }
    return true;
}

// Gives the sync action back. The overlay is hidden only if leaveLearnPageForSync() put it up for
// the attempt that is now refused.
void KVMainView::refuseSync()
{
    m_pToolBar->m_pSyncAction->setEnabled(true);
    if (m_overlayAlreadyShown) {
        slotHideOverlay();
        m_overlayAlreadyShown = false;
    }
}

void KVMainView::showSyncProgress()
{
    if (syncService()->isPreparedForFirsttimeSync())
        m_pSyncDialog->setAdditionInformation(KVLanguageText::ui(KVTextId::SyncFirstTimeHeading),
                                              KVLanguageText::ui(KVTextId::SyncFirstTimeInformation).arg(KVApplicationName));
    // Takes over the overlay that is already up instead of showing it a second time. Clearing the
    // flag ends its part as an advance overlay, so that a later refusal does not hide it on
    // account of this run.
    if (m_overlayAlreadyShown)
        m_overlayAlreadyShown = false;
    else
        slotShowOverlay(0.7, KVConnection::KVOverlayTypePlain);
    // The text for a first run can change how much room the dialog needs. The size is settled
    // before centring because centreSyncDialog() works with the current one.
    m_pSyncDialog->adjustSize();
    centreSyncDialog();
    m_pSyncDialog->show();
    // Confirming has to wait for the end of the run; success and failure both enable the button
    // again.
    m_pSyncDialog->disableConfirmButton();
    m_pSyncDialog->animateDownload();
}

// The dialog has no parent to open over: it stands over the window's
// middle, and stays there as its texts and pictures change its size.
void KVMainView::centreSyncDialog()
{
    // For a window frame of 1000 by 800 at 100, 100 and a dialog of 400 by 200, the corner comes
    // out at 400, 400: the frame's middle is 600, 500, less half the dialog's size.
    m_pSyncDialog->move(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_pSyncDialog->size(), frameGeometry()).topLeft());
}

bool KVMainView::eventFilter(QObject* watched, QEvent* event)
{
    // The dialog already has its new size when this event arrives. move() causes no further resize
    // event, so the centring does not call itself. The event then goes on to the dialog.
    if (watched == m_pSyncDialog && event->type() == QEvent::Resize)
        centreSyncDialog();
    return QMainWindow::eventFilter(watched, event);
}

void KVMainView::connectSyncProgress()
{
    // The unique flag keeps progress from being counted twice if a pair is still connected from
    // before.
    for (const auto& connection : syncProgressConnections())
        connect(syncService(), connection.first, m_pSyncDialog, connection.second, Qt::UniqueConnection);
    // Kept from run to run; the unique flag keeps it single.
    connect(syncService(), SIGNAL(signalProvingFCIntegrity()), m_pSyncDialog, SLOT(slotProvingFCIntegrity()),
            Qt::UniqueConnection);
}

void KVMainView::disconnectSyncProgress()
{
    // Reached from slotSyncFinishedSuccessful() and cleanupAfterSyncFailure(), so late progress
    // signals no longer move the dialog.
    for (const auto& connection : syncProgressConnections())
        disconnect(syncService(), connection.first, m_pSyncDialog, connection.second);
}

// The window stays dimmed and the sync action disabled until the user confirms the dialog;
// slotSyncdialogConfirmed() then reloads the content.
void KVMainView::slotSyncFinishedSuccessful()
{
    m_pUi->homeView->startTimerValidateUser();
    // The mark of a first run is dropped here, on success, and not in the failure slots. A first
    // run that failed therefore still counts as the first when it is tried again.
    if (syncService()->isPreparedForFirsttimeSync()) {
        KVUserSettingsService::setIsFirsttime(currentUserName(), false);
        syncService()->unprepareForFirsttimeSync();
    }
    m_pSyncDialog->enableConfirmButton();
    m_pSyncDialog->syncFinishedSuccessfully();
    disconnectSyncProgress();
}

// Resets the dialog for the next run while closing it, then rebuilds the pages from what the
// database now holds.
void KVMainView::slotSyncdialogConfirmed()
{
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    slotHideOverlay();
    m_pSyncDialog->clearProgressBar();
    m_pSyncDialog->resetView();
    m_pSyncDialog->hide();
    m_pToolBar->m_pSyncAction->setEnabled(true);
    reinitializeViews();
}

void KVMainView::reloadUserContent()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    // The selection has to be dropped before clear(), or it would point at deleted categories. If
    // there is no database, the user is left without categories.
    forgetSelectionKeepingKeys();
    user->clear();
    if (KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase())
        database->loadAllCategories(user, user->getCategorys());
}

// The content comes first. Pages refreshed before it would go on showing categories that are then
// deleted.
void KVMainView::reinitializeViews()
{
    reloadUserContent();
    m_pUi->myLessonsMainView->reloadView();
    m_pUi->homeView->loadTodoItems();
    m_pUi->optionView->loadQuotaStatistic();
    reinitializeStatisticsPage();
}

// Entering the statistics page initialises it anyway, so it is computed
// again only while shown; the first category there does not move the
// my-lessons page.
void KVMainView::reinitializeStatisticsPage()
{
    if (m_pUi->stackedWidget->currentIndex() != StatisticsPage)
        return;
    KVStatisticsView* statistics = m_pUi->statisticsView;
    KVMyLessonsView* lessons = m_pUi->myLessonsMainView;
    // This line and the connect() below have to match the connection in connectMyLessonsPage(). A
    // disconnect() with a different signature would cut nothing, and the connect() would then
    // leave two connections.
    disconnect(statistics, SIGNAL(signalCategoryIndexChanged(int)), lessons, SLOT(setCurrentCategoryComboboxIndex(int)));
    statistics->initialize(0);
    connect(statistics, SIGNAL(signalCategoryIndexChanged(int)), lessons, SLOT(setCurrentCategoryComboboxIndex(int)));
}

// The shared end of the four failure slots. Unlike after a success, nothing waits for a
// confirmation: dialog and overlay go at once. It does not reload the content; callers do that
// themselves where the run may have touched the database.
void KVMainView::cleanupAfterSyncFailure()
{
    m_pSyncDialog->enableConfirmButton();
    m_pSyncDialog->syncFailed();
    disconnectSyncProgress();
    slotHideOverlay();
    m_pSyncDialog->hide();
    m_pSyncDialog->resetView();
    m_pSyncDialog->clearProgressBar();
    m_pToolBar->m_pSyncAction->setEnabled(true);
}

void KVMainView::slotSyncFailed(QString text)
{
    m_pUi->homeView->startTimerValidateUser();
    // A run may have stored part of its data before it failed, so the content is read again here
    // as well.
    reinitializeViews();
    cleanupAfterSyncFailure();
    // Shown last, when neither the progress dialog nor the overlay can cover it.
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::SyncFailedTitle), text,
                               KVLanguageText::ui(KVTextId::MainOk), KVErrorService::getInstance()->getLastError());
}

void KVMainView::slotSyncFailedQuotaExceeded(QString text, KVSynchronizerUpload::KVQuotaExceedType type)
{
    Q_UNUSED(type)
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    reinitializeViews();
    cleanupAfterSyncFailure();
    const bool toPreferences = KVInputDialog::showMessageWithTwoChoices(
        this, KVLanguageText::ui(KVTextId::SyncFailedTitle), text, KVLanguageText::ui(KVTextId::SyncQuotaOptionsButton),
        KVLanguageText::ui(KVTextId::MainOk), true);
    if (!toPreferences)
        return;
    // The trigger can be refused by slotOptionView(), so the two lines after it settle mark and
    // page in any case, as show() does for the home page.
    m_pToolBar->m_pOptionsAction->trigger();
    m_pToolBar->m_pOptionsAction->setChecked(true);
    showPage(OptionPage);
}

void KVMainView::slotDatabaseVersionInvalid()
{
    reinitializeViews();
    cleanupAfterSyncFailure();
    // The same address goes into the message and is opened below, so the two cannot differ.
    const QString downloadPage = KVLanguageText::ui(KVTextId::SyncDownloadPageUrl);
    const int answer = KVInputDialog::showMessageWithThreeChoices(
        this, KVLanguageText::ui(KVTextId::SyncDatabaseVersionTitle),
        KVLanguageText::ui(KVTextId::SyncDatabaseVersionText)
            .arg(KVApplicationName, QStringLiteral("#6892c0"), downloadPage),
        KVLanguageText::ui(KVTextId::SyncDatabaseVersionUpdate),
        KVLanguageText::ui(KVTextId::SyncDatabaseVersionDownloadPage),
        KVLanguageText::ui(KVTextId::SyncDatabaseVersionCancel));
    // The buttons come back as standard answers: Yes starts the updater, No opens the download
    // page, and anything else does nothing further.
    if (answer == QMessageBox::Yes) {
        m_updaterUi.show();
        m_updaterUi.slotStartLoaderLater();
    } else if (answer == QMessageBox::No) {
        KVExternalLinkPolicy::open(QUrl(downloadPage, QUrl::TolerantMode));
    }
}

// Shows no message of its own. The dialog and the overlay are removed before the signal asks for a
// new sign-in.
void KVMainView::slotSyncRequiresReauthentication()
{
    cleanupAfterSyncFailure();
    emit signalReAuthSSO();
}

void KVMainView::slotTimerLableIsVisible(bool visible)
{
    m_pUi->labelLearnViewTimer->setVisible(visible);
}

// Leaves out leading units that are zero and pads nothing: 5 seconds give "5s", 2 minutes and 7
// seconds give "2m 7s". Once there are hours the minutes stay even at zero, so 1 hour and 9
// seconds give "1h 0m 9s".
QString KVMainView::timerText(const QTime& time)
{
    QString text = QStringLiteral("%1s").arg(time.second());
    if (time.minute() > 0 || time.hour() > 0)
        text.prepend(QStringLiteral("%1m ").arg(time.minute()));
    if (time.hour() > 0)
        text.prepend(QStringLiteral("%1h ").arg(time.hour()));
    return text;
}

void KVMainView::slotTimerLableSetTime(QTime time)
{
    m_pUi->labelLearnViewTimer->setText(timerText(time));
}

// active picks the picture and does not decide on visibility; the learn page hides the button
// through signalHideNoteButton().
void KVMainView::slotShowNotesButton(bool active)
{
    QPushButton* button = m_pUi->buttonNoteEditorLearning;
    // For a child widget isHidden() tells of an explicit hide, whereas isVisible() would also be
    // false just because a parent is not shown.
    if (button->isHidden())
        button->show();
    button->setIcon(QIcon(active ? QStringLiteral(":/images/icon_notice") : QStringLiteral(":/images/icon_notice_inactive")));
}

void KVMainView::slotEnableNoteButton(bool enabled)
{
    m_pUi->buttonNoteEditorLearning->setEnabled(enabled);
}

void KVMainView::slotFullscreen()
{
    setVisible(false);
}

void KVMainView::slotNormalscreen()
{
    // Uses setVisible() because show() is replaced in this class and would begin a session again,
    // with the pages reloaded and the home page in front.
    setVisible(true);
}

void KVMainView::slotQuit()
{
    qDebug("QUIT");
}

// Has the style work out the window's look afresh; called after a menu button was enabled or
// disabled.
void KVMainView::repolish()
{
    style()->unpolish(this);
    style()->polish(this);
}

void KVMainView::slotSetPushButtonFilecardEnabled(bool enabled)
{
    m_pUi->pushButtonFileCard->setEnabled(enabled);
    repolish();
}

void KVMainView::slotSetPushButtonLessonEnabledToMainView(bool enabled)
{
    m_pUi->pushButtonLesson->setEnabled(enabled);
    repolish();
}

void KVMainView::slotShowAbout()
{
    // exec() returns once the dialog is closed, so the dialog can live on the stack.
    KVAboutDialog dialog(nullptr);
    dialog.exec();
}

void KVMainView::slotShowHelp()
{
    QDesktopServices::openUrl(QUrl(KVLanguageText::ui(KVTextId::MainHelpPageUrl), QUrl::TolerantMode));
}

// Called from show(), and so possibly several times while the program runs. Each step has to
// replace the old text and must not add to it.
void KVMainView::retranslateUi()
{
    Ui_KVMainView& ui = *m_pUi;
    const auto text = [](qint64 id) { return KVLanguageText::ui(id); };
    using namespace KVTextId;
    ui.pushButtonLesson->setText(text(MainMenuButtonLesson));
    ui.pushButtonFileCard->setText(text(MainMenuButtonFilecard));
    ui.pushButtonCategories->setText(text(MainMenuButtonCategories));
    ui.pushButtonLearnMode->setText(text(MainMenuButtonLearnMode));
    ui.pushButtonView->setText(text(MainMenuButtonView));
    ui.labelSearchIn->setText(text(MainSearchIn));
    ui.pushButtonSearchAllLessons->setText(text(MainSearchAllLessons));
    ui.pushButtonSearchQuestion->setText(text(MainSearchQuestion));
    ui.pushButtonSearchAnswer->setText(text(MainSearchAnswer));
    ui.pushButtonSearchCrib->setText(text(MainSearchCrib));

    ui.menuUser->setTitle(text(MainMenuUser));
    ui.menuFile->setTitle(text(MainMenuFile));
    ui.menuFilecard->setTitle(text(MainMenuFilecard));
    ui.menuLesson->setTitle(text(MainMenuLesson));
    ui.menuCategory->setTitle(text(MainMenuCategory));

    // Pairs an action with its text id. An action left out of the table and not handled further
    // down keeps its provisional text.
    const QList<QPair<QAction*, qint64>> actionTexts = {
        {ui.actionRemoveLesson, MainActionRemoveLesson}, {ui.actionRenameLesson, MainActionRenameLesson},
        {ui.actionRenameCategory, MainActionRenameCategory}, {ui.actionRemoveCategory, MainActionRemoveCategory},
        {ui.actionNewFilecard, MainActionNewFilecard}, {ui.actionRemoveFilecard, MainActionRemoveFilecard},
        {ui.actionCopyFilecard, MainActionCopyFilecard}, {ui.actionPasteFilecard, MainActionPasteFilecard},
        {ui.actionCreateLesson, MainActionCreateLesson}, {ui.actionCreateCategory, MainActionCreateCategory},
        {m_pActionViewComplete, MainViewComplete}, {m_pActionViewWithoutSidebar, MainViewWithoutSidebar},
        {m_pActionViewSingleCard, MainViewSingleFilecard}, {ui.moveLessonAction1, MainActionMoveLesson},
        {ui.actionPrintLesson, MainActionPrintLesson}, {ui.actionImportFromCSV, MainActionImportFromCsv},
        {ui.actionSignOut, MainActionSignOut}, {ui.actionHelp, MainActionHelp},
        {ui.actionImportContent, MainActionImportContent}, {ui.actionExportContent, MainActionExportContent},
        {ui.actionExportCategory, MainActionExportCategory}, {ui.actionImportfromEpub, MainActionImportFromEpub},
        {m_pActionRemoveCurrentItem, MainRemoveCurrentFromLearnSelection},
        {m_pActionRemoveAllItems, MainRemoveAllFromLearnSelection},
        {m_pToolBar->m_pHomeAction, MainToolbarHome}, {m_pToolBar->m_pLearnAction, MainToolbarLearn},
        {m_pToolBar->m_pEditAction, MainToolbarEdit}, {m_pToolBar->m_pStatisticsAction, MainToolbarStatistics},
        {m_pToolBar->m_pOptionsAction, MainToolbarOptions},
        {ui.actionImportVideoLesson, MainActionImportVideoLesson},
        {ui.actionImportEpubLesson, MainActionImportEpubLesson},
        {ui.actionImportAttachmentLesson, MainActionImportAttachmentLesson}};
    for (const auto& entry : actionTexts)
        entry.first->setText(text(entry.second));
    // The names come from the learning methods themselves, so the menu uses the same words as the
    // line built by slotLearnViewFileCardPath().
    m_pActionLongTime->setText(KVLearningMethod::instanceLongTime().getName());
    m_pActionRandom->setText(KVLearningMethod::instanceRandom().getName());
    m_pActionSequence->setText(KVLearningMethod::instanceSequence().getName());

    ui.subMenuMoveLesson->setTitle(text(MainSubMenuMoveLesson));
    ui.submenuMoveCardToBoxFromFilecard->setTitle(text(MainSubMenuMoveCardToBox));
    ui.submenuMoveCardsToBoxFromLesson->setTitle(text(MainSubMenuMoveLessonCardsToBox));
    ui.labelLecture->setText(text(MainLectureLabel));
    m_pToolBar->m_pSyncAction->setIconText(text(MainToolbarSync));
    ui.actionAbout->setText(text(MainActionAbout).arg(KVApplicationName, 0, QLatin1Char(' ')));

    const QList<qint64> boxTexts = {LearningBox1, LearningBox2, LearningBox3, LearningBox4, LearningBox5, LearningBox6};
    const QList<QAction*> fileCardBoxes = ui.boxActionsOfFilecard();
    const QList<QAction*> lessonBoxes = ui.boxActionsOfLesson();
    // Text and action are matched by position: entry 0 belongs to LearningBox1. Both action lists
    // need at least six entries, because at() does not cope with an index out of range.
    for (int box = 0; box < boxTexts.size(); ++box)
        fileCardBoxes.at(box)->setText(text(boxTexts.at(box)));
    for (int box = 0; box < boxTexts.size(); ++box)
        lessonBoxes.at(box)->setText(text(boxTexts.at(box)));
    ui.pushButtonLearnEdit->setToolTip(text(MainLearnEditTooltip));
    ui.homeView->retranslateUi();

    // The lesson page recognises the share entries by these fixed words.
    ui.submenuShareLesson->clear();
    // The submenu is the parent of these actions, so the clear() above deletes them on the next
    // call and they do not pile up.
    ui.submenuShareLesson->addAction(new QAction(QStringLiteral("Email"), ui.submenuShareLesson));
    ui.submenuShareLesson->addAction(new QAction(QStringLiteral("Link"), ui.submenuShareLesson));
    ui.submenuShareLesson->setTitle(text(MainSubMenuShareLesson));
    // Adding a menu that is already there moves it to the end instead of listing it twice.
    ui.menuLesson->addMenu(ui.submenuShareLesson);
}

// Both questions come before the first change, so a no leaves the session untouched. After that
// the local sign-out does not wait for the server, whose answer arrives in slotUserLoggedOut() or
// slotLogoutError().
void KVMainView::slotSignoutUser()
{
    if (!hasPermissionToLeaveView() || !mayDropUnstoredCardChanges())
        return;
    KVLogger::instance()->logDebug(QStringLiteral("Initiate server-side logout"));
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    // The unique flag covers a second sign-out made before an answer to the first has taken these
    // connections down.
    connect(rest, SIGNAL(signalUserLoggedOut()), this, SLOT(slotUserLoggedOut()), Qt::UniqueConnection);
    connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
            SLOT(slotLogoutError(ErrorObject*)), Qt::UniqueConnection);
    rest->logOut();
    // Comes after logOut(), since a request takes its cookies from the jar at the time it is made.
    dropServerCookies();
    m_pUi->homeView->clearNewsView();
    // A failed save of the window settings must not leave the user signed in
    // with automatic sign-in still on: the reset runs all the same.
    try {
        // The settings are filed under the current user's name, so they are saved before the reset
        // clears that user.
        saveWindowSettings();
    } catch (const KVException& exception) {
        showSignOutFailure(QString::fromUtf8(exception.what()));
    }
    try {
        resetMainWindowAndChangeToLoginView();
        if (m_pUi->learnView)
            m_pUi->learnView->clearLearnView();
    } catch (const KVException& exception) {
        showSignOutFailure(QString::fromUtf8(exception.what()));
    }
    KVMyLessonsGuiState::getInstance()->reset();
}

// The reason goes to the log; the user sees a fixed text.
void KVMainView::showSignOutFailure(const QString& reason)
{
    KVLogger::instance()->logError(QStringLiteral("KVMainView::slotSignoutUser: ") + reason);
    KVInputDialog::showMessage(this, KVLanguageText::ui(KVTextId::MainSignOutFailedTitle),
                               KVLanguageText::ui(KVTextId::MainSignOutSettingsFailed),
                               KVLanguageText::ui(KVTextId::MainOk), KVErrorObj());
}

void KVMainView::dropServerCookies()
{
    const QUrl url(KVRestfulCommunicationService::instance()->getBaseUrl(), QUrl::TolerantMode);
    QNetworkCookieJar* jar = KVNetworkSettingsService::instance()->getAccessManager().cookieJar();
    // Picks the cookies that would be sent to the server's base address and leaves others in the
    // jar. The list is a copy, so deleting from the jar does not disturb the loop.
    const QList<QNetworkCookie> cookies = jar->cookiesForUrl(url);
    for (const QNetworkCookie& cookie : cookies)
        jar->deleteCookie(cookie);
    // Asks the jar again instead of adding up the results of the single deletions.
    if (!jar->cookiesForUrl(url).isEmpty())
        KVLogger::instance()->logError(QStringLiteral("cookieJar could not be deleted"));
}

// The state is saved with version 0, which restoreUserGeometry() expects. A KVException can come
// out of here; both callers catch it, because neither sign-out nor closing may stop half-way.
void KVMainView::saveWindowSettings()
{
    KVUserSettingsService::setUserWindowOptions(currentUserName(), saveGeometry(), saveState(0));
}

void KVMainView::forgetSelectionKeepingKeys()
{
    // The selection points into the user's categories, which are about to be
    // deleted; the saved keys stay for the next sign-in.
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    // reset() would lose the keys together with the pointers, so they are read before it and set
    // again after it.
    const int categoryKey = state->getSavedCatPK();
    const int lessonKey = state->getSavedLesPK();
    const int cardKey = state->getSavedCardPK();
    state->reset();
    state->setCurrentState(categoryKey, lessonKey, cardKey);
}

// The order follows who holds what: the statistics page, the selection and the lessons page let go
// first, and then the user's data is cleared. Automatic sign-in is switched off and the stored
// password emptied in the same go. The signal comes last, so that its receivers find these steps
// done.
void KVMainView::resetMainWindowAndChangeToLoginView()
{
    m_pUi->statisticsView->clear();
    forgetSelectionKeepingKeys();
    m_pUi->myLessonsMainView->unsetUser();
    KVUserController::instance()->getCurrentUser()->clear();
    KVCommunicationUserService::getInstance()->clear();
    KVSettingsService::setAutologin(false);
    KVSettingsService::setPasswordMd5(QString());
    m_pUi->homeView->stopTimer();
    m_pUi->homeView->stopTimerValidateUser();
    emit signalUserSignedOut();
}

// Success and failure both end here, and each cuts both connections. The error service is shared,
// so a connection left behind would report a later, unrelated error as a failed logout.
void KVMainView::disconnectLogoutAnswers()
{
    disconnect(KVRestfulCommunicationService::instance(), SIGNAL(signalUserLoggedOut()), this,
               SLOT(slotUserLoggedOut()));
    disconnect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
               SLOT(slotLogoutError(ErrorObject*)));
}

void KVMainView::slotUserLoggedOut()
{
    disconnectLogoutAnswers();
    KVLogger::instance()->logDebug(QStringLiteral("Server-side logout of user is complete."));
}

void KVMainView::slotLogoutError(ErrorObject* error)
{
    // A failed logout on the server does not hold up the local sign-out, so the error is marked as
    // handled and goes to the log without a message.
    error->setHandledBy(QStringLiteral("KVMainView"), QStringLiteral("slotLogoutError"), true);
    disconnectLogoutAnswers();
    KVLogger::instance()->logError(QStringLiteral("During server-side logout, an error occured (")
                                   + error->getMessage() + QLatin1Char(')'));
}

// The question at the top is the one point where closing can still be called off; past it, players
// are stopped and data is cleared.
void KVMainView::closeEvent(QCloseEvent* event)
{
    if (!mayDropUnstoredCardChanges()) {
        event->ignore();
        return;
    }
    stopAllPlayers();
    // A failing settings store must not end the program half-way through closing.
    try {
        saveWindowSettings();
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(QStringLiteral("KVMainView::closeEvent: ") + QString::fromUtf8(exception.what()));
    }
    // As at sign-out, the selection and the lessons page let go of the categories before clear()
    // deletes them. The settings above had to be saved earlier because they need the user's name.
    forgetSelectionKeepingKeys();
    m_pUi->myLessonsMainView->unsetUser();
    KVUserController::instance()->getCurrentUser()->clear();
    KVMyLessonsGuiState::getInstance()->destroy();
    // Also closes other windows that are still open, such as a dialog without a parent. Qt passes
    // over this one because it is already closing.
    QApplication::closeAllWindows();
    event->accept();
    QMainWindow::closeEvent(event);
}
