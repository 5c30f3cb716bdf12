/*
 * Tests the table model that lists a lesson's cards: which rows it shows, how it sorts them, what
 * a drag carries and how a drop changes their order. Before each test, init() makes a lesson in a
 * test database, a model and a model tester that fails the running test on inconsistent model
 * signals. A test usually fills the model through addCards(), acts on it, and then compares three
 * views that must agree: the rows shown by data(), the lesson's own card list and the columns in
 * the database. Tests with a _data function run once for each row it adds.
 */
#include <QAbstractItemModelTester>
#include <QDataStream>
#include <QDateTime>
#include <QMimeData>
#include <QTest>

#include "KVDatabase.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileCardsTableModel.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVMultipleChoiceOption.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVScriptedDialogPresenter.h"
#include "KVTableViewItem.h"
#include "KVTestMain.h"
#include "texts/lessons-views.h"

class TestKVCardTableModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void favouriteModeCountsFavouritesOnly();
    void dates_data();
    void dates();
    void dragWritesEachRowOnce();
    void reorderDropMovesRowsBeforeTarget();
    void refusedDrops_data();
    void refusedDrops();
    void sortTable_data();
    void sortTable();
    void questionSortOrder_data();
    void questionSortOrder();
    void listOfOneCardIsNeverSorted();
    void heldRowsFollowTheirCards_data();
    void heldRowsFollowTheirCards();
    void insertedCardRenumbersTheLesson();
    void searchHitsAreReleasedWithTheCurrentCard();

private:
    // Appends to the lesson instead of replacing its cards, so calling it twice gives a longer
    // list. Each question also serves as the card's title, and the answer is the question followed
    // by " a", such as "q0 a".
    void addCards(const QStringList& questions);
    // Gives the questions in the order the model shows them, so it leaves out cards that the
    // present mode hides and follows any sorting.
    QStringList questionsInRows() const;
    // Reads an integer straight from the database, past the card in memory, to show that a change
    // was really written. The column goes into the SQL text as it stands, so it must be the name
    // of an existing column.
    int stored(const QString& column, const KVFileCard* card) const;

    KVLessonTreeFixture* m_pFixture = nullptr;
    KVLesson* m_pLesson = nullptr;
    KVFileCardsTableModel* m_pModel = nullptr;
    QAbstractItemModelTester* m_pTester = nullptr;
};

void TestKVCardTableModel::init()
{
    // Qt needs the argument types of the layout-change signals registered before it can queue such
    // signals or record them by type name.
    qRegisterMetaType<QList<QPersistentModelIndex>>();
    qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    m_pFixture = new KVLessonTreeFixture;
    m_pLesson = m_pFixture->addLesson(QStringLiteral("Vokabeln"));
    // The GUI state is a singleton that outlives a test, so each test has to put its own lesson
    // there.
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(m_pLesson);
    KVOptionController::setLearnEngineMode(1);
    m_pModel = new KVFileCardsTableModel;
    // The box and date tests give cards an entry for this same long-time method; with another
    // method set here, the model would not be looking at those entries.
    m_pModel->learningMethodChanged(KVLearningMethod::instanceLongTime());
    // Attached while the model is still empty, so the tester follows every later fill, insertion,
    // sort and change of mode.
    m_pTester = new QAbstractItemModelTester(m_pModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
}

void TestKVCardTableModel::cleanup()
{
    // Users go before what they use: the tester watches the model, and the model's items point to
    // cards of the fixture's lesson.
    delete m_pTester;
    delete m_pModel;
    delete m_pFixture;
}

void TestKVCardTableModel::addCards(const QStringList& questions)
{
    for (const QString& question : questions) {
        KVFileCard* card = m_pLesson->createFileCard(question, question, question + QStringLiteral(" a"), QString(), -1);
        // createFileCard() has already put the card in the list, so size minus one is its own
        // position: 0 for the first card, 1 for the second.
        card->setOrderId(m_pLesson->getFileCards().size() - 1);
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, m_pLesson->getID()));
    }
    // Gives every row a known start. A 1 that stored("changed", ...) reads later then comes from
    // the operation under test and not from storing the cards.
    m_pFixture->database().execute(QStringLiteral("UPDATE KVFilecard SET changed = 0"));
    m_pModel->fillWithLesson(m_pLesson);
}

