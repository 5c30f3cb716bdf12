/*
 * Runs the page's commands through slots and key presses and compares three views of the result:
 * the database rows, the card table and the dialogs shown. init creates the lessons and shows the
 * page but does not load them, so a test first adds its own extra data, then calls reload and
 * selects a lesson. Answers for the scripted presenter are queued before the command that opens
 * the dialog. The gui state and the copy buffer are singletons shared with the page, so tests can
 * set or read them directly. Several tests install an SQLite trigger to make one particular write
 * fail.
 */
#include <QAction>
#include <QApplication>
#include <QSqlQuery>
#include <QTest>

#include "KVCLTreeItem.h"
#include "KVCategoryLessonModel.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVCopyPasteService.h"
#include "KVFileCardEditView.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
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
#include "Ui_KVMyLessonsView.h"

// The category, lesson and card commands of the my-lessons page, driven
// through the page's slots, its shortcuts and the card table's keys.
class TestKVMyLessonsCommands : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newLessonGoesToTheTopLevelWithASubLessonCurrent();
    void moveToCategory_data();
    void moveToCategory();
    void removingWithoutCategoryAsksNothing();
    void controlNInTheTreeAddsALesson();
    void controlNInTheTable_data();
    void controlNInTheTable();
    void controlNInACardSideAddsOneCard_data();
    void controlNInACardSideAddsOneCard();
    void controlCWithAMultimediaLessonDoesNothing();
    void searchHitsRefuseAddingAndRemovingUnderTheNoticeTitle_data();
    void searchHitsRefuseAddingAndRemovingUnderTheNoticeTitle();

    void deleteKeyAsksAndRemovesBackspaceDoesNot();
    void insertionFollowsTheRowSelectedLast();
    void addingInFavouriteModeLandsBehindTheSelectedCard();
    void pastingAmongSearchHitsAppendsToTheLesson();
    void copyLimit_data();
    void copyLimit();
    void removedCardLeavesTheClipboard();
    void deletingALessonWithABufferedCardEmptiesTheClipboard();
    void selectionWhoseDeleteFailsStaysWhole();
    void orderStaysWholeAfterADeletion_data();
    void orderStaysWholeAfterADeletion();
    void refusedRenumberingIsWrittenWithTheNextOrder();

private:
    void selectRows(const QList<int>& rows);
    QStringList lessonColumn(int lessonId, const QString& column) const;
    QStringList lessonQuestions(int lessonId) const;
    QList<int> storedOrderIds(int lessonId) const;
    QStringList tableQuestions() const;
    void removeRow(int row);
    int stored(const QString& statement) const;

    int m_verbs = 0;
    int m_regular = 0;
    int m_nouns = 0;
    int m_video = 0;
};

void TestKVMyLessonsCommands::init()
{
    // The tests compare German dialog texts word for word, so the language is fixed before the
    // page is created.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVOptionController::setLearnEngineMode(0);
    // The buffer is a singleton that outlives a single test; card ids left from the previous one
    // would distort the buffer sizes checked here.
    KVCopyPasteService::instance()->clearFilecards();
    createData();
    m_verbs = m_pData->addLesson(QStringLiteral("Verben"));
    m_regular = m_pData->addLesson(QStringLiteral("Regelmäßig"), m_verbs);
    m_nouns = m_pData->addLesson(QStringLiteral("Nomen"));
    m_video = m_pData->addLesson(QStringLiteral("Aussprache"), 0, true);
    // The counts are the base of the numbers in the tests: Verben holds q0 to q2 and Nomen q0 to
    // q4, so one added card makes 4 or 6.
    m_pData->addCards(m_verbs, 3);
    m_pData->addCards(m_nouns, 5);
    showPage();
}

void TestKVMyLessonsCommands::cleanup()
{
    endPage();
}

void TestKVMyLessonsCommands::selectRows(const QList<int>& rows)
{
    m_pHarness->selectRows(rows);
}

// The statement may select any single integer, not just a count; moveToCategory reads fk_category
// and orderID this way.
int TestKVMyLessonsCommands::stored(const QString& statement) const
{
    return m_pData->count(statement);
}

