/*
 * Runs Qt Test cases against a real SQL database and a my-lessons page that is set up anew for
 * each test. A typical test selects a lesson, takes the card objects behind the table's rows and
 * compares what they give with the same rows read by plain SQL. Other tests leave the page aside
 * and let the database facade list a lesson into a local lesson object. Rows changed by SQL reach
 * the page after a reload and a new selection, or through an explicit refresh, so the order of
 * these calls matters. Later tests also bound the memory of listed cards and inspect the query
 * plans of the opening.
 */
#include <algorithm>
#include <cstring>
#include <limits>

#include <malloc.h>

#include <QSqlError>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFileCardsTableModel.h"
#include "KVLesson.h"
#include "KVLearningMethod.h"
#include "KVLessonDeletionRun.h"
#include "KVLessonExchangeCommands.h"
#include "KVLogMessages.h"
#include "KVMultipleChoiceOption.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsPageFixture.h"
#include "KVMyLessonsPageTest.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVPeakMemory.h"
#include "KVStatementCount.h"
#include "KVScriptedDialogPresenter.h"
#include "KVStatementPlans.h"
#include "KVTableViewFilecards.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVWriteHold.h"
#include "Ui_KVMyLessonsView.h"

namespace {

// The statements that insert user-data rows.
bool insertsUserdata(const char* sql)
{
    // The blank after the table name is part of the match, so a table whose name merely begins the
    // same way is not counted. The comparison is case-sensitive and needs INSERT as the first
    // word.
    return std::strncmp(sql, "INSERT", 6) == 0 && std::strstr(sql, "INTO KVFilecardUserdata ") != nullptr;
}

// The process's resident bytes as the system counts them.
qint64 residentBytes()
{
    return KVPeakMemory().residentBytes();
}

// Bytes held by live allocations. Memory that was freed but is still kept by the allocator does
// not count, so the difference of two calls is what the code between them allocated and kept.
qint64 heapInUse()
{
    // uordblks covers the blocks in use inside the heap, hblkhd the large blocks that malloc maps
    // separately. Without the second, a big array, such as the one behind a long list, would be
    // missing from the sum.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// A state as its row holds it: box, active flag, learned time as written,
// cloud ID, changed flag, change time and row id.
QString stateText(const QVariantList& columns)
{
    // Both sides of a comparison go through text, so the number 4 from a card and a 4 that the
    // database driver returns as another type come out equal. A null column becomes an empty text
    // but keeps its place between the blanks.
    QStringList texts;
    for (const QVariant& column : columns)
        texts.append(column.toString());
    return texts.join(QLatin1Char(' '));
}

// The order of the values must be that of the columns storedStates() selects after the method id.
// The learned time is turned to UTC with milliseconds because the rows hold it that way, as in
// 2024-02-17T08:30:00.000Z.
QString stateText(const KVFilecardLearningMethod& state)
{
    return stateText({state.getCurrentBox(), int(state.isActive()),
                      state.getLastLearned().toUTC().toString(Qt::ISODateWithMs),
                      state.getFilecardLearningMethodCloudID(), int(state.isModified()),
                      state.getLastModifiedMSecondsSince1970(), state.getID()});
}

// Keyed by the learning method's id, so the order in which the card keeps its states has no
// influence on a comparison with storedStates().
QMap<int, QString> statesOf(KVFileCard& card)
{
    QMap<int, QString> states;
    for (const KVFilecardLearningMethod& state : card.getLearningMethod())
        states.insert(state.getLearningMethod().getID(), stateText(state));
    return states;
}

}

// A lesson shown on the my-lessons page lists its cards without their sides;
// whatever opens, copies, prints, shares, exports or stores a card gets it whole.
class TestKVMyLessonsRows : public KVMyLessonsPageTest
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each of
    // its data rows. A test may therefore delete rows or change states without restoring them.
    void init();
    void cleanup();

    void openingMakesTheUserdataOfTheOpenedCardOnly();
    void aFirstLoadOfListedUserdataMakesTheMissingRows();
    void openingLeavesTheCardsNotShownWithoutSides();
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once for
    // each row it added.
    void rowsShowTheStoredTexts_data();
    void rowsShowTheStoredTexts();
    void aListedCardOpensInFull();
    void aListedCardGivesEveryReaderItsStoredContent();
    void aChangeBeforeTheFirstReadIsKept();
    void aListedCardIsCopiedInFull();
    void aListedLessonIsPrintedInFull();
    void renumberingStoresOrderIdsOnly();
    void storeRefusesACardWithoutSides();
    void aListedCardKnowsItsType_data();
    void aListedCardKnowsItsType();
    void anUnreadableCardTakesNoChange();
    void learningDataIsSetWithoutTheSides();
    void learnedCardsShowTheirNewDataInTheirRowsOnly_data();
    void learnedCardsShowTheirNewDataInTheirRowsOnly();
    void aLessonWhoseUserdataCannotBeWrittenStillOpens();
    void userdataThatCannotBeWrittenIsMadeByALaterLoad();
    void eachMethodKeepsItsOwnState_data();
    void eachMethodKeepsItsOwnState();
    void listedStatesTakeLittleMemory();
    void openingReadsTheRowsFromIndexesAlone_data();
    void openingReadsTheRowsFromIndexesAlone();
    void rowsShowTheStateOfTheShownMethod_data();
    void rowsShowTheStateOfTheShownMethod();
    void aDeletedLessonGivesItsMemoryBack();
    void aListedCardTakesLittleMemory();
    void aFavouriteClickedOnAListedCardIsStoredInItsRow();
    void aCardWithSeveralUserdataAndStatesListsOnce_data();
    void aCardWithSeveralUserdataAndStatesListsOnce();

private:
    void addChoiceCard(int lessonId, int orderId);
    KVLesson* shownLesson() const;
    KVFileCard* cardAt(int row) const;
    QString stored(const QString& column, int cardId) const;
    int optionCount(int cardId) const;
    // Changes the database only: a page that already lists the lesson needs reload() and select()
    // to show the new states.
    void giveEachMethodItsOwnState(int lessonId);
    QMap<int, QString> storedStates(int cardId) const;
    QList<int> cardsWithUserdata(int lessonId) const;

    // Ids of the three lessons made by init(). This one has six cards: text cards with the order
    // ids 0 to 4 in the rows 0 to 4, then the multiple-choice card with order id 5 in row 5.
    int m_lesson = 0;
    int m_other = 0;
    // Four cards that have no user data rows after init(), which lets the tests see which action
    // makes them. The memory tests add their thousands of cards here too.
    int m_fresh = 0;
};

