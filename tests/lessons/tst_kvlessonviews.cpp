/*
 * Works the widgets of the lesson page (the lesson tree, the learn-selection tree, the category
 * combo box and the card table) through their slots, keys and mouse clicks. What they show is
 * compared with the page state shared through KVMyLessonsGuiState and with the database rows.
 * Dialogs are answered by a scripted presenter, which has to exist before the step that raises the
 * dialog. Failed writes are forced with SQL triggers, after which widget, object and row must
 * still hold the old values. killedDeletionLeavesTheFileWhole() and childDeleter() belong
 * together, one being the parent process and the other its child.
 */
#include <algorithm>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFileInfo>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>

#include "KVCategory.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVDatabase.h"
#include "KVExplanationDialog.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardUserdata.h"
#include "KVKilledChild.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionModel.h"
#include "KVLesson.h"
#include "KVLessonDeletion.h"
#include "KVLessonDeletionRun.h"
#include "KVLessonTreeFixture.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVProgressPresenter.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTableViewFilecards.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeviewHeaderView.h"
#include "KVTreeViewLearnSelection.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/content.h"
#include "texts/lessons-views.h"

// These declarations, together with the registrations in init(), let QSignalSpy record the
// arguments of the widgets' signals.
Q_DECLARE_METATYPE(KVLesson*)
Q_DECLARE_METATYPE(KVCategory*)
Q_DECLARE_METATYPE(KVFileCard*)
Q_DECLARE_METATYPE(KVMainviewNamespace::KVSpecialFilecardFilter)

class TestKVLessonViews : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and before each row of a data-driven one, so every run starts
    // with a new database, tree and page.
    void init();
    void cleanup();

    // Lesson tree
    void addingPlacesTheLesson_data();
    void addingPlacesTheLesson();
    void deletingMakesNeighbourCurrent_data();
    void deletingMakesNeighbourCurrent();
    void answeringNoKeepsTheLesson();
    void renamingEditsInPlaceAndReportsATakenTitle();
    void failedDeleteKeepsTheLesson();
    void longDeletionRunsBehindItsProgress_data();
    void longDeletionRunsBehindItsProgress();
    void deletedPagesGoBackToTheFileAtIdle_data();
    void deletedPagesGoBackToTheFileAtIdle();
    void killedDeletionLeavesTheFileWhole();
    void childDeleter();
    void moveByCategoryId_data();
    void moveByCategoryId();
    void failedMoveStoreMovesNothing();
    void favouriteStarRemindsOnlyWhenSwitchingOn_data();
    void favouriteStarRemindsOnlyWhenSwitchingOn();
    void foreignLessonDropIsRefused();

    // Learn-selection tree
    void deleteKeyOnlyRequestsRemoval();
    void arrowKeysMoveThroughTheLearnSelection();

    // Category combo box
    void newCategoryGetsUniqueTitleAndThreeSelections();
    void removingCategoryDeletesEachTopLevelLesson();
    void failedCategoryRenameKeepsTheTitle();
    void removingLastCategoryEmptiesPageState();
    void orphanLessonShowsAtTopLevel();
    void chosenCategoryIsReadOnceUntilFlagged();
    void titleLookupIsCaseSensitive();

    // Card table
    void columnWidths_data();
    void columnWidths();
    void datesAreShownInTheProgramLanguage();
    void atMostFiveHiddenSections();
    void cardMenuGainsSaveEntryInSortMode();
    void commandClickOnOnlySelectedRowClearsCard();
    void reorderDropSelectsCurrentCard();
    void boxMoves_data();
    void boxMoves();
    void refusedBoxMoveKeepsTheBoxes();

private:
    // Enters, moves and drops as a drag over the view's viewport would;
    // false when the view refused the drag.
    static bool dragAndDrop(QAbstractItemView& view, const QPoint& position, const QMimeData* data);
    void buildTree();
    QModelIndex indexOf(KVLesson* lesson);
    void select(KVLesson* lesson);
    void addCards(KVLesson* lesson, int count);
    // Sides of about two megabytes for every stored card.
    void widenSides();
    // Each card's and lesson's id with its deleted and changed values.
    QStringList rowStates() const;
    KVCategory* addCategory(const QString& title);
    int scalar(const QString& statement) const;

    KVLessonTreeFixture* m_pFixture = nullptr;
    // The view brings its own model, reached through categoryLessonModel(), so deleting the view
    // ends the model as well.
    KVTreeViewCategoryLesson* m_pTree = nullptr;
    QAbstractItemModelTester* m_pTester = nullptr;
    // The tree is A with A1 (A1a) and A2, then the multimedia lesson B, then C. Three lessons
    // stand at the top level.
    KVLesson* m_a = nullptr;
    KVLesson* m_a1 = nullptr;
    KVLesson* m_a1a = nullptr;
    KVLesson* m_a2 = nullptr;
    KVLesson* m_b = nullptr;
    KVLesson* m_c = nullptr;
};

void TestKVLessonViews::init()
{
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    qRegisterMetaType<KVCategory*>();
    qRegisterMetaType<KVLesson*>();
    qRegisterMetaType<KVFileCard*>();
    qRegisterMetaType<KVMainviewNamespace::KVSpecialFilecardFilter>();
    m_pFixture = new KVLessonTreeFixture;
    // Tests that move cards between boxes set their own method later; the others run under method
    // 1.
    KVOptionController::setLearnEngineMode(1);
    buildTree();
    m_pTree = new KVTreeViewCategoryLesson;
    m_pTree->setModel(&m_pTree->categoryLessonModel());
    m_pTester = new QAbstractItemModelTester(&m_pTree->categoryLessonModel(),
                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The category is handed over last, so that the tester already watches while the tree is
    // filled.
    m_pTree->slotCategoryChanged(&m_pFixture->category());
}

void TestKVLessonViews::cleanup()
{
    // These two settings are static and would outlive the test. Putting them back here, and not at
    // the end of the test that changes them, also covers a test that a failed check ends early.
    KVLessonDeletion::setStepCards(KVLessonDeletion::defaultStepCards());
    KVLessonDeletionRun::setProgressDelay(KVLessonDeletionRun::defaultProgressDelay());
    // The tester goes first, since the model it watches ends with the tree.
    delete m_pTester;
    delete m_pTree;
    delete m_pFixture;
}

bool TestKVLessonViews::dragAndDrop(QAbstractItemView& view, const QPoint& position, const QMimeData* data)
{
    // The events go straight to the viewport in the order Qt uses for a real drag. No QDrag stands
    // behind them, so the view finds no source widget when it asks for one.
    QDragEnterEvent enter(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    // After a refused enter event a real drag would send neither move nor drop, so the helper
    // stops here too.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted();
}

void TestKVLessonViews::buildTree()
{
    m_a = m_pFixture->addLesson(QStringLiteral("A"));
    m_a1 = m_pFixture->addLesson(QStringLiteral("A1"), m_a);
    m_a1a = m_pFixture->addLesson(QStringLiteral("A1a"), m_a1);
    m_a2 = m_pFixture->addLesson(QStringLiteral("A2"), m_a);
    m_b = m_pFixture->addLesson(QStringLiteral("B"), nullptr, true);
    m_c = m_pFixture->addLesson(QStringLiteral("C"));
    // The deletion tests compare the changed values and modified flags of lessons, so these must
    // start out clean.
    m_pFixture->markAllStored();
}

QModelIndex TestKVLessonViews::indexOf(KVLesson* lesson)
{
    QModelIndex index;
    m_pTree->categoryLessonModel().findLessonIndex(index, lesson);
    return index;
}

// Makes the lesson current the way a click would and checks that the page state follows. A failing
// check leaves only this helper; the test that called it is marked as failed but runs on.
void TestKVLessonViews::select(KVLesson* lesson)
{
    m_pTree->selectionModel()->setCurrentIndex(indexOf(lesson), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), lesson);
}

// Gives the lesson numbered cards and stores them at once: card 2 has the title "2", the question
// "q2", the answer "a2" and the order id 2. Later tests read the order of the cards off these
// titles.
void TestKVLessonViews::addCards(KVLesson* lesson, int count)
{
    for (int i = 0; i < count; ++i) {
        KVFileCard* card = lesson->createFileCard(QString::number(i), QStringLiteral("q%1").arg(i),
                                                  QStringLiteral("a%1").arg(i), QString(), -1);
        card->setOrderId(i);
        // Each card starts in box 2 of the random method and was last learned in 1970, so a later
        // move shows in both the box and the date.
        card->setLearningMethod({KVFilecardLearningMethod(2, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                                          KVLearningMethod::instanceRandom(), true)});
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, lesson->getID()));
    }
}

