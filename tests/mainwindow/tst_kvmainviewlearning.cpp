// The learn page's notices raise their window, which the offscreen platform
// warns about.
// kv-test: allow-warnings
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVFileCardEditView.h"
#include "KVFileCard.h"
#include "KVLearnController.h"
#include "KVLearnView.h"
#include "KVLearnViewFixture.h"
#include "KVLearningMethod.h"
#include "KVMediaContainer.h"
#include "KVMainToolBar.h"
#include "KVMainView.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVSearchBox.h"
#include "KVSettingsService.h"
#include "KVStackedWidget.h"
#include "KVTableViewFilecards.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMainView.h"
#include "Ui_KVMyLessonsView.h"

// The main window with its real learn page and my-lessons page: learning
// starts over exactly the lessons the user put into the learn selection, and
// the menu's media-lesson imports reach the lesson tree, and a cleared search
// box gives the page its lesson back.
class TestKVMainViewLearning : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void learnViewLearnsThePagesSelection_data();
    void learnViewLearnsThePagesSelection();
    void editButtonEditsTheShownCard();
    void learnPageBuiltLateLearnsAsBefore_data();
    void learnPageBuiltLateLearnsAsBefore();
    void leavingAfterLearningKeepsTheLoadedCards_data();
    void leavingAfterLearningKeepsTheLoadedCards();
    void leavingARunningTest_data();
    void leavingARunningTest();
    void mediaLessonImportsAskForTheirFile_data();
    void mediaLessonImportsAskForTheirFile();
    void clearedSearchShowsTheLessonAgain_data();
    void clearedSearchShowsTheLessonAgain();

private:
    // Looks the page up through m_pWindow on each call, so it stays right after a test has
    // replaced the window, as learnPageBuiltLateLearnsAsBefore() does. A pointer kept from before
    // the replacement would dangle.
    KVMyLessonsView* page() const;
    // Works by real mouse clicks: one selects the lesson in the tree, one presses the button that
    // adds the current lesson. The my-lessons page must be the visible one, which init() sees to.
    // A failed check in here ends only this helper; the calling test runs on, but is still
    // reported as failed.
    void addToLearnSelection(int lessonId);
    void startLearning(int method);

    // These three are owned by hand: init() creates them and cleanup() deletes them around each
    // data row, so a test that deletes one itself has to put a new one in its place.
    KVMyLessonsPageFixture* m_pData = nullptr;
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVMainView* m_pWindow = nullptr;
    // The ids of the lessons Verben and Nomen, given out anew by each init(). Verben has 6 cards
    // and Nomen 4, and the numbers the tests expect follow from these.
    int m_verbs = 0;
    int m_nouns = 0;
};

void TestKVMainViewLearning::initTestCase()
{
    // Signing in once is enough for all tests; init() only sets the user's name again.
    KVLearnViewFixture::signInUser();
}

void TestKVMainViewLearning::init()
{
    // The tests compare German texts such as "Test beenden?" and "Videodateien", so the language
    // has to be fixed before the window is built.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_pData = new KVMyLessonsPageFixture;
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_nouns = m_pData->addLesson(QStringLiteral("Nomen"));
    m_pData->addCards(m_verbs, 6);
    m_pData->addCards(m_nouns, 4);
    KVUserController::instance()->getCurrentUser()->setName(KVLearnViewFixture::User);
    // The presenter is created before the window and deleted after it, so it is there for as long
    // as the window can raise a dialog.
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pWindow = new KVMainView(nullptr);
    // Set before the edit action below opens the my-lessons page, so that the mark is already in
    // place when the page is entered.
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    m_pWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    // Every test starts on the my-lessons page. The page numbers used in this class are 0 for
    // home, 1 for learning and 2 for my lessons.
    m_pWindow->toolBar()->m_pEditAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 2);
}

void TestKVMainViewLearning::cleanup()
{
    // A test may end in the middle of a session, so the learn page is stopped while the window is
    // still whole. Window, presenter and data then go in the reverse order of their creation.
    m_pWindow->learnPage()->stopForClosing();
    delete m_pWindow;
    m_pWindow = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
    delete m_pData;
    m_pData = nullptr;
}

KVMyLessonsView* TestKVMainViewLearning::page() const
{
    return m_pWindow->form()->myLessonsMainView;
}