// The data has to be there before the page is shown and reloaded, since the page lists what the
// database holds at that moment. No lesson is selected here; the tests do that, because selecting
// already opens a card.
void TestKVMyLessonsRows::init()
{
    createData();
    m_lesson = m_pData->addLesson(QStringLiteral("Gross"));
    m_other = m_pData->addLesson(QStringLiteral("Andere"));
    m_pData->addCards(m_lesson, 5);
    addChoiceCard(m_lesson, 5);
    m_pData->addCards(m_other, 1);
    m_fresh = m_pData->addLesson(QStringLiteral("Neu"));
    m_pData->addCards(m_fresh, 4);
    showPage();
    reload();
}

void TestKVMyLessonsRows::cleanup()
{
    endPage();
}

// Stores a card with two options, blau before rot; the answer column of the table is expected to
// show the first. A failing QVERIFY leaves this helper only, not the function that called it.
void TestKVMyLessonsRows::addChoiceCard(int lessonId, int orderId)
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card.setTitle(QStringLiteral("Wahl"));
    card.setQuestion(QStringLiteral("Welche Farbe?"));
    card.setOrderId(orderId);
    for (const char* text : {"blau", "rot"}) {
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer(QString::fromLatin1(text));
        card.addOption(option);
    }
    QVERIFY(KVTestDatabase::facade()->storeFilecard(&card, lessonId));
}

KVLesson* TestKVMyLessonsRows::shownLesson() const
{
    return KVMyLessonsGuiState::getInstance()->getCurrentLesson();
}

// Gives the card behind a row in the table's present order, so the same row number can mean
// another card after sorting. Tests ask again after a reload instead of keeping the pointer.
KVFileCard* TestKVMyLessonsRows::cardAt(int row) const
{
    return table()->fileCardsModel().fileCard(table()->model()->index(row, 0));
}

// The column name is put into the statement as it is, so it must be a plain column of KVFileCard.
// The value comes back as text, which is why the tests compare an order id with "5" and not with
// 5.
QString TestKVMyLessonsRows::stored(const QString& column, int cardId) const
{
    return m_pData->database()
        .scalar(QStringLiteral("SELECT %1 FROM KVFileCard WHERE id = %2").arg(column).arg(cardId))
        .toString();
}

int TestKVMyLessonsRows::optionCount(int cardId) const
{
    return m_pData->database()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM KVFileCardMC WHERE file_id = %1").arg(cardId))
        .toInt();
}

// Box, active flag, learned time, cloud ID and change flag differ between the
// methods of a card and between cards, so that a state given to the wrong
// method or card shows.
void TestKVMyLessonsRows::giveEachMethodItsOwnState(int lessonId)
{
    QSqlQuery query(m_pData->database().connection());
    // For card 7 the methods 0, 1 and 2 get the boxes 2, 4 and 6, since 1 + (7 + 2 * 1) % 6 is 4.
    // Method 1 also gets cloud ID 701, learned time 2024-02-17T08:30:00.000Z, and is the one
    // marked active and changed. The day runs from 10 to 19, so the date is valid for any card id.
    // Cards without state rows stay without.
    QVERIFY2(query.exec(QStringLiteral(
                 "UPDATE KVFilecardLearningMethod SET currentBox = 1 + (fk_filecard + 2 * fk_learning_method_id) % 6, "
                 "active = fk_learning_method_id % 2, cloudID = 100 * fk_filecard + fk_learning_method_id, "
                 "lastLearned = '2024-0' || (fk_learning_method_id + 1) || '-1' || (fk_filecard % 10) || "
                 "'T08:30:00.000Z', changed = (fk_learning_method_id = 1), "
                 "object_changed_timestamp = 1700000000000 + fk_learning_method_id "
                 "WHERE fk_filecard IN (SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1)")
                             .arg(lessonId)),
             qPrintable(query.lastError().text()));
}

// Reads the states past all card objects, as the reference for statesOf(). A card without state
// rows gives an empty map.
QMap<int, QString> TestKVMyLessonsRows::storedStates(int cardId) const
{
    QSqlQuery query(m_pData->database().connection());
    query.exec(QStringLiteral("SELECT fk_learning_method_id, currentBox, active, lastLearned, cloudID, changed, "
                              "object_changed_timestamp, id FROM KVFilecardLearningMethod WHERE fk_filecard = %1")
                   .arg(cardId));
    QMap<int, QString> states;
    while (query.next()) {
        QVariantList columns;
        // Column 0 is the method id and becomes the key; the columns 1 to 7 follow the order
        // stateText() expects.
        for (int column = 1; column <= 7; ++column)
            columns.append(query.value(column));
        states.insert(query.value(0).toInt(), stateText(columns));
    }
    return states;
}

// A card with several user data rows is listed once, a card with none not at all. The result is
// ordered by card id, not by position in the lesson, so an expected list has to be sorted the same
// way.
QList<int> TestKVMyLessonsRows::cardsWithUserdata(int lessonId) const
{
    QSqlQuery query(m_pData->database().connection());
    query.exec(QStringLiteral("SELECT DISTINCT u.fk_filecard FROM KVFilecardUserdata u JOIN KVFileCard c "
                              "ON c.id = u.fk_filecard WHERE c.fk_lesson_filecard = %1 ORDER BY u.fk_filecard")
                   .arg(lessonId));
    QList<int> cards;
    while (query.next())
        cards.append(query.value(0).toInt());
    return cards;
}