QStringList TestKVCardTableModel::questionsInRows() const
{
    QStringList questions;
    for (int row = 0; row < m_pModel->rowCount(); ++row)
        questions.append(m_pModel->data(m_pModel->index(row, KVFileCardsTableModel::ColumnQuestion)).toString());
    return questions;
}

int TestKVCardTableModel::stored(const QString& column, const KVFileCard* card) const
{
    return m_pFixture->database()
        .scalar(QStringLiteral("SELECT %1 FROM KVFilecard WHERE id = %2").arg(column).arg(card->getID()))
        .toInt();
}

void TestKVCardTableModel::favouriteModeCountsFavouritesOnly()
{
    addCards({"q0", "q1", "q2", "q3", "q4", "q5"});
    m_pLesson->getFileCards().at(1)->getFilecardUserdata()->setFavourite(true);
    m_pLesson->getFileCards().at(4)->getFilecardUserdata()->setFavourite(true);
    // Rows are now counted among the favourites alone: q4 is at position 4 in the lesson but in
    // row 1 here, while q3 has no row and gets an invalid index.
    m_pModel->currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
    QCOMPARE(m_pModel->rowCount(), 2);
    QCOMPARE(questionsInRows(), (QStringList{"q1", "q4"}));
    QVERIFY(!m_pModel->index(2, 0).isValid());
    QCOMPARE(m_pModel->getFilecardIndexFromList(m_pLesson->getFileCards().at(4)).row(), 1);
    QVERIFY(!m_pModel->getFilecardIndexFromList(m_pLesson->getFileCards().at(3)).isValid());
    // The argument is a row among the favourites, not a position in the lesson, so 1 means the
    // second favourite, q4.
    QCOMPARE(m_pModel->getTableviewItemInFavouriteMode(1)->getFileCard(), m_pLesson->getFileCards().at(4));
    // The favourites mode only hides cards, so going back must bring all six rows again without
    // another fill.
    m_pModel->currentModelModeChanged(KVMainviewNamespace::AllFilecards);
    QCOMPARE(m_pModel->rowCount(), 6);
}

void TestKVCardTableModel::dates_data()
{
    QTest::addColumn<QDateTime>("lastLearned");
    QTest::addColumn<int>("box");
    QTest::addColumn<QVariant>("shownLastLearned");
    QTest::addColumn<QVariant>("due");
    // With the intervals set in dates(), 1 March 2024 plus 3 days is 4 March for box 2, and plus
    // 60 days is 30 April for box 6. The last learned value keeps its time of day, while the due
    // value is a plain date.
    const QDateTime march(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);
    QTest::newRow("never learned") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC) << 1 << QVariant("-") << QVariant("-");
    // Not the zero of the epoch but still shown as "-", so the model may not test for zero alone
    // when it decides that a card was never learned.
    QTest::newRow("1970") << QDateTime(QDate(1970, 6, 1), QTime(0, 0), Qt::UTC) << 2 << QVariant("-") << QVariant("-");
    QTest::newRow("box 2 after 3 days") << march << 2 << QVariant(march) << QVariant(march.date().addDays(3));
    QTest::newRow("box 6 after 60 days") << march << 6 << QVariant(march) << QVariant(march.date().addDays(60));
    // Expects an empty variant and not "-": this card has been learned, but the intervals set in
    // dates() begin with box 1.
    QTest::newRow("box 0 has no due date") << march << 0 << QVariant(march) << QVariant();
}