// hex() writes two digits for each byte, so 1000000 random bytes become a question of 2000000
// characters. It changes the rows already there and has to run after addCards().
void TestKVLessonViews::widenSides()
{
    QVERIFY(m_pFixture->database().execute(QStringLiteral("UPDATE KVFileCard SET question = hex(randomblob(1000000))")));
}

QStringList TestKVLessonViews::rowStates() const
{
    QStringList states;
    // One string for the cards and one for the lessons. A row with id 7, deleted 0 and changed 1
    // reads "7:01", so a mark that was set and not taken back shows up in a plain comparison.
    for (const QString& table : {QStringLiteral("KVFileCard"), QStringLiteral("KVLesson")})
        states.append(m_pFixture->database()
                          .scalar(QStringLiteral("SELECT group_concat(id || ':' || deleted || changed) FROM %1")
                                      .arg(table))
                          .toString());
    return states;
}

KVCategory* TestKVLessonViews::addCategory(const QString& title)
{
    KVCategory* category = KVUserController::instance()->getCurrentUser()->createCategory(title, 1);
    // QVERIFY can only be used in a function that returns nothing, so a failure here ends the
    // whole program.
    if (!KVTestDatabase::facade()->storeCategory(category, 1))
        qFatal("the category was not stored");
    return category;
}

int TestKVLessonViews::scalar(const QString& statement) const
{
    // A result that is no number, or no result, reads as 0. A check against 0 therefore cannot
    // tell a missing row from a stored 0.
    return m_pFixture->database().scalar(statement).toInt();
}

void TestKVLessonViews::addingPlacesTheLesson_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expectedTitle");
    QTest::addColumn<QString>("expectedParent");
    QTest::newRow("top level without a current lesson") << "" << "D" << "D" << "";
    QTest::newRow("below the current lesson") << "A" << "A3" << "A3" << "A";
    // A already has a sub-lesson A1, so the new lesson becomes "A1 2".
    QTest::newRow("a sibling's title is made unique") << "A" << "A1" << "A1 2" << "A";
    QTest::newRow("nothing below a multimedia lesson") << "B" << "X" << "" << "";
}

void TestKVLessonViews::addingPlacesTheLesson()
{
    QFETCH(QString, current);
    QFETCH(QString, title);
    QFETCH(QString, expectedTitle);
    QFETCH(QString, expectedParent);
    const QHash<QString, KVLesson*> lessons{{"A", m_a}, {"B", m_b}};
    if (current.isEmpty())
        m_pTree->clearTreeSelection();
    else
        select(lessons.value(current));
    QSignalSpy inserted(m_pTree, &KVTreeViewCategoryLesson::signalNewLessonInsert);
    KVLesson* lesson = m_pTree->slotMenuActionAddLesson(title);
    if (expectedTitle.isEmpty()) {
        // Below a multimedia lesson the slot gives back no lesson, sends no signal and leaves B
        // without sub-lessons.
        QVERIFY(!lesson);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(m_b->getSubLessons().size(), 0);
        return;
    }
    QVERIFY(lesson);
    QCOMPARE(lesson->getTitle(), expectedTitle);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), lesson);
    // The new lesson must be current both in the page state and in the view, or the next action
    // would work on different lessons.
    QCOMPARE(m_pTree->currentIndex(), indexOf(lesson));
    const QModelIndex index = indexOf(lesson);
    // New lessons go to the end of their siblings: A3 joins A1 and A2, so it stands in row 2 of 3.
    QCOMPARE(index.row(), m_pTree->model()->rowCount(index.parent()) - 1);
    // At the top level the stored parent key is 0.
    QCOMPARE(scalar(QStringLiteral("SELECT fk_parent_lesson FROM KVLesson WHERE id = %1").arg(lesson->getID())),
             expectedParent.isEmpty() ? 0 : lessons.value(expectedParent)->getID());
}

void TestKVLessonViews::deletingMakesNeighbourCurrent_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the next sibling") << "A" << "B";
    // C is the last top-level lesson, so there is no next sibling and B, the one before it, is
    // taken.
    QTest::newRow("the previous sibling") << "C" << "B";
    // A2 still stands beside A1, yet A becomes current: for a sub-lesson the choice is the parent
    // and not a sibling.
    QTest::newRow("the parent") << "A1" << "A";
}

void TestKVLessonViews::deletingMakesNeighbourCurrent()
{
    QFETCH(QString, deleted);
    QFETCH(QString, expected);
    const QHash<QString, KVLesson*> lessons{{"A", m_a}, {"A1", m_a1}, {"B", m_b}, {"C", m_c}};
    KVLesson* lesson = lessons.value(deleted);
    // Read before the deletion, so that the row can be looked up afterwards without touching the
    // lesson object.
    const int id = lesson->getID();
    select(lesson);
    // The view's current index elsewhere: the row comes from the page state.
    m_pTree->setCurrentIndex(indexOf(m_c == lesson ? m_a : m_c));
    // The page state follows the view's current index, so the line above has changed it; this sets
    // it back to the lesson that is to be deleted.
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(lesson);
    KVScriptedDialogPresenter presenter;
    bool noHasFocus = false;
    // The function runs while the dialog is open and notes whether the focus rests on the button
    // named "no", so that a hasty key press does not delete the lesson.
    presenter.answer(QStringLiteral("yes"), [&noHasFocus](QDialog& dialog) {
        noHasFocus = dialog.focusWidget() == dialog.findChild<QPushButton*>(QStringLiteral("no"));
    });
    QSignalSpy willBeDeleted(m_pTree, &KVTreeViewCategoryLesson::signalLessonWillBeDeleted);
    m_pTree->slotMenuActionRemoveLesson();
    QVERIFY(noHasFocus);
    QCOMPARE(willBeDeleted.count(), 1);
    QVERIFY(!indexOf(lesson).isValid() || deleted == QLatin1String("A1"));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), lessons.value(expected));
    QCOMPARE(m_pTree->currentIndex(), indexOf(lessons.value(expected)));
    // The row stays in the table and is only marked as deleted.
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLesson WHERE id = %1").arg(id)), 1);
}

void TestKVLessonViews::answeringNoKeepsTheLesson()
{
    select(m_c);
    KVScriptedDialogPresenter presenter;
    // Answers the same question as in the test above with no: tree, page state and row must all
    // stay as they were.
    presenter.answer(QStringLiteral("no"));
    m_pTree->slotMenuActionRemoveLesson();
    QVERIFY(indexOf(m_c).isValid());
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), m_c);
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLesson WHERE id = %1").arg(m_c->getID())), 0);
}