// Listing reads the favourite flags only; the card opened in the editor is
// the first whose user data is loaded, and the only one given a row.
void TestKVMyLessonsRows::openingMakesTheUserdataOfTheOpenedCardOnly()
{
    // The counter is set up before the selection, because selecting the lesson opens row 0 and
    // that is what writes the row.
    const KVStatementCount inserts(m_pData->database().connection(), insertsUserdata);
    select(m_fresh);
    QCOMPARE(inserts.count(), 1);
    QCOMPARE(cardsWithUserdata(m_fresh), QList<int>{cardAt(0)->getID()});
    // The object in memory must carry the id of the stored row; with an id of 0 it would count as
    // user data without a row.
    QCOMPARE(cardAt(0)->getFilecardUserdata()->getID(),
             m_pData->database()
                 .scalar(QStringLiteral("SELECT id FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(cardAt(0)->getID()))
                 .toInt());
}

// A note hangs on its user data's row: whatever loads a listed card's user
// data finds it stored.
void TestKVMyLessonsRows::aFirstLoadOfListedUserdataMakesTheMissingRows()
{
    // The selection already gives row 0 its user data row, so the call below meets one card with a
    // row and three without, and has to add the missing ones without doubling the first.
    select(m_fresh);
    QList<KVFileCard*> cards;
    QList<int> ids;
    for (int row = 0; row < 4; ++row) {
        cards.append(cardAt(row));
        ids.append(cardAt(row)->getID());
    }
    // cardsWithUserdata() returns ids in ascending order, while these were gathered in the order
    // of the rows.
    std::sort(ids.begin(), ids.end());
    QVERIFY(KVTestDatabase::facade()->loadFilecardUserdataOfListed(cards));
    QCOMPARE(cardsWithUserdata(m_fresh), ids);
    // Counting starts after the first load, so the inserts that load makes are left out. From here
    // on, neither reading the user data nor listing and loading the cards again may insert
    // anything.
    const KVStatementCount inserts(m_pData->database().connection(), insertsUserdata);
    for (KVFileCard* card : qAsConst(cards)) {
        QVERIFY(card->getFilecardUserdata()->getID() > 0);
        QCOMPARE(m_pData->database()
                     .scalar(QStringLiteral("SELECT fk_filecard FROM KVFilecardUserdata WHERE id = %1")
                                 .arg(card->getFilecardUserdata()->getID()))
                     .toInt(),
                 card->getID());
    }
    // The new listing reads the lesson from the database again. Row 0 gets its user data through
    // the selection, the rows 1 to 3 through the explicit load, and both find the rows stored
    // before.
    reload();
    select(m_fresh);
    QVERIFY(KVTestDatabase::facade()->loadFilecardUserdataOfListed({cardAt(1), cardAt(2), cardAt(3)}));
    QCOMPARE(inserts.count(), 0);
    QCOMPARE(cardsWithUserdata(m_fresh), ids);
}

void TestKVMyLessonsRows::openingLeavesTheCardsNotShownWithoutSides()
{
    select(m_lesson);
    QCOMPARE(table()->model()->rowCount(), 6);
    // Row 0 is current and open in the editor.
    QVERIFY(cardAt(0)->sidesLoaded());
    for (int row = 1; row < 6; ++row)
        QVERIFY(!cardAt(row)->sidesLoaded());
}

void TestKVMyLessonsRows::rowsShowTheStoredTexts_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("shown");
    QTest::newRow("question") << 3 << int(KVFileCardsTableModel::ColumnQuestion) << QVariant(QStringLiteral("Gross q3"));
    QTest::newRow("answer") << 3 << int(KVFileCardsTableModel::ColumnAnswer) << QVariant(QStringLiteral("a3"));
    // A multiple-choice card shows its first option in the answer column, here the one added first
    // by addChoiceCard().
    QTest::newRow("first option") << 5 << int(KVFileCardsTableModel::ColumnAnswer) << QVariant(QStringLiteral("blau"));
    // Order ids count from 0 and the shown position from 1, so the card with order id 4 shows 5.
    QTest::newRow("position") << 4 << int(KVFileCardsTableModel::ColumnPosition) << QVariant(5);
}

void TestKVMyLessonsRows::rowsShowTheStoredTexts()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QVariant, shown);
    select(m_lesson);
    // Reading a cell's text must not load the card: the check after it would fail if the model
    // fetched the text through the card's own getters, and drawing the table would then load the
    // sides of the drawn cards.
    QCOMPARE(table()->model()->data(table()->model()->index(row, column), Qt::DisplayRole), shown);
    QVERIFY(!cardAt(row)->sidesLoaded());
}

void TestKVMyLessonsRows::aListedCardOpensInFull()
{
    select(m_lesson);
    table()->selectRow(5);
    KVFileCard* card = KVMyLessonsGuiState::getInstance()->getCurrentFilecard();
    // The pointers are compared, not the contents: opening fills the listed object in place, so
    // the table and the editor work on one and the same card.
    QCOMPARE(card, cardAt(5));
    QVERIFY(card->sidesLoaded());
    QCOMPARE(card->getQuestion(), stored(QStringLiteral("question"), card->getID()));
    QCOMPARE(card->getTitle(), QStringLiteral("Wahl"));
    QCOMPARE(card->getOptions_const().size(), 2);
    QCOMPARE(card->getOrderId(), 5);
}

void TestKVMyLessonsRows::aListedCardGivesEveryReaderItsStoredContent()
{
    select(m_lesson);
    // Even through a const pointer the first getter that needs the sides loads them, as the two
    // checks of sidesLoaded() around getAnswer() show. Code that reads a listed card thus needs no
    // load of its own.
    const KVFileCard* card = cardAt(4);
    QVERIFY(!card->sidesLoaded());
    QCOMPARE(card->getAnswer(), stored(QStringLiteral("answer"), card->getID()));
    QVERIFY(card->sidesLoaded());
    QCOMPARE(card->getTitle(), QStringLiteral("4"));
    QCOMPARE(card->getOrderId(), 4);
}

// A change reads the card first: the stored sides, read later, would
// otherwise take the changed text's place.
void TestKVMyLessonsRows::aChangeBeforeTheFirstReadIsKept()
{
    select(m_lesson);
    KVFileCard* card = cardAt(3);
    QVERIFY(!card->sidesLoaded());
    card->setQuestion(QStringLiteral("<p>neu</p>"));
    QVERIFY(card->sidesLoaded());
    QCOMPARE(card->getQuestion(), QStringLiteral("<p>neu</p>"));
    // The answer was not touched by the change, so it must come from the database with the load
    // that setQuestion() triggered, while the question keeps its new text.
    QCOMPARE(card->getAnswer(), stored(QStringLiteral("answer"), card->getID()));
    QCOMPARE(card->getTitle(), QStringLiteral("3"));
}