void TestKVCardTableModel::dates()
{
    QFETCH(QDateTime, lastLearned);
    QFETCH(int, box);
    QFETCH(QVariant, shownLastLearned);
    QFETCH(QVariant, due);
    // The six numbers are the days for boxes 1 to 6 in turn; the expected due dates in
    // dates_data() depend on them.
    KVOptionController::setDay(1, 3, 7, 14, 30, 60);
    // The card is made without storing it, since the three columns checked here are compared with
    // values set on the card in memory.
    KVFileCard* card = m_pLesson->createFileCard(QString(), QStringLiteral("q"), QStringLiteral("a"), QString(), -1);
    card->setLearningMethod({KVFilecardLearningMethod(box, lastLearned, KVLearningMethod::instanceLongTime(), true)});
    m_pModel->fillWithLesson(m_pLesson);
    QCOMPARE(m_pModel->data(m_pModel->index(0, KVFileCardsTableModel::ColumnLastLearned)), shownLastLearned);
    QCOMPARE(m_pModel->data(m_pModel->index(0, KVFileCardsTableModel::ColumnDue)), due);
    QCOMPARE(m_pModel->data(m_pModel->index(0, KVFileCardsTableModel::ColumnBox)).toInt(), box);
}

void TestKVCardTableModel::dragWritesEachRowOnce()
{
    addCards({"q0", "q1", "q2", "q3", "q4"});
    // Two cells of row 4 and one of row 1 are dragged. Several cells of a row must yield a single
    // entry, or the drop would move the same card twice. The caller owns the object that
    // mimeData() returns.
    QScopedPointer<QMimeData> data(
        m_pModel->mimeData({m_pModel->index(4, 3), m_pModel->index(4, 4), m_pModel->index(1, 3)}));
    const QByteArray payload = data->data(KVFileCardsTableModel::FilecardMimeType);
    // An entry is two 32-bit integers, the row and an identifier, so two rows take 2 * 8 = 16
    // bytes; a repeated row 4 would make it 24. The rows keep the order in which they were passed,
    // 4 before 1.
    QCOMPARE(payload.size(), 16);
    QDataStream stream(payload);
    qint32 first = 0, identifier = 0, second = 0;
    stream >> first >> identifier >> second;
    QCOMPARE(first, 4);
    QCOMPARE(second, 1);
    // Without a text form, a drag that ends over a text field offers it nothing to insert as text.
    QVERIFY(!data->hasText());
}

void TestKVCardTableModel::reorderDropMovesRowsBeforeTarget()
{
    addCards({"q0", "q1", "q2", "q3", "q4", "q5", "q6"});
    // A copy of the pointers, because the drop rearranges the lesson's own list and the old
    // positions are needed for the checks.
    const QList<KVFileCard*> before(m_pLesson->getFileCards().begin(), m_pLesson->getFileCards().end());
    QScopedPointer<QMimeData> data(m_pModel->mimeData({m_pModel->index(2, 0), m_pModel->index(5, 0)}));
    // Row and column -1 with a valid parent is how Qt reports a drop directly on a cell. Taking
    // out q2 and q5 leaves q0, q1, q3, q4, q6; both then go before the target q3, which gives q0,
    // q1, q2, q5, q3, q4, q6.
    QVERIFY(m_pModel->dropMimeData(data.data(), Qt::MoveAction, -1, -1, m_pModel->index(3, 0)));
    QCOMPARE(questionsInRows(), (QStringList{"q0", "q1", "q2", "q5", "q3", "q4", "q6"}));
    QCOMPARE(KVMyLessonsGuiState::getInstance()->getCurrentFilecard(), before.at(5));
    QCOMPARE(m_pLesson->getFileCards().at(3), before.at(5));
    // The entry at a new row is the old row of the card now there: position 3 holds 5, as q5 moved
    // up from row 5. Rows 3, 4 and 5 differ from their old rows and are marked as changed. q2 was
    // dragged too but ends in row 2 again, so it stays unmarked.
    const QList<int> formerRows{0, 1, 2, 5, 3, 4, 6};
    for (int row = 0; row < formerRows.size(); ++row) {
        const KVFileCard* card = before.at(formerRows.at(row));
        QCOMPARE(card->getOrderId(), row);
        QCOMPARE(stored("orderID", card), row);
        // Only cards whose place changed go to the next synchronisation.
        QCOMPARE(stored("changed", card), row != formerRows.at(row) ? 1 : 0);
    }
}

