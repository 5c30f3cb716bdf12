// The learn page's notices raise their window, which the offscreen platform
// warns about.
// kv-test: allow-warnings
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include "KVApplicationName.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVTextEdit.h"
#include "Ui_KVFileCardEditView.h"
#include "KVLanguageText.h"
#include "KVLearnView.h"
#include "KVLogoPushButton.h"
#include "KVMainToolBar.h"
#include "KVMainView.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVNewHomeview.h"
#include "KVOptionController.h"
#include "KVOptionViewNew.h"
#include "KVResizingStackedWidget.h"
#include "KVScreenPlacement.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSearchBox.h"
#include "KVSettingsService.h"
#include "KVSmallDiskDatabase.h"
#include "KVStackedWidget.h"
#include "KVStatisticsView.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUnstoredCardEdits.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "Ui_KVMainView.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/mainwindow-home.h"
#include "texts/mainwindow.h"
#include "texts/preferences.h"
#include "texts/sync.h"

// Tests the main window as a whole: its pages, toolbar, menus, search, geometry and what it does
// on closing. Each test gets a new database and window from init(), but the current user, the
// settings and the list of unstored card edits are shared by the process. What a test changes
// there either has to be undone in cleanup() or must do no harm to the next one.
class TestKVMainView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageActionSwitchesBothStacks_data();
    void pageActionSwitchesBothStacks();
    void controlAndNumberSwitchThePage_data();
    void controlAndNumberSwitchThePage();
    void learningMethodMenuChecksTheStoredEngine_data();
    void learningMethodMenuChecksTheStoredEngine();
    void timerLabelText_data();
    void timerLabelText();
    void firstSignInGeometry_data();
    void firstSignInGeometry();
    void storedGeometryIsRestored();
    void userWithoutProfileIsShownAtTheFormSize();
    void windowFitsItsScreen_data();
    void windowFitsItsScreen();
    void logoMenuHoldsHelpAboutAndSignOut();
    void moveLessonMenuIsEmptyWithoutCategories();
    void moveLessonMenuCarriesTheCategoryIds();
    void shareMenuStaysOneLastEntryAfterTwoCalls();
    void boxMenusCarryTheSameSixTexts();
    void aboutAndSyncTexts();
    void toolBarItemsInOrder();
    void syncActionLeavesThePageCheck();
    void logoTriggersOnceOnPressAndTakesNoFocus();
    void searchFilter_data();
    void searchFilter();
    void filterButtonSearchesAtOnce();
    void returnSearchesAtOnceKeypadEnterDoesNot_data();
    void returnSearchesAtOnceKeypadEnterDoesNot();
    void clearButtonAndFilterBarFollowTheText();
    void welcomeLabelShowsMarkupAsText();
    void arrivalOffersASynchronisation_data();
    void arrivalOffersASynchronisation();
    void printActsOnlyOnTheMyLessonsPage();
    void preferencesPageShowsTheOptionsWritingNone();
    void preferencesDefaultButtonsFitOnASmallScreen_data();
    void preferencesDefaultButtonsFitOnASmallScreen();
    void screenshotOfTheHomePage();
    void statisticsPageFollowsTheLessonsCategory();
    void enteringTheStatisticsPageComputesItsTabOnce_data();
    void enteringTheStatisticsPageComputesItsTabOnce();
    void synchronisationReinitialisesAShownStatisticsPage_data();
    void synchronisationReinitialisesAShownStatisticsPage();
    void everyStopOfTheLessonsPageShowsTheFocus();
    void closingWithAnUnstoredCardChangeAsksFirst_data();
    void closingWithAnUnstoredCardChangeAsksFirst();
    void leavingWithAnEditOnAFullDiskOnlyAsks_data();
    void leavingWithAnEditOnAFullDiskOnlyAsks();

private:
    void showSignedIn();
    // Two stored categories, the my-lessons page on the second.
    void showTwoCategories();
    QComboBox* statisticsCategories() const;
    QComboBox* lessonsCategories() const;

    // Both objects are created in init() and deleted in cleanup(), and are null in between. The
    // window uses the database, so it has to be deleted first.
    KVTestDatabase* m_pDatabase = nullptr;
    KVMainView* m_pWindow = nullptr;
};

// Language, database and user are in place before the window is built, so that it finds them in
// its constructor. Tests that need another user change the name afterwards, but before the window
// is shown.
void TestKVMainView::init()
{
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->clear();
    user->setID(1);
    user->setName(QStringLiteral("anna@example.org"));
    for (const QString& name : {QStringLiteral("anna@example.org"), QStringLiteral("ben@example.org")}) {
        if (!KVSettingsService::getUserNames().contains(name))
            KVSettingsService::addUser(name, QUuid::createUuid());
    }
    m_pWindow = new KVMainView(nullptr);
}

// The window goes first, while user and database still exist for whatever it does on the way out.
// Edits it kept are dropped next, so that they are not tried again in a later test.
void TestKVMainView::cleanup()
{
    delete m_pWindow;
    KVUnstoredCardEdits::instance()->dropAll();
    m_pWindow = nullptr;
    KVUserController::instance()->getCurrentUser()->clear();
    delete m_pDatabase;
    m_pDatabase = nullptr;
}

// Shows the window for the current user and returns when it is exposed. Anything the window should
// find at sign-in, such as another user name or a stored geometry, has to be set before this call.
void TestKVMainView::showSignedIn()
{
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
}

// The number is the page's index in the stack; pageName is the object name of the widget that must
// stand there.
void TestKVMainView::pageActionSwitchesBothStacks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("pageName");
    QTest::newRow("home") << 0 << "homeView";
    QTest::newRow("learn") << 1 << "learnView";
    QTest::newRow("my lessons") << 2 << "myLessonsMainView";
    QTest::newRow("statistics") << 3 << "statisticsView";
    QTest::newRow("options") << 4 << "optionView";
}

void TestKVMainView::pageActionSwitchesBothStacks()
{
    QFETCH(int, page);
    QFETCH(QString, pageName);
    showSignedIn();
    KVMainToolBar* bar = m_pWindow->toolBar();
    // Listed in the order of the page indexes, as is the list of lower bars below, so one number
    // picks the action, the page and its bar.
    const QList<QAction*> actions = {bar->m_pHomeAction, bar->m_pLearnAction, bar->m_pEditAction,
                                     bar->m_pStatisticsAction, bar->m_pOptionsAction};
    Ui_KVMainView* ui = m_pWindow->form();
    const QList<QWidget*> bars = {ui->subMenuHome, ui->subMenuLearn, ui->subMenuView, ui->subMenuStatistics,
                                  ui->subMenuOption};
    // Start elsewhere, so that every row really changes the page.
    actions.at((page + 1) % actions.size())->trigger();
    actions.at(page)->trigger();
    QCOMPARE(ui->stackedWidget->currentIndex(), page);
    // A page built when first needed stands in its place.
    QCOMPARE(ui->stackedWidget->currentWidget()->objectName(), pageName);
    QVERIFY(ui->stackedWidget->currentWidget()->isVisible());
    QCOMPARE(ui->stackedWidgetSubMenu->currentWidget(), bars.at(page));
    QCOMPARE(bar->m_pHomeAction->actionGroup()->checkedAction(), actions.at(page));
}

