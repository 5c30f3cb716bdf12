/*
 * Drives the card table of a lessons page with real mouse, key and drop events and with direct
 * slot calls, then checks the outcome in the widgets, in the shared gui state and in the database.
 * init() builds four lessons with known card counts and shows the page; the ids it keeps are what
 * the tests hand to select() and dropRows(). A test selects a lesson first, because table rows,
 * paging and dragged cards all refer to the selected one. Card order after a drop is read back by
 * SQL, so a change made only in the view would not pass.
 */
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlQuery>
#include <QSignalSpy>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageHarness.h"
#include "KVMyLessonsPageTest.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVTableViewFilecards.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMyLessonsView.h"

// The card table on the my-lessons page: the three-click sort, paging, the
// page's own scroll bars, the view modes and cards dropped onto the tree.
class TestKVMyLessonsTable : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void threeClicksSortAscendingDescendingAndStored();
    void pagingMovesOneRow();
    void pagingWithOneCardDoesNothing();
    void pagingButtonsFollowTheRow_data();
    void pagingButtonsFollowTheRow();
    void withoutLessonBothPagingButtonsAreOff();
    void droppedCardsJoinTheTargetInOrder();
    void droppedCardsFollowATargetStoredWithAGap();
    void dropChangesNothing_data();
    void dropChangesNothing();
    void scrollBarsStayHiddenWithoutRange();
    void completeViewIsRefusedForAMultimediaLesson();
    void tabStepsCardByCardAndLeavesPastTheLast_data();
    void tabStepsCardByCardAndLeavesPastTheLast();

private:
    QPoint centreOf(int lessonId) const;
    void clickHeader(int column);
    QString firstQuestion() const;
    QStringList questions(int lessonId) const;
    bool dropRows(const QList<int>& rows, int targetLesson, bool ownPayload = true);

    // Ids returned by addLesson() and assigned again by init() before each test function and each
    // data row; 0 is just the value before that.
    int m_source = 0;
    int m_target = 0;
    int m_single = 0;
    int m_video = 0;
};

// The lessons come first because addCards() needs their ids, and the page is shown and reloaded
// only once all data exists. The tests rely on the card texts and positions made here: the seven
// cards of m_source read "Quelle q0" to "Quelle q6" and are stored at orderID 0 to 6.
void TestKVMyLessonsTable::init()
{
    createData();
    m_source = m_pData->addLesson(QStringLiteral("Quelle"));
    m_target = m_pData->addLesson(QStringLiteral("Ziel"));
    m_single = m_pData->addLesson(QStringLiteral("Eine"));
    // The third argument makes this the multimedia lesson, which refuses dropped cards and the
    // complete view. It gets no cards.
    m_video = m_pData->addLesson(QStringLiteral("Video"), 0, true);
    m_pData->addCards(m_source, 7);
    m_pData->addCards(m_target, 10);
    m_pData->addCards(m_single, 1);
    showPage();
    reload();
}

void TestKVMyLessonsTable::cleanup()
{
    endPage();
}

QPoint TestKVMyLessonsTable::centreOf(int lessonId) const
{
    return m_pHarness->centreOf(lessonId);
}

// Clicks the middle of a column header. The x value is relative to the viewport and so allows for
// horizontal scrolling: a section starting at 100 with a width of 80 is hit at 140. The click goes
// to the header's viewport, since that is the widget which receives mouse events in a scroll area.
void TestKVMyLessonsTable::clickHeader(int column)
{
    QHeaderView* header = m_pPage->form()->tableViewFilecards->horizontalHeader();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
}

// Asks for row 0 of the model the table shows, so the answer changes with the sort direction. The
// selected lesson must have at least one card.
QString TestKVMyLessonsTable::firstQuestion() const
{
    KVTableViewFilecards* table = m_pPage->form()->tableViewFilecards;
    return table->fileCardsModel().fileCard(table->model()->index(0, 0))->getQuestion();
}