void TestKVCardTableModel::refusedDrops_data()
{
    QTest::addColumn<QString>("state");
    // The return value of dropMimeData(), which is not the same as success: a drop refused with a
    // message counts as handled although no row moves, while foreign data is turned down silently
    // with false.
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QString>("message");
    QTest::newRow("sorted") << "sorted" << true << KVLanguageText::ui(KVTextId::CardTableMoveRefusedWhileSorted);
    QTest::newRow("search results") << "search" << true << KVLanguageText::ui(KVTextId::CardTableMoveRefusedInSearch);
    QTest::newRow("another program's rows") << "foreign" << false << QString();
}

void TestKVCardTableModel::refusedDrops()
{
    QFETCH(QString, state);
    QFETCH(bool, handled);
    QFETCH(QString, message);
    addCards({"q0", "q1", "q2"});
    QScopedPointer<QMimeData> data(m_pModel->mimeData({m_pModel->index(0, 0)}));
    // Carries the same format and the same bytes as the model's own drag but in another object, so
    // the model cannot accept a drop on the strength of the payload alone.
    QMimeData foreign;
    foreign.setData(KVFileCardsTableModel::FilecardMimeType, data->data(KVFileCardsTableModel::FilecardMimeType));
    if (state == QLatin1String("sorted"))
        m_pModel->sort(3, Qt::DescendingOrder);
    if (state == QLatin1String("search"))
        m_pModel->fillWithSearchResults(QStringLiteral("q"), KVMainviewNamespace::SearchFilters(
                                                               KVMainviewNamespace::SearchQuestion));
    // Taken after the sort or search, because these change the rows themselves; only the drop must
    // leave them as they are.
    const QStringList rowsBefore = questionsInRows();
    // Has to exist before the drop, so that it receives the message the drop presents.
    KVScriptedDialogPresenter presenter;
    const QMimeData* offered = state == QLatin1String("foreign") ? &foreign : data.data();
    QCOMPARE(m_pModel->dropMimeData(offered, Qt::MoveAction, -1, -1, m_pModel->index(2, 0)), handled);
    QCOMPARE(questionsInRows(), rowsBefore);
    QCOMPARE(presenter.presented().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(presenter.presented().at(0).text, message);
}

void TestKVCardTableModel::sortTable_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("sortMode");
    // Cards: banana (text, box 1), Zebra (multiple choice "b"; favourite, box 2),
    // apple (cloze, box 2), Apple (vocabulary; favourite, box 1); all learned
    // on the same day; box 1 is due after 1 day, box 2 after 5.
    const QStringList stored{"banana", "Zebra", "apple", "Apple"};
    // Order 0 is Qt's ascending and 1 its descending. "apple" and "Apple" are equal without case,
    // so they keep their stored order, apple first, in this row and also in the descending one.
    QTest::newRow("question ascending ignores case") << 3 << 0 << QStringList{"apple", "Apple", "banana", "Zebra"} << true;
    QTest::newRow("question descending") << 3 << 1 << QStringList{"Zebra", "banana", "apple", "Apple"} << true;
    // The answers compared are "banana a", "b", "apple a" and "Apple a". "b" is the beginning of
    // "banana a" and so sorts before it, which puts Zebra third.
    QTest::newRow("answer of a multiple-choice card is its first option")
        << 4 << 0 << QStringList{"apple", "Apple", "Zebra", "banana"} << true;
    // Learned on 1 March, the cards in box 1 are due on 2 March and those in box 2 on 6 March.
    // Within a box the stored order remains, in both directions.
    QTest::newRow("due ascending") << 7 << 0 << QStringList{"banana", "Apple", "Zebra", "apple"} << true;
    QTest::newRow("due descending") << 7 << 1 << QStringList{"Zebra", "apple", "banana", "Apple"} << true;
    QTest::newRow("favourites first") << 2 << 0 << QStringList{"Zebra", "Apple", "banana", "apple"} << true;
    QTest::newRow("favourites last") << 2 << 1 << QStringList{"banana", "apple", "Zebra", "Apple"} << true;
    QTest::newRow("types ascending") << 8 << 0 << QStringList{"banana", "Zebra", "apple", "Apple"} << true;
    QTest::newRow("types descending") << 8 << 1 << QStringList{"Apple", "apple", "Zebra", "banana"} << true;
    // Columns 0 and -3 both leave the order alone but differ in the mode: 0 switches it on, -3
    // does not touch it. The mode matters beyond display, as a sorted table refuses reorder drops.
    QTest::newRow("column 0 only sets sort mode") << 0 << 0 << stored << true;
    QTest::newRow("-3 leaves sort mode") << -3 << 0 << stored << false;
}