// The digit is one higher than the page index, because the keys count from 1.
void TestKVMainView::controlAndNumberSwitchThePage_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("page");
    QTest::newRow("Control+1 home") << int(Qt::Key_1) << 0;
    QTest::newRow("Control+2 learn") << int(Qt::Key_2) << 1;
    QTest::newRow("Control+3 my lessons") << int(Qt::Key_3) << 2;
    QTest::newRow("Control+4 statistics") << int(Qt::Key_4) << 3;
    QTest::newRow("Control+5 preferences") << int(Qt::Key_5) << 4;
}

// The toolbar's buttons take no focus: the keyboard reaches each page so.
void TestKVMainView::controlAndNumberSwitchThePage()
{
    QFETCH(int, key);
    QFETCH(int, page);
    showSignedIn();
    // Qt lets a window's shortcuts act only while that window is active, so the key press has to
    // wait for it.
    QApplication::setActiveWindow(m_pWindow);
    QVERIFY(QTest::qWaitForWindowActive(m_pWindow));
    // Start elsewhere, so that every row really changes the page.
    m_pWindow->toolBar()->m_pStatisticsAction->trigger();
    // The start is the statistics page, except in the row that tests that page itself, which
    // starts from home.
    if (page == 3)
        m_pWindow->toolBar()->m_pHomeAction->trigger();
    // Keys go to the widget with the focus, as they do for a user. With no such widget the window
    // itself takes them.
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : m_pWindow;
    QTest::keyClick(focus, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), page);
    const QList<QAction*> pages = m_pWindow->toolBar()->m_pHomeAction->actionGroup()->actions();
    QCOMPARE(m_pWindow->toolBar()->m_pHomeAction->actionGroup()->checkedAction(), pages.at(page));
}

// The stored number is not the place in the menu: engine 0 is the second entry and engine 1 the
// first, while engine 2 is the third. For an unknown engine the expected entry is -1, which no
// entry matches, so all must be unchecked.
void TestKVMainView::learningMethodMenuChecksTheStoredEngine_data()
{
    QTest::addColumn<int>("engine");
    QTest::addColumn<int>("checkedEntry");
    // Entries: long-time, random, sequence.
    QTest::newRow("random") << 0 << 1;
    QTest::newRow("long-time") << 1 << 0;
    QTest::newRow("sequence") << 2 << 2;
    QTest::newRow("unknown -1") << -1 << -1;
    QTest::newRow("unknown 3") << 3 << -1;
}

void TestKVMainView::learningMethodMenuChecksTheStoredEngine()
{
    QFETCH(int, engine);
    QFETCH(int, checkedEntry);
    // Mode 2 is stored first so that one entry carries a check mark. An unknown mode then has to
    // remove it, which a menu that was never checked could not show.
    KVOptionController::setLearnEngineMode(2);
    m_pWindow->slotUpdateLearningMethodMenu();
    KVOptionController::setLearnEngineMode(engine);
    m_pWindow->slotUpdateLearningMethodMenu();
    const QList<QAction*> entries = m_pWindow->learningMethodMenu()->actions();
    QCOMPARE(entries.size(), 3);
    for (int entry = 0; entry < entries.size(); ++entry)
        QCOMPARE(entries.at(entry)->isChecked(), entry == checkedEntry);
}

// Leading units that are zero are left out, but not those after a larger one: an hour and five
// seconds reads "1h 0m 5s". Numbers are not padded with zeros.
void TestKVMainView::timerLabelText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("0s") << QTime(0, 0, 0) << "0s";
    QTest::newRow("5s") << QTime(0, 0, 5) << "5s";
    QTest::newRow("1m 5s") << QTime(0, 1, 5) << "1m 5s";
    QTest::newRow("59m 59s") << QTime(0, 59, 59) << "59m 59s";
    QTest::newRow("1h 0m 5s") << QTime(1, 0, 5) << "1h 0m 5s";
    QTest::newRow("2h 0m 0s") << QTime(2, 0, 0) << "2h 0m 0s";
}

void TestKVMainView::timerLabelText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    m_pWindow->slotTimerLableSetTime(time);
    QCOMPARE(m_pWindow->form()->labelLearnViewTimer->text(), text);
}

void TestKVMainView::firstSignInGeometry_data()
{
    QTest::addColumn<QRect>("primary");
    QTest::addColumn<bool>("virtualDesktop");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("single screen") << QRect(0, 0, 1920, 1080) << false << QRect();
    QTest::newRow("several screens") << QRect(0, 0, 1920, 1080) << true << QRect(192, 108, 1536, 864);
    QTest::newRow("not from the origin") << QRect(1920, 0, 1366, 768) << true << QRect(136, 76, 1092, 614);
}

void TestKVMainView::firstSignInGeometry()
{
    QFETCH(QRect, primary);
    QFETCH(bool, virtualDesktop);
    QFETCH(QRect, geometry);
    QCOMPARE(KVMainView::firstSignInGeometry(primary, virtualDesktop), geometry);
}

void TestKVMainView::storedGeometryIsRestored()
{
    // The name is changed before the window is shown, because the geometry is kept per user. This
    // user has a profile from init(), but no geometry of this test's yet.
    KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("ben@example.org"));
    showSignedIn();
    // On a single screen a first sign-in keeps the form's size where it fits.
    KVScreenPlacement::verifyOnItsScreen(*m_pWindow, QSize(1119, 800));
    // This size fits even the offscreen screen of 800 x 600, so fitting the window to its screen
    // does not alter it, and the restored size can be compared exactly.
    m_pWindow->resize(700, 500);
    KVUserSettingsService::setUserWindowOptions(QStringLiteral("ben@example.org"), m_pWindow->saveGeometry(),
                                                m_pWindow->saveState());
    m_pWindow->hide();
    // A second window for the same user stands for the next start of the program. It has to take
    // its size from the stored options, as nothing else connects the two.
    KVMainView second(nullptr);
    second.show();
    QVERIFY(QTest::qWaitForWindowExposed(&second));
    QCOMPARE(second.size(), QSize(700, 500));
}

// The name has no entry in the settings, so there is no geometry to read. The window must still
// appear, at the form's size as far as the screen allows, and on the home page.
void TestKVMainView::userWithoutProfileIsShownAtTheFormSize()
{
    KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("nobody@example.org"));
    showSignedIn();
    QVERIFY(m_pWindow->isVisible());
    KVScreenPlacement::verifyOnItsScreen(*m_pWindow, QSize(1119, 800));
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 0);
}

// A null rectangle stands for nothing stored. The second stored one is larger than any of the
// screens the test is run on, the third begins beyond their right and bottom edges.
void TestKVMainView::windowFitsItsScreen_data()
{
    QTest::addColumn<QRect>("stored");
    QTest::newRow("first sign-in") << QRect();
    QTest::newRow("stored on a larger screen") << QRect(300, 200, 1800, 1100);
    QTest::newRow("stored beyond the right and bottom edges") << QRect(2400, 1500, 600, 400);
}