// Reads one column of the lesson's cards that are not marked deleted, in stored order, with the id
// deciding between equal order numbers. The column name is pasted into the statement as it is, so
// it has to be a real column of KVFileCard.
QStringList TestKVMyLessonsCommands::lessonColumn(int lessonId, const QString& column) const
{
    QStringList values;
    QSqlQuery query(m_pData->database().connection());
    query.exec(QStringLiteral("SELECT %1 FROM KVFileCard WHERE fk_lesson_filecard = %2 AND deleted = 0 "
                              "ORDER BY orderID, id").arg(column).arg(lessonId));
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

QStringList TestKVMyLessonsCommands::lessonQuestions(int lessonId) const
{
    return lessonColumn(lessonId, QStringLiteral("question"));
}

// Returns the raw numbers, so gaps and duplicates in the stored order stay visible, such as 0, 2,
// 3, 4 after a renumbering that failed.
QList<int> TestKVMyLessonsCommands::storedOrderIds(int lessonId) const
{
    QList<int> orderIds;
    for (const QString& value : lessonColumn(lessonId, QStringLiteral("orderID")))
        orderIds.append(value.toInt());
    return orderIds;
}

// Reads the questions through the table's model, row by row. Set against lessonQuestions, this
// shows whether the table and the database agree on content and order.
QStringList TestKVMyLessonsCommands::tableQuestions() const
{
    QStringList questions;
    for (int row = 0; row < table()->model()->rowCount(); ++row)
        questions.append(table()->fileCardsModel().fileCard(table()->model()->index(row, 0))->getQuestion());
    return questions;
}

// Removes the card in the given table row and confirms the question. The row counts in the table
// as it is now, so after one removal the rows behind it have moved up by one.
void TestKVMyLessonsCommands::removeRow(int row)
{
    // Setting the current index can change the selection, so the rows are selected after it.
    table()->setCurrentIndex(table()->model()->index(row, 0));
    selectRows({row});
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionRemoveFilecard();
}

void TestKVMyLessonsCommands::newLessonGoesToTheTopLevelWithASubLessonCurrent()
{
    reload();
    select(m_regular);
    m_pPresenter->answerWithText(QStringLiteral("yes"), QStringLiteral("Adjektive"));
    m_pPage->menuActionAddLesson();
    // COALESCE lets both a NULL parent and a parent of 0 count as top level.
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Adjektive' AND COALESCE(fk_parent_lesson, 0) = 0")), 1);
}

void TestKVMyLessonsCommands::moveToCategory_data()
{
    QTest::addColumn<QString>("takenTitle");
    QTest::addColumn<bool>("moved");
    QTest::newRow("title free in the target") << "Antike" << true;
    QTest::newRow("title taken in the target") << "Nomen" << false;
}

void TestKVMyLessonsCommands::moveToCategory()
{
    QFETCH(QString, takenTitle);
    QFETCH(bool, moved);
    const int history = m_pData->addCategory(QStringLiteral("Geschichte"));
    const int other = m_pData->addLesson(QStringLiteral("Platzhalter"));
    // The placeholder is created in the default category and then put into the target by hand at
    // order 0, under the title of the data row. A lesson moved there later should therefore get
    // order 1.
    QVERIFY(m_pData->database().execute(QStringLiteral("UPDATE KVLesson SET fk_category = %1, orderID = 0, title = '%2' "
                                                       "WHERE id = %3").arg(history).arg(takenTitle).arg(other)));
    // The rows were changed behind the page's back, so it has to load them before the command
    // runs.
    reload();
    select(m_nouns);
    QAction entry(QStringLiteral("Geschichte"));
    // The menu entry carries the id of the target category as its data.
    entry.setData(history);
    m_pPage->menuActionMoveLessonToCategory(&entry);
    const QString where = QStringLiteral("FROM KVLesson WHERE id = %1").arg(m_nouns);
    QCOMPARE(stored(QStringLiteral("SELECT fk_category ") + where), moved ? history : m_pData->categoryId());
    // A clash of titles shows one dialog and leaves the lesson in its category; a successful move
    // shows none.
    QCOMPARE(m_pPresenter->presented().size(), moved ? 0 : 1);
    if (moved)
        QCOMPARE(stored(QStringLiteral("SELECT orderID ") + where), 1);
}

void TestKVMyLessonsCommands::removingWithoutCategoryAsksNothing()
{
    reload();
    KVMyLessonsGuiState::getInstance()->setCurrentCategory(nullptr);
    m_pPage->menuActionRemoveCategory();
    // The single dialog is the notice checked below, not a question about removing, and the
    // category list keeps its one entry.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().text, QStringLiteral("Bitte wählen Sie zuerst eine Kategorie."));
    QCOMPARE(m_pPage->form()->comboBoxCategoryFilter->count(), 1);
}

void TestKVMyLessonsCommands::controlNInTheTreeAddsALesson()
{
    reload();
    select(m_verbs);
    // The key goes to the page as a whole; the focus decides what it adds, a lesson from the tree
    // and a card from the table.
    tree()->setFocus();
    m_pPresenter->answerWithText(QStringLiteral("yes"), QStringLiteral("Adverbien"));
    QTest::keyClick(m_pPage, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM KVLesson WHERE title = 'Adverbien'")), 1);
}

void TestKVMyLessonsCommands::controlNInTheTable_data()
{
    QTest::addColumn<bool>("withLesson");
    QTest::addColumn<int>("cards");
    QTest::newRow("with a lesson") << true << 6;
    QTest::newRow("without a lesson") << false << 5;
}

void TestKVMyLessonsCommands::controlNInTheTable()
{
    reload();
    QFETCH(bool, withLesson);
    QFETCH(int, cards);
    select(m_nouns);
    table()->setFocus();
    // Makes sure a card is current to begin with, so the check for a missing one at the end says
    // something about the case without a lesson.
    QVERIFY(!KVMyLessonsGuiState::getInstance()->isCurrentFilecardNull());
    if (!withLesson)
        KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
    QTest::keyClick(m_pPage, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(m_nouns)), cards);
    QCOMPARE(KVMyLessonsGuiState::getInstance()->isCurrentFilecardNull(), !withLesson);
}

void TestKVMyLessonsCommands::controlNInACardSideAddsOneCard_data()
{
    QTest::addColumn<QString>("side");
    QTest::newRow("question") << "textEditQuestion";
    QTest::newRow("answer") << "textEditAnswer";
}

// The side asks for the card itself; the key must not reach the page's own
// Control+N as well.
void TestKVMyLessonsCommands::controlNInACardSideAddsOneCard()
{
    QFETCH(QString, side);
    reload();
    select(m_verbs);
    auto* editor = m_pPage->form()->fileCardEditView->findChild<KVTextEdit*>(side);
    QVERIFY(editor);
    // A widget reports focus only in the active window, so the window is activated before the
    // editor takes the focus.
    QApplication::setActiveWindow(m_pPage->window());
    editor->setFocus();
    QVERIFY(editor->hasFocus());
    QTest::keyClick(editor, Qt::Key_N, Qt::ControlModifier);
    // Three cards plus one. If the page handled the key too, there would be 5.
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(m_verbs)), 4);
    QCOMPARE(table()->model()->rowCount(), 4);
}