void TestKVMainViewLearning::addToLearnSelection(int lessonId)
{
    KVTreeViewCategoryLesson* tree = page()->form()->treeViewCategoryLesson;
    KVCategoryLessonModel& model = tree->categoryLessonModel();
    // contains() finds the tree item with this id below the root and indexOfItem() turns it into a
    // model index, which the tree needs to tell where the row is drawn.
    const QModelIndex index = model.indexOfItem(model.contains(static_cast<unsigned int>(lessonId), model.rootItem()));
    QVERIFY(index.isValid());
    // The click goes to the viewport because item views take their mouse events there, and
    // visualRect() is given in viewport coordinates.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(index).center());
    // Makes sure the click hit the wanted row, since the button below acts on the current lesson
    // and would otherwise add a different one.
    QCOMPARE(page()->currentLesson()->getID(), lessonId);
    QTest::mouseClick(page()->form()->pushButtonAddToLearnselection, Qt::LeftButton);
}

void TestKVMainViewLearning::startLearning(int method)
{
    // The mode has to be stored before the action is triggered, because the session is set up
    // during the trigger: callers use the learn controller as soon as this method returns.
    KVOptionController::setLearnEngineMode(method);
    m_pWindow->toolBar()->m_pLearnAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 1);
}

void TestKVMainViewLearning::learnViewLearnsThePagesSelection_data()
{
    QTest::addColumn<bool>("withNouns");
    QTest::addColumn<int>("cards");
    // The expected numbers are the sums of the cards from init(): 6 for Verben alone, 6 + 4 = 10
    // with Nomen added.
    QTest::newRow("verbs") << false << 6;
    QTest::newRow("verbs and nouns") << true << 10;
}

void TestKVMainViewLearning::learnViewLearnsThePagesSelection()
{
    QFETCH(bool, withNouns);
    QFETCH(int, cards);
    addToLearnSelection(m_verbs);
    // The second lesson must join the first one in the selection. If it took its place, the
    // session would have 4 cards instead of 10.
    if (withNouns)
        addToLearnSelection(m_nouns);
    startLearning(0);
    KVLearnController* controller = m_pWindow->form()->learnView->learnController();
    QVERIFY(controller);
    QCOMPARE(controller->getFilecardCount(), cards);
    KVFileCard* shown = controller->getCurrentFileCard();
    QVERIFY(shown);
    // Which card comes first is left open; only its lesson is checked. Without Nomen in the
    // selection the second half is false, so a card of Nomen fails the first row.
    QVERIFY(shown->getLessonForeignKey() == m_verbs || (withNouns && shown->getLessonForeignKey() == m_nouns));
}

// The edit button is a toggle: the first click opens the card editor inside the learn page, the
// second closes it again.
void TestKVMainViewLearning::editButtonEditsTheShownCard()
{
    addToLearnSelection(m_verbs);
    startLearning(0);
    KVLearnView* learnView = m_pWindow->form()->learnView;
    QPushButton* edit = m_pWindow->form()->pushButtonLearnEdit;
    auto* editView = learnView->findChild<KVFileCardEditView*>(QStringLiteral("widgetEditFileCard"));
    QVERIFY(editView);
    QVERIFY(edit->isVisible());
    // isVisibleTo() asks whether the editor would show whenever the learn page does, so the answer
    // depends on the editor's own state and not on the window's.
    QVERIFY(!editView->isVisibleTo(learnView));
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(editView->isVisibleTo(learnView));
    // Compares pointers, not contents: the editor has to work on the very card object the session
    // is showing, not on another one with the same text.
    QCOMPARE(editView->mediaContainer()->getCurrentFileCard(),
             learnView->learnController()->getCurrentFileCard());
    QTest::mouseClick(edit, Qt::LeftButton);
    QVERIFY(!editView->isVisibleTo(learnView));
}

void TestKVMainViewLearning::learnPageBuiltLateLearnsAsBefore_data()
{
    QTest::addColumn<bool>("homePagePainted");
    QTest::newRow("asked for before the home page was painted") << false;
    QTest::newRow("built after the home page was painted") << true;
}