// Run on the offscreen screen of 800 x 600 and, under a virtual X server,
// on screens of 1024 x 600 and of 1280 x 1024.
void TestKVMainView::windowFitsItsScreen()
{
    QFETCH(QRect, stored);
    // A user without a profile on this machine has no stored geometry.
    const QString name = stored.isNull() ? QStringLiteral("nobody@example.org") : QStringLiteral("ben@example.org");
    KVUserController::instance()->getCurrentUser()->setName(name);
    if (!stored.isNull()) {
        // Saved as a window on another, larger screen is.
        QMainWindow elsewhere;
        elsewhere.setAttribute(Qt::WA_DontShowOnScreen);
        elsewhere.setGeometry(stored);
        KVUserSettingsService::setUserWindowOptions(name, elsewhere.saveGeometry(), elsewhere.saveState());
    }
    showSignedIn();
    // The helper is given the size the window would like to have: the form's size at a first
    // sign-in, otherwise the stored size.
    KVScreenPlacement::verifyOnItsScreen(*m_pWindow, stored.isNull() ? QSize(1119, 800) : stored.size());
    KVScreenshot::save(*m_pWindow, QStringLiteral("main-window-on-its-screen"));
}

void TestKVMainView::logoMenuHoldsHelpAboutAndSignOut()
{
    Ui_KVMainView* ui = m_pWindow->form();
    QMenu* menu = m_pWindow->logoMenu();
    // Compares the action objects themselves and their order, so the menu must reuse the form's
    // actions instead of holding copies of them.
    QCOMPARE(menu->actions(), (QList<QAction*>{ui->actionHelp, ui->actionAbout, ui->actionSignOut}));
    QCOMPARE(menu->property("isKalvorinMenu").toBool(), true);
}

// The user has no categories after init(), so filling the menu must leave it without entries.
void TestKVMainView::moveLessonMenuIsEmptyWithoutCategories()
{
    m_pWindow->toggleMenuEntries();
    QVERIFY(m_pWindow->form()->subMenuMoveLesson->actions().isEmpty());
}

// Each entry carries the id of its category as data, here 7 and 9, so the target does not depend
// on the visible text or on the position in the menu.
void TestKVMainView::moveLessonMenuCarriesTheCategoryIds()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    KVCategory* first = user->createCategory(QStringLiteral("Bits & Bytes"), 1);
    first->setID(7);
    KVCategory* second = user->createCategory(QStringLiteral("Sprachen"), 1);
    second->setID(9);
    m_pWindow->toggleMenuEntries();
    const QList<QAction*> entries = m_pWindow->form()->subMenuMoveLesson->actions();
    QCOMPARE(entries.size(), 2);
    // A single & in a menu text marks the shortcut letter and would not be seen. It has to be
    // doubled for the name to appear as typed.
    QCOMPARE(entries.at(0)->text(), QStringLiteral("Bits && Bytes"));
    QCOMPARE(entries.at(0)->data().toInt(), 7);
    QCOMPARE(entries.at(1)->data().toInt(), 9);
    // Filling the menu a second time must replace the entries: 2 and not 4.
    m_pWindow->toggleMenuEntries();
    QCOMPARE(m_pWindow->form()->subMenuMoveLesson->actions().size(), 2);
}

// A change of language can call retranslateUi() any number of times. The share menu must not gain
// entries through it, nor be added to the lesson menu again, and it has to stay the last one
// there.
void TestKVMainView::shareMenuStaysOneLastEntryAfterTwoCalls()
{
    m_pWindow->retranslateUi();
    m_pWindow->retranslateUi();
    Ui_KVMainView* ui = m_pWindow->form();
    const QList<QAction*> shareEntries = ui->submenuShareLesson->actions();
    QCOMPARE(shareEntries.size(), 2);
    QCOMPARE(shareEntries.at(0)->text(), QStringLiteral("Email"));
    QCOMPARE(shareEntries.at(1)->text(), QStringLiteral("Link"));
    const QList<QAction*> lessonEntries = ui->menuLesson->actions();
    QCOMPARE(lessonEntries.last(), ui->submenuShareLesson->menuAction());
    QCOMPARE(lessonEntries.count(ui->submenuShareLesson->menuAction()), 1);
}

// The menu for one card and the menu for a whole lesson are separate objects that must read the
// same. Boxes are counted from 1 on screen, so index 0 is "Kasten 1".
void TestKVMainView::boxMenusCarryTheSameSixTexts()
{
    m_pWindow->retranslateUi();
    Ui_KVMainView* ui = m_pWindow->form();
    const QList<QAction*> ofCard = ui->submenuMoveCardToBoxFromFilecard->actions();
    const QList<QAction*> ofLesson = ui->submenuMoveCardsToBoxFromLesson->actions();
    QCOMPARE(ofCard.size(), 6);
    QCOMPARE(ofLesson.size(), 6);
    for (int box = 0; box < 6; ++box) {
        QCOMPARE(ofCard.at(box)->text(), QStringLiteral("Kasten %1").arg(box + 1));
        QCOMPARE(ofLesson.at(box)->text(), ofCard.at(box)->text());
    }
}

void TestKVMainView::aboutAndSyncTexts()
{
    m_pWindow->retranslateUi();
    QVERIFY(m_pWindow->form()->actionAbout->text().contains(QStringLiteral("Oskerra-Raduzereri")));
    QAction* sync = m_pWindow->toolBar()->m_pSyncAction;
    QCOMPARE(sync->iconText(), KVLanguageText::ui(KVTextId::MainToolbarSync));
    // With no text of its own, QAction::text() falls back to the icon text, so both an empty and
    // an equal text are accepted.
    QVERIFY(sync->text().isEmpty() || sync->text() == sync->iconText());
    QVERIFY(!sync->icon().isNull());
}

// Positions matter, since the items are addressed by index: the actions stand at the odd places 1
// to 13 with spacers between them. An item inserted into the toolbar shifts all that follow, and
// the numbers here with them.
void TestKVMainView::toolBarItemsInOrder()
{
    KVMainToolBar* bar = m_pWindow->toolBar();
    const QList<QAction*> items = bar->actions();
    // margin, logo, spacer, sync, spacer, home, spacer, learn, spacer, edit, spacer, statistics, spacer,
    // options, and the window's filler.
    QCOMPARE(items.size(), 15);
    QCOMPARE(bar->widgetForAction(items.at(0)), bar->m_pLeftMargin);
    QCOMPARE(items.at(1), bar->m_pLogoAction);
    QCOMPARE(items.at(3), bar->m_pSyncAction);
    QCOMPARE(items.at(5), bar->m_pHomeAction);
    QCOMPARE(items.at(7), bar->m_pLearnAction);
    QCOMPARE(items.at(9), bar->m_pEditAction);
    QCOMPARE(items.at(11), bar->m_pStatisticsAction);
    QCOMPARE(items.at(13), bar->m_pOptionsAction);
    QCOMPARE(bar->m_pLeftMargin->width(), 23);
}