void TestKVMyLessonsRows::aListedCardIsCopiedInFull()
{
    select(m_lesson);
    // Two rows at once: neither becomes the card open in the editor.
    QItemSelection rows(table()->model()->index(3, 0), table()->model()->index(3, 8));
    rows.merge(QItemSelection(table()->model()->index(5, 0), table()->model()->index(5, 8)), QItemSelectionModel::Select);
    // Replaces the selection with rows 3 and 5 in one step. The check that follows makes sure the
    // choice card still lacks its sides, since otherwise the copy would not have to fetch them.
    table()->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
    QVERIFY(!cardAt(5)->sidesLoaded());
    table()->menuActionCopyFilecardSelection();
    // Pasting puts the cards into the lesson that is shown, so the other lesson is selected
    // between copy and paste.
    select(m_other);
    table()->menuActionPasteFilecard();
    QSqlQuery query(m_pData->database().connection());
    // The pasted card is looked up in the database and not in the table, so that its question,
    // title and options are proved to be stored and not just held by an object.
    QVERIFY(query.exec(QStringLiteral("SELECT id, question, title FROM KVFileCard WHERE fk_lesson_filecard = %1 "
                                      "AND cardType = 1 AND deleted = 0")
                           .arg(m_other)));
    QVERIFY(query.next());
    QVERIFY(query.value(1).toString().contains(QStringLiteral("Welche Farbe?")));
    QCOMPARE(query.value(2).toString(), QStringLiteral("Wahl"));
    QCOMPARE(optionCount(query.value(0).toInt()), 2);
}

void TestKVMyLessonsRows::aListedLessonIsPrintedInFull()
{
    select(m_lesson);
    QVERIFY(!cardAt(3)->sidesLoaded());
    QList<KVFileCard*> cards;
    QStringList unreadable;
    // Row 3 was without sides just before, so sides found on it afterwards were loaded while the
    // list was built. The list covers the whole lesson, not a selection, hence the six cards.
    KVLessonExchangeCommands::buildListOfFilecardsToPrint(cards, *shownLesson(), unreadable);
    QCOMPARE(cards.size(), 6);
    QVERIFY(unreadable.isEmpty());
    for (const KVFileCard* card : cards)
        QVERIFY(card->sidesLoaded());
    QCOMPARE(cards.at(3)->getQuestion(), stored(QStringLiteral("question"), cards.at(3)->getID()));
    QCOMPARE(cards.at(5)->getOptions_const().size(), 2);
}

void TestKVMyLessonsRows::renumberingStoresOrderIdsOnly()
{
    select(m_lesson);
    KVFileCard* current = cardAt(0);
    const int currentId = current->getID();
    const QString storedQuestion = stored(QStringLiteral("question"), currentId);
    // An edit the editor has not stored stays out of the renumbering.
    current->setTitle(QStringLiteral("nicht gespeichert"));
    const int choiceId = cardAt(5)->getID();
    const QString choiceQuestion = stored(QStringLiteral("question"), choiceId);
    // Turning the order round moves the card with order id 0 to 5 and the choice card from 5 to 0.
    // Sorting changes the shown order; slotSaveSortOrder() then writes the new ids.
    table()->fileCardsModel().sort(KVFileCardsTableModel::ColumnPosition, Qt::DescendingOrder);
    table()->fileCardsModel().slotSaveSortOrder();
    QCOMPARE(stored(QStringLiteral("orderID"), currentId), QStringLiteral("5"));
    QCOMPARE(stored(QStringLiteral("orderID"), choiceId), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("changed"), choiceId), QStringLiteral("1"));
    // The database still has the title 0 although the object in memory carries another one, so the
    // renumbering wrote no other field of the edited card.
    QCOMPARE(stored(QStringLiteral("title"), currentId), QStringLiteral("0"));
    QCOMPARE(stored(QStringLiteral("question"), currentId), storedQuestion);
    QCOMPARE(stored(QStringLiteral("question"), choiceId), choiceQuestion);
    QCOMPARE(optionCount(choiceId), 2);
    // After the sort, row 0 is the choice card that used to be in row 5. Its new order id was
    // stored without loading its sides.
    QVERIFY(!cardAt(0)->sidesLoaded());
}

void TestKVMyLessonsRows::storeRefusesACardWithoutSides()
{
    select(m_lesson);
    KVFileCard* card = cardAt(5);
    QVERIFY(!card->sidesLoaded());
    const QString question = stored(QStringLiteral("question"), card->getID());
    KVLogMessages log;
    // The card is marked as changed so that the refusal cannot be mistaken for a store with
    // nothing to write. Setting the mark does not load the sides.
    card->setModified(true);
    QVERIFY(!KVTestDatabase::facade()->storeFilecard(card, m_lesson));
    // The list form has to refuse as well. Both of its cards are listed without sides, and the
    // checks below show that the stored question and the two options outlast the attempts.
    QVERIFY(!KVTestDatabase::facade()->storeFilecard(QList<KVFileCard*>{cardAt(1), card}, m_lesson, true));
    QVERIFY(log.text().contains(QStringLiteral("without its sides")));
    QVERIFY(!card->sidesLoaded());
    QCOMPARE(stored(QStringLiteral("question"), card->getID()), question);
    QCOMPARE(optionCount(card->getID()), 2);
}

void TestKVMyLessonsRows::aListedCardKnowsItsType_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("type");
    QTest::newRow("multiple choice") << 5 << int(KVConnection::FilecardTypeMultipleChoice);
    QTest::newRow("text") << 2 << int(KVConnection::FilecardTypeText);
}

// Listed as the table lists them, before any row is drawn.
void TestKVMyLessonsRows::aListedCardKnowsItsType()
{
    QFETCH(int, position);
    QFETCH(int, type);
    // A lesson object of the test's own keeps the table out of it: no view draws the cards, so
    // nothing but the listing can have told them their type.
    KVLesson lesson;
    lesson.setID(m_lesson);
    QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&lesson, KVOptionController::getLearningMethod()));
    const KVFileCard* card = lesson.getFileCards().at(position);
    QVERIFY(!card->sidesLoaded());
    QCOMPARE(int(card->getFilecardType()), type);
    QVERIFY(!card->getVocabCard());
    // A second copy of the same card, loaded in full, gives the values the listed card must match
    // for JSON.
    KVFileCard whole;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(card->getID(), whole));
    QCOMPARE(card->getFilecardTypeForJSON(), whole.getFilecardTypeForJSON());
    QCOMPARE(card->getDisplayTypeForJSON(), whole.getDisplayTypeForJSON());
}