void TestKVCardTableModel::sortTable()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, expected);
    QFETCH(bool, sortMode);
    KVOptionController::setDay(1, 5, 7, 14, 30, 60);
    addCards({"banana", "Zebra", "apple", "Apple"});
    const QList<KVConnection::FilecardType> types{
        KVConnection::FilecardTypeText, KVConnection::FilecardTypeMultipleChoice, KVConnection::FilecardTypeCloze,
        KVConnection::FilecardTypeVocabulary};
    const QList<int> boxes{1, 2, 2, 1};
    const QDateTime learned(QDate(2024, 3, 1), QTime(9, 0), Qt::UTC);
    // The model was filled before these changes, so the sort has to go by what the cards hold now
    // and not by values kept from the fill.
    for (int position = 0; position < 4; ++position) {
        KVFileCard* card = m_pLesson->getFileCards().at(position);
        card->setFilecardType(types.at(position));
        // Positions 1 and 3, Zebra and Apple, become favourites.
        card->getFilecardUserdata()->setFavourite(position % 2 == 1);
        card->setLearningMethod(
            {KVFilecardLearningMethod(boxes.at(position), learned, KVLearningMethod::instanceLongTime(), true)});
    }
    auto* option = new KVMultipleChoiceOption;
    option->setAnswer(QStringLiteral("b"));
    m_pLesson->getFileCards().at(1)->addOption(option);
    m_pModel->sort(column, Qt::SortOrder(order));
    QStringList titles;
    for (KVTableViewItem* item : m_pModel->items())
        titles.append(item->getFileCard()->getTitle());
    QCOMPARE(titles, expected);
    QCOMPARE(m_pModel->isInSortMode(), sortMode);
    // Column -2 restores the stored order and ends sort mode. The direction has no effect here:
    // banana comes first although descending is passed.
    m_pModel->sort(-2, Qt::DescendingOrder);
    QVERIFY(!m_pModel->isInSortMode());
    QCOMPARE(m_pModel->items().first()->getFileCard()->getTitle(), QStringLiteral("banana"));
}