// The page actions form a group in which one is checked. Synchronising is not a page, so its
// action cannot be checked and must not take the mark from the page that is open.
void TestKVMainView::syncActionLeavesThePageCheck()
{
    showSignedIn();
    KVMainToolBar* bar = m_pWindow->toolBar();
    bar->m_pLearnAction->trigger();
    QVERIFY(!bar->m_pHomeAction->isChecked());
    bar->m_pSyncAction->trigger();
    QVERIFY(bar->m_pLearnAction->isChecked());
    QVERIFY(!bar->m_pSyncAction->isCheckable());
}

void TestKVMainView::logoTriggersOnceOnPressAndTakesNoFocus()
{
    QWidget holder;
    // Created with new because the holder becomes its parent and deletes it. The holder is a plain
    // window, so the toolbar is tested without the main window's reactions to the logo.
    auto* barPointer = new KVMainToolBar();
    barPointer->setParent(&holder);
    KVMainToolBar& bar = *barPointer;
    QSignalSpy triggered(bar.m_pLogoAction, SIGNAL(triggered()));
    holder.resize(800, 60);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    // The action is triggered by the press. The release that follows must not trigger it again, so
    // the count stays at 1.
    QTest::mousePress(bar.m_pLogoButton, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
    QTest::mouseRelease(bar.m_pLogoButton, Qt::LeftButton);
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(bar.m_pLogoButton->focusPolicy(), Qt::NoFocus);
    QVERIFY(!bar.m_pLogoButton->hasFocus());
}

// The filter is a sum of bits: 1 for all lessons, 4 for the answer, and 2 and 8 shared between
// question and crib. The form's defaults give 2 + 4 + 8 = 14, and all four buttons give 15. With
// an empty text the buttons do not count and the result is 14.
void TestKVMainView::searchFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<bool>>("buttons");
    QTest::addColumn<int>("filter");
    QTest::newRow("empty text, all checked") << QString() << QList<bool>{true, true, true, true} << 14;
    QTest::newRow("empty text, none checked") << QString() << QList<bool>{false, false, false, false} << 14;
    QTest::newRow("empty text, all lessons only") << QString() << QList<bool>{true, false, false, false} << 14;
    QTest::newRow("text, form defaults") << "abc" << QList<bool>{false, true, true, true} << 14;
    QTest::newRow("text, all checked") << "abc" << QList<bool>{true, true, true, true} << 15;
    QTest::newRow("text, none checked") << "abc" << QList<bool>{false, false, false, false} << 0;
    QTest::newRow("text, answer only") << "abc" << QList<bool>{false, false, true, false} << 4;
}

void TestKVMainView::searchFilter()
{
    QFETCH(QString, text);
    QFETCH(QList<bool>, buttons);
    QFETCH(int, filter);
    Ui_KVMainView* ui = m_pWindow->form();
    const QList<QPushButton*> filterButtons = {ui->pushButtonSearchAllLessons, ui->pushButtonSearchQuestion,
                                               ui->pushButtonSearchAnswer, ui->pushButtonSearchCrib};
    for (int index = 0; index < filterButtons.size(); ++index)
        filterButtons.at(index)->setChecked(buttons.at(index));
    ui->lineEditSearch->setText(text);
    // Called directly, so the test does not depend on the search box's delay.
    m_pWindow->slotSearchFilecards(text);
    QCOMPARE(int(m_pWindow->searchFilter()), filter);
}

void TestKVMainView::filterButtonSearchesAtOnce()
{
    showSignedIn();
    m_pWindow->toolBar()->m_pEditAction->trigger();
    Ui_KVMainView* ui = m_pWindow->form();
    QSignalSpy searches(ui->lineEditSearch, SIGNAL(signalSearchForFileCardsWith(QString)));
    // Setting the text starts the delay before a search. The click on a filter button must search
    // at once and also stop that timer, or the same search would run a second time.
    ui->lineEditSearch->setText(QStringLiteral("Haus"));
    QVERIFY(ui->lineEditSearch->debounceTimer().isActive());
    QTest::mouseClick(ui->pushButtonSearchAllLessons, Qt::LeftButton);
    QCOMPARE(searches.count(), 1);
    QVERIFY(!ui->lineEditSearch->debounceTimer().isActive());
    // The form starts with 14, and the click adds the bit for all lessons: 14 + 1 = 15.
    QCOMPARE(int(m_pWindow->searchFilter()), 15);
}

void TestKVMainView::returnSearchesAtOnceKeypadEnterDoesNot_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("searchesAtOnce");
    // The modifiers are wrapped explicitly because the column holds Qt::KeyboardModifiers, and a
    // bare enum value is a different type to QTest.
    QTest::newRow("Return") << Qt::KeyboardModifiers(Qt::NoModifier) << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << Qt::KeyboardModifiers(Qt::KeypadModifier) << int(Qt::Key_Enter) << false;
}

// Typing only starts the two-second delay. Return ends it with one search for the typed text,
// while Enter on the keypad leaves the timer running, so that search comes later.
void TestKVMainView::returnSearchesAtOnceKeypadEnterDoesNot()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, key);
    QFETCH(bool, searchesAtOnce);
    KVSearchBox box;
    QSignalSpy searches(&box, SIGNAL(signalSearchForFileCardsWith(QString)));
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QVERIFY(box.debounceTimer().isActive());
    QCOMPARE(box.debounceTimer().interval(), 2000);
    QCOMPARE(searches.count(), 0);
    QTest::keyClick(&box, Qt::Key(key), modifiers);
    QCOMPARE(searches.count(), searchesAtOnce ? 1 : 0);
    QCOMPARE(box.debounceTimer().isActive(), !searchesAtOnce);
    if (searchesAtOnce)
        QCOMPARE(searches.first().first().toString(), QStringLiteral("abc"));
}

void TestKVMainView::clearButtonAndFilterBarFollowTheText()
{
    showSignedIn();
    m_pWindow->toolBar()->m_pEditAction->trigger();
    Ui_KVMainView* ui = m_pWindow->form();
    KVSearchBox* box = ui->lineEditSearch;
    // isHidden() tells whether the widget itself was hidden, independent of its parents. It
    // therefore gives the right answer even if a parent is not on screen.
    QVERIFY(box->clearButton()->isHidden());
    QVERIFY(ui->widgetSearchBar->isHidden());
    QTest::keyClicks(box, QStringLiteral("Haus"));
    QVERIFY(!box->clearButton()->isHidden());
    QVERIFY(!ui->widgetSearchBar->isHidden());
    QTest::mouseClick(box->clearButton(), Qt::LeftButton);
    QVERIFY(box->text().isEmpty());
    QVERIFY(box->clearButton()->isHidden());
    QVERIFY(ui->widgetSearchBar->isHidden());
    // Clearing counts as a change of the text, so the delay starts once more and a search with the
    // empty text follows it.
    QVERIFY(box->debounceTimer().isActive());
}

// The name can hold any characters the user chose. With the format left to guessing, the label
// would turn this one into a link and hide the tags.
void TestKVMainView::welcomeLabelShowsMarkupAsText()
{
    KVNewHomeview* home = m_pWindow->form()->homeView;
    home->setWelcomeLabelName(QStringLiteral("<a href=\"x\">Anna</a>"));
    auto* label = home->findChild<QLabel*>(QStringLiteral("welcomeLabel"));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(label->text().contains(QStringLiteral("<a href=\"x\">Anna</a>")));
    QCOMPARE(m_pWindow->form()->labelLecture->textFormat(), Qt::PlainText);
}

