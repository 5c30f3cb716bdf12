/*
 * Drives the page's slot menuActionMoveCardToBox and checks its effect in the database, in the
 * scripted dialogs and on the page. The second argument picks the path: false moves the selected
 * table rows, true asks first and then moves the cards of the lesson. QtTest runs init and cleanup
 * around each test and each data row. An answer has to be queued before the slot is called,
 * because the dialog is answered while the slot runs. Afterwards boxes reads the stored result,
 * and a marker title set in select lets pageWasReloaded tell whether the lesson was loaded again.
 */
#include <QAction>
#include <QDialog>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVLanguageText.h"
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
#include "KVTreeViewCategoryLesson.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/mainwindow.h"

// Moving cards into a learning box from the card menu and the lesson menu
// of the my-lessons page.
class TestKVMyLessonsBoxes : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cardMenuWithoutSelectionAsksNothing();
    void cardMenuMovesTheSelectedRows_data();
    void cardMenuMovesTheSelectedRows();
    void lessonWithoutSubLessons_data();
    void lessonWithoutSubLessons();
    void scopeChoiceIsPreselectedEveryTime();
    void firstBoxOfRandomDeactivates_data();
    void firstBoxOfRandomDeactivates();
    void treeWithoutCardsStillReloads();

private:
    void select(int lessonId);
    QList<int> boxes(int lessonId, int method) const;
    QAction* boxEntry(int box);
    bool pageWasReloaded();

    // Owned here: boxEntry replaces it on each call and cleanup deletes the last one, so a
    // returned pointer is valid only until the next call.
    QAction* m_pEntry = nullptr;
    int m_verbs = 0;
    int m_regular = 0;
    int m_nouns = 0;
    int m_empty = 0;
};

// Only Verben gets a sub-lesson, which the scope choice needs, and Leer stays without cards for
// treeWithoutCardsStillReloads.
void TestKVMyLessonsBoxes::init()
{
    createData();
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_regular = m_pData->addLesson(QStringLiteral("Regelmäßig"), m_verbs);
    m_nouns = m_pData->addLesson(QStringLiteral("Nomen"));
    m_empty = m_pData->addLesson(QStringLiteral("Leer"));
    m_pData->addCards(m_verbs, 2);
    m_pData->addCards(m_regular, 3);
    m_pData->addCards(m_nouns, 4);
    showPage();
    reload();
}

void TestKVMyLessonsBoxes::cleanup()
{
    delete m_pEntry;
    // Without the reset, the next boxEntry would delete the same action twice.
    m_pEntry = nullptr;
    endPage();
}

// Hides the base class method and adds the marker title, so a test has to select through this one
// before it asks pageWasReloaded.
void TestKVMyLessonsBoxes::select(int lessonId)
{
    KVMyLessonsPageTest::select(lessonId);
    // A title changed in memory only tells whether the page loaded again.
    KVMyLessonsGuiState::getInstance()->getCurrentLesson()->setTitle(QStringLiteral("not reloaded"));
}

bool TestKVMyLessonsBoxes::pageWasReloaded()
{
    // Having no current lesson counts as not reloaded, so a page that lost its lesson fails the
    // checks that expect a reload.
    KVLesson* lesson = m_pPage->currentLesson();
    return lesson && lesson->getTitle() != QStringLiteral("not reloaded");
}

// Lists the stored boxes in card order, so index 2 is the lesson's third card. A card without a
// row for the given method drops out through the join and shortens the list.
QList<int> TestKVMyLessonsBoxes::boxes(int lessonId, int method) const
{
    QList<int> result;
    QSqlQuery query(m_pData->database().connection());
    query.exec(QStringLiteral("SELECT m.currentBox FROM KVFilecardLearningMethod m JOIN KVFileCard c ON c.id = m.fk_filecard "
                              "WHERE c.fk_lesson_filecard = %1 AND m.fk_learning_method_id = %2 ORDER BY c.orderID")
                   .arg(lessonId)
                   .arg(method));
    while (query.next())
        result.append(query.value(0).toInt());
    return result;
}

// Turns a number from 1 to 6 into the menu text of that box, 5 for instance through names.at(4).
// Other numbers give a text that names no box.
QAction* TestKVMyLessonsBoxes::boxEntry(int box)
{
    const QList<qint64> names = {KVTextId::LearningBox1, KVTextId::LearningBox2, KVTextId::LearningBox3,
                                 KVTextId::LearningBox4, KVTextId::LearningBox5, KVTextId::LearningBox6};
    delete m_pEntry;
    m_pEntry = new QAction(box >= 1 && box <= 6 ? KVLanguageText::ui(names.at(box - 1)) : QStringLiteral("Fach X"));
    return m_pEntry;
}

void TestKVMyLessonsBoxes::cardMenuWithoutSelectionAsksNothing()
{
    select(m_nouns);
    m_pPage->form()->tableViewFilecards->clearSelection();
    m_pPage->menuActionMoveCardToBox(boxEntry(4), false);
    QCOMPARE(boxes(m_nouns, 0), (QList<int>{1, 1, 1, 1}));
    QCOMPARE(m_pPresenter->presented().size(), 0);
}