// Lists the undeleted cards of a lesson by stored position, each as question@orderID, such as
// "Quelle q2@10". Carrying the number along lets a test notice gaps and wrong positions, not just
// a wrong sequence.
QStringList TestKVMyLessonsTable::questions(int lessonId) const
{
    QStringList result;
    QSqlQuery query(m_pData->database().connection());
    query.exec(QStringLiteral("SELECT question, orderID FROM KVFileCard WHERE fk_lesson_filecard = %1 AND deleted = 0 "
                              "ORDER BY orderID").arg(lessonId));
    while (query.next())
        result.append(QStringLiteral("%1@%2").arg(query.value(0).toString()).arg(query.value(1).toInt()));
    return result;
}

// Plays a whole drag of the given table rows onto a lesson in the tree and returns whether the
// drop was accepted. The rows are passed on in the caller's order, and they refer to the lesson
// selected at that moment.
bool TestKVMyLessonsTable::dropRows(const QList<int>& rows, int targetLesson, bool ownPayload)
{
    KVTableViewFilecards* table = m_pPage->form()->tableViewFilecards;
    QModelIndexList indexes;
    for (int row : rows)
        indexes.append(table->model()->index(row, 0));
    // mimeData() hands over a new object that belongs to the caller. The events below only point
    // to it, so it has to live until the last one has been sent.
    QMimeData* data = table->model()->mimeData(indexes);
    if (!ownPayload) {
        // The same bytes, offered the way another program would.
        QMimeData* foreign = new QMimeData();
        // Only the bytes under this one format are carried over; anything else that the model's
        // own object holds is lost, and that is the difference the tree has to notice.
        foreign->setData(KVFileCardsTableModel::FilecardMimeType, data->data(KVFileCardsTableModel::FilecardMimeType));
        delete data;
        data = foreign;
    }
    // Drag and drop events of a scroll area arrive at its viewport, so they are sent there and not
    // to the tree itself.
    QWidget* viewport = m_pPage->form()->treeViewCategoryLesson->viewport();
    const QPoint position = centreOf(targetLesson);
    // Qt delivers a drop only after the drag entered the widget.
    QDragEnterEvent enter(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(position, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    delete data;
    return drop.isAccepted();
}

// The first and the third click both put q0 on top, as the stored order is already ascending. Only
// isInSortMode() tells the two states apart, which is why it is checked along with the question.
void TestKVMyLessonsTable::threeClicksSortAscendingDescendingAndStored()
{
    select(m_source);
    KVTableViewFilecards* table = m_pPage->form()->tableViewFilecards;
    clickHeader(KVFileCardsTableModel::ColumnQuestion);
    QVERIFY(table->isInSortMode());
    QCOMPARE(firstQuestion(), QStringLiteral("Quelle q0"));
    clickHeader(KVFileCardsTableModel::ColumnQuestion);
    QCOMPARE(firstQuestion(), QStringLiteral("Quelle q6"));
    clickHeader(KVFileCardsTableModel::ColumnQuestion);
    QVERIFY(!table->isInSortMode());
    QCOMPARE(firstQuestion(), QStringLiteral("Quelle q0"));
    // Two clicks bring the question column back to descending, so that q0 on top after the next
    // click can't be left over from before.
    clickHeader(KVFileCardsTableModel::ColumnQuestion);
    clickHeader(KVFileCardsTableModel::ColumnQuestion);
    QCOMPARE(firstQuestion(), QStringLiteral("Quelle q6"));
    // Another column starts again with ascending.
    clickHeader(KVFileCardsTableModel::ColumnAnswer);
    QVERIFY(table->isInSortMode());
    QCOMPARE(firstQuestion(), QStringLiteral("Quelle q0"));
    // Selecting another lesson ends the sort, and a click there starts one again.
    select(m_target);
    QVERIFY(!table->isInSortMode());
    clickHeader(KVFileCardsTableModel::ColumnAnswer);
    QVERIFY(table->isInSortMode());
}

// Selecting a lesson puts the table on row 0, so two steps forward and one back end on row 1. The
// gui state has to name the same card as the table after each change of direction.
void TestKVMyLessonsTable::pagingMovesOneRow()
{
    select(m_source);
    m_pPage->slotPageFwd();
    m_pPage->slotPageFwd();
    QCOMPARE(m_pPage->currentRow(), 2);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getQuestion(), QStringLiteral("Quelle q2"));
    m_pPage->slotPageBackwd();
    QCOMPARE(m_pPage->currentRow(), 1);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard()->getQuestion(), QStringLiteral("Quelle q1"));
}