// Its row is gone after the lesson was listed: the card stays listed-only
// and a change is refused, not kept in a card no store takes.
void TestKVMyLessonsRows::anUnreadableCardTakesNoChange()
{
    select(m_lesson);
    KVFileCard* card = cardAt(3);
    QVERIFY(!card->sidesLoaded());
    QSqlQuery query(m_pData->database().connection());
    QVERIFY(query.exec(QStringLiteral("DELETE FROM KVFileCard WHERE id = %1").arg(card->getID())));
    KVLogMessages log;
    // The setters need the sides, try to load them, and return false when the row is gone. The
    // getters below then give an empty text, and the failed read is logged.
    QVERIFY(!card->setQuestion(QStringLiteral("<p>neu</p>")));
    QVERIFY(!card->setTitle(QStringLiteral("neu")));
    QVERIFY(!card->sidesLoaded());
    QCOMPARE(card->getQuestion(), QString());
    QCOMPARE(card->getTitle(), QString());
    QVERIFY2(log.text().contains(QStringLiteral("could not be read")), qPrintable(log.text()));
}

void TestKVMyLessonsRows::learningDataIsSetWithoutTheSides()
{
    select(m_lesson);
    KVFileCard* card = cardAt(4);
    QVERIFY(!card->sidesLoaded());
    QSqlQuery query(m_pData->database().connection());
    // Sets the box under all methods of the card, behind the page's back. The listed card takes
    // the new value over when the page is told to refresh it.
    QVERIFY(query.exec(QStringLiteral("UPDATE KVFilecardLearningMethod SET currentBox = 4 WHERE fk_filecard = %1")
                           .arg(card->getID())));
    m_pPage->refreshLearningDataOfCards({card->getID()});
    QVERIFY(!card->sidesLoaded());
    QCOMPARE(card->getBoxNr(KVLearningMethod::instanceLongTime()), 4);
}

void TestKVMyLessonsRows::learnedCardsShowTheirNewDataInTheirRowsOnly_data()
{
    QTest::addColumn<bool>("searched");
    QTest::newRow("lesson shown") << false;
    QTest::newRow("search hits shown") << true;
}

// Back from the learn page the learned cards show their stored boxes, and only
// their rows are announced: a large lesson is not laid out again.
void TestKVMyLessonsRows::learnedCardsShowTheirNewDataInTheirRowsOnly()
{
    QFETCH(bool, searched);
    select(m_lesson);
    KVFileCardsTableModel& model = table()->fileCardsModel();
    if (searched)
        model.fillWithSearchResults(QStringLiteral("Gross q"),
                                    KVMainviewNamespace::SearchFilters(KVMainviewNamespace::SearchAllLessons |
                                                                       KVMainviewNamespace::SearchQuestion));
    QVERIFY(model.rowCount() >= 5);
    // Row 3 is left out on purpose of the check: announcing the single range from 1 to 4 would
    // include it and make the comparison of the row sets fail.
    const QSet<int> learnedRows{1, 2, 4};
    QSet<int> learnedCards;
    QStringList ids;
    for (int row : learnedRows) {
        learnedCards.insert(cardAt(row)->getID());
        ids.append(QString::number(cardAt(row)->getID()));
    }
    QSqlQuery query(m_pData->database().connection());
    QVERIFY(query.exec(QStringLiteral("UPDATE KVFilecardLearningMethod SET currentBox = 4 WHERE fk_filecard IN (%1)")
                           .arg(ids.join(QLatin1Char(',')))));
    int layouts = 0;
    // The lambda refers to a local variable while the connection hangs on the test object, which
    // outlives this function. It has to be disconnected before the function returns.
    const QMetaObject::Connection layoutCount =
        connect(&model, &QAbstractItemModel::layoutChanged, this, [&layouts] { ++layouts; });
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    m_pPage->refreshLearningDataOfCards(learnedCards);
    disconnect(layoutCount);
    QCOMPARE(layouts, 0);
    QSet<int> announcedRows;
    // A change carries its top left and bottom right index. The announced columns must reach from
    // the box to the due column, or a view would leave some of the learning data undrawn.
    for (const QList<QVariant>& change : changes) {
        const QModelIndex first = change.at(0).toModelIndex();
        const QModelIndex last = change.at(1).toModelIndex();
        QVERIFY(first.column() <= KVFileCardsTableModel::ColumnBox);
        QVERIFY(last.column() >= KVFileCardsTableModel::ColumnDue);
        for (int row = first.row(); row <= last.row(); ++row)
            announcedRows.insert(row);
    }
    QCOMPARE(announcedRows, learnedRows);
    // The learned rows show box 4, and the others still show box 1, in which the test's cards
    // start.
    for (int row = 0; row < model.rowCount(); ++row)
        QCOMPARE(model.data(model.index(row, KVFileCardsTableModel::ColumnBox)).toInt(), learnedRows.contains(row) ? 4 : 1);
}

// An import holds the database: the cards without user data still list.
void TestKVMyLessonsRows::aLessonWhoseUserdataCannotBeWrittenStillOpens()
{
    KVLesson lesson;
    lesson.setID(m_fresh);
    {
        // The hold lasts to the end of this block, so the listing runs under it and the checks
        // after the block do not.
        KVWriteHold hold(m_pData->database().connection());
        QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&lesson, KVOptionController::getLearningMethod()));
    }
    QCOMPARE(lesson.getFileCards().size(), 4);
    QVERIFY(cardsWithUserdata(m_fresh).isEmpty());
}

// Under the hold a card's user data loads without its row, which the next
// load that can write makes.
void TestKVMyLessonsRows::userdataThatCannotBeWrittenIsMadeByALaterLoad()
{
    KVLogMessages log;
    KVLesson lesson;
    lesson.setID(m_fresh);
    QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&lesson, KVOptionController::getLearningMethod()));
    const QList<KVFileCard*> cards = lesson.getFileCards();
    {
        KVWriteHold hold(m_pData->database().connection());
        // The load reports success although no row could be written: a missing row is no reason to
        // withhold the user data. The log message and the id 0 below tell this case from a stored
        // one.
        QVERIFY(KVTestDatabase::facade()->loadFilecardUserdataOfListed(cards));
    }
    QVERIFY2(log.text().contains(QStringLiteral("could not be written")), qPrintable(log.text()));
    for (KVFileCard* card : cards)
        QCOMPARE(card->getFilecardUserdata()->getID(), 0);
    QVERIFY(cardsWithUserdata(m_fresh).isEmpty());
    // A second lesson object gets card objects of its own, which have not yet been given user data
    // without a row. Their load, made without the hold, writes the four rows.
    KVLesson later;
    later.setID(m_fresh);
    QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&later, KVOptionController::getLearningMethod()));
    QVERIFY(KVTestDatabase::facade()->loadFilecardUserdataOfListed(later.getFileCards()));
    QCOMPARE(cardsWithUserdata(m_fresh).size(), 4);
}