void TestKVLessonViews::renamingEditsInPlaceAndReportsATakenTitle()
{
    m_pTree->resize(300, 300);
    m_pTree->show();
    // The editor's isVisible() can only hold once the window itself is shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_pTree));
    select(m_a2);
    QSignalSpy changed(m_pTree, &KVTreeViewCategoryLesson::signalDataChanged);
    m_pTree->slotMenuActionRenameLesson();
    // Opening the editor already sends the signal once, before a new title has been entered.
    QCOMPARE(changed.count(), 1);
    auto* editor = m_pTree->findChild<QLineEdit*>();
    QVERIFY(editor && editor->isVisible());
    QCOMPARE(editor->text(), QStringLiteral("A2"));
    KVScriptedDialogPresenter presenter;
    // Sets the title through the model and not through the editor. The call gives true although A1
    // is taken; the refusal arrives as a signal, which the view turns into the message checked
    // below.
    QVERIFY(m_pTree->model()->setData(indexOf(m_a2), QStringLiteral("A1"), Qt::EditRole));
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().at(0).text, KVLanguageText::ui(KVTextId::LessonTitleInUse).arg("A1"));
    QCOMPARE(m_a2->getTitle(), QStringLiteral("A2"));
}

void TestKVLessonViews::failedDeleteKeepsTheLesson()
{
    select(m_c);
    // Marking a lesson as deleted is an UPDATE of its row, which this trigger aborts.
    QVERIFY(m_pFixture->database().execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON KVLesson BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVScriptedDialogPresenter presenter;
    presenter.answer(QStringLiteral("yes"));
    m_pTree->slotMenuActionRemoveLesson();
    QVERIFY(indexOf(m_c).isValid());
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), m_c);
    QCOMPARE(m_pFixture->category().getLessons().size(), 3);
    // The question and the report of the failure. The category must still hold its three top-level
    // lessons, so the lesson may leave the tree only after the database has agreed.
    QCOMPARE(presenter.presented().size(), 2);
    QCOMPARE(presenter.presented().at(1).text, KVLanguageText::ui(KVTextId::LessonDeleteFailed));
}

void TestKVLessonViews::longDeletionRunsBehindItsProgress_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::addColumn<bool>("failing");
    QTest::addColumn<bool>("wideSides");

    // A cancelAt of -1 means that the run is not cancelled; the checks below tell the cases apart
    // by its sign.
    QTest::newRow("runs to the end") << -1 << false << false;
    QTest::newRow("a cancel midway keeps the whole lesson") << 300 << false << false;
    QTest::newRow("a failure midway keeps the whole lesson") << -1 << true << false;
    QTest::newRow("wide cards: the log is emptied after the commit") << -1 << false << true;
    QTest::newRow("wide cards: a cancel leaves the log emptied") << 300 << false << true;
}

void TestKVLessonViews::longDeletionRunsBehindItsProgress()
{
    QFETCH(int, cancelAt);
    QFETCH(bool, failing);
    QFETCH(bool, wideSides);
    // Three cards in each of the four lessons of A's sub-tree make 12 to be deleted. With the two
    // in C, which must survive, there are 14.
    for (KVLesson* lesson : {m_a1a, m_a1, m_a2, m_a})
        addCards(lesson, 3);
    addCards(m_c, 2);
    // Marking such cards spills pages into the log long before the end.
    if (wideSides)
        widenSides();
    if (failing) {
        // The sub-tree goes in the order A1a, A1, A2, A: the third lesson's last card fails.
        QVERIFY(m_pFixture->database().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON KVFileCard WHEN OLD.id = %1 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(m_a2->getFileCards().last()->getID())));
    }
    select(m_a);
    // Taken after the cards are in place and before the deletion, for the rows that must end up
    // exactly as they were.
    const QStringList rowsBefore = rowStates();
    const auto markedCards = [this]() {
        return scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE deleted = 1"));
    };
    // One card a step gives twelve steps, enough to cancel or fail in the middle, and a delay of 0
    // brings up the progress dialog even though the run is short.
    KVLessonDeletion::setStepCards(1);
    KVLessonDeletionRun::setProgressDelay(0);
    // Both start with values that fail the checks below, so a function that was never called while
    // the dialog was up cannot go unnoticed.
    bool writeRefused = false;
    int cardsWhileShown = -1;
    // In WAL mode SQLite keeps new pages in a file beside the database whose name ends in "-wal".
    const auto logSize = [this]() {
        return QFileInfo(m_pFixture->database().path() + QStringLiteral("-wal")).size();
    };
    qint64 logAtCancel = 0;
    // Passed to the presenter, which keeps the number of marked cards at the moment of the cancel;
    // the size of the log is noted on the way.
    const auto markedAtCancel = [&]() {
        logAtCancel = logSize();
        return markedCards();
    };
    {
        KVProgressPresenter presenter(cancelAt, markedAtCancel, QStringLiteral("lesson-delete-progress"));
        // Says yes to the question that comes before the deletion.
        presenter.confirmQuestions = true;
        presenter.whileShown = [&]() {
            // Tries to write on the fixture's connection while the deletion is under way. This has
            // to fail because SQLite allows one writer at a time, and the deletion keeps its
            // transaction open across its steps.
            writeRefused = !m_pFixture->database().execute(
                QStringLiteral("UPDATE KVLesson SET title = 'X' WHERE id = %1").arg(m_c->getID()));
            cardsWhileShown = scalar(QStringLiteral("SELECT count(*) FROM KVFileCard"));
        };
        m_pTree->slotMenuActionRemoveLesson();
        // Only a failure brings a third dialog, the report. A cancel ends without one, since the
        // user asked for it.
        const QStringList expected = failing ? QStringList{"KVInputDialog", "KVProgressDialog", "KVInputDialog"}
                                             : QStringList{"KVInputDialog", "KVProgressDialog"};
        QCOMPARE(presenter.presented, expected);
        // The bar moved on between the steps.
        QVERIFY2(presenter.progress.size() >= 3, qPrintable(QString::number(presenter.progress.size())));
        // The bar must never run backwards, not even when the deletion passes from one lesson to
        // the next.
        QVERIFY(std::is_sorted(presenter.progress.cbegin(), presenter.progress.cend()));
        // Some cards had already been marked when the cancel came. The unchanged rows checked
        // further down therefore prove a rollback and not a deletion that had yet to begin.
        if (cancelAt > 0)
            QVERIFY(presenter.cardsAtCancel > 0);
    }
    // While the dialog ran, other writers were refused and readers served.
    QVERIFY(writeRefused);
    // Counts each card whatever its mark, 12 and 2, so the reader was served the whole table.
    QCOMPARE(cardsWhileShown, 14);
    // The removals' pages go unzeroed only within the deletion's steps.
    QCOMPARE(scalar(QStringLiteral("PRAGMA secure_delete")), 1);
    // The log is back within its limit, even where the cancel found it grown past it.
    const qint64 limit = 4 * 1024 * 1024;
    // Makes sure that the log really had outgrown the limit at the cancel; otherwise the next
    // check would prove nothing.
    if (wideSides && cancelAt > 0)
        QVERIFY2(logAtCancel > limit, qPrintable(QString::number(logAtCancel)));
    QVERIFY2(logSize() <= limit, qPrintable(QString::number(logSize())));
    if (cancelAt < 0 && !failing) {
        QVERIFY(!indexOf(m_a).isValid());
        // The 12 cards and 4 lessons of A's sub-tree are marked, while the two cards of C are not.
        QCOMPARE(markedCards(), 12);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson WHERE deleted = 1")), 4);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE deleted = 0 AND fk_lesson_filecard = %1")
                            .arg(m_c->getID())),
                 2);
        // B is the next sibling of the deleted A.
        QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), m_b);
        return;
    }
    // Nothing of the sub-tree went, in the database or in the tree.
    QCOMPARE(rowStates(), rowsBefore);
    QVERIFY(indexOf(m_a).isValid());
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson(), m_a);
    QCOMPARE(m_a->getSubLessons().size(), 2);
    QCOMPARE(m_a->getFileCards().size(), 3);
    // The lesson object must not keep a trace of the deletion either: it is active and counts as
    // unmodified.
    QCOMPARE(m_a->getStatus(), KVConnection::KVObjectStatusActive);
    QVERIFY(!m_a->isModified());
}