void TestKVMyLessonsTable::pagingWithOneCardDoesNothing()
{
    select(m_single);
    m_pPage->slotPageFwd();
    m_pPage->slotPageBackwd();
    QCOMPARE(m_pPage->currentRow(), 0);
}

// Seven cards give rows 0 to 6, so six steps forward from row 0 reach the last one.
void TestKVMyLessonsTable::pagingButtonsFollowTheRow_data()
{
    QTest::addColumn<bool>("single");
    QTest::addColumn<int>("forwardSteps");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("forward");

    QTest::newRow("first row") << false << 0 << false << true;
    QTest::newRow("a middle row") << false << 3 << true << true;
    QTest::newRow("last row") << false << 6 << true << false;
    // Forward stays enabled for a lone card, although paging doesn't move the row there.
    QTest::newRow("the only card") << true << 0 << false << true;
}

// The buttons follow the table's current row, wherever it came from.
void TestKVMyLessonsTable::pagingButtonsFollowTheRow()
{
    QFETCH(bool, single);
    QFETCH(int, forwardSteps);
    QFETCH(bool, back);
    QFETCH(bool, forward);
    // Another lesson is selected before the spy starts, so the select() that follows is a real
    // change and its signals are recorded.
    select(m_target);
    QSignalSpy buttons(m_pPage, &KVMyLessonsView::signalPagingButtonsEnabled);
    select(single ? m_single : m_source);
    for (int step = 0; step < forwardSteps; ++step)
        m_pPage->slotPageFwd();
    QVERIFY(!buttons.isEmpty());
    // Only the last signal counts; selecting and stepping may send others on the way. The
    // arguments come as back, then forward.
    QCOMPARE(buttons.last(), (QList<QVariant>{back, forward}));
}

void TestKVMyLessonsTable::withoutLessonBothPagingButtonsAreOff()
{
    select(m_source);
    QSignalSpy buttons(m_pPage, &KVMyLessonsView::signalPagingButtonsEnabled);
    m_pHarness->tree().clearTreeSelection();
    QVERIFY(!buttons.isEmpty());
    QCOMPARE(buttons.last(), (QList<QVariant>{false, false}));
}

// Rows 5 and 2 are dragged in that order but must arrive in lesson order. The target holds
// positions 0 to 9, so q2 gets 10 and q5 gets 11. The source closes its gaps: q3 moves to 2, q4 to
// 3 and q6 to 4.
void TestKVMyLessonsTable::droppedCardsJoinTheTargetInOrder()
{
    select(m_source);
    // Cleared after the selection, so that the flag checked at the end comes from the drop.
    KVUserController::instance()->getCurrentUser()->setModified(false);
    QVERIFY(dropRows({5, 2}, m_target));
    const QStringList target = questions(m_target);
    QCOMPARE(target.size(), 12);
    QCOMPARE(target.at(10), QStringLiteral("Quelle q2@10"));
    QCOMPARE(target.at(11), QStringLiteral("Quelle q5@11"));
    QCOMPARE(questions(m_source), (QStringList{"Quelle q0@0", "Quelle q1@1", "Quelle q3@2", "Quelle q4@3",
                                               "Quelle q6@4"}));
    QCOMPARE(m_pPage->form()->tableViewFilecards->model()->rowCount(), 5);
    // The page and the gui state both stay on the source lesson; a drop must not select its
    // target.
    QCOMPARE(m_pPage->currentLesson()->getID(), m_source);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentLesson()->getID(), m_source);
    QVERIFY(KVUserController::instance()->getCurrentUser()->isModified());
}