void TestKVMyLessonsCommands::controlCWithAMultimediaLessonDoesNothing()
{
    reload();
    select(m_nouns);
    table()->selectRow(1);
    const unsigned int buffered = table()->fileCardsModel().fileCard(table()->model()->index(1, 0))->getID();
    m_pPage->menuActionCopyFilecardSelection();
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    // Kept from the first lesson, so that a current card can be set again once the multimedia
    // lesson is selected.
    KVFileCard* card = state->getCurrentFilecard();
    select(m_video);
    // With a card current, only the kind of the lesson is left as a reason for Control+C to do
    // nothing.
    state->setCurrentFilecard(card);
    QTest::keyClick(m_pPage, Qt::Key_C, Qt::ControlModifier);
    // The buffer still holds the card copied at the start, neither emptied nor replaced.
    QCOMPARE(KVCopyPasteService::instance()->getFilecardIds(), QList<unsigned int>{buffered});
}

void TestKVMyLessonsCommands::searchHitsRefuseAddingAndRemovingUnderTheNoticeTitle_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("adding with Control+N") << int(Qt::Key_N) << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("removing with Delete") << int(Qt::Key_Delete) << Qt::KeyboardModifiers(Qt::NoModifier);
}

void TestKVMyLessonsCommands::searchHitsRefuseAddingAndRemovingUnderTheNoticeTitle()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    reload();
    select(m_nouns);
    // The text occurs in the questions of all five cards, so the table stays full while it is in
    // search mode.
    m_pPage->searchFilecards(QStringLiteral("Nomen q"), KVMainviewNamespace::SearchQuestion);
    QVERIFY(table()->isInSearchMode());
    selectRows({1});
    QApplication::setActiveWindow(m_pPage->window());
    table()->setFocus();
    // No answer is queued, since both keys should lead to a plain notice and not to a question.
    QTest::keyClick(table(), Qt::Key(key), modifiers);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, QStringLiteral("Hinweis"));
    QCOMPARE(m_pPresenter->presented().first().text,
             QStringLiteral("Dies ist nicht möglich, solange Suchergebnisse angezeigt werden."));
    QCOMPARE(stored(QStringLiteral("SELECT COUNT(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(m_nouns)), 5);
}

void TestKVMyLessonsCommands::deleteKeyAsksAndRemovesBackspaceDoesNot()
{
    reload();
    select(m_nouns);
    selectRows({1, 3});
    table()->setCurrentIndex(table()->model()->index(3, 0));
    // Selected again because setting the current index in between can reduce the selection to a
    // single row.
    selectRows({1, 3});
    QTest::keyClick(table(), Qt::Key_Backspace);
    QCOMPARE(m_pPresenter->presented().size(), 0);
    m_pPresenter->answer(QStringLiteral("yes"));
    QTest::keyClick(table(), Qt::Key_Delete);
    // One question covers both selected cards.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(lessonQuestions(m_nouns), (QStringList{"Nomen q0", "Nomen q2", "Nomen q4"}));
    QCOMPARE(table()->model()->rowCount(), 3);
}

void TestKVMyLessonsCommands::insertionFollowsTheRowSelectedLast()
{
    reload();
    select(m_nouns);
    // Row 1 is selected last, so the new card belongs at index 2. Going by the lowest selected row
    // in the table, row 3, it would land at index 4.
    selectRows({3, 1});
    table()->menuActionAddFileCard();
    // A new card has no question yet, and an empty QString equals a null one in Qt.
    QCOMPARE(lessonQuestions(m_nouns).at(2), QString());
    QCOMPARE(lessonQuestions(m_nouns).size(), 6);
}

void TestKVMyLessonsCommands::addingInFavouriteModeLandsBehindTheSelectedCard()
{
    reload();
    select(m_nouns);
    KVLesson* lesson = KVMyLessonsGuiState::getInstance()->getCurrentLesson();
    // With positions 1 and 3 as favourites, table row 0 stands for lesson position 1. The two
    // numberings differ, and that is what the insertion has to translate.
    for (int position : {1, 3}) {
        KVFileCard* card = lesson->getFileCards().at(position);
        card->getFilecardUserdata()->setFavourite(true);
    }
    table()->fileCardsModel().currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
    QCOMPARE(table()->model()->rowCount(), 2);
    selectRows({0});
    table()->menuActionAddFileCard();
    // Behind the first favourite, "Nomen q1", in the lesson's own order.
    QCOMPARE(lessonQuestions(m_nouns), (QStringList{"Nomen q0", "Nomen q1", "", "Nomen q2", "Nomen q3", "Nomen q4"}));
    // The new card is shown among the favourites at once, behind the selected one, and becomes the
    // current row.
    QCOMPARE(table()->model()->rowCount(), 3);
    QCOMPARE(table()->currentIndex().row(), 1);
}

void TestKVMyLessonsCommands::pastingAmongSearchHitsAppendsToTheLesson()
{
    reload();
    select(m_verbs);
    selectRows({0});
    m_pPage->menuActionCopyFilecardSelection();
    select(m_nouns);
    m_pPage->searchFilecards(QStringLiteral("Nomen q"), KVMainviewNamespace::SearchQuestion);
    QCOMPARE(table()->model()->rowCount(), 5);
    selectRows({1});
    m_pPage->menuActionPasteFilecard();
    // The pasted card appears in the table although its question, "Verben q0", does not contain
    // the search text.
    QCOMPARE(table()->model()->rowCount(), 6);
    // The selected hit in row 1 does not decide the place; the card goes to the end of the lesson.
    QCOMPARE(lessonQuestions(m_nouns), (QStringList{"Nomen q0", "Nomen q1", "Nomen q2", "Nomen q3", "Nomen q4", "Verben q0"}));
    // The source lesson keeps its three cards, so pasting copies and does not move.
    QCOMPARE(lessonQuestions(m_verbs).size(), 3);
}

void TestKVMyLessonsCommands::copyLimit_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("copied");
    QTest::newRow("1000 rows") << 1000 << true;
    QTest::newRow("1001 rows") << 1001 << false;
}

void TestKVMyLessonsCommands::copyLimit()
{
    QFETCH(int, rows);
    QFETCH(bool, copied);
    const int large = m_pData->addLesson(QStringLiteral("Groß"));
    m_pData->addCardRows(large, rows);
    reload();
    select(m_verbs);
    // Puts one known card into the buffer first. A refused copy can then be told from one that
    // emptied the buffer: the size stays 1 and the id stays the same.
    selectRows({2});
    m_pPage->menuActionCopyFilecardSelection();
    const QList<unsigned int> before = KVCopyPasteService::instance()->getFilecardIds();
    select(large);
    table()->selectAll();
    m_pPage->menuActionCopyFilecardSelection();
    const QList<unsigned int> after = KVCopyPasteService::instance()->getFilecardIds();
    QCOMPARE(after.size(), copied ? rows : 1);
    if (!copied) {
        QCOMPARE(after, before);
        QCOMPARE(m_pPresenter->presented().last().title, QStringLiteral("Höchstens 1000 Karteikarten"));
    }
}

void TestKVMyLessonsCommands::removedCardLeavesTheClipboard()
{
    reload();
    select(m_nouns);
    selectRows({1, 2});
    m_pPage->menuActionCopyFilecardSelection();
    QCOMPARE(KVCopyPasteService::instance()->getFilecardIds().size(), 2);
    selectRows({2});
    table()->setCurrentIndex(table()->model()->index(2, 0));
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionRemoveFilecard();
    // Only the removed card leaves the buffer; the other copied card, from row 1, stays.
    QCOMPARE(KVCopyPasteService::instance()->getFilecardIds().size(), 1);
}

void TestKVMyLessonsCommands::deletingALessonWithABufferedCardEmptiesTheClipboard()
{
    // The card sits two levels below Verben, under Regelmäßig, so deleting Verben has to reach the
    // whole subtree and not just its direct children.
    const int sub = m_pData->addLesson(QStringLiteral("Unregelmäßig"), m_regular);
    m_pData->addCards(sub, 1);
    reload();
    select(sub);
    selectRows({0});
    m_pPage->menuActionCopyFilecardSelection();
    select(m_nouns);
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionRemoveLesson();
    // Nomen has nothing to do with the copied card, so deleting it leaves the buffer alone.
    QCOMPARE(KVCopyPasteService::instance()->getFilecardIds().size(), 1);
    select(m_verbs);
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionRemoveLesson();
    QVERIFY(KVCopyPasteService::instance()->filecardBufferIsEmpty());
}

void TestKVMyLessonsCommands::selectionWhoseDeleteFailsStaysWhole()
{
    reload();
    select(m_nouns);
    const int kept = table()->fileCardsModel().fileCard(table()->model()->index(2, 0))->getID();
    // Removing a card sets its deleted column, which is where the trigger steps in, for the card
    // in row 2 only. In SQLite, RAISE(ABORT) undoes the failing statement but leaves the
    // transaction open, so keeping the card in row 1 as well depends on a rollback of the whole.
    QVERIFY(m_pData->database().execute(QStringLiteral(
        "CREATE TRIGGER keepCard BEFORE UPDATE OF deleted ON KVFileCard WHEN NEW.id = %1 "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END").arg(kept)));
    selectRows({1, 2});
    table()->setCurrentIndex(table()->model()->index(2, 0));
    selectRows({1, 2});
    m_pPresenter->answer(QStringLiteral("yes"));
    m_pPage->menuActionRemoveFilecard();
    // The selection goes in one transaction: the card that could go stays too.
    QCOMPARE(lessonQuestions(m_nouns), (QStringList{"Nomen q0", "Nomen q1", "Nomen q2", "Nomen q3", "Nomen q4"}));
    QCOMPARE(table()->model()->rowCount(), 5);
    QCOMPARE(m_pPresenter->presented().last().text,
             QStringLiteral("Nicht alle Karteikarten konnten gelöscht werden; sie bleiben erhalten."));
}

void TestKVMyLessonsCommands::orderStaysWholeAfterADeletion_data()
{
    QTest::addColumn<bool>("reloadBetween");
    QTest::newRow("at once") << false;
    QTest::newRow("loaded again in between") << true;
}

// The stored order after a deletion and a new card at the end is 0 to n - 1,
// each number once, in the table's order, for the next load and the server.
void TestKVMyLessonsCommands::orderStaysWholeAfterADeletion()
{
    QFETCH(bool, reloadBetween);
    // A sixth card, "Nomen q5", so that several cards stand behind the removed one and have to be
    // renumbered.
    m_pData->addCards(m_nouns, 1);
    reload();
    select(m_nouns);
    // Takes out "Nomen q2". The five cards left should be numbered 0 to 4, and the new card gets
    // 5.
    removeRow(2);
    if (reloadBetween) {
        reload();
        select(m_nouns);
    }
    // With no row selected the new card goes to the end; otherwise it would follow the selected
    // row.
    table()->selectionModel()->clearSelection();
    m_pPage->menuActionAddFileCard();
    const QStringList expected{"Nomen q0", "Nomen q1", "Nomen q3", "Nomen q4", "Nomen q5", ""};
    QCOMPARE(tableQuestions(), expected);
    QCOMPARE(storedOrderIds(m_nouns), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(lessonQuestions(m_nouns), expected);
    // Two more deletions and a card: the next load shows the table's order.
    removeRow(1);
    // Counted after the removal before it: the table then holds q0, q3, q4, q5 and the empty card,
    // so row 3 is q5. Four cards remain, and the added one makes the numbers 0 to 4.
    removeRow(3);
    table()->selectionModel()->clearSelection();
    m_pPage->menuActionAddFileCard();
    const QStringList shown = tableQuestions();
    QCOMPARE(storedOrderIds(m_nouns), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(lessonQuestions(m_nouns), shown);
    reload();
    select(m_nouns);
    // After a fresh load the table is built from the stored order, so equality shows that nothing
    // lived only in memory.
    QCOMPARE(tableQuestions(), shown);
}

// A renumbering the database refused is not taken for stored: the next
// change of the order writes it.
void TestKVMyLessonsCommands::refusedRenumberingIsWrittenWithTheNextOrder()
{
    reload();
    select(m_nouns);
    // The last of the three renumbered cards is refused, after the others were written.
    QVERIFY(m_pData->database().execute(QStringLiteral(
        "CREATE TRIGGER keepOrder BEFORE UPDATE OF orderID ON KVFileCard WHEN NEW.orderID = 3 "
        "BEGIN SELECT RAISE(ABORT, 'kept'); END")));
    // Without q1 the cards at 2, 3 and 4 should become 1, 2 and 3, and the trigger refuses the 3.
    removeRow(1);
    // The deletion holds, but the first two renumberings are taken back together with the third.
    QCOMPARE(storedOrderIds(m_nouns), (QList<int>{0, 2, 3, 4}));
    // The next order assigns the number 3 again, so the trigger has to be gone by then.
    QVERIFY(m_pData->database().execute(QStringLiteral("DROP TRIGGER keepOrder")));
    table()->selectionModel()->clearSelection();
    m_pPage->menuActionAddFileCard();
    // Had the page taken 1, 2 and 3 for stored, it could have written just the new card's 4 and
    // left 0, 2, 3, 4, 4.
    QCOMPARE(storedOrderIds(m_nouns), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(lessonQuestions(m_nouns), (QStringList{"Nomen q0", "Nomen q2", "Nomen q3", "Nomen q4", ""}));
}

// The include below is needed because the Q_OBJECT class is declared in this source file, so the
// code moc generates for it has to be compiled here.
KV_TEST_MAIN(TestKVMyLessonsCommands)
#include "tst_kvmylessonscommands.moc"