void TestKVLessonViews::deletedPagesGoBackToTheFileAtIdle_data()
{
    QTest::addColumn<bool>("madeBeforeIncrementalVacuum");
    QTest::addColumn<bool>("otherWriterAfterwards");
    QTest::newRow("a new file shrinks by the deleted options") << false << false;
    QTest::newRow("the steps wait for another writer's transaction") << false << true;
    QTest::newRow("an older file keeps its free pages for later writes") << true << false;
}

void TestKVLessonViews::deletedPagesGoBackToTheFileAtIdle()
{
    QFETCH(bool, madeBeforeIncrementalVacuum);
    QFETCH(bool, otherWriterAfterwards);
    KVTestDatabase& database = m_pFixture->database();
    // For a file that already has tables, SQLite changes this setting only when VACUUM rebuilds
    // the file, so both statements are needed.
    if (madeBeforeIncrementalVacuum)
        QVERIFY(database.execute(QStringLiteral("PRAGMA auto_vacuum = NONE")) && database.execute("VACUUM"));
    // SQLite reports 0 for no automatic vacuum and 2 for the incremental kind, in which free pages
    // are handed back on request.
    QCOMPARE(scalar(QStringLiteral("PRAGMA auto_vacuum")), madeBeforeIncrementalVacuum ? 0 : 2);
    // Twenty cards with five options each make 100 option rows. hex() turns 1500 bytes into 3000
    // characters, so the rows hold about 300000 characters.
    addCards(m_c, 20);
    // Options wide enough to fill many pages; the deletion removes them.
    QVERIFY(database.execute(QStringLiteral("INSERT INTO KVFileCardMC (file_id, answer, plain_answer) "
                                            "SELECT card.id, hex(randomblob(1500)), 'x' FROM KVFileCard AS card "
                                            "CROSS JOIN (SELECT 1 UNION SELECT 2 UNION SELECT 3 UNION SELECT 4 "
                                            "UNION SELECT 5) WHERE card.fk_lesson_filecard = %1")
                                 .arg(m_c->getID())));
    // Moves the log's pages into the database file and cuts the log to nothing first, because the
    // file's size alone would not show changes that still stand in the log.
    const auto fileSize = [&database]() {
        database.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        return QFileInfo(database.path()).size();
    };
    const qint64 sizeBefore = fileSize();
    // Kept for the check at the end, when the lesson object should no longer be used.
    const int lessonId = m_c->getID();
    select(m_c);
    KVScriptedDialogPresenter presenter;
    presenter.answer(QStringLiteral("yes"));
    m_pTree->slotMenuActionRemoveLesson();
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE deleted = 1")), 20);
    // The options are really removed, while the cards stay as marked rows. Only the options leave
    // free pages behind.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCardMC")), 0);
    if (otherWriterAfterwards) {
        const int freeAfterDeletion = scalar(QStringLiteral("PRAGMA freelist_count"));
        // The copy is a second handle to the same connection. Its open transaction, with a write
        // in it, keeps the write lock until the commit.
        QSqlDatabase connection = database.connection();
        QVERIFY(connection.transaction());
        QVERIFY(database.execute(QStringLiteral("UPDATE KVLesson SET title = 'Y' WHERE id = %1").arg(m_b->getID())));
        // Runs the event loop, so the idle steps get their chance and have to find the database
        // busy.
        QTest::qWait(200);
        QCOMPARE(scalar(QStringLiteral("PRAGMA freelist_count")), freeAfterDeletion);
        // The work is still pending: a step that meets another writer must wait and not give up,
        // and it must not disturb that writer's change either.
        QVERIFY(KVTestDatabase::facade()->isReturningFreePages());
        QVERIFY(connection.commit());
        QCOMPARE(database.scalar(QStringLiteral("SELECT title FROM KVLesson WHERE id = %1").arg(m_b->getID())).toString(),
                 QStringLiteral("Y"));
    }
    // Keeps the event loop running, which the idle steps need, and waits for at most 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!KVTestDatabase::facade()->isReturningFreePages(), 30000);
    // Returning the pages must not lose the marks: the 20 cards are still there, deleted and
    // changed.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE deleted = 1 AND changed = 1")), 20);
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLesson WHERE id = %1").arg(lessonId)), 1);
    const int freePages = scalar(QStringLiteral("PRAGMA freelist_count"));
    const qint64 sizeAfter = fileSize();
    if (madeBeforeIncrementalVacuum) {
        // The free pages times the page size. At 4096 bytes a page, more than 25 free pages are
        // needed to pass 100 KiB.
        const int freeBytes = freePages * scalar(QStringLiteral("PRAGMA page_size"));
        QVERIFY2(freeBytes > 100 * 1024, qPrintable(QString::number(freeBytes)));
        // Without incremental vacuum the file neither shrinks nor grows. The free pages stay
        // inside it, where later writes can use them.
        QCOMPARE(sizeAfter, sizeBefore);
        return;
    }
    // In a new file no free page is left, and the file is smaller by at least 100 KiB.
    QCOMPARE(freePages, 0);
    // About 150 KiB of options were deleted.
    QVERIFY2(sizeAfter < sizeBefore - 100 * 1024, qPrintable(QStringLiteral("%1 %2").arg(sizeBefore).arg(sizeAfter)));
}

namespace {
// The environment variable that carries the child's orders: the database path and the lesson id,
// joined by a '|'.
const char* const ChildDeletionVariable = "KV_KILLED_LESSON_DELETION";
}