// The update leaves the target at positions 0 to 4 and 6 to 10: ten cards, but 10 as the highest
// number. New cards must follow the highest number and get 11 and 12. Numbering by card count
// would give 10, which q9 already has.
void TestKVMyLessonsTable::droppedCardsFollowATargetStoredWithAGap()
{
    QVERIFY(m_pData->database().execute(
        QStringLiteral("UPDATE KVFileCard SET orderID = orderID + 1 WHERE fk_lesson_filecard = %1 AND orderID >= 5")
            .arg(m_target)));
    select(m_source);
    QVERIFY(dropRows({5, 2}, m_target));
    const QStringList target = questions(m_target);
    QCOMPARE(target.size(), 12);
    QCOMPARE(target.mid(9), (QStringList{"Ziel q9@10", "Quelle q2@11", "Quelle q5@12"}));
}

void TestKVMyLessonsTable::dropChangesNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("ownPayload");
    QTest::newRow("onto the source lesson") << "source" << true;
    QTest::newRow("onto a multimedia lesson") << "video" << true;
    // The target is the lesson that accepts cards in the tests above, so the payload alone is the
    // reason for the refusal.
    QTest::newRow("rows another program offers") << "target" << false;
}

void TestKVMyLessonsTable::dropChangesNothing()
{
    QFETCH(QString, target);
    QFETCH(bool, ownPayload);
    // Ids exist only after init(), so the rows carry names that are turned into ids here; a name
    // other than source or video means m_target.
    const int lesson = target == QStringLiteral("source") ? m_source
                       : target == QStringLiteral("video") ? m_video
                                                           : m_target;
    select(m_source);
    const QStringList before = questions(m_source);
    QVERIFY(!dropRows({1, 3}, lesson, ownPayload));
    QCOMPARE(questions(m_source), before);
    QCOMPARE(questions(m_target).size(), 10);
    QCOMPARE(m_pPage->form()->tableViewFilecards->model()->rowCount(), 7);
}

// The range of the table's own bar is set by hand, which keeps the test independent of window size
// and row height. The page's separate bar has to appear for 0 to 12, take over the maximum and
// vanish again at 0 to 0.
void TestKVMyLessonsTable::scrollBarsStayHiddenWithoutRange()
{
    select(m_single);
    QTableView* table = m_pPage->form()->tableViewFilecards;
    table->verticalScrollBar()->setRange(0, 0);
    QVERIFY(!m_pPage->form()->tableViewFilecardsVScroll->isVisible());
    table->verticalScrollBar()->setRange(0, 12);
    QVERIFY(m_pPage->form()->tableViewFilecardsVScroll->isVisible());
    QCOMPARE(m_pPage->form()->tableViewFilecardsVScroll->maximum(), 12);
    table->verticalScrollBar()->setRange(0, 0);
    QVERIFY(!m_pPage->form()->tableViewFilecardsVScroll->isVisible());
}

void TestKVMyLessonsTable::completeViewIsRefusedForAMultimediaLesson()
{
    select(m_source);
    KVLesson* ordinary = m_pPage->currentLesson();
    select(m_video);
    QSplitter* overall = m_pPage->form()->splitterOverall;
    // Closes the first pane of both splitters; a size of 0 means collapsed. From here a refused
    // complete view shows as the overall splitter staying at 0.
    m_pPage->slotSetViewToFileCardOnly();
    QCOMPARE(overall->sizes().first(), 0);
    QCOMPARE(m_pPage->form()->splitterRight->sizes().first(), 0);
    m_pPage->slotSetViewToComplete();
    QCOMPARE(overall->sizes().first(), 0);
    // This view is allowed for a multimedia lesson: it reopens the right splitter's first pane and
    // leaves the sidebar closed.
    m_pPage->slotSetViewToWithoutSidebar();
    QCOMPARE(overall->sizes().first(), 0);
    QVERIFY(m_pPage->form()->splitterRight->sizes().first() > 0);
    // Only the gui state is switched to the ordinary lesson, without a select() on the page, and
    // that is enough for the complete view to open the sidebar.
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(ordinary);
    m_pPage->slotSetViewToComplete();
    QVERIFY(overall->sizes().first() > 0);
}