void TestKVMyLessonsRows::eachMethodKeepsItsOwnState_data()
{
    QTest::addColumn<QString>("use");
    // The value picks a branch in the test. "listed" matches none of them, so the card is compared
    // just as the table listed it.
    QTest::newRow("listed") << QStringLiteral("listed");
    QTest::newRow("opened and stored") << QStringLiteral("stored");
    QTest::newRow("moved to another box") << QStringLiteral("moved");
    QTest::newRow("loaded whole") << QStringLiteral("whole");
}

// The table lists a lesson's states as values and makes their records when
// a card is changed or stored: every method's state survives each way.
void TestKVMyLessonsRows::eachMethodKeepsItsOwnState()
{
    QFETCH(QString, use);
    giveEachMethodItsOwnState(m_lesson);
    // The states were changed by SQL after init() had loaded the page, so the lesson is listed
    // again before a card is taken.
    reload();
    select(m_lesson);
    KVFileCard* card = cardAt(4);
    // Read before the card is stored or moved, so it is the reference for both the object and the
    // database afterwards.
    const QMap<int, QString> stored = storedStates(card->getID());
    QCOMPARE(stored.size(), 3);
    // These getters give box, active flag and learned time, which are the first three parts of the
    // state's text. That is why the stored text is compared by its beginning.
    for (const KVLearningMethod& method : KVLearningMethod::getAllLearningMethods()) {
        QDateTime learned;
        card->getFilecardLearnMethodLastLearnedDate(method.getID(), learned);
        QVERIFY(stored.value(method.getID())
                    .startsWith(stateText({card->getBoxNr(method), int(card->getLearnEngineActivationStatus(method.getID())),
                                           learned.toUTC().toString(Qt::ISODateWithMs)})));
    }
    KVFileCard whole;
    KVFileCard* reader = card;
    int movedMethod = -1;
    if (use == QLatin1String("stored")) {
        // Storing refuses a card without its sides, so they are loaded first.
        QVERIFY(KVTestDatabase::facade()->loadFilecardSides({card}));
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, m_lesson));
    } else if (use == QLatin1String("moved")) {
        movedMethod = KVOptionController::getLearningMethod().getID();
        table()->moveFilecardToBox(card, 6);
    } else if (use == QLatin1String("whole")) {
        QVERIFY(KVTestDatabase::facade()->loadFilecard(card->getID(), whole));
        reader = &whole;
    }
    QMap<int, QString> inCard = statesOf(*reader);
    QMap<int, QString> afterwards = storedStates(card->getID());
    if (movedMethod >= 0) {
        // Box, changed flag and change time of the moved state are new, the rest stays.
        const QStringList was = stored.value(movedMethod).split(QLatin1Char(' '));
        // The old text is split at its blanks, of which the learned time has none: index 1 is the
        // active flag, 2 the learned time, 3 the cloud ID. The expected text ends with the changed
        // flag, as the new change time cannot be foretold.
        const QString moved = stateText({6, was.at(1), was.at(2), was.at(3), 1});
        // take() removes the moved state from the map, so the remaining states can be compared as
        // a whole, row ids included.
        QVERIFY2(afterwards.take(movedMethod).startsWith(moved), qPrintable(moved));
        QVERIFY(inCard.take(movedMethod).startsWith(moved));
    }
    QMap<int, QString> others = stored;
    // In the uses without a move the id is -1, which is no key of the map, and nothing is removed.
    others.remove(movedMethod);
    QCOMPARE(inCard, others);
    QCOMPARE(afterwards, others);
}

// A listed lesson keeps the state the table shows of every card in the card
// itself: three business objects, or three values, a card would take several
// times the memory.
void TestKVMyLessonsRows::listedStatesTakeLittleMemory()
{
    const int cards = 1000;
    const int withStates = m_fresh;
    const int withoutStates = m_other;
    m_pData->addCardRows(withStates, cards);
    m_pData->addCardRows(withoutStates, cards);
    QSqlQuery query(m_pData->database().connection());
    // Each card of the lesson that has no state yet is paired with the methods 0, 1 and 2, which
    // gives it three rows in box 2. NOT EXISTS passes over the cards from init(), which have their
    // states already.
    QVERIFY(query.exec(QStringLiteral(
        "INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, fk_learning_method_id, active, "
        "cloudID, object_changed_timestamp, deleted, changed) SELECT c.id, 2, '2024-01-01T00:00:00.000Z', m.method, 1, "
        "0, 1, 0, 0 FROM KVFileCard c, (SELECT 0 AS method UNION ALL SELECT 1 UNION ALL SELECT 2) m "
        "WHERE c.fk_lesson_filecard = %1 AND NOT EXISTS (SELECT 1 FROM KVFilecardLearningMethod s "
        "WHERE s.fk_filecard = c.id)").arg(withStates)));
    // The second pass overwrites the figures of the first, so memory taken just once does not
    // enter the result.
    QHash<int, qint64> grown;
    for (int pass = 0; pass < 2; ++pass) {
        for (int lessonId : {withStates, withoutStates}) {
            KVLesson lesson;
            lesson.setID(lessonId);
            const qint64 before = heapInUse();
            QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&lesson, KVOptionController::getLearningMethod()));
            // The first pass makes the user data and warms the statements.
            grown.insert(lessonId, heapInUse() - before);
            QVERIFY(lesson.getFileCards().size() > cards);
            // Proves that the states were really listed; the measured difference would otherwise
            // be small for the wrong reason.
            if (lessonId == withStates)
                QCOMPARE(lesson.getFileCards().last()->getBoxNr(KVOptionController::getLearningMethod()), 2);
        }
    }
    // Both lessons have about the same number of cards, so the cost of the cards themselves
    // cancels out and the cost of their states is left. A difference of 32000 bytes, for example,
    // gives 32 bytes a card.
    const qint64 perCard = (grown.value(withStates) - grown.value(withoutStates)) / cards;
    QVERIFY2(perCard < 64, qPrintable(QStringLiteral("%1 bytes a card").arg(perCard)));
}

void TestKVMyLessonsRows::openingReadsTheRowsFromIndexesAlone_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("cards") << QStringLiteral("KVFileCard");
    QTest::newRow("learning states") << QStringLiteral("KVFilecardLearningMethod");
}