// A window of a new sign-in builds its learn page only after the home page,
// or at once when learning is asked for first; either way the page is wired
// and learns the stored selection.
void TestKVMainViewLearning::learnPageBuiltLateLearnsAsBefore()
{
    QFETCH(bool, homePagePainted);
    // The selection is made in the window from init(), which is then deleted. The new window can
    // only find the 6 cards again through what was stored.
    addToLearnSelection(m_verbs);
    delete m_pWindow;
    m_pWindow = new KVMainView(nullptr);
    // A new window has no learn page yet. Without this both rows would run against a page that was
    // there from the start and would test nothing about building it late.
    QVERIFY(!m_pWindow->form()->learnView);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    m_pWindow->show();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 0);
    // Only this branch lets the event loop run between show() and the learn action, so the window
    // gets to build the page by itself. In the other row the action comes first and has to have
    // the page built on the spot.
    if (homePagePainted) {
        QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
        QTRY_VERIFY(m_pWindow->form()->learnView);
    }
    startLearning(0);
    KVLearnView* learnView = m_pWindow->form()->learnView;
    QVERIFY(learnView);
    QCOMPARE(m_pWindow->form()->stackedWidget->currentWidget(), learnView);
    QVERIFY(learnView->isVisible());
    QVERIFY(learnView->learnController());
    QCOMPARE(learnView->learnController()->getFilecardCount(), 6);
    // What the window still has queued for the new page leaves the drawn card shown.
    QCoreApplication::sendPostedEvents();
    auto* question = learnView->findChild<QTextEdit*>(QStringLiteral("textEditQuestion"));
    QVERIFY(question->isVisible());
    // The question box is compared with the controller's current card, so the test does not depend
    // on which card was drawn.
    QCOMPARE(question->toPlainText(), learnView->learnController()->getCurrentFileCard()->getPlainTextQuestion());
    QVERIFY(m_pWindow->form()->labelLecture->text().contains(QStringLiteral("Verben")));
    auto* editView = learnView->findChild<KVFileCardEditView*>(QStringLiteral("widgetEditFileCard"));
    // A click that opens the editor shows that the button is connected to the page built late; the
    // second click closes the editor again before the page is left.
    QTest::mouseClick(m_pWindow->form()->pushButtonLearnEdit, Qt::LeftButton);
    QVERIFY(editView->isVisibleTo(learnView));
    QTest::mouseClick(m_pWindow->form()->pushButtonLearnEdit, Qt::LeftButton);
    m_pWindow->toolBar()->m_pEditAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 2);
    // Leaving for my lessons ends the session: the page itself remains, but its controller is
    // gone.
    QVERIFY(!learnView->learnController());
}

void TestKVMainViewLearning::leavingAfterLearningKeepsTheLoadedCards_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("cardsKept");
    QTest::addColumn<bool>("favouritesShown");
    QTest::newRow("rated right") << "right" << true << false;
    QTest::newRow("marked favourite") << "favourite" << true << false;
    // The favourites filter is on before the card gets its mark, so the card has to turn up in a
    // table that is already filtered: 1 row at the end instead of 6.
    QTest::newRow("marked favourite, favourites shown") << "favourite" << true << true;
    QTest::newRow("nothing stored") << "" << true << false;
    // An edit may change any part of the card: the page reads its lessons again.
    QTest::newRow("opened for editing") << "edit" << false << false;
}