// Saves pictures of three pages, filled with sample content through the same slots the program
// uses. The one check at the end makes sure that the learn page really was open for the last
// picture.
void TestKVMainView::screenshotOfTheHomePage()
{
    showSignedIn();
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-home"));
    m_pWindow->toolBar()->m_pEditAction->trigger();
    m_pWindow->form()->lineEditSearch->setText(QStringLiteral("Haus"));
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-mylessons"));
    m_pWindow->toolBar()->m_pLearnAction->trigger();
    m_pWindow->slotTimerLableIsVisible(true);
    m_pWindow->slotTimerLableSetTime(QTime(0, 3, 12));
    m_pWindow->slotLearnViewFileCardPath(QStringLiteral("Sprachen"), QStringLiteral("Französisch / Verben"));
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-learn"));
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 1);
}

// The list holds the titles of the dialogs in the order they must appear. A "no" leaves only the
// question, and a "yes" adds the message of the synchronisation that was started. In the learn row
// the scripted answer is never asked for.
void TestKVMainView::arrivalOffersASynchronisation_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("titles");
    const QString question = KVLanguageText::ui(KVTextId::SyncQuestionTitle).arg(KVApplicationName);
    // The user has no server id, so a started synchronisation ends with that message.
    const QString started = KVLanguageText::ui(KVTextId::SyncNoServerIdTitle);
    QTest::newRow("home while shown, yes") << 0 << "yes" << QStringList{question, started};
    QTest::newRow("home while shown, no") << 0 << "no" << QStringList{question};
    QTest::newRow("my lessons, yes") << 2 << "yes" << QStringList{question, started};
    QTest::newRow("my lessons, no") << 2 << "no" << QStringList{question};
    QTest::newRow("learn never asks") << 1 << "yes" << QStringList();
}

void TestKVMainView::arrivalOffersASynchronisation()
{
    QFETCH(int, page);
    QFETCH(QString, answer);
    QFETCH(QStringList, titles);
    // The window is shown before the cards are inserted and before dialogs are scripted, so that
    // the dialogs recorded belong to the page action below.
    showSignedIn();
    KVUser* user = KVUserController::instance()->getCurrentUser();
    // 0 means that no synchronisation was tried yet. Together with the 151 changed cards this is
    // enough for the page to make its offer.
    user->setLastSyncTryMSecondsSince1970(0);
    QVERIFY(KVTestDatabase::facade()->storeUser(user));
    for (int card = 1; card <= 151; ++card)
        QVERIFY(m_pDatabase->execute(
            QStringLiteral("INSERT INTO KVFileCard (question, changed, deleted) VALUES ('q%1', 1, 0)").arg(card)));
    KVScriptedDialogPresenter dialogs;
    dialogs.answer(answer);
    KVMainToolBar* bar = m_pWindow->toolBar();
    const QList<QAction*> actions = {bar->m_pHomeAction, bar->m_pLearnAction, bar->m_pEditAction};
    actions.at(page)->trigger();
    QStringList shown;
    for (const KVScriptedDialogPresenter::PresentedDialog& dialog : dialogs.presented())
        shown << dialog.title;
    QCOMPARE(shown, titles);
    // The time of the try is recorded as soon as the user is asked, whatever the answer. On the
    // learn page nothing is asked, and the time stays 0.
    QCOMPARE(user->getLastSyncTryMSecondsSince1970() > 0, !titles.isEmpty());
    // The action must be usable again afterwards, even when a started synchronisation ended early
    // with a message.
    QVERIFY(m_pWindow->toolBar()->m_pSyncAction->isEnabled());
}

void TestKVMainView::printActsOnlyOnTheMyLessonsPage()
{
    showSignedIn();
    KVScriptedDialogPresenter dialogs;
    // The home page is open here, so the action has no lesson to print and must end without a
    // dialog.
    m_pWindow->form()->actionPrintLesson->trigger();
    QVERIFY(dialogs.presented().isEmpty());
}

// Sign-in, home visits and the options action load and show the options; none
// of them stores one.
void TestKVMainView::preferencesPageShowsTheOptionsWritingNone()
{
    // Changed directly in the database before the window is shown, so a 25 in the field can only
    // come from loading the option.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE options SET value = '25' WHERE key = 'filecards_per_day_longterm'")));
    // The first-run options carry a time just after the epoch and no change flag.
    const auto storedSinceFirstRun = [this] {
        return m_pDatabase
            ->scalar(QStringLiteral("SELECT group_concat(key) FROM options WHERE changed = 1 OR lastModified > 1"))
            .toString();
    };
    showSignedIn();
    KVMainToolBar* bar = m_pWindow->toolBar();
    bar->m_pOptionsAction->trigger();
    auto* page = qobject_cast<KVOptionViewNew*>(m_pWindow->form()->stackedWidget->currentWidget());
    QVERIFY(page);
    QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("lineEditNumberOfCardsADay"))->text(), QStringLiteral("25"));
    QCOMPARE(page->findChild<QLabel*>(QStringLiteral("headerGeneral"))->text(),
             KVLanguageText::ui(KVTextId::OptionsHeaderGeneral));
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-preferences"));
    bar->m_pHomeAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 0);
    QCOMPARE(storedSinceFirstRun(), QString());
    // A new default size reaches the card view of the my-lessons page.
    page->findChild<QComboBox*>(QStringLiteral("comboBoxFontSize"))->setCurrentText(QStringLiteral("16"));
    QCOMPARE(m_pWindow->form()->myLessonsMainView->form()->fileCardEditView->form()->textEditQuestion->font().pointSizeF(), 16.0);
    QCOMPARE(storedSinceFirstRun(), QStringLiteral("default_font_size"));
}

// A small screen: the page scrolls only downwards, and the default buttons of
// both learning-method pages show their whole text.
void TestKVMainView::preferencesDefaultButtonsFitOnASmallScreen_data()
{
    // Whatever fonts the machine has: the page is tried with its default font and
    // with the program's own one, a wide serif (a run at twice the font
    // resolution tries large fonts).
    QTest::addColumn<QString>("family");
    QTest::newRow("default font") << QString();
    QTest::newRow("program font") << QStringLiteral("Doulos SIL");
}