// The first opening of a large lesson reads the cards' order and their state
// under the shown method from indexes that hold them, not the card rows with
// their sides or the rows of the state table; a drawn row is read by its id.
void TestKVMyLessonsRows::openingReadsTheRowsFromIndexesAlone()
{
    QFETCH(QString, table);
    // Keeps the statements that pick a lesson's cards through a bound value. The filter is by
    // text: rewording that condition in the queries leaves nothing to check, which the test for an
    // empty list catches.
    KVStatementPlans statements(m_pData->database().connection(), [](const QString& sql) {
        return sql.contains(QLatin1String("fk_lesson_filecard = ?"));
    });
    select(m_fresh);
    QVERIFY(!statements.texts().isEmpty());
    // The blank at the end keeps a longer table name with the same beginning from matching.
    const QString read = QStringLiteral("TABLE %1 ").arg(table);
    for (const QString& text : statements.texts()) {
        const QStringList plan = statements.planOf(text);
        for (const QString& line : plan) {
            // Lines that begin with SCAN are passed over. Any other access to the table must use a
            // covering index, which answers without touching the table's row, or the primary key.
            if (line.contains(read) && !line.startsWith(QLatin1String("SCAN")))
                QVERIFY2(line.contains(QLatin1String("COVERING INDEX")) || line.contains(QLatin1String("PRIMARY KEY")),
                         qPrintable(text + QLatin1Char('\n') + plan.join(QLatin1Char('\n'))));
        }
    }
}

void TestKVMyLessonsRows::rowsShowTheStateOfTheShownMethod_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("random") << int(KVLearningMethod::RandomId);
    QTest::newRow("long-time") << int(KVLearningMethod::LongTimeId);
    QTest::newRow("sequence") << int(KVLearningMethod::SequenceId);
}

// Every method's state differs; one card has a second state under each
// method (its first, by id, is its state) and one has none. The rows show
// the box, learned and due columns of the whole cards, opened under the
// method or switched to it with the lesson open.
void TestKVMyLessonsRows::rowsShowTheStateOfTheShownMethod()
{
    QFETCH(int, method);
    giveEachMethodItsOwnState(m_lesson);
    QSqlQuery query(m_pData->database().connection());
    // Ends with the ORDER BY, so that the statements below can add a LIMIT to it and name one card
    // by its position in the lesson.
    const QString cards = QStringLiteral("SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1 ORDER BY orderID")
                              .arg(m_lesson);
    // The copies get higher row ids than the states they repeat, and box 6 with a date in 2023, so
    // picking the later row would show in the box or date columns.
    QVERIFY(query.exec(QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                                      "fk_learning_method_id, active, cloudID, object_changed_timestamp, deleted, changed) "
                                      "SELECT fk_filecard, 6, '2023-05-05T10:00:00.000Z', fk_learning_method_id, 1, 0, 0, "
                                      "0, 0 FROM KVFilecardLearningMethod WHERE fk_filecard = (%1 LIMIT 1)")
                           .arg(cards)));
    QVERIFY(query.exec(QStringLiteral("DELETE FROM KVFilecardLearningMethod WHERE fk_filecard = (%1 LIMIT 1 OFFSET 2)")
                           .arg(cards)));
    for (bool switched : {false, true}) {
        // In the second round the lesson is opened under the next method, with 2 followed by 0,
        // and then switched. For method 2 the page opens under method 0 and changes to 2.
        const int opened = switched ? (method + 1) % 3 : method;
        // The option alone does not reach the table; learningMethodChanged() tells it. Both come
        // before the reload, so the lesson is listed under this method from the start.
        KVOptionController::setLearnEngineMode(opened);
        table()->learningMethodChanged(KVOptionController::getLearningMethod());
        reload();
        select(m_lesson);
        if (switched) {
            KVOptionController::setLearnEngineMode(method);
            table()->learningMethodChanged(KVOptionController::getLearningMethod());
        }
        const KVFileCardsTableModel& model = table()->fileCardsModel();
        QCOMPARE(model.rowCount(), 6);
        for (int row = 0; row < model.rowCount(); ++row) {
            // A second model holding just this card, loaded in full, computes the expected cells.
            // Its card is in row 0 whatever the row in the page's table, and the method is set
            // before the model is filled.
            KVFileCardsTableModel whole;
            KVLesson lesson;
            KVFileCard* card = new KVFileCard(&lesson);
            QVERIFY(KVTestDatabase::facade()->loadFilecard(cardAt(row)->getID(), *card));
            lesson.addFilecard(card);
            whole.learningMethodChanged(KVLearningMethod(method));
            whole.fillWithLesson(&lesson);
            for (int column : {int(KVFileCardsTableModel::ColumnBox), int(KVFileCardsTableModel::ColumnLastLearned),
                               int(KVFileCardsTableModel::ColumnDue)})
                QCOMPARE(model.data(model.index(row, column)), whole.data(whole.index(0, column)));
        }
    }
}

// The memory a large lesson's cards held goes back to the system when the
// lesson is deleted on the page, not only to the heap for later use.
void TestKVMyLessonsRows::aDeletedLessonGivesItsMemoryBack()
{
#ifdef __SANITIZE_ADDRESS__
    QSKIP("The sanitizer's allocator keeps freed memory mapped, and its shadow of it: the resident "
          "size does not show what a deletion gives back");
#endif
    const int cards = 40000;
    m_pData->addCardRows(m_fresh, cards);
    // The delay is a static setting that outlasts this test. It is put back right after the
    // deletion, before any check could end the function early.
    KVLessonDeletionRun::setProgressDelay(std::numeric_limits<int>::max());
    // Hands the heap's free memory back first. The lesson could otherwise be loaded into space
    // left by earlier work, and the resident size would hardly grow.
    malloc_trim(0);
    const qint64 before = residentBytes();
    select(m_fresh);
    const qint64 open = residentBytes();
    // The answer is laid ready before the action, which asks for it while it runs.
    m_pPresenter->answer(QStringLiteral("yes"));
    tree()->slotMenuActionRemoveLesson();
    KVLessonDeletionRun::setProgressDelay(KVLessonDeletionRun::defaultProgressDelay());
    QVERIFY(!lessonIndex(m_fresh).isValid());
    const qint64 deleted = residentBytes();
    const QString figures = QStringLiteral("%1 bytes before, %2 open, %3 after the deletion").arg(before).arg(open).arg(deleted);
    // The growth must exceed 40000 * 256 = 10240000 bytes. Without a clear rise, the next check
    // would compare noise.
    QVERIFY2(open - before > qint64(cards) * 256, qPrintable(figures));
    // More than half of the growth has to be gone: if opening added 20 MB, less than 10 MB of it
    // may remain.
    QVERIFY2(deleted - before < (open - before) / 2, qPrintable(figures));
}