// The my-lessons page keeps its loaded cards when the learn page is left;
// the cards the session stored take over their new box and favourite mark.
void TestKVMainViewLearning::leavingAfterLearningKeepsTheLoadedCards()
{
    QFETCH(QString, step);
    QFETCH(bool, cardsKept);
    QFETCH(bool, favouritesShown);
    addToLearnSelection(m_verbs);
    KVFileCardsTableModel& table = page()->form()->tableViewFilecards->fileCardsModel();
    // The table is set to the long-time method, the same one the session uses below. Otherwise its
    // box column would show a box that the rating does not change.
    table.learningMethodChanged(KVLearningMethod::instanceLongTime());
    if (favouritesShown)
        table.currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
    // A QPointer becomes null when its object is deleted, so after the session these tell whether
    // the page kept its card objects or replaced them with newly read ones.
    QList<QPointer<KVFileCard>> loaded;
    for (KVFileCard* card : page()->currentLesson()->getFileCards())
        loaded.append(card);
    QCOMPARE(loaded.size(), 6);
    startLearning(KVLearningMethod::LongTimeId);
    KVLearnView* learnView = m_pWindow->form()->learnView;
    // The id is taken before the step, because a rating can bring up another card. An id also
    // still finds the card when the page has read its lessons again and the old objects are gone.
    const int shownId = learnView->learnController()->getCurrentFileCard()->getID();
    if (step == QLatin1String("right")) {
        QTest::mouseClick(learnView->findChild<QPushButton*>(QStringLiteral("pushButtonShowAnswer")), Qt::LeftButton);
        QTest::mouseClick(learnView->findChild<QPushButton*>(QStringLiteral("pushButtonTrue")), Qt::LeftButton);
    } else if (step == QLatin1String("favourite")) {
        QTest::mouseClick(learnView->findChild<QPushButton*>(QStringLiteral("pushButtonFavourite")), Qt::LeftButton);
    } else if (step == QLatin1String("edit")) {
        QTest::mouseClick(m_pWindow->form()->pushButtonLearnEdit, Qt::LeftButton);
    }
    m_pWindow->toolBar()->m_pEditAction->trigger();
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), 2);
    // All six must agree: each old object is alive when the cards are kept, and each is deleted in
    // the editing row.
    for (const QPointer<KVFileCard>& card : loaded)
        QCOMPARE(!card.isNull(), cardsKept);
    KVFileCard* shown = nullptr;
    // Searches the lesson as the page holds it now, so the checks below see the page's card and
    // not the one of the session.
    for (KVFileCard* card : page()->currentLesson()->getFileCards())
        shown = card->getID() == shownId ? card : shown;
    QVERIFY(shown);
    // A new card is in box 1. One right answer moves it to box 2, while marking, editing or only
    // looking leaves it in box 1.
    QCOMPARE(shown->getBoxNr(KVLearningMethod::instanceLongTime()), step == QLatin1String("right") ? 2 : 1);
    QCOMPARE(shown->getFilecardUserdata()->isFavourite(), step == QLatin1String("favourite"));
    if (!cardsKept)
        return;
    // The table shows what the session stored, without reading the lesson again.
    int shownRow = -1;
    // Compares pointers, so the row counts only if the table holds the same object as the lesson.
    // The value stays -1 if the table does not show the card.
    for (int row = 0; row < table.rowCount(); ++row)
        shownRow = table.fileCard(table.index(row, 0)) == shown ? row : shownRow;
    QVERIFY(shownRow >= 0);
    QCOMPARE(table.rowCount(), favouritesShown ? 1 : 6);
    // The header counts its rows from the model's change signals. A different number here would
    // mean that rows came or went without the view being told.
    QCOMPARE(page()->form()->tableViewFilecards->verticalHeader()->count(), table.rowCount());
    QCOMPARE(table.data(table.index(shownRow, KVFileCardsTableModel::ColumnBox)).toInt(),
             step == QLatin1String("right") ? 2 : 1);
}

void TestKVMainViewLearning::leavingARunningTest_data()
{
    QTest::addColumn<bool>("emptySelection");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("shownPage");
    QTest::addColumn<bool>("stillRunning");
    // Reads as: one question, home page 0 reached, test ended. With "no" the question comes too,
    // but the learn page 1 stays and the test goes on.
    QTest::newRow("yes leaves and stops the test") << false << "yes" << 1 << 0 << false;
    QTest::newRow("no stays") << false << "no" << 1 << 1 << true;
    // Nothing to stop: the test is left running.
    QTest::newRow("an empty selection leaves without asking") << true << "" << 0 << 0 << true;
}

void TestKVMainViewLearning::leavingARunningTest()
{
    QFETCH(bool, emptySelection);
    QFETCH(QString, answer);
    QFETCH(int, questions);
    QFETCH(int, shownPage);
    QFETCH(bool, stillRunning);
    addToLearnSelection(m_verbs);
    // Mode 2 starts a test, which the next check confirms; the question about leaving depends on
    // it.
    startLearning(2);
    KVLearnView* learnView = m_pWindow->form()->learnView;
    QVERIFY(learnView->isTestModeActive());
    // The selection is emptied while the test is already running, so the window finds a running
    // test with nothing selected when the home action comes.
    if (emptySelection)
        page()->slotRemoveAllItemsFromLearnSelectionAndDatabase();
    // Dialogs from before this point are cut off by mid(before), so only those raised by leaving
    // are counted.
    const int before = m_pPresenter->presented().size();
    // The answer has to be queued before the action, because the dialog opens and closes while
    // trigger() runs. The row without a question queues none, so no answer is left over.
    if (!answer.isEmpty())
        m_pPresenter->answer(answer);
    m_pWindow->toolBar()->m_pHomeAction->trigger();
    const QList<KVScriptedDialogPresenter::PresentedDialog> dialogs = m_pPresenter->presented().mid(before);
    int asked = 0;
    // Counts by title, so another notice raised on the way does not change the result.
    for (const auto& dialog : dialogs)
        asked += dialog.title == QStringLiteral("Test beenden?") ? 1 : 0;
    QCOMPARE(asked, questions);
    QCOMPARE(m_pWindow->form()->stackedWidget->currentIndex(), shownPage);
    QCOMPARE(learnView->isTestModeActive(), stillRunning);
}