void TestKVMainView::preferencesDefaultButtonsFitOnASmallScreen()
{
    QFETCH(QString, family);
    // The window is kept within its screen: on a narrower one it is narrower.
    if (QGuiApplication::primaryScreen()->availableGeometry().width() < 1024)
        QSKIP("runs on a screen of 1024 x 600 under a virtual X server");
    const QFont applicationFont = QApplication::font();
    // Restores the font however the function is left, also when a check fails halfway. The font
    // belongs to the application and would otherwise affect the tests that follow.
    const auto restoreFont = qScopeGuard([&applicationFont] { QApplication::setFont(applicationFont); });
    if (!family.isEmpty()) {
        QFont font = applicationFont;
        font.setFamily(family);
        QApplication::setFont(font);
    }
    m_pWindow->resize(1024, 600);
    showSignedIn();
    m_pWindow->toolBar()->m_pOptionsAction->trigger();
    auto* page = qobject_cast<KVOptionViewNew*>(m_pWindow->form()->stackedWidget->currentWidget());
    QVERIFY(page);
    auto* area = page->findChild<QScrollArea*>();
    auto* methods = page->findChild<QComboBox*>(QStringLiteral("comboBoxLearningMethods"));
    QVERIFY(area && methods);
    for (const char* name : {"pushButtonProbabilitiesDefault", "pushButtonDaysDefault"}) {
        auto* button = page->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button);
        // Each of the two buttons is seen with certain learning methods only. The loop goes
        // through the methods until the button appears and stops there. If it never does, the
        // check below fails.
        for (int method = 0; method < methods->count() && !button->isVisible(); ++method)
            methods->setCurrentIndex(method);
        QVERIFY(button->isVisible());
        // The page lays itself out anew for the method shown: it is measured
        // once the layout has settled.
        QTRY_VERIFY2(area->widget()->width() <= area->viewport()->width(),
                     qPrintable(QStringLiteral("%1 wide in %2").arg(area->widget()->width()).arg(area->viewport()->width())));
        // Gives the button's place in the coordinates of the visible part of the scroll area. It
        // is worked out afresh for each try, since scrolling and layout both move the button.
        const auto inViewport = [area, button] {
            return QRect(button->mapTo(area->viewport(), QPoint(0, 0)), button->size());
        };
        // The comma operator scrolls to the button before each look at its place. Scrolling once
        // would not do, because a later step of the layout can move the button out of view again.
        QTRY_VERIFY2((area->ensureWidgetVisible(button), area->viewport()->rect().contains(inViewport())),
                     qPrintable(QStringLiteral("%1 at %2,%3 to %4,%5 in %6 x %7")
                                    .arg(QLatin1String(name))
                                    .arg(inViewport().left())
                                    .arg(inViewport().top())
                                    .arg(inViewport().right())
                                    .arg(inViewport().bottom())
                                    .arg(area->viewport()->width())
                                    .arg(area->viewport()->height())));
        // Beside the box fields or below them, the button covers none of their captions.
        const auto coveredCaption = [page, button] {
            const QRect buttonRect(button->mapTo(page, QPoint(0, 0)), button->size());
            for (QLabel* caption : page->findChildren<QLabel*>(QRegularExpression(QStringLiteral("^labelBox")))) {
                if (caption->isVisible() && QRect(caption->mapTo(page, QPoint(0, 0)), caption->size()).intersects(buttonRect))
                    return caption->objectName();
            }
            return QString();
        };
        QTRY_COMPARE(coveredCaption(), QString());
        KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-preferences-1024x600-%1-%2")
                                           .arg(QLatin1String(name), QLatin1String(QTest::currentDataTag())));
        QCOMPARE(button->text(), KVLanguageText::ui(KVTextId::OptionsDefaultValues));
        // A button cuts off a text that is too wide without any notice, so the room inside it is
        // compared with the text's width in its own font.
        QVERIFY(button->contentsRect().width() >= button->fontMetrics().horizontalAdvance(button->text()));
    }
}

// Each category is created in the user and also stored in the database. The page is told that its
// data is out of date before reloadView(), so that it reads them. At the end its category box
// stands on "Sprachen", index 1, which the statistics tests start from.
void TestKVMainView::showTwoCategories()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    for (const QString& title : {QStringLiteral("Bits & Bytes"), QStringLiteral("Sprachen")})
        QVERIFY(m_pDatabase->facade()->storeCategory(user->createCategory(title, 1), 1));
    showSignedIn();
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    m_pWindow->form()->myLessonsMainView->reloadView();
    m_pWindow->form()->myLessonsMainView->setCurrentCategoryComboboxIndex(1);
    QCOMPARE(lessonsCategories()->currentIndex(), 1);
}

// The two pages have a category box each, with different object names. The tests compare this one
// with the box of lessonsCategories() to see whether the choice is passed on.
QComboBox* TestKVMainView::statisticsCategories() const
{
    return m_pWindow->form()->statisticsView->findChild<QComboBox*>(QStringLiteral("comboBoxCategories"));
}

QComboBox* TestKVMainView::lessonsCategories() const
{
    return m_pWindow->form()->myLessonsMainView->findChild<QComboBox*>(QStringLiteral("comboBoxCategoryFilter"));
}

// The choice travels both ways: entering the statistics page takes over index 1 from the
// my-lessons page, and a change on the statistics page moves the my-lessons page along to index 0.
void TestKVMainView::statisticsPageFollowsTheLessonsCategory()
{
    showTwoCategories();
    m_pWindow->toolBar()->m_pStatisticsAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentWidget(), m_pWindow->form()->statisticsView);
    QCOMPARE(m_pWindow->form()->stackedWidgetSubMenu->currentWidget(), m_pWindow->form()->subMenuStatistics);
    QCOMPARE(statisticsCategories()->count(), 2);
    QCOMPARE(statisticsCategories()->currentIndex(), 1);
    QCOMPARE(statisticsCategories()->currentText(), QStringLiteral("Sprachen"));

    // A real key press is used, so the box reports the change as it does when a user makes it.
    QTest::keyClick(statisticsCategories(), Qt::Key_Up);
    QCOMPARE(statisticsCategories()->currentIndex(), 0);
    QCOMPARE(lessonsCategories()->currentIndex(), 0);
    QCOMPARE(lessonsCategories()->currentText(), QStringLiteral("Bits & Bytes"));
    KVScreenshot::save(*m_pWindow, QStringLiteral("mainwindow-statistics"));
}

// One row for each of the four tabs, since each of them has to be computed just once on entry.
void TestKVMainView::enteringTheStatisticsPageComputesItsTabOnce_data()
{
    QTest::addColumn<int>("tab");
    for (int tab = 0; tab < 4; ++tab)
        QTest::newRow(qPrintable(QStringLiteral("tab %1").arg(tab))) << tab;
}

// The page's refills, its category load and its tab stay quiet until the
// entry computes the shown tab, once, with the figures of the chosen category.
void TestKVMainView::enteringTheStatisticsPageComputesItsTabOnce()
{
    QFETCH(int, tab);
    showTwoCategories();
    KVStatisticsView* page = m_pWindow->form()->statisticsView;
    page->findChild<QTabWidget*>(QStringLiteral("tabWidget"))->setCurrentIndex(tab);
    // The spy is made after the tab was chosen, so that setting up does not count. What it records
    // comes from the page changes below.
    QSignalSpy computed(page, &KVStatisticsView::signalTabComputed);
    // The page is entered twice with home in between. The count has to equal the number of
    // entries, so neither leaving the page nor filling its boxes may add to it.
    for (int entry = 1; entry <= 2; ++entry) {
        m_pWindow->toolBar()->m_pStatisticsAction->trigger();
        QCOMPARE(computed.count(), entry);
        QCOMPARE(computed.last().first().toInt(), tab);
        m_pWindow->toolBar()->m_pHomeAction->trigger();
    }
    QCOMPARE(computed.count(), 2);
}