// A process that dies while its deletion has written pages into the log
// leaves them uncommitted: the next opening reads the file as it was.
void TestKVLessonViews::killedDeletionLeavesTheFileWhole()
{
    // With the wide sides set next, 24 cards hold 48000000 characters, far more than the log size
    // at which the child is killed.
    addCards(m_c, 24);
    widenSides();
    KVTestDatabase& database = m_pFixture->database();
    // Empties the log, so that the size watched below comes from the child's writing alone.
    database.scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString path = database.path();
    const QStringList rowsBefore = rowStates();
    // The lengths added up show whether a question was cut or lost, which the marks in rowStates()
    // would not tell.
    const QString sidesBefore = database.scalar(QStringLiteral("SELECT sum(length(question)) FROM KVFileCard")).toString();
    // The parent lets go of the file while the child works on it, and opens it again only after
    // the kill.
    database.close();
    KVKilledChild child(QStringLiteral("childDeleter"), ChildDeletionVariable,
                        QStringList{path, QString::number(m_c->getID())}.join('|'));
    QVERIFY(child.waitForStarted());
    // Killed once the deletion's marks stand in the log.
    const QString log = path + QStringLiteral("-wal");
    // Waits for 6291456 bytes in the log. If the child ended earlier, there would be no unfinished
    // deletion to recover from, so the test fails with this message.
    QVERIFY2(child.waitUntil([&]() { return QFileInfo(log).size() >= 6 * 1024 * 1024; }),
             "the child's deletion ended before it was killed");
    child.kill();
    // On opening, SQLite goes through the log left behind and ignores the pages of a transaction
    // without a commit.
    database.open();
    QCOMPARE(database.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(rowStates(), rowsBefore);
    QCOMPARE(database.scalar(QStringLiteral("SELECT sum(length(question)) FROM KVFileCard")).toString(), sidesBefore);
}

// The other half of killedDeletionLeavesTheFileWhole: started as a separate
// process, it deletes the parent's lesson until it is killed.
void TestKVLessonViews::childDeleter()
{
    // In an ordinary run the variable is not set, the split does not give two parts, and the
    // function skips itself. The path must not contain a '|', or the count would be wrong.
    const QStringList arguments = qEnvironmentVariable(ChildDeletionVariable).split(QLatin1Char('|'));
    if (arguments.size() != 2)
        QSKIP("runs only as the child process of killedDeletionLeavesTheFileWhole");
    // init() has opened a database for this process too. It is closed so that the connection can
    // be made to the parent's file.
    m_pFixture->database().close();
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(arguments.at(0), QString::fromLatin1(KVTestDatabase::Key));
    // The id is all the lesson object is given; the cards to delete have to be found through the
    // database.
    KVLesson lesson;
    lesson.setID(arguments.at(1).toInt());
    // A step a card: a kill between two steps finds steps done but not committed.
    KVLessonDeletion::setStepCards(1);
    KVLessonDeletionRun::run(lesson, nullptr);
}

void TestKVLessonViews::moveByCategoryId_data()
{
    QTest::addColumn<bool>("sameCategory");
    QTest::newRow("a sub-lesson becomes top level in the target") << false;
    QTest::newRow("the same category does nothing") << true;
}

void TestKVLessonViews::moveByCategoryId()
{
    QFETCH(bool, sameCategory);
    // Made first, so its id differs from that of the twin added next, and the rows checked below
    // show which of the two was used.
    KVCategory* target = addCategory(QStringLiteral("Mathematik"));
    // A second category of the same title: the id decides.
    addCategory(QStringLiteral("Mathematik"));
    select(m_a1);
    QAction action(QStringLiteral("Sprachen"));
    // The action's text names the lesson's present category in both rows, so a move that went by
    // the text would lead nowhere. The target stands in the action's data.
    action.setData(sameCategory ? m_pFixture->category().getID() : target->getID());
    QSignalSpy moved(m_pTree, &KVTreeViewCategoryLesson::signalLessonMove);
    m_pTree->slotMoveLesson(&action);
    // Filled in twice, first with the column and then with the lesson's id.
    const QString lessonRow = QStringLiteral("SELECT %1 FROM KVLesson WHERE id = %2");
    if (sameCategory) {
        // No signal and no move when the target is the category the lesson is already in.
        QCOMPARE(moved.count(), 0);
        QVERIFY(indexOf(m_a1).isValid());
        return;
    }
    QCOMPARE(moved.count(), 1);
    QVERIFY(!indexOf(m_a1).isValid());
    // The target's lessons in memory do not include the new arrivals. The flag makes the category
    // read its rows again when it is next chosen.
    QVERIFY(target->hasToBeReloaded());
    QCOMPARE(scalar(lessonRow.arg("fk_category").arg(m_a1->getID())), target->getID());
    // A1 loses its parent, which stays behind, and becomes a top-level lesson. A1a changes its
    // category too but keeps A1 as its parent.
    QCOMPARE(scalar(lessonRow.arg("fk_parent_lesson").arg(m_a1->getID())), 0);
    QCOMPARE(scalar(lessonRow.arg("fk_category").arg(m_a1a->getID())), target->getID());
    QCOMPARE(scalar(lessonRow.arg("fk_parent_lesson").arg(m_a1a->getID())), m_a1->getID());
    // A2 moves up into the gap, from order 1 to 0.
    QCOMPARE(scalar(lessonRow.arg("orderID").arg(m_a2->getID())), 0);
}

void TestKVLessonViews::failedMoveStoreMovesNothing()
{
    KVCategory* target = addCategory(QStringLiteral("Mathematik"));
    select(m_a1);
    // The lesson's row is refused, after its sub-lesson's was written.
    QVERIFY(m_pFixture->database().execute(
        QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVLesson WHEN NEW.id = %1 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END")
            .arg(m_a1->getID())));
    // Records the message about the failed move, which the slot below raises.
    KVScriptedDialogPresenter presenter;
    QAction action(QStringLiteral("Mathematik"));
    action.setData(target->getID());
    m_pTree->slotMoveLesson(&action);
    QVERIFY(indexOf(m_a1).isValid());
    // The lesson objects must hold the old keys as well, or memory and database would disagree
    // after the failure.
    QCOMPARE(m_a1->getCategoryForeignKey(), m_pFixture->category().getID());
    QCOMPARE(m_a1a->getCategoryForeignKey(), m_pFixture->category().getID());
    QCOMPARE(m_a1->getParentlessonForeignkey(), m_a->getID());
    // The row of A1a had been written before A1 was refused. That it holds the old category again
    // shows that both writes belong to one transaction.
    QCOMPARE(scalar(QStringLiteral("SELECT fk_category FROM KVLesson WHERE id = %1").arg(m_a1a->getID())),
             m_pFixture->category().getID());
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().at(0).text, KVLanguageText::ui(KVTextId::LessonMoveFailed));
}

void TestKVLessonViews::favouriteStarRemindsOnlyWhenSwitchingOn_data()
{
    QTest::addColumn<bool>("learnSelection");
    QTest::newRow("lesson tree, event 28") << false;
    QTest::newRow("learn selection, event 27") << true;
}

void TestKVLessonViews::favouriteStarRemindsOnlyWhenSwitchingOn()
{
    QFETCH(bool, learnSelection);
    KVTreeViewLearnSelection selectionTree;
    // Both trees have the same kind of header; the filter it sets is kept apart in the page state,
    // one value for each tree.
    KVTreeviewHeaderView* header = learnSelection ? selectionTree.headerView() : m_pTree->headerView();
    QSignalSpy switched(header, &KVTreeviewHeaderView::signalFavouriteFilterSwitched);
    KVScriptedDialogPresenter presenter;
    QTest::mouseClick(header->favouriteButton(), Qt::LeftButton);
    // Switching the filter on brings up one explanation dialog.
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().at(0).className, QStringLiteral("KVExplanationDialog"));
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    QCOMPARE(learnSelection ? state->getCurrentLearnselectionMode() : state->getCurrentEditMode(),
             KVMainviewNamespace::FavouriteFilecards);
    QTest::mouseClick(header->favouriteButton(), Qt::LeftButton);
    // The second click switches the filter off, and the number of dialogs stays at one.
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(switched.count(), 2);
    // The signal carries the new state: 1 after the first click and 0 after the second.
    QCOMPARE(switched.at(0).at(0).toInt(), 1);
    QCOMPARE(switched.at(1).at(0).toInt(), 0);
}