void TestKVCardTableModel::questionSortOrder_data()
{
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<int>("order");
    // Read as "this row shows the card stored at that position": {1, 3, 0, 2} means that the
    // second stored card comes first.
    QTest::addColumn<QList<int>>("expected");
    // Each case twice: the cards with their sides in memory, and the cards
    // listed by their rows only, as the lessons page lists them.
    const auto addRows = [](const char* name, const QStringList& questions, int order, const QList<int>& expected) {
        QTest::newRow(QByteArray(name).append(", sides in memory").constData()) << questions << order << expected;
        // The marker travels as an extra first question instead of a column of its own;
        // questionSortOrder() must take it off before it adds the cards.
        QTest::newRow(QByteArray(name).append(", rows only").constData())
            << (QStringList{QStringLiteral("rows only")} + questions) << order << expected;
    };
    // Equal keys keep the list order in either direction.
    addRows("equal keys ascending", {"b", "a", "B", "A"}, 0, {1, 3, 0, 2});
    // Not the ascending result turned round, which would be {2, 0, 3, 1}: the groups b and a
    // change places, but inside each the earlier card stays first.
    addRows("equal keys descending", {"b", "a", "B", "A"}, 1, {0, 2, 1, 3});
    addRows("case ignored", {"zebra", "Apfel", "apfel", "Birne"}, 0, {1, 2, 3, 0});
    // Code units, no locale collation: umlauts after z.
    addRows("umlauts", {"Zug", "\u00c4pfel", "apfel", "\u00d6l", "ol"}, 0, {2, 4, 0, 1, 3});
    // Ignoring case turns Ö into ö, code unit F6, which is above ä with E4, and both are above z.
    // Compared without that step, Ö (D6) would fall below ä and the first two cards would swap.
    addRows("umlauts descending", {"Zug", "\u00e4pfel", "apfel", "\u00d6l", "ol"}, 1, {3, 1, 0, 4, 2});
    // "<p></p>" has no text either, so it equals the empty side, and the two keep their order, 1
    // before 3.
    addRows("empty sides first", {"b", "", "a", "<p></p>"}, 0, {1, 3, 2, 0});
    // The keys are "birne", "apfel & co", "ähre" and "apfel". Compared as raw HTML, the side with
    // "<p><b>" would come first, because "<" precedes every letter.
    addRows("plain text of HTML sides", {"<p><b>Birne</b></p>", "<p>apfel &amp; co</p>", "<p>\u00c4hre</p>", "<p>Apfel</p>"},
            0, {3, 1, 0, 2});
}

void TestKVCardTableModel::questionSortOrder()
{
    QFETCH(QStringList, questions);
    QFETCH(int, order);
    QFETCH(QList<int>, expected);
    const bool rowsOnly = questions.first() == QLatin1String("rows only");
    if (rowsOnly)
        questions.removeFirst();
    addCards(questions);
    // Cards are matched by id and not by pointer, since in the rows-only case the model lists
    // other objects for the same stored cards.
    QList<int> storedIds;
    for (const KVFileCard* card : m_pLesson->getFileCards())
        storedIds.append(card->getID());
    KVLesson listed;
    listed.setID(m_pLesson->getID());
    if (rowsOnly) {
        QVERIFY(KVTestDatabase::facade()->loadFilecardRowsForLesson(&listed, KVOptionController::getLearningMethod()));
        // Makes sure of the premise: with no sides in memory, the sort has to find its keys some
        // other way than from the loaded card.
        QVERIFY(!listed.getFileCards().first()->sidesLoaded());
        m_pModel->fillWithLesson(&listed);
    }
    m_pModel->sort(KVFileCardsTableModel::ColumnQuestion, Qt::SortOrder(order));
    QList<int> positions;
    for (KVTableViewItem* item : m_pModel->items())
        positions.append(storedIds.indexOf(item->getFileCard()->getID()));
    QCOMPARE(positions, expected);
    // The model outlives this function but listed does not, so the model must let go of its cards
    // before they are destroyed.
    m_pModel->clear();
}

void TestKVCardTableModel::listOfOneCardIsNeverSorted()
{
    addCards({"only"});
    m_pModel->sort(3, Qt::AscendingOrder);
    QVERIFY(!m_pModel->isInSortMode());
    // This adds to the first card, so the model now has two rows, the fewest with which sort mode
    // comes on.
    addCards({"second"});
    m_pModel->sort(3, Qt::AscendingOrder);
    QVERIFY(m_pModel->isInSortMode());
}

// The rows a view holds on to (its current and selected rows) stay on
// their cards when the rows move; a card no longer listed lets go of its row.
void TestKVCardTableModel::heldRowsFollowTheirCards_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("favouritesOnly");
    QTest::newRow("question ascending") << 3 << 0 << false;
    QTest::newRow("question descending") << 3 << 1 << false;
    QTest::newRow("stored order again") << -2 << 0 << false;
    // Column -3 leaves order and mode alone, so in this case only the switch to favourites moves
    // rows.
    QTest::newRow("favourites only") << -3 << 0 << true;
}