// With the page shown, one computation and a return to index 0 are expected. With home shown there
// is no computation, and the box stays at 1.
void TestKVMainView::synchronisationReinitialisesAShownStatisticsPage_data()
{
    QTest::addColumn<bool>("statisticsShown");
    QTest::newRow("statistics page shown") << true;
    QTest::newRow("home page shown") << false;
}

// A finished synchronisation returns a shown statistics page to the first
// category without moving the my-lessons page; elsewhere it computes nothing.
void TestKVMainView::synchronisationReinitialisesAShownStatisticsPage()
{
    QFETCH(bool, statisticsShown);
    showTwoCategories();
    m_pWindow->toolBar()->m_pStatisticsAction->trigger();
    QCOMPARE(statisticsCategories()->currentIndex(), 1);
    if (!statisticsShown)
        m_pWindow->toolBar()->m_pHomeAction->trigger();
    QSignalSpy computed(m_pWindow->form()->statisticsView, &KVStatisticsView::signalTabComputed);
    KVScriptedDialogPresenter dialogs;
    // The failure slot is called directly, which gives the end of a synchronisation without
    // needing a server. It shows one message, which the presenter records.
    m_pWindow->slotSyncFailed(QStringLiteral("Die Synchronisation ist fehlgeschlagen."));
    QCOMPARE(computed.count(), statisticsShown ? 1 : 0);
    QCOMPARE(statisticsCategories()->currentIndex(), statisticsShown ? 0 : 1);
    // Normally a change in the statistics box moves the my-lessons page along, as
    // statisticsPageFollowsTheLessonsCategory() shows. This return to the first category must not,
    // so the user keeps the place in the lessons.
    QCOMPARE(lessonsCategories()->currentIndex(), 1);
    QCOMPARE(dialogs.presented().size(), 1);
}

// Tab from the category box round the my-lessons page and its bar: every stop
// looks different while it has the focus. Compared within this run only.
void TestKVMainView::everyStopOfTheLessonsPageShowsTheFocus()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("the page holds a web view, which offscreen windows cannot draw into a picture");
    // A category is needed so that the page has something to stand on when Tab goes round it.
    KVUserController::instance()->getCurrentUser()->createCategory(QStringLiteral("Sprachen"), 1);
    showSignedIn();
    m_pWindow->toolBar()->m_pEditAction->trigger();
    m_pWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_pWindow));
    Ui_KVMainView* ui = m_pWindow->form();
    QWidget* first = ui->myLessonsMainView->findChild<QWidget*>(QStringLiteral("comboBoxCategoryFilter"));
    QWidget* elsewhere = ui->lineEditSearch;
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> stops;
    // Follows the focus from one widget to the next and stops when a widget comes up again or
    // nothing has the focus. The test for repetition is what ends the round, and it also ends it
    // where two widgets pass the focus back and forth.
    for (QWidget* stop = first; stop && !stops.contains(stop); stop = QApplication::focusWidget()) {
        stops.append(stop);
        QTest::keyClick(stop, Qt::Key_Tab);
    }
    // Guards against a broken tab order: with a round that ended early there would be little or
    // nothing to compare, and the test would pass without showing anything.
    QVERIFY(stops.size() >= 7);
    QStringList unmarked;
    for (QWidget* stop : qAsConst(stops)) {
        // The search box is where the focus is put for the second picture, so it cannot be
        // compared with itself. The widgets inside the card view are left out as well.
        if (stop == elsewhere || ui->myLessonsMainView->form()->fileCardEditView->isAncestorOf(stop))
            continue;
        // The reason is given as Tab because a style can draw the focus for the keyboard
        // differently from a click.
        stop->setFocus(Qt::TabFocusReason);
        QVERIFY(stop->hasFocus());
        const QImage focused = stop->grab().toImage();
        KVScreenshot::save(*m_pWindow, QStringLiteral("lessons-focus-") + stop->objectName());
        elsewhere->setFocus(Qt::TabFocusReason);
        const QImage unfocused = stop->grab().toImage();
        // Two equal pictures mean that a keyboard user cannot see where the focus is. The names
        // are gathered instead of stopping at the first, so one run reports every such widget.
        if (focused == unfocused)
            unmarked.append(stop->objectName());
    }
    QVERIFY2(unmarked.isEmpty(), qPrintable(QStringLiteral("no focus shown: ") + unmarked.join(QStringLiteral(", "))));
}

// An empty answer means that no question is expected. In the other two rows the answer decides
// whether the window closes: "no" keeps it open, "yes" gives the change up.
void TestKVMainView::closingWithAnUnstoredCardChangeAsksFirst_data()
{
    QTest::addColumn<bool>("spaceFreed");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::newRow("still unstored, the user stays") << false << "no" << false;
    QTest::newRow("still unstored, the user goes on") << false << "yes" << true;
    QTest::newRow("stored by the close") << true << QString() << true;
}

// A card change the database refused is tried again when the window closes;
// only when it fails again the user is asked whether to lose it.
void TestKVMainView::closingWithAnUnstoredCardChangeAsksFirst()
{
    QFETCH(bool, spaceFreed);
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    showSignedIn();
    KVFileCard card;
    card.setQuestion(QStringLiteral("Frage"));
    QVERIFY(m_pDatabase->facade()->storeFilecard(&card, 1, false));
    KVFileCardEditView* view = m_pWindow->form()->myLessonsMainView->form()->fileCardEditView;
    view->slotCurrentFilecardChanged(&card);
    // Makes SQLite refuse writes on this connection while reads go on working. That stands in for
    // a database that cannot store, without touching the disk.
    QVERIFY(m_pDatabase->execute(QStringLiteral("PRAGMA query_only = ON")));
    KVScriptedDialogPresenter presenter;
    KVTextEdit* question = view->form()->textEditQuestion;
    question->moveCursor(QTextCursor::End);
    question->insertPlainText(QStringLiteral(" neu"));
    // The first attempt to store, which is refused and reported with one dialog. The change is
    // kept, and this is what the window finds when it closes.
    view->saveFilecardChangedBeforeSettingNewCard();
    QCOMPARE(presenter.presented().size(), 1);
    if (spaceFreed)
        QVERIFY(m_pDatabase->execute(QStringLiteral("PRAGMA query_only = OFF")));
    if (!answer.isEmpty())
        presenter.answer(answer);
    // close() returns false when the window refuses the close event, which is how a "no" shows.
    QCOMPARE(m_pWindow->close(), closes);
    // If storing works on the second try there is no further dialog and the count stays 1.
    // Otherwise the question makes it 2.
    QCOMPARE(presenter.presented().size(), spaceFreed ? 1 : 2);
    if (!spaceFreed)
        QCOMPARE(presenter.presented().last().title, KVLanguageText::ui(KVTextId::MainUnstoredCardTitle));
    // Lifts the write block whatever the row was, so that the clean-up is not refused its writes.
    QVERIFY(m_pDatabase->execute(QStringLiteral("PRAGMA query_only = OFF")));
    const QString stored =
        m_pDatabase->scalar(QStringLiteral("SELECT question FROM KVFileCard WHERE id = %1").arg(card.getID())).toString();
    // The added text reaches the database only where space was freed before closing. After a "yes"
    // it is really lost, and after a "no" it is still waiting in the window.
    QCOMPARE(stored.contains(QStringLiteral(" neu")), spaceFreed);
    // The card is a local variable and the window lives on until cleanup(), so the view has to let
    // go of it before the function ends.
    view->clear();
}