void TestKVLessonViews::foreignLessonDropIsRefused()
{
    // A real payload from the lesson model, so nothing in the data itself gives a reason to refuse
    // it.
    QScopedPointer<QMimeData> data(m_pTree->categoryLessonModel().mimeData({indexOf(m_c)}));
    KVLearnSelectionModel selectionModel;
    KVTreeViewLearnSelection selectionTree;
    selectionTree.setModel(&selectionModel);
    selectionTree.resize(300, 300);
    m_pTree->resize(300, 300);
    // A synthetic drag has no drag source: it is not one of our lesson trees.
    for (QAbstractItemView* view : QList<QAbstractItemView*>{m_pTree, &selectionTree})
        QVERIFY(!dragAndDrop(*view, QPoint(20, 60), data.data()));
    QCOMPARE(selectionModel.rowCount(), 0);
    QCOMPARE(m_pTree->model()->rowCount(), 3);
}

void TestKVLessonViews::deleteKeyOnlyRequestsRemoval()
{
    KVLearnSelectionModel selectionModel;
    KVTreeViewLearnSelection selectionTree;
    selectionTree.setModel(&selectionModel);
    // The index holds the address of its tree item, which fill() takes as the source.
    selectionModel.fill(static_cast<KVCLTreeLessonItem*>(indexOf(m_a).internalPointer()));
    selectionTree.setCurrentIndex(selectionModel.index(0, 0));
    QSignalSpy requested(&selectionTree, &KVTreeViewLearnSelection::signalDeleteItemFromLearnSelection);
    QTest::keyClick(&selectionTree, Qt::Key_Delete);
    QTest::keyClick(&selectionTree, Qt::Key_Down);
    QCOMPARE(requested.count(), 1);
    // The key only sends a request, and the row is still there. Whoever receives the signal has to
    // carry out the removal.
    QCOMPARE(selectionModel.rowCount(), 1);
    // The Down key sends no second request, and the current index stays where it was.
    QCOMPARE(selectionTree.currentIndex(), selectionModel.index(0, 0));
}

// The keyboard's way through the learn selection, beside the mouse's.
void TestKVLessonViews::arrowKeysMoveThroughTheLearnSelection()
{
    KVLearnSelectionModel selectionModel;
    KVTreeViewLearnSelection selectionTree;
    selectionTree.setModel(&selectionModel);
    // fill() adds to what is already shown, so two calls give two rows. It also takes the
    // multimedia B, which a drop would leave out. Neither lesson has sub-lessons, so each key
    // press moves between these two rows.
    for (KVLesson* lesson : {m_b, m_c})
        selectionModel.fill(static_cast<KVCLTreeLessonItem*>(indexOf(lesson).internalPointer()));
    QCOMPARE(selectionModel.rowCount(), 2);
    selectionTree.setCurrentIndex(selectionModel.index(0, 0));
    QTest::keyClick(&selectionTree, Qt::Key_Down);
    QCOMPARE(selectionTree.currentIndex(), selectionModel.index(1, 0));
    QTest::keyClick(&selectionTree, Qt::Key_Home);
    QCOMPARE(selectionTree.currentIndex(), selectionModel.index(0, 0));
    QTest::keyClick(&selectionTree, Qt::Key_End);
    QCOMPARE(selectionTree.currentIndex(), selectionModel.index(1, 0));
    QTest::keyClick(&selectionTree, Qt::Key_Up);
    QCOMPARE(selectionTree.currentIndex(), selectionModel.index(0, 0));
}

void TestKVLessonViews::newCategoryGetsUniqueTitleAndThreeSelections()
{
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    QSignalSpy changed(&combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged);
    combo.slotAddCategory(QStringLiteral("Sprachen"));
    // The fixture's category already bears this title, so the new one is given a number.
    QCOMPARE(combo.currentText(), QStringLiteral("Sprachen 2"));
    KVCategory* category = KVMyLessonsGuiState::getInstance()->getCurrentCategory();
    QVERIFY(category);
    QCOMPARE(category->getTitle(), QStringLiteral("Sprachen 2"));
    // Compares the pointer, not just the title: the receivers must get the same object that the
    // page state holds.
    QCOMPARE(changed.last().at(0).value<KVCategory*>(), category);
    // Each of the three methods needs a stored selection of its own from the start, and an id
    // above 0 shows that one was found.
    for (int method = 0; method < 3; ++method) {
        int selectionId = 0;
        QVERIFY(KVTestDatabase::facade()->getLearnSelectionId(selectionId, category->getID(), method));
        QVERIFY(selectionId > 0);
    }
    // Exactly three rows, so asking for the ids above has not created more.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM KVLearnSelection WHERE fk_category = %1")
                        .arg(category->getID())),
             3);
}

void TestKVLessonViews::removingCategoryDeletesEachTopLevelLesson()
{
    addCategory(QStringLiteral("Mathematik"));
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    // The fixture's category stands at index 0 and the added one behind it.
    combo.setCurrentIndex(0);
    QSignalSpy willBeDeleted(&combo, &KVComboBoxCategoryFilter::signalLessonWillBeDeleted);
    QSignalSpy changed(&combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged);
    const int categoryId = m_pFixture->category().getID();
    combo.slotMenuActionRemoveCategory();
    // One signal each for A, B and C. The sub-lessons A1, A1a and A2 go with A and are not
    // announced.
    QCOMPARE(willBeDeleted.count(), 3);
    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.currentText(), QStringLiteral("Mathematik"));
    QCOMPARE(changed.last().at(0).value<KVCategory*>()->getTitle(), QStringLiteral("Mathematik"));
    // Like a lesson, the category keeps its row and is only marked as deleted.
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVCategory WHERE id = %1").arg(categoryId)), 1);
}

// The category's row is refused: the combo box, the category and its row
// keep the old title, and the user is told.
void TestKVLessonViews::failedCategoryRenameKeepsTheTitle()
{
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    combo.setCurrentIndex(0);
    KVCategory* category = KVMyLessonsGuiState::getInstance()->getCurrentCategory();
    QVERIFY(category);
    const QString title = category->getTitle();
    const QString storedTitle = QStringLiteral("SELECT title FROM KVCategory WHERE id = %1").arg(category->getID());
    // Refuses both kinds of write, so the test holds whichever statement the store uses. A TEMP
    // trigger acts only on the connection that made it, so the store has to run on the fixture's
    // connection.
    for (const char* change : {"INSERT", "UPDATE"})
        QVERIFY(m_pFixture->database().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse%1 BEFORE %1 ON KVCategory "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(change))));
    KVScriptedDialogPresenter presenter;
    // Confirms the first dialog with the new title; the second dialog is the report of the
    // failure.
    presenter.answerWithText(QStringLiteral("yes"), QStringLiteral("Erdkunde"));
    combo.slotMenuActionRenameCategory();
    QCOMPARE(presenter.presented().size(), 2);
    QCOMPARE(presenter.presented().at(1).text, KVLanguageText::ui(KVTextId::CategoryRenameFailed));
    QCOMPARE(combo.currentText(), title);
    QCOMPARE(m_pFixture->database().scalar(storedTitle).toString(), title);
    // The page state must still point to the same object, so the failed rename did not replace the
    // category.
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentCategory(), category);
    QCOMPARE(category->getTitle(), title);

    // With the triggers gone the same rename succeeds, which shows that nothing from the failed
    // attempt stands in its way.
    for (const char* change : {"INSERT", "UPDATE"})
        QVERIFY(m_pFixture->database().execute(QStringLiteral("DROP TRIGGER refuse%1").arg(QLatin1String(change))));
    presenter.answerWithText(QStringLiteral("yes"), QStringLiteral("Erdkunde"));
    combo.slotMenuActionRenameCategory();
    QCOMPARE(combo.currentText(), QStringLiteral("Erdkunde"));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentCategory()->getTitle(), QStringLiteral("Erdkunde"));
    QCOMPARE(m_pFixture->database().scalar(storedTitle).toString(), QStringLiteral("Erdkunde"));
    // Two dialogs from the first attempt and one from the second, which ends without a report.
    QCOMPARE(presenter.presented().size(), 3);
}