void TestKVMyLessonsTable::tabStepsCardByCardAndLeavesPastTheLast_data()
{
    QTest::addColumn<bool>("forward");
    // The values below are wrapped as Qt::KeyboardModifiers because a data row must supply exactly
    // the column's type; a bare Qt::NoModifier is a different one.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("stepsInside");
    QTest::addColumn<bool>("intoTheQuestion");
    QTest::newRow("Tab from the first card") << true << Qt::KeyboardModifiers(Qt::NoModifier) << 6 << true;
    // Going backwards, the focus may land on any widget outside the table, so the question field
    // isn't checked.
    QTest::newRow("Shift+Tab from the last card") << false << Qt::KeyboardModifiers(Qt::ShiftModifier) << 6 << false;
    QTest::newRow("Control+Tab leaves at once") << true << Qt::KeyboardModifiers(Qt::ControlModifier) << 0 << true;
}

// A narrow table: Tab goes from card to card, never sideways, and past the
// last card on into the card's question, which the same key leaves again.
void TestKVMyLessonsTable::tabStepsCardByCardAndLeavesPastTheLast()
{
    QFETCH(bool, forward);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, stepsInside);
    QFETCH(bool, intoTheQuestion);
    select(m_source);
    KVTableViewFilecards* cards = table();
    const int start = forward ? 0 : 6;
    cards->setCurrentIndex(cards->model()->index(start, KVFileCardsTableModel::ColumnQuestion));
    cards->setFocus(Qt::TabFocusReason);
    // A widget has keyboard focus only while its window is active, so hasFocus() would fail
    // without this and the wait.
    QApplication::setActiveWindow(cards->window());
    QVERIFY(QTest::qWaitForWindowActive(cards->window()));
    QVERIFY(cards->hasFocus());
    const int sideways = cards->horizontalScrollBar()->value();
    // Qt reports Shift+Tab as Key_Backtab together with the Shift modifier, not as Key_Tab.
    const Qt::Key key = forward ? Qt::Key_Tab : Qt::Key_Backtab;
    for (int step = 1; step <= stepsInside; ++step) {
        QTest::keyClick(cards, key, modifiers);
        QVERIFY(cards->hasFocus());
        // Forwards the rows run 1 to 6 from start 0, backwards 5 to 0 from start 6.
        QCOMPARE(m_pPage->currentRow(), forward ? start + step : start - step);
        QCOMPARE(cards->currentIndex().column(), int(KVFileCardsTableModel::ColumnQuestion));
        QCOMPARE(cards->horizontalScrollBar()->value(), sideways);
    }
    // One press more than the table has cards to offer. With Control the loop didn't run, so this
    // is the first press and it has to leave at once.
    QTest::keyClick(cards, key, modifiers);
    QVERIFY(!cards->hasFocus());
    QVERIFY(QApplication::focusWidget());
    if (!intoTheQuestion)
        return;
    auto* question = m_pPage->findChild<KVTextEdit*>(QStringLiteral("textEditQuestion"));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(question));
    // Text and modified flag are compared afterwards because a text editor could take Tab as input
    // and insert it instead of passing the focus on.
    const QString typed = question->toPlainText();
    QTest::keyClick(question, key, modifiers);
    QVERIFY(!question->hasFocus());
    QCOMPARE(question->toPlainText(), typed);
    QVERIFY(!question->document()->isModified());
}

KV_TEST_MAIN(TestKVMyLessonsTable)
#include "tst_kvmylessonstable.moc"