// Combines card type, state of the edit and way of leaving. Text and vocabulary, the first and the
// last in the list, stand for the types in the longer combinations; all four types appear with an
// edit refused before quitting. That makes 4 + 8 + 1 + 2 + 2 = 17 rows.
void TestKVMainView::leavingWithAnEditOnAFullDiskOnlyAsks_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("route");
    const QList<QPair<const char*, int>> types{{"text", KVConnection::FilecardTypeText},
                                               {"multiple choice", KVConnection::FilecardTypeMultipleChoice},
                                               {"cloze", KVConnection::FilecardTypeCloze},
                                               {"vocabulary", KVConnection::FilecardTypeVocabulary}};
    for (const auto& type : types)
        QTest::newRow(qPrintable(QStringLiteral("%1, refused before, quit").arg(type.first)))
            << type.second << "refused before" << "quit";
    for (const char* route : {"quit", "sign out"}) {
        // The test reads these texts and not only the row names: a beginning of "new card" leaves
        // the card unstored, and an ending of "refused before" makes a first attempt to store.
        // Rewording them changes what is tested.
        for (const char* edit : {"new card refused before", "typed just before"}) {
            for (const auto& type : {types.first(), types.last()})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3").arg(type.first, edit, route)))
                    << type.second << edit << route;
        }
    }
    QTest::newRow("vocabulary, refused before, sign out")
        << int(KVConnection::FilecardTypeVocabulary) << "refused before" << "sign out";
    for (const auto& type : {types.first(), types.last()})
        QTest::newRow(qPrintable(QStringLiteral("%1, typed just before, quit going on").arg(type.first)))
            << type.second << "typed just before" << "quit going on";
    for (const auto& type : {types.first(), types.last()})
        QTest::newRow(qPrintable(QStringLiteral("%1, new card refused before, another card").arg(type.first)))
            << type.second << "new card refused before" << "another card";
}

// A full disk refused the card's store as it was edited, or refuses the store
// that quitting and signing out make first: they only ask whether to lose the
// change, which names a full disk as the likely cause. (The learn page is
// there, as in the program after the home page's first paint.)
void TestKVMainView::leavingWithAnEditOnAFullDiskOnlyAsks()
{
    QFETCH(int, type);
    QFETCH(QString, edit);
    QFETCH(QString, route);
    showSignedIn();
    // Creates the learn page when it is not there yet, so that both pages that can hold a card
    // edit take part.
    m_pWindow->learnPage();
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardType(type));
    card.setQuestion(QStringLiteral("Frage"));
    card.setAnswer(QStringLiteral("Antwort"));
    card.setLessonForeignKey(1);
    // A new card is left without a row in the database, so its first store would have to insert it
    // instead of changing it.
    if (!edit.startsWith(QLatin1String("new card")))
        QVERIFY(m_pDatabase->facade()->storeFilecard(&card, 1, false));
    // Puts the database on a small file system that can really be filled. Mounting needs special
    // rights, so without them the row is skipped and does not fail.
    KVSmallDiskDatabase disk(*m_pDatabase);
    if (!disk.isMounted())
        QSKIP("a small tmpfs cannot be mounted here (needs root)");
    KVFileCardEditView* view = m_pWindow->form()->myLessonsMainView->form()->fileCardEditView;
    view->slotCurrentFilecardChanged(&card);
    // Filled only after the card is stored and shown, since those steps may need to write. From
    // here on a store runs out of space.
    QVERIFY(disk.fill());
    KVScriptedDialogPresenter presenter;
    // For a cloze the text is typed into the answer side, for the other types into the question.
    KVTextEdit* side =
        type == KVConnection::FilecardTypeCloze ? view->form()->textEditAnswer : view->form()->textEditQuestion;
    side->moveCursor(QTextCursor::End);
    side->insertPlainText(QStringLiteral(" neu"));
    if (edit.endsWith(QLatin1String("refused before"))) {
        view->saveFilecardChangedBeforeSettingNewCard();
        QCOMPARE(presenter.presented().size(), 1);
        QCOMPARE(presenter.presented().first().text, KVDiskFull::message(disk.folder()));
    }
    // The first refusal has been reported by now or there was none, so this is 1 or 0. Only the
    // dialogs after it are compared, and the message about the full disk must not come a second
    // time.
    const int toldBefore = presenter.presented().size();
    KVFileCard other;
    other.setQuestion(QStringLiteral("Andere Frage"));
    // Each dialog is written as title and text with a bar between them, so one compare covers
    // number, order and wording. A single question is expected unless the route below says
    // otherwise.
    QStringList asked{KVLanguageText::ui(KVTextId::MainUnstoredCardTitle) + QLatin1Char('|')
                      + KVLanguageText::ui(KVTextId::MainUnstoredCardText)};
    if (route == QLatin1String("another card")) {
        // The card is left for another one, with both pages there to try the kept edit again.
        other.setID(card.getID() + 1000);
        view->slotCurrentFilecardChanged(&other);
        // Gives the learn page a chance to try the kept edit again. The disk is still full, but
        // the refusal was already reported, so nothing more may be said.
        m_pWindow->learnPage()->saveCardChanges();
        asked.clear();
    } else if (route == QLatin1String("quit going on")) {
        m_pWindow->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_pWindow));
        // The edited field holds the focus while the window closes. Losing the focus during the
        // close must not lead to another attempt that brings up a second dialog.
        side->setFocus();
        QTRY_VERIFY(side->hasFocus());
        presenter.answer(QStringLiteral("yes"));
        QVERIFY(m_pWindow->close());
    } else {
        // With "no" the user stays. Quitting shows this by close() returning false; signing out
        // has no result to check, so the dialogs and the kept edit have to tell.
        presenter.answer(QStringLiteral("no"));
        if (route == QLatin1String("quit"))
            QVERIFY(!m_pWindow->close());
        else
            m_pWindow->slotSignoutUser();
    }
    QStringList told;
    for (const KVScriptedDialogPresenter::PresentedDialog& dialog : presenter.presented().mid(toldBefore))
        told.append(dialog.title + QLatin1Char('|') + dialog.text);
    QCOMPARE(told, asked);
    // Only a "yes" gives the change up. After a "no", or after moving to another card, it must
    // still be kept for a later attempt.
    QCOMPARE(KVUnstoredCardEdits::instance()->isEmpty(), route == QLatin1String("quit going on"));
    // With space again the kept edit can be settled. Clearing the view also releases the local
    // cards before they go out of scope, and after it no edit may be left over.
    QVERIFY(disk.free());
    view->clear();
    QVERIFY(KVUnstoredCardEdits::instance()->isEmpty());
}

// Supplies main() for this test program. The moc output below is needed because the test class
// with its Q_OBJECT is defined in this .cpp file.
KV_TEST_MAIN(TestKVMainView)
#include "tst_kvmainview.moc"