void TestKVLessonViews::removingLastCategoryEmptiesPageState()
{
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    combo.setCurrentIndex(0);
    QSignalSpy changed(&combo, &KVComboBoxCategoryFilter::signalCurrentCategoryChanged);
    // Takes the tree off its model before the lessons it shows are removed with their category.
    m_pTree->setModel(nullptr);
    combo.slotMenuActionRemoveCategory();
    QCOMPARE(combo.count(), 0);
    // With no category left, the lesson and the card must be cleared as well, since both belonged
    // to it.
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentCategoryNull());
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentLessonNull());
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentFilecardNull());
    // The signal still comes, with a null pointer. Whatever is connected to it has to cope with
    // that.
    QCOMPARE(changed.last().at(0).value<KVCategory*>(), nullptr);
}

void TestKVLessonViews::orphanLessonShowsAtTopLevel()
{
    QVERIFY(m_pFixture->database().execute(
        QStringLiteral("UPDATE KVLesson SET fk_parent_lesson = 9999 WHERE id = %1").arg(m_a1->getID())));
    // The row was changed directly in the database, and without the flag the lessons already in
    // memory would be used.
    m_pFixture->category().setHasToBeReloaded(true);
    m_pTree->setModel(nullptr);
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    combo.slotSetCurrentCategory(0);
    QStringList topLevel;
    for (KVLesson* lesson : m_pFixture->category().getLessons())
        topLevel.append(lesson->getTitle());
    // The parent 9999 does not exist, so A1 comes up between A and B. Were it left out, the user
    // could no longer reach the lesson.
    QCOMPARE(topLevel, (QStringList{"A", "A1", "B", "C"}));
    // Reading the rows clears the flag, so the next choice works from memory again.
    QVERIFY(!m_pFixture->category().hasToBeReloaded());
}

void TestKVLessonViews::chosenCategoryIsReadOnceUntilFlagged()
{
    m_pTree->setModel(nullptr);
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    // Removes the row without the category object knowing, so the number of lessons tells whether
    // the rows were read again.
    QVERIFY(m_pFixture->database().execute(QStringLiteral("DELETE FROM KVLesson WHERE id = %1").arg(m_c->getID())));
    combo.slotSetCurrentCategory(0);
    // Still three: choosing a category whose lessons are loaded does not go back to the database.
    QCOMPARE(m_pFixture->category().getLessons().size(), 3);
    m_pFixture->category().setHasToBeReloaded(true);
    combo.slotSetCurrentCategory(0);
    QCOMPARE(m_pFixture->category().getLessons().size(), 2);
}

void TestKVLessonViews::titleLookupIsCaseSensitive()
{
    addCategory(QStringLiteral("mathematik"));
    addCategory(QStringLiteral("Mathematik"));
    KVComboBoxCategoryFilter combo;
    combo.setModel(&combo.categoryModel());
    combo.categoryModel().fill(KVUserController::instance()->getCurrentUser());
    combo.setCurrentIndexByTitle(QStringLiteral("Mathematik"));
    // The entries are Sprachen, mathematik and Mathematik. A search that ignored case would stop
    // at index 1.
    QCOMPARE(combo.currentIndex(), 2);
    combo.setCurrentIndexByTitle(QStringLiteral("MATHEMATIK"));
    // A title that is not there selects the first entry; it does not leave the former index 2 in
    // place.
    QCOMPARE(combo.currentIndex(), 0);
}

void TestKVLessonViews::columnWidths_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<int>>("widths");
    // The expected numbers fit fixed widths for four columns and shares of the width less 150 for
    // the others. For 1000 that is 850, giving 255 (30%), 170 (20%) and 85 (10%); for 650 it is
    // 500, giving 150, 100 and 50.
    QTest::newRow("1000") << QSize(1000, 400) << QList<int>{50, 30, 30, 255, 255, 60, 170, 170, 85};
    QTest::newRow("100 counts as 1000") << QSize(100, 400) << QList<int>{50, 30, 30, 255, 255, 60, 170, 170, 85};
    QTest::newRow("invalid counts as 1000") << QSize() << QList<int>{50, 30, 30, 255, 255, 60, 170, 170, 85};
    // -1: wider than given, as wide as its widest date with the time needs.
    QTest::newRow("650: the date-time column keeps its text")
        << QSize(650, 400) << QList<int>{50, 30, 30, 150, 150, 60, -1, 100, 50};
}

void TestKVLessonViews::columnWidths()
{
    QFETCH(QSize, size);
    QFETCH(QList<int>, widths);
    // Dates follow the program language.
    const QLocale previous;
    // Changed only while the table is constructed and put back at once, so that later tests keep
    // their own default.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    KVTableViewFilecards table;
    QLocale::setDefault(previous);
    table.setModel(&table.fileCardsModel());
    // A stretched last column would fill the rest of the view and hide the width worked out for
    // it.
    table.horizontalHeader()->setStretchLastSection(false);
    // The table starts with some columns hidden, and a hidden column reports a width of 0.
    for (int column = 0; column < 9; ++column)
        table.showColumn(column);
    // Hands over the size directly, so the widths can be checked without showing and resizing a
    // window.
    table.setCurrentSize(size);
    table.updateColumnWidth();
    for (int column = 0; column < 9; ++column) {
        if (widths.at(column) != -1) {
            QCOMPARE(table.columnWidth(column), widths.at(column));
            continue;
        }
        // Day, month, hour and minute have two digits each here, so the text is about as wide as
        // such a date gets.
        const QString widest = table.locale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58)),
                                                       QLocale::ShortFormat);
        // 100 is the share this column would get at 650. It has to be wider, so that neither the
        // date nor the header's text is cut off.
        QVERIFY(table.columnWidth(column) > 100);
        QVERIFY(table.columnWidth(column) >= table.fontMetrics().horizontalAdvance(widest) + 4);
        QVERIFY(table.columnWidth(column) >= table.horizontalHeader()->sectionSizeHint(column));
    }
}

void TestKVLessonViews::datesAreShownInTheProgramLanguage()
{
    // A stored "EN" makes the default locale English; the texts stay German.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    KVTableViewFilecards table;
    QLocale::setDefault(previous);
    // The American short form would read 12/17/26, so the table does not simply follow the default
    // locale.
    QCOMPARE(table.locale().toString(QDate(2026, 12, 17), QLocale::ShortFormat), QStringLiteral("17.12.26"));
}

void TestKVLessonViews::atMostFiveHiddenSections()
{
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    QVERIFY(table.isColumnHidden(8));
    table.fillWithLesson(m_a);
    // Two columns are hidden to begin with. Question, answer and stack bring the number to five,
    // so the fourth call is refused and column 6 stays visible.
    QCOMPARE(table.horizontalHeader()->hiddenSectionCount(), 2);
    table.slotHideQuestion();
    table.slotHideAnswer();
    table.slotHideStack();
    table.slotHideLastLearned();
    QCOMPARE(table.horizontalHeader()->hiddenSectionCount(), 5);
    QVERIFY(!table.isColumnHidden(6));
    // Column 8 was hidden, and the same slot shows it again. That is allowed at the limit, because
    // it lowers the number of hidden columns.
    table.slotHideType();
    QVERIFY(!table.isColumnHidden(8));
    // The slots work as switches: the second call brings the question, column 3, back.
    table.slotHideQuestion();
    QVERIFY(!table.isColumnHidden(3));
}