// A listed card holds its row's order, favourite flag and shown state
// itself, and a table row is a pointer: no user data, state list or Qt
// object of their own.
void TestKVMyLessonsRows::aListedCardTakesLittleMemory()
{
    const int cards = 20000;
    m_pData->addCardRows(m_fresh, cards);
    KVLesson lesson;
    lesson.setID(m_fresh);
    KVFileCardsTableModel model;
    malloc_trim(0);
    // Taken after the lesson and the model exist but before they are filled, so the figure covers
    // the cards and the table's rows and leaves out the empty objects.
    const qint64 before = heapInUse();
    QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&lesson, KVOptionController::getLearningMethod()));
    model.fillWithLesson(&lesson);
    const qint64 perCard = (heapInUse() - before) / cards;
    // The four extra cards are those from init(). They are part of the measured memory too, but
    // spread over 20000 cards they hardly change the quotient.
    QCOMPARE(model.rowCount(), cards + 4);
    QVERIFY2(perCard < 560, qPrintable(QStringLiteral("%1 bytes a card").arg(perCard)));
}

// The click reads the card's user data row made at the opening and stores
// the flag there: the card keeps one row, with its id, and shows the flag.
void TestKVMyLessonsRows::aFavouriteClickedOnAListedCardIsStoredInItsRow()
{
    select(m_fresh);
    KVFileCard* card = cardAt(2);
    // The first arg() fills the column or expression, the second the card id.
    const QString rowsOfCard = QStringLiteral("SELECT %1 FROM KVFilecardUserdata WHERE fk_filecard = %2");
    QVERIFY(!card->isFavourite());
    const QRect cell = table()->visualRect(table()->model()->index(2, KVFileCardsTableModel::ColumnFavourite));
    // A real click on the viewport, so the path from the view to the stored flag is tested, not
    // just the card's setter.
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QVERIFY(card->isFavourite());
    // Whether the click finds a row or has to make one, the card must end up with exactly one, and
    // the object must carry that row's id.
    QCOMPARE(m_pData->database().scalar(rowsOfCard.arg(QStringLiteral("COUNT(*)")).arg(card->getID())).toInt(), 1);
    const int rowId = m_pData->database().scalar(rowsOfCard.arg(QStringLiteral("id")).arg(card->getID())).toInt();
    QVERIFY(rowId > 0);
    QCOMPARE(m_pData->database().scalar(rowsOfCard.arg(QStringLiteral("favourite")).arg(card->getID())).toInt(), 1);
    QCOMPARE(card->getFilecardUserdata()->getID(), rowId);
    KVFileCardsTableModel& model = table()->fileCardsModel();
    // The filter must find the card by its new flag without a reload, and give the same object as
    // before.
    model.currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.fileCard(model.index(0, 0)), card);
    model.currentModelModeChanged(KVMainviewNamespace::AllFilecards);
}

void TestKVMyLessonsRows::aCardWithSeveralUserdataAndStatesListsOnce_data()
{
    QTest::addColumn<bool>("firstIsFavourite");
    QTest::newRow("first favourite") << true;
    QTest::newRow("second favourite") << false;
}

// Two user data rows and two states of one card under the shown method meet
// in four rows of the read: the table lists the card once, with the
// favourite flag its whole card shows (its first row by id).
void TestKVMyLessonsRows::aCardWithSeveralUserdataAndStatesListsOnce()
{
    QFETCH(bool, firstIsFavourite);
    giveEachMethodItsOwnState(m_lesson);
    const int cardId = m_pData->database()
                           .scalar(QStringLiteral("SELECT id FROM KVFileCard WHERE fk_lesson_filecard = %1 "
                                                  "ORDER BY orderID LIMIT 1 OFFSET 1")
                                       .arg(m_lesson))
                           .toInt();
    QSqlQuery query(m_pData->database().connection());
    QVERIFY(query.exec(QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                                      "fk_learning_method_id, active, cloudID, object_changed_timestamp, deleted, changed) "
                                      "SELECT fk_filecard, 6, '2023-05-05T10:00:00.000Z', fk_learning_method_id, 1, 0, 0, "
                                      "0, 0 FROM KVFilecardLearningMethod WHERE fk_filecard = %1")
                           .arg(cardId)));
    // Clears the way for the loop below: the card then has just the two rows inserted there, and
    // the order of insertion decides which has the lower id.
    QVERIFY(query.exec(QStringLiteral("DELETE FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(cardId)));
    // Inserts the wanted flag first and its opposite second. For "second favourite" the first row
    // holds 0 and the second 1, and the card must not count as a favourite.
    for (bool favourite : {firstIsFavourite, !firstIsFavourite}) {
        QVERIFY(query.exec(QStringLiteral("INSERT INTO KVFilecardUserdata (cloudID, object_changed_timestamp, deleted, "
                                          "changed, favourite, fk_filecard) VALUES (0, 0, 0, 0, %1, %2)")
                               .arg(int(favourite))
                               .arg(cardId)));
    }
    reload();
    select(m_lesson);
    QCOMPARE(table()->fileCardsModel().rowCount(), 6);
    KVFileCard* listed = cardAt(1);
    QCOMPARE(listed->getID(), cardId);
    KVFileCard whole;
    QVERIFY(KVTestDatabase::facade()->loadFilecard(cardId, whole));
    // The whole card is checked against the expected flag before the listed one, so a failure
    // tells which of the two loads picked the wrong row.
    QCOMPARE(whole.isFavourite(), firstIsFavourite);
    QCOMPARE(listed->isFavourite(), firstIsFavourite);
    const KVLearningMethod shown = KVOptionController::getLearningMethod();
    QCOMPARE(listed->getBoxNr(shown), whole.getBoxNr(shown));
}

// The class with Q_OBJECT is declared in this source and not in a header, so the code moc
// generates for it is included after the class.
KV_TEST_MAIN(TestKVMyLessonsRows)
#include "tst_kvmylessonsrows.moc"