void TestKVCardTableModel::heldRowsFollowTheirCards()
{
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(bool, favouritesOnly);
    addCards({"banana", "Zebra", "apple", "Apple"});
    // Starts from Zebra, banana, apple, Apple, which differs from the stored order, so that going
    // back to the stored order has rows to move.
    m_pModel->sort(3, Qt::DescendingOrder);
    QList<QPersistentModelIndex> held;
    QList<KVFileCard*> cards;
    for (int row = 0; row < 4; ++row) {
        // Columns 3 and 4 alternate so that an index which keeps its row but loses its column is
        // noticed.
        held.append(QPersistentModelIndex(m_pModel->index(row, row % 2 == 0 ? 3 : 4)));
        cards.append(m_pModel->fileCard(held.last()));
        cards.last()->getFilecardUserdata()->setFavourite(cards.last()->getTitle() != QLatin1String("apple"));
    }
    if (favouritesOnly)
        m_pModel->currentModelModeChanged(KVMainviewNamespace::FavouriteFilecards);
    m_pModel->sort(column, Qt::SortOrder(order));
    for (int card = 0; card < 4; ++card) {
        // Among the favourites, apple loses its row 2 and its index turns invalid, while the index
        // for Apple moves up from row 3 to row 2.
        const bool listed = !favouritesOnly || cards.at(card)->getTitle() != QLatin1String("apple");
        QCOMPARE(held.at(card).isValid(), listed);
        if (!listed)
            continue;
        QCOMPARE(held.at(card).column(), card % 2 == 0 ? 3 : 4);
        QCOMPARE(m_pModel->fileCard(m_pModel->index(held.at(card).row(), 0)), cards.at(card));
    }
}

void TestKVCardTableModel::insertedCardRenumbersTheLesson()
{
    addCards({"q0", "q1", "q2"});
    // The new card takes position 1 and pushes q1 to 2 and q2 to 3. Only moved cards may be marked
    // as changed, so q0 stays at 0 while q1 gets 1, and the new number of q2 must be in memory and
    // in the database.
    KVFileCard* card = m_pModel->insertTableViewItemAndCreateFilecard(1, 1, m_pLesson);
    QCOMPARE(questionsInRows().size(), 4);
    QCOMPARE(m_pLesson->getFileCards().at(1), card);
    QCOMPARE(m_pLesson->getFileCards().at(3)->getOrderId(), 3);
    QCOMPARE(stored("changed", m_pLesson->getFileCards().at(0)), 0);
    QCOMPARE(stored("changed", m_pLesson->getFileCards().at(2)), 1);
    QCOMPARE(stored("orderID", m_pLesson->getFileCards().at(3)), 3);
}

void TestKVCardTableModel::searchHitsAreReleasedWithTheCurrentCard()
{
    addCards({"Haus", "Maus", "Baum"});
    m_pModel->fillWithSearchResults(QStringLiteral("aus"), KVMainviewNamespace::SearchFilters(
                                                             KVMainviewNamespace::SearchQuestion));
    QCOMPARE(m_pModel->rowCount(), 2);
    QVERIFY(!m_pModel->isInLessonMode());
    // Makes one of the two hits, Haus or Maus, the current card. clear() then has to unset it in
    // the GUI state as well, which would otherwise go on pointing to a card the model has given
    // up.
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(m_pModel->fileCard(m_pModel->index(0, 0)));
    m_pModel->clear();
    QVERIFY(KVMyLessonsGuiState::getInstance()->isCurrentFilecardNull());
    // An invalid index is answered with an exception and not with a null pointer, so callers have
    // to check the index first.
    QVERIFY_EXCEPTION_THROWN(m_pModel->fileCard(QModelIndex()), KVException);
}

KV_TEST_MAIN(TestKVCardTableModel)
#include "tst_kvcardtablemodel.moc"