void TestKVLessonViews::cardMenuGainsSaveEntryInSortMode()
{
    addCards(m_c, 3);
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    table.fillWithLesson(m_c);
    QMenu menu;
    menu.addAction(QStringLiteral("1"));
    menu.addAction(QStringLiteral("2"));
    menu.addAction(QStringLiteral("3"));
    // The table works on this very menu, so the entries added by the table can be counted here.
    table.setContextMenu(menu);
    // The menu itself is not run: a headless platform cannot raise it.
    const auto openMenu = [&table]() { table.prepareCardMenu(); };
    openMenu();
    QCOMPARE(menu.actions().size(), 3);
    // Sorting by a column starts the sort mode, and the fourth entry offers to save that order.
    table.sortByColumn(3, Qt::AscendingOrder);
    openMenu();
    QCOMPARE(menu.actions().size(), 4);
    QCOMPARE(menu.actions().last()->text(), KVLanguageText::ui(KVTextId::CardTableSaveSortOrder));
    // After this call the table is out of sort mode, and the entry has to go again so that it does
    // not pile up from one opening to the next.
    table.sortByColumn(-3, Qt::AscendingOrder);
    openMenu();
    QCOMPARE(menu.actions().size(), 3);
}

void TestKVLessonViews::commandClickOnOnlySelectedRowClearsCard()
{
    addCards(m_c, 3);
    select(m_c);
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.fillWithLesson(m_c);
    table.resize(600, 300);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Taken from the table once it is on screen, so the click lands in row 1.
    const QPoint cell = table.visualRect(table.model()->index(1, 3)).center();
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard(), m_c->getFileCards().at(1));
    // Both spies start after the first click, so they count only what the second one causes.
    QSignalSpy changed(&table, &KVTableViewFilecards::signalCurrentFilecardChanged);
    QSignalSpy readOnly(&table, &KVTableViewFilecards::signalSetTextEditsReadOnly);
    // Qt reports the Command key of macOS as the control modifier. On the only selected row the
    // click takes the selection away.
    QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::ControlModifier, cell);
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentFilecardNull());
    QCOMPARE(changed.count(), 1);
    // The signal carries a null card and the text fields become read-only, so nothing can be typed
    // for a card that is not there.
    QCOMPARE(changed.at(0).at(0).value<KVFileCard*>(), nullptr);
    QCOMPARE(readOnly.count(), 1);
    QCOMPARE(readOnly.at(0).at(0).toBool(), true);
}

void TestKVLessonViews::reorderDropSelectsCurrentCard()
{
    addCards(m_c, 7);
    select(m_c);
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Declared after the table, so it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&table.fileCardsModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    table.fillWithLesson(m_c);
    table.resize(600, 400);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // Keeps the cards in their old order, since the drop rearranges the lesson's own list.
    const QList<KVFileCard*> before(m_c->getFileCards().begin(), m_c->getFileCards().end());
    table.setCurrentIndex(table.model()->index(5, 3));
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(before.at(5));
    QScopedPointer<QMimeData> data(
        table.model()->mimeData({table.model()->index(2, 3), table.model()->index(5, 3)}));
    QSignalSpy changed(&table, &KVTableViewFilecards::signalDataChanged);
    // Rows 2 and 5 are dropped on row 3. Without them the order is 0,1,3,4,6; put in before 3 they
    // give 0,1,2,5,3,4,6. The table takes a drag that has no source, unlike the lesson trees.
    QVERIFY(dragAndDrop(table, table.visualRect(table.model()->index(3, 3)).center(), data.data()));
    QStringList titles;
    for (int row = 0; row < table.model()->rowCount(); ++row)
        titles.append(table.fileCardsModel().fileCard(table.model()->index(row, 0))->getTitle());
    QCOMPARE(titles.join(QLatin1Char(',')), QStringLiteral("0,1,2,5,3,4,6"));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard(), before.at(5));
    // Two cards were dragged, but only the current one is selected afterwards, at its new row 3.
    QCOMPARE(table.selectionModel()->selectedRows(0).size(), 1);
    QCOMPARE(table.selectionModel()->selectedRows(0).first().row(), 3);
    QCOMPARE(changed.count(), 1);
}

void TestKVLessonViews::boxMoves_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("box");
    QTest::addColumn<bool>("active");
    // Both rows use method 0, the random one. There a move to box 1 takes the card out of
    // learning, while box 3 leaves it active.
    QTest::newRow("box 1 under the random method deactivates") << 0 << 1 << false;
    QTest::newRow("box 3 under the random method keeps it active") << 0 << 3 << true;
}

void TestKVLessonViews::boxMoves()
{
    QFETCH(int, method);
    QFETCH(int, box);
    QFETCH(bool, active);
    KVOptionController::setLearnEngineMode(method);
    addCards(m_c, 2);
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    table.fillWithLesson(m_c);
    // One second of slack keeps the check from failing if the date is kept without its
    // milliseconds. The cards start with a date in 1970, so a date that was not renewed would
    // still be found out.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    table.moveAllFCToNewBox(box);
    // The second card, to show that the move does not stop after the first.
    KVFileCard* card = m_c->getFileCards().at(1);
    QCOMPARE(card->getBoxNr(KVLearningMethod(method)), box);
    QCOMPARE(card->getLearnEngineActivationStatus(method), active);
    QDateTime lastLearned;
    card->getFilecardLearnMethodLastLearnedDate(method, lastLearned);
    QVERIFY(lastLearned >= before);
    // The new box must have reached the row of this card and method, not only the object.
    QCOMPARE(scalar(QStringLiteral("SELECT currentBox FROM KVFilecardLearningMethod WHERE fk_filecard = %1 AND "
                                   "fk_learning_method_id = %2")
                        .arg(card->getID())
                        .arg(method)),
             box);
}

// The second card's state is refused: the first card's move is stored, the
// second keeps its box in memory as in its row, and the user is told once.
void TestKVLessonViews::refusedBoxMoveKeepsTheBoxes()
{
    KVOptionController::setLearnEngineMode(0);
    addCards(m_c, 3);
    KVTableViewFilecards table;
    table.setModel(&table.fileCardsModel());
    table.fillWithLesson(m_c);
    // The card in the middle of three, so one card is stored before the failure.
    KVFileCard* refused = m_c->getFileCards().at(1);
    for (const char* change : {"INSERT", "UPDATE"})
        QVERIFY(m_pFixture->database().execute(
            QStringLiteral("CREATE TEMP TRIGGER refuse%1 BEFORE %1 ON KVFilecardLearningMethod "
                           "WHEN NEW.fk_filecard = %2 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(QLatin1String(change))
                .arg(refused->getID())));
    KVScriptedDialogPresenter presenter;
    table.moveAllFCToNewBox(5);
    // One message for the whole move, not one for each card.
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::WriteNotStoredTitle));
    const auto storedBox = [this](const KVFileCard* card) {
        return scalar(QStringLiteral("SELECT currentBox FROM KVFilecardLearningMethod WHERE fk_filecard = %1 AND "
                                     "fk_learning_method_id = 0")
                          .arg(card->getID()));
    };
    // Box 2 is where addCards() put the card; the object must not run ahead of its row.
    QCOMPARE(refused->getBoxNr(KVLearningMethod(0)), 2);
    QCOMPARE(storedBox(refused), 2);
    // The first card's move was stored before the second was refused, and it is not taken back.
    QCOMPARE(storedBox(m_c->getFileCards().at(0)), 5);
}

KV_TEST_MAIN(TestKVLessonViews)
#include "tst_kvlessonviews.moc"