void TestKVMainViewLearning::mediaLessonImportsAskForTheirFile_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("filterStart");
    QTest::newRow("video") << "actionImportVideoLesson" << "Videodateien";
    QTest::newRow("e-book") << "actionImportEpubLesson" << "Epub";
    QTest::newRow("attachment") << "actionImportAttachmentLesson" << "";
}

// Cancelling the file dialog creates nothing and says nothing.
void TestKVMainViewLearning::mediaLessonImportsAskForTheirFile()
{
    QFETCH(QString, entry);
    QFETCH(QString, filterStart);
    // The menu entry is found by its object name, so renaming the action in the form has to be
    // followed in the data rows.
    QAction* action = m_pWindow->findChild<QAction*>(entry);
    QVERIFY(action);
    const int lessons = page()->form()->treeViewCategoryLesson->model()->rowCount();
    // Has to exist before the action is triggered, in order to take the file request. No file is
    // scripted, which stands for the user cancelling.
    KVScriptedFileDialogPresenter fileDialogs;
    action->trigger();
    QCOMPARE(fileDialogs.requests().size(), 1);
    // Only the start of the filter is compared. For "Epub" these are the first 4 characters, so
    // the list of file endings behind it may change freely.
    QCOMPARE(fileDialogs.requests().first().filter.left(filterStart.size()), filterStart);
    QCOMPARE(page()->form()->treeViewCategoryLesson->model()->rowCount(), lessons);
    QVERIFY(m_pPresenter->presented().isEmpty());
}


void TestKVMainViewLearning::clearedSearchShowsTheLessonAgain_data()
{
    QTest::addColumn<bool>("clearButton");
    QTest::newRow("Control+A and Backspace") << false;
    QTest::newRow("the clear button") << true;
}

// The box searches for the empty text once its pause is over.
void TestKVMainViewLearning::clearedSearchShowsTheLessonAgain()
{
    QFETCH(bool, clearButton);
    KVTreeViewCategoryLesson* tree = page()->form()->treeViewCategoryLesson;
    KVCategoryLessonModel& model = tree->categoryLessonModel();
    const QModelIndex verbs = model.indexOfItem(model.contains(static_cast<unsigned int>(m_verbs), model.rootItem()));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualRect(verbs).center());
    KVTableViewFilecards* table = page()->form()->tableViewFilecards;
    KVSearchBox* box = m_pWindow->form()->lineEditSearch;
    // Keyboard focus only takes effect in the active window, so the window is made active before
    // the box asks for the focus.
    QApplication::setActiveWindow(m_pWindow);
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("Verben q1"));
    // Return searches at once: the checks below follow without any waiting. The text fits exactly
    // one card of Verben, hence 1 row.
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(table->isInSearchMode());
    QCOMPARE(table->model()->rowCount(), 1);
    if (clearButton) {
        QTest::mouseClick(box->clearButton(), Qt::LeftButton);
    } else {
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QVERIFY(box->text().isEmpty());
    // Clearing starts the box's pause timer and the search runs when it ends. Checking earlier
    // would still find the old search; 4 seconds is the upper limit, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(!box->debounceTimer().isActive(), 4000);
    QVERIFY(!table->isInSearchMode());
    QCOMPARE(table->model()->rowCount(), 6);
    QCOMPARE(table->currentIndex().row(), 0);
    table->setFocus();
    // Control+N in the table adds a card, which needs a lesson to put it in. That the database
    // then counts 7 cards for Verben, 6 + 1, and no dialog appeared shows that the page really has
    // its lesson back.
    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier);
    QVERIFY(m_pPresenter->presented().isEmpty());
    QCOMPARE(m_pData->count(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(m_verbs)),
             7);
}

KV_TEST_MAIN(TestKVMainViewLearning)
#include "tst_kvmainviewlearning.moc"