void TestKVMyLessonsBoxes::cardMenuMovesTheSelectedRows_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("box");
    QTest::newRow("box 5") << 5 << 5;
    // 0 makes boxEntry return "Fach X", and the selected card is then expected in box 1.
    QTest::newRow("an entry naming no box") << 0 << 1;
}

void TestKVMyLessonsBoxes::cardMenuMovesTheSelectedRows()
{
    QFETCH(int, entry);
    QFETCH(int, box);
    select(m_nouns);
    m_pPage->menuActionMoveCardToBox(boxEntry(3), true);
    KVTableViewFilecards* table = m_pPage->form()->tableViewFilecards;
    table->selectRow(2);
    m_pPage->menuActionMoveCardToBox(boxEntry(entry), false);
    QCOMPARE(boxes(m_nouns, 0).at(2), box);
}

void TestKVMyLessonsBoxes::lessonWithoutSubLessons_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("box");
    QTest::newRow("yes") << "yes" << 3;
    QTest::newRow("no") << "no" << 1;
}

void TestKVMyLessonsBoxes::lessonWithoutSubLessons()
{
    QFETCH(QString, answer);
    QFETCH(int, box);
    select(m_nouns);
    m_pPresenter->answer(answer);
    m_pPage->menuActionMoveCardToBox(boxEntry(3), true);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, QStringLiteral("In Fach 3 verschieben"));
    QVERIFY(m_pPresenter->presented().first().text.contains(QLatin1Char('3')));
    QCOMPARE(boxes(m_nouns, 0), (QList<int>{box, box, box, box}));
    // A declined move must leave the marker title in place, an accepted one must load the lesson
    // again.
    QCOMPARE(pageWasReloaded(), answer == QStringLiteral("yes"));
}

void TestKVMyLessonsBoxes::scopeChoiceIsPreselectedEveryTime()
{
    select(m_verbs);
    bool preselected = false;
    const auto chooseLessonOnly = [&preselected](QDialog& dialog) {
        // Read before the click below, which moves the choice to the other button.
        preselected = dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonWithSubLessons"))->isChecked();
        dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonLessonOnly"))->click();
    };
    m_pPresenter->answer(QStringLiteral("yes"), chooseLessonOnly);
    m_pPage->menuActionMoveCardToBox(boxEntry(4), true);
    QVERIFY(preselected);
    QCOMPARE(boxes(m_verbs, 0), (QList<int>{4, 4}));
    QCOMPARE(boxes(m_regular, 0), (QList<int>{1, 1, 1}));
    QVERIFY(!pageWasReloaded());

    // Clears the first round's result, so the check below depends on the second dialog alone. The
    // marker title is still in place as well, since the first move did not reload the page.
    preselected = false;
    m_pPresenter->answer(QStringLiteral("yes"), [&preselected](QDialog& dialog) {
        preselected = dialog.findChild<QRadioButton*>(QStringLiteral("radioButtonWithSubLessons"))->isChecked();
    });
    m_pPage->menuActionMoveCardToBox(boxEntry(6), true);
    QVERIFY(preselected);
    QCOMPARE(boxes(m_verbs, 0), (QList<int>{6, 6}));
    QCOMPARE(boxes(m_regular, 0), (QList<int>{6, 6, 6}));
    QVERIFY(pageWasReloaded());
    QCOMPARE(m_pPage->currentLesson()->getID(), m_verbs);
}

void TestKVMyLessonsBoxes::firstBoxOfRandomDeactivates_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("active");
    QTest::newRow("random, box 1") << 0 << 1 << 0;
    QTest::newRow("random, box 2") << 0 << 2 << 1;
    QTest::newRow("long-time, box 1") << 1 << 1 << 1;
}

void TestKVMyLessonsBoxes::firstBoxOfRandomDeactivates()
{
    QFETCH(int, method);
    QFETCH(int, box);
    QFETCH(int, active);
    KVOptionController::setLearnEngineMode(method);
    select(m_nouns);
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionMoveCardToBox(boxEntry(box), true);
    // MIN is 1 only when all cards of the lesson are active; a single inactive one gives 0.
    QCOMPARE(m_pData->count(QStringLiteral("SELECT MIN(m.active) FROM KVFilecardLearningMethod m JOIN KVFileCard c "
                                           "ON c.id = m.fk_filecard WHERE c.fk_lesson_filecard = %1 AND "
                                           "m.fk_learning_method_id = %2").arg(m_nouns).arg(method)),
             active);
}

// There is no card whose box could be compared, so the reload is the one effect checked.
void TestKVMyLessonsBoxes::treeWithoutCardsStillReloads()
{
    select(m_empty);
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionMoveCardToBox(boxEntry(2), true);
    QVERIFY(pageWasReloaded());
}

KV_TEST_MAIN(TestKVMyLessonsBoxes)
#include "tst_kvmylessonsboxes.moc"
