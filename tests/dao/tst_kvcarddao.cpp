// kv-test: allow-warnings
#include <cstring>

#include <sqlcipher/sqlite3.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextDocumentFragment>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVCardPlainTexts.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVHashMapID.h"
#include "KVJournalPeak.h"
#include "KVKilledChild.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVLogMessages.h"
#include "KVMultipleChoiceOption.h"
#include "KVMyLessonsGuiState.h"
#include "KVRowState.h"
#include "KVSelectionStateCounts.h"
#include "KVSqlCipherDriver.h"
#include "KVStatementPlans.h"
#include "KVSyncedTypes.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// Stores, loads, searches, learning-state queries, deletion and the sync
// blacklist of cards, against a fresh encrypted user database.
class TestKVCardDao : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. init() and cleanup() run around every test
    // function, and around each data row of a test that has rows, so no test sees rows or cards
    // left by another.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test takes the private slots below as tests. A slot ending in _data is not a test of its
    // own: it fills the table of rows for the test of the same name without the suffix, and the
    // QFETCH calls there must use the column names and types declared here.
    void newCardStoresItsOptionsUnderItsNewId();
    void restoreKeepsOptionIds();
    void failingSecondCardLeavesNoRowsAndNoIds();
    void listStoreWritesTheRowsOfSingleStores();
    void newCardsWriteTheRowsOfSingleStores();
    void newCardStoreRefusesWhatIsNotNew_data();
    void newCardStoreRefusesWhatIsNotNew();
    void reimportOverwritesTheOneMatchInPlace();
    void reimportRefusesTwoMatches();
    void cardWithoutOptionsLoads();
    void lessonLoadReadsOptionsOfAllCards();
    void lessonLoadEqualsCardByCardLoad();

    void searchMatchesLiterally_data();
    void searchMatchesLiterally();
    void searchListsTextMatchesFirstAndEachCardOnce();
    void searchWithoutFieldsFindsNothing();
    void searchFindsExactlyItsMatches_data();
    void searchFindsExactlyItsMatches();
    void searchFindsTheSameWhenTheOptionsAreReadFirst_data();
    void searchFindsTheSameWhenTheOptionsAreReadFirst();
    void searchFollowsEveryWriter_data();
    void searchFollowsEveryWriter();
    void searchReadsTheTextsFromItsIndexes_data();
    void searchReadsTheTextsFromItsIndexes();

    void boxCountsPresetAllBoxes();
    void boxCountsCoverTheWholeUtcDay();
    void boxCountUsesTheMethodBoxIndex();
    void representationsKeepOnlyFavourites();
    void representationsComeInCardOrderWithEachStateOfTheMethod_data();
    void representationsComeInCardOrderWithEachStateOfTheMethod();
    void representationsOfCardsFarApartAndOutOfIdOrder();
    void boxMoveOverManyCardsMarksRowsChanged();
    void emptyBoxMoveRunsNothing();

    void missingStatisticsFollowTheListedCloudIds();
    void downloadedCardsStoreThePlainTextsOfTheirOwnSides_data();
    void downloadedCardsStoreThePlainTextsOfTheirOwnSides();
    void largeDownloadWritesItsPagesOnce_data();
    void largeDownloadWritesItsPagesOnce();
    void killedDownloadStoreLeavesTheFileAsItWas();
    // Does real work only in the process that the test above it starts. It has to stay a slot,
    // since that test passes its name on to the child; an ordinary run of the whole class also
    // reaches it and skips.
    void childDownloadStore();

    void cardSaveRewritesOnlyMediaNotYetMarkedChanged_data();
    void cardSaveRewritesOnlyMediaNotYetMarkedChanged();

    void deletionMarksEverythingInOneTransaction();
    void failedDeletionLeavesTheCardActive();
    void listDeletionMarksTheRowsOfItsCardsOnly();
    void failedListDeletionLeavesEveryCardActive();
    void blacklistTakesOnlyNumbers();

    void learnedTimeTextIsTheIsoFormOfUtc_data();
    void learnedTimeTextIsTheIsoFormOfUtc();
    void learnedTimeFromTextReadsAsTheIsoParser_data();
    void learnedTimeFromTextReadsAsTheIsoParser();

private:
    // The facade that the tests call. Statements that must go past it, to prepare or to inspect
    // rows, run through m_pDatabase on the same database.
    KVDatabase* db() const;
    KVFileCard* newCard(const QString& question, KVConnection::FilecardType type = KVConnection::FilecardTypeText);
    void addOption(KVFileCard* card, const QString& text);
    int storeCard(const QString& question, KVConnection::FilecardType type = KVConnection::FilecardTypeText,
                  int lessonId = 1);
    // Reads the first value of the statement as a number. A NULL comes out as 0 like a real zero,
    // so a test that cares about the difference asks scalar() for isNull() instead.
    int count(const QString& statement) const;
    // New cards of every type: vocabulary, choice, cloze, text.
    QList<KVFileCard*> newMixedCards();
    // Stores cards of every type, new ones around a stored one, in one list or one by one.
    QString storeMixedCards(bool asOneList);
    // Every column of every row of the card tables except the time stamps, as text.
    QString cardTableRows() const;
    void setPlainQuestion(int cardId, const QString& text);
    // Everything a load gives a card and its details, as comparable text.
    static QString describe(KVFileCard& card);
    // Searches with the lesson of that id open on the my-lessons page, the
    // lesson tree counting lessonCards cards in it.
    bool searchInLesson(const QString& searchFor, QList<KVFileCard*>& found,
                        KVMainviewNamespace::SearchFilters filter, int lessonId, int lessonCards = 0);

    // Cards named by letters, stored as the user stores them: in lesson 1 a
    // shared one, text, choice and vocabulary cards, one deleted; one in
    // lesson 2. Their texts hold %, _ and ! (see the definition).
    void storeSearchCards();
    KVFileCard* storeSearchCard(const QString& name, KVConnection::FilecardType type, int lessonId, int orderId,
                                const QStringList& sides);
    // The names of the cards a search in lesson 1 finds, in their order;
    // also whether the search said it found any.
    QString searchedNames(const QString& searchFor, KVMainviewNamespace::SearchFilters filter, bool& result,
                          int lessonCards = 0);
    // Letters to cards, for naming search results. It does not own the cards: they also stand in
    // m_cards, which frees them, so cleanup() just empties this map.
    QHash<QString, KVFileCard*> m_searchCards;

    // Mixed cards in lesson 2 behind enough plain ones to need several
    // statements per kind of row, a medium for each; lesson 1 holds one
    // choice card that no deletion may touch.
    QList<KVFileCard*> storeCardsToDelete(KVLesson& lesson);

    // Saves the stored card again, as the edit view does after a typed
    // character, and counts the media rows that the save wrote.
    int mediaRowsWrittenBySavingAgain(int cardId);

    // New choice cards of a download into lesson 1, server ids from 5000 on,
    // each side of some sideLength characters.
    QList<KVFileCard*> downloadedChoiceCards(int cards, int sideLength);

    // Created by init() and deleted by cleanup(), which leaves the old address in the pointer.
    // Whoever calls cleanup() in the middle of a test must therefore call init() before touching
    // the database again.
    KVTestDatabase* m_pDatabase = nullptr;
    // Owns the cards that cleanup() deletes: those made by newCard() and the copies that a search
    // returned and a test appended. A card on the stack or one held by a lesson must not be put in
    // here.
    QList<KVFileCard*> m_cards;
};

namespace {

// Counts the rows of the media table that statements on a connection write.
class KVMediaRowWrites
{
public:
    // Registers this object's address with the connection, so the object must stay where it was
    // built and the connection must stay open while it lives. SQLite keeps one update hook per
    // connection: a second counter on the same connection would silence the first. The cast
    // requires a database opened with KVSqlCipherDriver.
    explicit KVMediaRowWrites(const QSqlDatabase& database)
        : m_pConnection(static_cast<KVSqlCipherDriver*>(database.driver())->connection())
    {
        sqlite3_update_hook(m_pConnection, &KVMediaRowWrites::written, this);
    }
    // Unhooks before the object goes away; otherwise the next write on the connection would call
    // back into a dead counter.
    ~KVMediaRowWrites() { sqlite3_update_hook(m_pConnection, nullptr, nullptr); }

    int count() const { return m_count; }

private:
    // SQLite calls this for each row inserted, updated or deleted in an ordinary rowid table. An
    // update counts even if it writes the values that were already there, so the number measures
    // writing and not change. Writes to other tables are passed over by name.
    static void written(void* self, int, const char*, const char* table, sqlite3_int64)
    {
        if (std::strcmp(table, "KVMedia") == 0)
            ++static_cast<KVMediaRowWrites*>(self)->m_count;
    }

    sqlite3* m_pConnection;
    int m_count = 0;
};

}

void TestKVCardDao::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

// The two lessons have fixed ids because the tests name them as 1 and 2 directly. Their server ids
// 71 and 72 matter as well: a loaded card of lesson 1 is expected to report 71, and the download
// tests put 71 and 1 into their id map as the pair for this lesson.
void TestKVCardDao::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category, cloudID) VALUES (1, 'A', 1, 71)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category, cloudID) VALUES (2, 'B', 1, 72)"));
}

// The cards are freed once, through m_cards; the search map holds the same pointers and is only
// emptied. Two tests also call this by hand, followed by init(), to start over with an empty
// database halfway through.
void TestKVCardDao::cleanup()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    m_searchCards.clear();
    delete m_pDatabase;
}

KVDatabase* TestKVCardDao::db() const
{
    return KVTestDatabase::facade();
}

// Makes a card in memory without storing it; its id stays 0 until a store succeeds. The answer is
// the fixed word "answer" unless the caller sets another one. The card is entered in m_cards at
// once, so callers neither delete it nor lose it when a check ends the test early.
KVFileCard* TestKVCardDao::newCard(const QString& question, KVConnection::FilecardType type)
{
    auto* card = new KVFileCard();
    card->setFilecardType(type);
    card->setQuestion(question);
    card->setAnswer(QStringLiteral("answer"));
    m_cards.append(card);
    return card;
}

// Options are added in order, so right after this call getOptions().last() is the new one. Callers
// rely on that to set its explanation or to mark it as true.
void TestKVCardDao::addOption(KVFileCard* card, const QString& text)
{
    auto* option = new KVMultipleChoiceOption(card);
    option->setAnswer(text);
    card->addOption(option);
}

// Returns the id of the stored card, or 0 if the store failed. Some tests check for 0 themselves;
// the others notice a failure by the rows or results that are then absent.
int TestKVCardDao::storeCard(const QString& question, KVConnection::FilecardType type, int lessonId)
{
    KVFileCard* card = newCard(question, type);
    if (!db()->storeFilecard(card, lessonId))
        return 0;
    return card->getID();
}

int TestKVCardDao::count(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

// The search compares the plain columns; setting them directly keeps the
// pattern cases free of the rich-text conversion.
void TestKVCardDao::setPlainQuestion(int cardId, const QString& text)
{
    // Text and id are bound rather than pasted into the statement, so the percent signs,
    // underscores and exclamation marks of the pattern cases arrive as they are. Only the row
    // changes: a card object in memory still holds its old question, and the row has to exist
    // before this is called.
    QSqlQuery query(m_pDatabase->connection());
    query.prepare("UPDATE KVFileCard SET plain_question = ? WHERE id = ?");
    query.addBindValue(text);
    query.addBindValue(cardId);
    QVERIFY(query.exec());
}

void TestKVCardDao::newCardStoresItsOptionsUnderItsNewId()
{
    KVFileCard* card = newCard("q", KVConnection::FilecardTypeMultipleChoice);
    addOption(card, "first");
    addOption(card, "second");
    QVERIFY(db()->storeFilecard(card, 1));
    QVERIFY(card->getID() > 0);
    QVERIFY(!card->isModified());
    // The option rows need the id that the card receives on insert. Finding both under that id
    // shows that the card row was written first and its id handed on to the options.
    QCOMPARE(count(QString("SELECT count(*) FROM KVFileCardMC WHERE file_id = %1").arg(card->getID())), 2);
    // Asked through scalar() because count() would turn NULL into 0. A card that was never
    // uploaded has no server id at all, which is a different state from the number 0.
    QVERIFY(m_pDatabase->scalar(QString("SELECT cloudID FROM KVFileCard WHERE id = %1").arg(card->getID())).isNull());
    // Storing a new card also creates its learning states, three of them, and one statistics row.
    // Later tests count on these numbers, such as 3 * 1105 states for 1105 deleted cards.
    QCOMPARE(count(QString("SELECT count(*) FROM KVFilecardLearningMethod WHERE fk_filecard = %1").arg(card->getID())),
             3);
    QCOMPARE(count(QString("SELECT count(*) FROM KVFilecardStatistics WHERE fk_filecard = %1").arg(card->getID())),
             1);
}

// Storing a card a second time must update its option rows instead of deleting and inserting them
// anew, which would give them new ids. The table counts at the end rule out leftovers: one card
// and two options, not two and four.
void TestKVCardDao::restoreKeepsOptionIds()
{
    KVFileCard* card = newCard("q", KVConnection::FilecardTypeMultipleChoice);
    addOption(card, "first");
    addOption(card, "second");
    QVERIFY(db()->storeFilecard(card, 1));
    const int cardId = card->getID();
    const QList<int> optionIds{card->getOptions().at(0)->getID(), card->getOptions().at(1)->getID()};
    // The first store cleared the modified flag and nothing was edited since, so the flag is set
    // by hand to make this a store of a changed card.
    card->setModified(true);
    QVERIFY(db()->storeFilecard(card, 1));
    QCOMPARE(card->getID(), cardId);
    QCOMPARE(card->getOptions().at(0)->getID(), optionIds.at(0));
    QCOMPARE(card->getOptions().at(1)->getID(), optionIds.at(1));
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), 1);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 2);
}

// The first card is written before the trigger refuses the second, so its rows exist for a moment
// and have to be rolled back with the list. The card objects must be rolled back too: an id kept
// from the lost row would make the next store treat the card as one that already has a row.
void TestKVCardDao::failingSecondCardLeavesNoRowsAndNoIds()
{
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE INSERT ON KVFileCard WHEN NEW.title = 'refused' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    KVFileCard* first = newCard("first", KVConnection::FilecardTypeMultipleChoice);
    addOption(first, "option");
    KVFileCard* second = newCard("second");
    second->setTitle("refused");
    QVERIFY(!db()->storeFilecard(QList<KVFileCard*>{first, second}, 1));
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod"), 0);
    QCOMPARE(first->getID(), 0);
    QCOMPARE(first->getOptions().first()->getID(), 0);
    // The learning states held in the card receive ids during the store as well, so they have to
    // fall back to 0 together with the ids of the card and its options.
    QCOMPARE(first->getLearningMethod().first().getID(), 0);
    QVERIFY(first->isModified());
    // Proves that the rolled-back object can be stored after all. The trigger is still in place,
    // but it looks for the title "refused", which only the second card has.
    QVERIFY(db()->storeFilecard(QList<KVFileCard*>{first}, 1));
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), 1);
}

// The sides contain markup and a line break so that the plain text differs from the stored side.
// The values are the same on each call, so two runs on fresh databases can be compared row by row,
// ids included. The cards are made in one order and returned in another, with vocabulary first.
QList<KVFileCard*> TestKVCardDao::newMixedCards()
{
    KVFileCard* choice = newCard("<p>choice</p>", KVConnection::FilecardTypeMultipleChoice);
    addOption(choice, "<b>one</b>\nline");
    addOption(choice, "two");
    choice->getOptions().last()->setTrue(true);
    choice->getOptions().last()->setExplanation("<i>why</i>");
    choice->getOptions().last()->setExplanationChanged(true);
    KVFileCard* cloze = newCard("<p>gap</p>", KVConnection::FilecardTypeCloze);
    for (int order = 0; order < 2; ++order) {
        auto* item = new KVAnswerInputItem(cloze);
        item->setAnswer(QString("answer %1").arg(order));
        item->setUuid(QString("uuid-%1").arg(order));
        item->setOrderId(order);
        cloze->addItem(item);
    }
    KVFileCard* vocabulary = newCard("word", KVConnection::FilecardTypeVocabulary);
    vocabulary->setCrib("<i>crib</i>");
    vocabulary->setUserCardID("V-1");
    vocabulary->setFilecardCloudID(55);
    return {vocabulary, choice, cloze, newCard("plain")};
}

// Returns the table contents afterwards, or an empty string if a store failed. One card is stored
// in lesson 1 first and then edited, so storing it again with lesson 2 is an update and a move at
// once. On a fresh database that card gets id 1 and the four new ones 2 to 5, whichever way they
// are stored. All five end up in lesson 2.
QString TestKVCardDao::storeMixedCards(bool asOneList)
{
    KVFileCard* stored = newCard("<p>stored</p>");
    if (!db()->storeFilecard(stored, 1))
        return QString();
    stored->setQuestion("<p>stored <b>again</b></p>");
    stored->setModified(true);
    QList<KVFileCard*> cards = newMixedCards();
    // Position 2 puts the update between inserts: vocabulary, choice, the stored card, cloze,
    // plain. A list store that shares its statements has to switch from inserting to updating and
    // back again.
    cards.insert(2, stored);
    if (asOneList)
        return db()->storeFilecard(cards, 2) ? cardTableRows() : QString();
    for (KVFileCard* card : cards) {
        if (!db()->storeFilecard(card, 2))
            return QString();
    }
    return cardTableRows();
}

// Reads with SELECT *, so a column added to the schema later is compared without a change here.
// Time stamps are left out because two runs happen at different moments. NULL is spelled out to
// keep it apart from an empty text. User data and media are not among these tables, so tests that
// touch them check those separately.
QString TestKVCardDao::cardTableRows() const
{
    QString rows;
    for (const char* table : {"KVFileCard", "KVFileCardMC", "KVAnswerInputItem", "KVFilecardLearningMethod",
                              "KVFilecardStatistics"}) {
        QSqlQuery query(m_pDatabase->connection());
        query.exec(QString("SELECT * FROM %1 ORDER BY rowid").arg(table));
        while (query.next()) {
            rows += QString("\n%1:").arg(table);
            for (int column = 0; column < query.record().count(); ++column) {
                const QString name = query.record().fieldName(column);
                if (!name.contains("timestamp"))
                    rows += QString(" %1=%2").arg(name, query.isNull(column) ? "NULL" : query.value(column).toString());
            }
        }
    }
    return rows;
}

// A list store shares its prepared statements between the cards.
void TestKVCardDao::listStoreWritesTheRowsOfSingleStores()
{
    // The string is a copy of the rows, so it outlives the database and the cards that cleanup()
    // deletes below.
    const QString oneByOne = storeMixedCards(false);
    // Guards the comparison: if both runs failed, two empty strings would be equal. The name of
    // the answer item table appears only if the cloze card was stored with its items.
    QVERIFY(oneByOne.contains("KVAnswerInputItem:"));
    // A fresh database makes the ids start again from the same number; stored into the old one,
    // the same cards would get higher ids and the texts would differ. Qt Test's own cleanup()
    // after the test then frees this second database.
    cleanup();
    init();
    QCOMPARE(storeMixedCards(true), oneByOne);
}

// New cards stored with the plain texts a caller made write, states and
// statistics included, the rows that a store of each card writes.
void TestKVCardDao::newCardsWriteTheRowsOfSingleStores()
{
    // Uses the mixed cards without an already stored one among them, because the store for new
    // cards refuses such a list.
    for (KVFileCard* card : newMixedCards())
        QVERIFY(db()->storeFilecard(card, 2));
    const QString oneByOne = cardTableRows();
    QVERIFY(oneByOne.contains("KVFilecardLearningMethod:"));
    cleanup();
    init();
    // New objects are needed here, since the earlier ones were deleted by cleanup() and carried
    // ids from the other database. The plain texts are matched to the cards by position: entry 0
    // belongs to card 0, and so on.
    const QList<KVFileCard*> cards = newMixedCards();
    QVector<KVCardPlainTexts> plainTexts;
    for (const KVFileCard* card : cards)
        plainTexts.append(KVCardPlainTexts(*card));
    QVERIFY(db()->storeNewFilecards(cards, plainTexts, 2));
    QCOMPARE(cardTableRows(), oneByOne);
}

// A stored card among the new ones, or texts that do not match the cards,
// store nothing.
void TestKVCardDao::newCardStoreRefusesWhatIsNotNew_data()
{
    QTest::addColumn<bool>("storedAmongThem");
    QTest::addColumn<int>("missingTexts");
    QTest::newRow("stored card among them") << true << 0;
    QTest::newRow("one text missing") << false << 1;
}

void TestKVCardDao::newCardStoreRefusesWhatIsNotNew()
{
    QFETCH(bool, storedAmongThem);
    QFETCH(int, missingTexts);
    QList<KVFileCard*> cards = newMixedCards();
    // The card is edited after its store, so a write that slipped through would show up as a
    // changed row. Without the edit the rows could look the same whether or not it had been
    // written again.
    if (storedAmongThem) {
        QVERIFY(db()->storeFilecard(cards.first(), 2));
        QVERIFY(cards.first()->setQuestion("changed"));
    }
    // Taken after the preparation, so it holds the one stored card in the first case and nothing
    // in the second. The refused store must leave exactly this.
    const QString before = cardTableRows();
    QVector<KVCardPlainTexts> plainTexts;
    // With missingTexts at 1, mid(1) skips the first card and yields three texts for four cards.
    // With 0 it yields one text for each card.
    for (const KVFileCard* card : cards.mid(missingTexts))
        plainTexts.append(KVCardPlainTexts(*card));
    QVERIFY(!db()->storeNewFilecards(cards, plainTexts, 2));
    QCOMPARE(cardTableRows(), before);
}

// The import finds the stored card by its user card id "U-1", although that card is in lesson 1
// and the import goes into lesson 2. It must take over the existing row: same id, new question,
// moved to lesson 2, with the learning progress untouched.
void TestKVCardDao::reimportOverwritesTheOneMatchInPlace()
{
    KVFileCard* stored = newCard("old");
    stored->setUserCardID("U-1");
    QVERIFY(db()->storeFilecard(stored, 1));
    // Box 4 is written behind the card's back, as progress that the imported object knows nothing
    // about. New cards start in box 1, so states that had been reset or created anew would show at
    // the last check.
    QVERIFY(m_pDatabase->execute(
        QString("UPDATE KVFilecardLearningMethod SET currentBox = 4 WHERE fk_filecard = %1").arg(stored->getID())));
    KVFileCard* imported = newCard("new");
    imported->setUserCardID("U-1");
    QVERIFY(db()->storeFilecardList({imported}, 2, false, true));
    QCOMPARE(imported->getID(), stored->getID());
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), 1);
    QCOMPARE(count("SELECT fk_lesson_filecard FROM KVFileCard"), 2);
    QCOMPARE(m_pDatabase->scalar("SELECT question FROM KVFileCard").toString(), imported->getQuestion());
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE currentBox = 4"), 3);
}

// With two cards of the same user card id there is no single row to overwrite. The import must
// give up, name the id in the log, leave the imported card without an id and put nothing into
// lesson 2, neither as a new card nor as a moved one.
void TestKVCardDao::reimportRefusesTwoMatches()
{
    for (const QString& question : {QString("a"), QString("b")}) {
        KVFileCard* stored = newCard(question);
        stored->setUserCardID("U-2");
        QVERIFY(db()->storeFilecard(stored, 1));
    }
    KVFileCard* imported = newCard("new");
    imported->setUserCardID("U-2");
    KVLogMessages log;
    QVERIFY(!db()->storeFilecardList({imported}, 2, false, true));
    QVERIFY(log.text().contains("U-2"));
    QCOMPARE(imported->getID(), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), 2);
    QCOMPARE(count("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = 2"), 0);
}

// A choice card without options is a valid card: having no option rows must not make the load fail
// or hide the card's other details. The expected 71 is the server id of lesson 1 from init(), so
// the load also has to look up the card's lesson.
void TestKVCardDao::cardWithoutOptionsLoads()
{
    const int id = storeCard("q", KVConnection::FilecardTypeMultipleChoice);
    KVFileCard loaded;
    QVERIFY(db()->loadFilecard(id, loaded));
    QCOMPARE(loaded.getFilecardType(), KVConnection::FilecardTypeMultipleChoice);
    QVERIFY(loaded.getOptions().isEmpty());
    QCOMPARE(loaded.getLearningMethod().size(), 3);
    QCOMPARE(loaded.getLessonCloudID(), 71);
}

// Card 0 gets one option, card 1 two and card 2 three. With different numbers, options given to
// the wrong card or lumped together show up in the sizes. The order ids make the position in the
// loaded lesson equal to the index.
void TestKVCardDao::lessonLoadReadsOptionsOfAllCards()
{
    for (int index = 0; index < 3; ++index) {
        KVFileCard* card = newCard(QString("q%1").arg(index), KVConnection::FilecardTypeMultipleChoice);
        card->setOrderId(index);
        for (int option = 0; option <= index; ++option)
            addOption(card, QString("o%1").arg(option));
        QVERIFY(db()->storeFilecard(card, 1));
    }
    KVLesson lesson;
    lesson.setID(1);
    QVERIFY(db()->loadAllFilecardsForLesson(&lesson));
    QCOMPARE(lesson.getFileCards().size(), 3);
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(lesson.getFileCards().at(index)->getOptions().size(), index + 1);
        QCOMPARE(lesson.getFileCards().at(index)->getStatistics().size(), 1);
    }
}

// The search takes its lesson from the global page state and not from an argument. The lesson here
// lives on the stack, so the state is set back to null before returning; otherwise it would point
// at a dead object. The card count is merely claimed: it steers the order in which the search
// reads its tables and need not match the rows. The caller takes over the found cards, normally by
// appending them to m_cards.
bool TestKVCardDao::searchInLesson(const QString& searchFor, QList<KVFileCard*>& found,
                                   KVMainviewNamespace::SearchFilters filter, int lessonId, int lessonCards)
{
    KVLesson lesson;
    lesson.setID(lessonId);
    lesson.setFilecardCount(lessonCards);
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(&lesson);
    const bool result = db()->loadFilecardsBySearch(searchFor, &found, filter);
    KVMyLessonsGuiState::getInstance()->setCurrentLesson(nullptr);
    return result;
}

namespace {

// Lists the declared Qt properties of an object, starting after those of QObject itself, so
// objectName is left out. A property added to the class later joins the comparison by itself. The
// id is passed in and put first. A value that cannot be turned into text appears as an empty one.
QString propertiesOf(const QObject& object, int id)
{
    QStringList values{QString::number(id)};
    const QMetaObject* meta = object.metaObject();
    for (int index = QObject::staticMetaObject.propertyCount(); index < meta->propertyCount(); ++index)
        values.append(QString::fromLatin1(meta->property(index).name()) + QLatin1Char('=')
                      + meta->property(index).read(&object).toString());
    return values.join(QLatin1Char(' '));
}

}

// Needs a loaded card, since the user data is dereferenced without a check. States, statistics and
// notes are listed in the order the card holds them, so two loads that return the same details in
// different orders do not compare equal.
QString TestKVCardDao::describe(KVFileCard& card)
{
    // The card's own properties would convert its HTML; its row is read the same way on both paths.
    QStringList lines{QStringLiteral("card %1 lesson %2 options %3 items %4")
                          .arg(card.getID())
                          .arg(card.getLessonCloudID())
                          .arg(card.getOptions().size())
                          .arg(card.getItems().size())};
    for (const KVFilecardLearningMethod& state : card.getLearningMethod())
        lines.append(propertiesOf(state, state.getID()) + QStringLiteral(" modified=%1").arg(state.isModified()));
    for (const KVFilecardStatistics& statistics : card.getStatistics())
        lines.append(propertiesOf(statistics, statistics.getID()) + QLatin1Char(' ')
                     + statistics.getDevice().getHardwareID());
    KVFilecardUserdata* userdata = card.getFilecardUserdata();
    lines.append(propertiesOf(*userdata, userdata->getID()));
    for (const KVFilecardUserdataNote* note : userdata->getFilecardUserdataNotes())
        lines.append(propertiesOf(*note, note->getID()));
    return lines.join(QLatin1Char('\n'));
}

// The lesson load reads the details of all cards together; each card must
// come out as its own load gives it.
void TestKVCardDao::lessonLoadEqualsCardByCardLoad()
{
    KVFileCard* choice = newCard("choice", KVConnection::FilecardTypeMultipleChoice);
    addOption(choice, "x");
    addOption(choice, "y");
    QVERIFY(db()->storeFilecard(choice, 1));
    const int text = storeCard("text");
    const int cloze = storeCard("cloze");
    // The rows are written directly to get what a plain store would not produce: a state marked as
    // deleted, statistics of two devices, two user data rows for one card, and notes whose order
    // ids run against the order of insertion. The cloze card is stored as a text card and only its
    // type is changed here, so it has no answer items.
    const QStringList fixture = {
        "UPDATE KVFileCard SET cloudID = 500 + id",
        QString("UPDATE KVFileCard SET cardType = 2 WHERE id = %1").arg(cloze),
        QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, fk_learning_method_id, "
                "active, cloudID, object_changed_timestamp, deleted, changed) VALUES "
                "(%1, 4, '2024-05-01T10:00:00.000Z', 2, 1, 91, 1000, 0, 1), (%1, 2, NULL, 0, 0, 0, 2000, 1, 0), "
                "(%2, 6, '2024-05-02T08:30:00.000Z', 1, 1, 93, 3000, 0, 0)")
            .arg(choice->getID())
            .arg(cloze),
        QString("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, hardwareID, filecardCloudID, "
                "object_changed_timestamp, deleted, changed) VALUES (%1, 3, 1, 'one', 7, 10, 0, 1), "
                "(%1, 0, 5, 'two', 7, 20, 0, 0), (%2, 1, 1, 'one', 8, 30, 0, 0)")
            .arg(choice->getID())
            .arg(text),
        QString("INSERT INTO KVFilecardUserdata (id, cloudID, object_changed_timestamp, deleted, changed, favourite, "
                "fk_filecard) VALUES (40, 4, 50, 0, 1, 1, %1), (42, 0, 60, 0, 0, 0, %2), (41, 0, 70, 0, 0, 1, %2)")
            .arg(choice->getID())
            .arg(text),
        "INSERT INTO KVFilecardUserdataNote (cloudID, object_changed_timestamp, deleted, changed, note, orderID, "
        "fk_userdata) VALUES (0, 5, 0, 1, 'second', 2, 40), (0, 6, 0, 0, 'first', 1, 40), (0, 7, 1, 0, 'old', 0, 41)",
    };
    for (const QString& statement : fixture)
        QVERIFY2(m_pDatabase->execute(statement), qPrintable(statement));
    // The first load creates the missing user data of the cloze card.
    KVLesson first;
    first.setID(1);
    QVERIFY(db()->loadAllFilecardsForLesson(&first));
    QCOMPARE(count(QString("SELECT count(*) FROM KVFilecardUserdata WHERE fk_filecard = %1").arg(cloze)), 1);
    // The comparison uses a second load of the lesson. By now each card has its user data row, so
    // the lesson load and the single loads read the same rows and neither has to create any.
    KVLesson lesson;
    lesson.setID(1);
    QVERIFY(db()->loadAllFilecardsForLesson(&lesson));
    QCOMPARE(lesson.getFileCards().size(), 3);
    for (KVFileCard* loaded : lesson.getFileCards()) {
        KVFileCard single;
        QVERIFY(db()->loadFilecard(loaded->getID(), single));
        QCOMPARE(describe(*loaded), describe(single));
    }
    // Three stored with the card, two of the fixture.
    QCOMPARE(lesson.getFileCards().at(0)->getLearningMethod().size(), 5);
    // Card 1 has two user data rows, 42 inserted before 41, and the load has to settle on 41, the
    // lower id, rather than the first one written. Card 0 brings both notes of its user data row
    // 40.
    QCOMPARE(lesson.getFileCards().at(0)->getFilecardUserdata()->getFilecardUserdataNotes().size(), 2);
    QCOMPARE(lesson.getFileCards().at(1)->getFilecardUserdata()->getID(), 41);
}

// In a LIKE pattern the percent sign stands for any text and the underscore for any one character.
// Taken as patterns, "50%" would also find "about 500 of it" and "a_b" would find "axb". The third
// row covers an exclamation mark used as the escape character: left bare, it would turn the
// closing wildcard of %wow!% into a literal percent sign and hit "wow%".
void TestKVCardDao::searchMatchesLiterally_data()
{
    QTest::addColumn<QString>("searchFor");
    QTest::addColumn<QString>("matching");
    QTest::addColumn<QString>("notMatching");
    QTest::newRow("percent") << "50%" << "about 50% of it" << "about 500 of it";
    QTest::newRow("underscore") << "a_b" << "x a_b y" << "x axb y";
    QTest::newRow("exclamation") << "wow!" << "wow!" << "wow%";
}

void TestKVCardDao::searchMatchesLiterally()
{
    QFETCH(QString, searchFor);
    QFETCH(QString, matching);
    QFETCH(QString, notMatching);
    const int hit = storeCard("q1");
    const int miss = storeCard("q2");
    setPlainQuestion(hit, matching);
    setPlainQuestion(miss, notMatching);
    // Each row has one card that must be found and one that a pattern reading would find as well,
    // so exactly one result proves the literal comparison.
    QList<KVFileCard*> found;
    QVERIFY(searchInLesson(searchFor, found, KVMainviewNamespace::SearchQuestion, 1));
    m_cards.append(found);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->getID(), hit);
}

// The order ids are set against the expected order: the question match has 5, the option match 1,
// and still the question match must come first. The first card matches in both its question and an
// option, the second in two options, and each may appear once. The second is loaded with both its
// options.
void TestKVCardDao::searchListsTextMatchesFirstAndEachCardOnce()
{
    KVFileCard* both = newCard("needle in the question", KVConnection::FilecardTypeMultipleChoice);
    both->setOrderId(5);
    addOption(both, "needle too");
    QVERIFY(db()->storeFilecard(both, 1));
    KVFileCard* optionsOnly = newCard("nothing", KVConnection::FilecardTypeMultipleChoice);
    optionsOnly->setOrderId(1);
    addOption(optionsOnly, "a needle");
    addOption(optionsOnly, "another needle");
    QVERIFY(db()->storeFilecard(optionsOnly, 1));
    QList<KVFileCard*> found;
    QVERIFY(searchInLesson("needle", found, KVMainviewNamespace::SearchQuestion | KVMainviewNamespace::SearchAnswer,
                           1));
    m_cards.append(found);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.at(0)->getID(), both->getID());
    QCOMPARE(found.at(1)->getID(), optionsOnly->getID());
    QCOMPARE(found.at(1)->getOptions().size(), 2);
}

// Looking in all lessons says where to search but names no field, so nothing can match. The second
// call names a field but looks in lesson 2, while the only matching card is in lesson 1. In both
// cases the search reports false, its sign for having found nothing.
void TestKVCardDao::searchWithoutFieldsFindsNothing()
{
    storeCard("needle");
    QList<KVFileCard*> found;
    QVERIFY(!searchInLesson("needle", found, KVMainviewNamespace::SearchAllLessons, 1));
    QVERIFY(!searchInLesson("needle", found, KVMainviewNamespace::SearchQuestion, 2));
    QVERIFY(found.isEmpty());
}

// Fills a card and enters it under its letter, but writes nothing to the database;
// storeSearchCards() stores what the map holds at that time. The sides are question, answer and
// crib in this order, and a missing one reads as empty.
KVFileCard* TestKVCardDao::storeSearchCard(const QString& name, KVConnection::FilecardType type, int lessonId,
                                           int orderId, const QStringList& sides)
{
    KVFileCard* card = newCard(sides.value(0), type);
    card->setAnswer(sides.value(1));
    card->setCrib(sides.value(2));
    card->setOrderId(orderId);
    card->setLessonForeignKey(lessonId);
    m_searchCards.insert(name, card);
    return card;
}

// The order ids in lesson 1 are G 0, B 1, C 2, A 3, D 4 and F 5, so they do not follow the
// letters. G has the lowest but is shared, which must move it behind the others. The expected
// names in the search tests follow from these values, so a change here has to be traced through
// each of their rows.
void TestKVCardDao::storeSearchCards()
{
    using Type = KVConnection::FilecardType;
    storeSearchCard("A", Type::FilecardTypeText, 1, 3, {"Haus 50% rot", "Dach", "Tür"});
    storeSearchCard("B", Type::FilecardTypeText, 1, 1, {"Haus 500", "a_b", ""});
    KVFileCard* choice = storeSearchCard("C", Type::FilecardTypeMultipleChoice, 1, 2, {"Wahl", "", ""});
    addOption(choice, "Haus!");
    choice->getOptions().first()->setExplanation("axb");
    choice->getOptions().first()->setExplanationChanged(true);
    addOption(choice, "Garten");
    storeSearchCard("D", Type::FilecardTypeVocabulary, 1, 4, {"Wort", "", "Haus wow!"});
    storeSearchCard("E", Type::FilecardTypeText, 2, 0, {"Haus 50% blau", "", ""});
    storeSearchCard("F", Type::FilecardTypeText, 1, 5, {"Haus 50% alt", "", ""});
    storeSearchCard("G", Type::FilecardTypeText, 1, 0, {"Haus geteilt", "", ""})->setShared(true);
    // The map is a hash, so the cards are stored in no fixed order and their ids mean nothing. A
    // search that sorted by id instead of by order id would not give the expected names reliably.
    for (KVFileCard* card : qAsConst(m_searchCards))
        QVERIFY(db()->storeFilecard(card, card->getLessonForeignKey()));
    // F is stored first and deleted afterwards, so the search meets a row that is marked as
    // deleted and not merely an absent card.
    QVERIFY(db()->deleteFilecard(m_searchCards.value("F")));
}

// The search returns its own card objects, so they are matched to the letters by id and not by
// address. The names keep the order of the results, and a card returned twice is named twice, so a
// single string comparison checks matches, order and repetition.
QString TestKVCardDao::searchedNames(const QString& searchFor, KVMainviewNamespace::SearchFilters filter,
                                     bool& result, int lessonCards)
{
    QList<KVFileCard*> found;
    result = searchInLesson(searchFor, found, filter, 1, lessonCards);
    m_cards.append(found);
    QStringList names;
    for (KVFileCard* card : qAsConst(found)) {
        for (auto named = m_searchCards.cbegin(); named != m_searchCards.cend(); ++named) {
            if (named.value()->getID() == card->getID())
                names.append(named.key());
        }
    }
    return names.join(' ');
}

// Lets the filter type be a column of the test data. The macro has to stand outside of any
// namespace, which is why the unnamed namespace begins only after it.
Q_DECLARE_METATYPE(KVMainviewNamespace::SearchFilters)

namespace {

// Given the type of the filter column, so that a single filter fits into a data row just as a
// combination does; the column accepts no other type.
const KVMainviewNamespace::SearchFilters Questions = KVMainviewNamespace::SearchQuestion;
const KVMainviewNamespace::SearchFilters Answers = KVMainviewNamespace::SearchAnswer;
const KVMainviewNamespace::SearchFilters Cribs = KVMainviewNamespace::SearchCrib;
const KVMainviewNamespace::SearchFilters AllLessons = KVMainviewNamespace::SearchAllLessons;

}

// Text matches first (unshared before shared, then by order), then cards
// matching by an option only; each card once, deleted cards and other
// lessons never, the text taken as typed.
void TestKVCardDao::searchFindsExactlyItsMatches_data()
{
    QTest::addColumn<QString>("searchFor");
    QTest::addColumn<KVMainviewNamespace::SearchFilters>("filter");
    QTest::addColumn<QString>("names");
    // "Haus" is in the questions of B, A, G, E and F. E is in lesson 2 and F is deleted, which
    // leaves B with order 1, A with order 3 and G last, because it is shared, in spite of its
    // order 0. C and D hold the word only in an option and in a crib.
    QTest::newRow("substring of questions") << "Haus" << Questions << "B A G";
    QTest::newRow("percent sign as typed") << "50%" << Questions << "A";
    QTest::newRow("percent sign alone") << "%" << Questions << "A";
    QTest::newRow("all lessons") << "50%" << (Questions | AllLessons) << "E A";
    // C has "axb" as an option explanation, which an underscore read as a wildcard would match as
    // well. Only B may be found.
    QTest::newRow("underscore as typed") << "a_b" << Answers << "B";
    QTest::newRow("underscore alone") << "_" << Answers << "B";
    QTest::newRow("option explanation") << "axb" << Answers << "C";
    QTest::newRow("exclamation mark in a crib") << "wow!" << Cribs << "D";
    QTest::newRow("exclamation mark in an option") << "Haus!" << Answers << "C";
    // C has order 2 and would stand between B and A by that number. Since it matches only through
    // its option "Haus!", it is listed after all the text matches, even after the shared G.
    QTest::newRow("options after the text matches") << "Haus" << (Questions | Answers) << "B A G C";
    QTest::newRow("cribs alone") << "Haus" << Cribs << "D";
    // Empty text matches every card by its own texts, so C now stands at its place by order id
    // between B and A instead of at the end.
    QTest::newRow("empty text, the lesson") << "" << (Questions | Answers | Cribs) << "B C A D G";
    QTest::newRow("empty text, all lessons") << "" << (Questions | AllLessons) << "E B C A D G";
    QTest::newRow("options need the answers") << "Garten" << (Questions | Cribs) << "";
    QTest::newRow("option by the answers") << "Garten" << Answers << "C";
    QTest::newRow("deleted card") << "alt" << (Questions | AllLessons) << "";
    // SQLite's LIKE ignores case for ASCII letters only. So "hAUS" finds "Haus" and the small t of
    // "tür" finds "Tür", while the capital Ü of "TÜR" does not match the stored ü.
    QTest::newRow("ASCII letters in any case") << "hAUS" << Questions << "B A G";
    QTest::newRow("ASCII letters of an option in any case") << "GARTEN" << Answers << "C";
    QTest::newRow("non-ASCII letter as typed") << "tür" << Cribs << "A";
    QTest::newRow("non-ASCII letter in another case") << "TÜR" << Cribs << "";
}

void TestKVCardDao::searchFindsExactlyItsMatches()
{
    QFETCH(QString, searchFor);
    QFETCH(KVMainviewNamespace::SearchFilters, filter);
    QFETCH(QString, names);
    storeSearchCards();
    bool result = false;
    QCOMPARE(searchedNames(searchFor, filter, result), names);
    // The return value has to agree with the list: true with at least one card, false with none.
    QCOMPARE(result, !names.isEmpty());
}

// A lesson with more cards than the database has options: the options are
// read first, with the same cards found in the same order.
void TestKVCardDao::searchFindsTheSameWhenTheOptionsAreReadFirst_data()
{
    // Shares the rows of the test above so that both ways of reading are held to the same results;
    // a row added there is checked here too.
    searchFindsExactlyItsMatches_data();
}

void TestKVCardDao::searchFindsTheSameWhenTheOptionsAreReadFirst()
{
    QFETCH(QString, searchFor);
    QFETCH(KVMainviewNamespace::SearchFilters, filter);
    QFETCH(QString, names);
    storeSearchCards();
    bool result = false;
    // The claimed 1000 cards exceed the two options in the database, both belonging to C, which
    // makes the search start from the options. The test above claims 0 cards and so covers the
    // other way.
    QCOMPARE(searchedNames(searchFor, filter, result, 1000), names);
    QCOMPARE(result, !names.isEmpty());
}

namespace {

// One value for each way a card's texts, lesson or deletion reach the database. A new way of
// writing cards needs a value here, a case in the switch and at least one row that searches for
// the outcome.
enum class CardWriter { Edit, EditOption, Move, Delete, Import, SyncIn };

}

Q_DECLARE_METATYPE(CardWriter)

// Whatever writes a card, the next search sees the texts as written.
void TestKVCardDao::searchFollowsEveryWriter_data()
{
    // An edit is searched for twice, by the old text that must be gone and by the new one that
    // must be found. In the move, B goes to lesson 2 and E comes to lesson 1, so "Haus" gives E
    // with order 0, then A with order 3, then the shared G. H arrives with order 6 and therefore
    // stands after A but still before G.
    QTest::addColumn<CardWriter>("writer");
    QTest::addColumn<QString>("searchFor");
    QTest::addColumn<KVMainviewNamespace::SearchFilters>("filter");
    QTest::addColumn<QString>("names");
    QTest::newRow("edited question, old text") << CardWriter::Edit << "Haus" << Questions << "B G";
    QTest::newRow("edited question, new text") << CardWriter::Edit << "Hof" << Questions << "A";
    QTest::newRow("edited option, old text") << CardWriter::EditOption << "Haus!" << Answers << "";
    QTest::newRow("edited option, new text") << CardWriter::EditOption << "Hütte" << Answers << "C";
    QTest::newRow("moved between lessons") << CardWriter::Move << "Haus" << Questions << "E A G";
    QTest::newRow("moved into the lesson") << CardWriter::Move << "50%" << Questions << "E A";
    QTest::newRow("deleted") << CardWriter::Delete << "Haus" << (Questions | AllLessons) << "E A G";
    QTest::newRow("imported") << CardWriter::Import << "Haus" << Questions << "B A H G";
    QTest::newRow("synchronised in") << CardWriter::SyncIn << "Haus" << Questions << "B A H G";
}

void TestKVCardDao::searchFollowsEveryWriter()
{
    QFETCH(CardWriter, writer);
    QFETCH(QString, searchFor);
    QFETCH(KVMainviewNamespace::SearchFilters, filter);
    QFETCH(QString, names);
    storeSearchCards();
    // H is made only after the other cards were stored, so it is in memory alone and reaches the
    // database just in the two cases that bring in cards. In the remaining cases it has no row and
    // cannot be found.
    KVFileCard* arriving = storeSearchCard("H", KVConnection::FilecardTypeText, 1, 6, {"Haus neu", "", ""});
    QList<KVFileCard*> arrivals{arriving};
    KVHashMapID localIds;
    KVHashMapTimestamp changeTimes;
    switch (writer) {
    case CardWriter::Edit:
        m_searchCards.value("A")->setQuestion("Hof 50%");
        QVERIFY(db()->storeFilecard(m_searchCards.value("A"), 1));
        break;
    case CardWriter::EditOption:
        m_searchCards.value("C")->getOptions().first()->setAnswer("Hütte");
        QVERIFY(db()->storeFilecard(m_searchCards.value("C"), 1));
        break;
    case CardWriter::Move:
        // Neither card was edited since its store, so the different lesson id passed to the store
        // has to be enough to move it.
        QVERIFY(db()->storeFilecard(m_searchCards.value("B"), 2));
        QVERIFY(db()->storeFilecard(m_searchCards.value("E"), 1));
        break;
    case CardWriter::Delete:
        QVERIFY(db()->deleteFilecard(m_searchCards.value("B")));
        break;
    case CardWriter::Import:
        QVERIFY(db()->storeFilecardList(arrivals, 1, false, true));
        break;
    case CardWriter::SyncIn:
        arriving->setFilecardCloudID(900);
        QVERIFY(db()->storeFilecardSync(arrivals, localIds, changeTimes));
        break;
    }
    bool result = false;
    QCOMPARE(searchedNames(searchFor, filter, result), names);
}

// A search reads the plain texts from indexes that hold them, not the card
// and option rows with their rich-text sides: a card row is read by its id
// only (the cards found, or an option's card). The options are read first
// when they are fewer than the lesson's cards, or in all lessons.
void TestKVCardDao::searchReadsTheTextsFromItsIndexes_data()
{
    // The number of stages follows from the filter: one statement for the cards' own texts, and
    // another for the options once answers are asked for. storeSearchCards() leaves two options in
    // the database. A lesson of 2 cards therefore still begins with the cards, and one of 3 begins
    // with the options; the limit is "fewer", not "as many".
    QTest::addColumn<KVMainviewNamespace::SearchFilters>("filter");
    QTest::addColumn<int>("lessonCards");
    QTest::addColumn<int>("stages");
    QTest::addColumn<bool>("optionsFirst");
    QTest::newRow("questions of the lesson") << Questions << 0 << 1 << false;
    QTest::newRow("every text of the lesson") << (Questions | Answers | Cribs) << 0 << 2 << false;
    QTest::newRow("as many options as the lesson's cards") << (Questions | Answers | Cribs) << 2 << 2 << false;
    QTest::newRow("fewer options than the lesson's cards") << (Questions | Answers | Cribs) << 3 << 2 << true;
    QTest::newRow("every text of all lessons") << (Questions | Answers | Cribs | AllLessons) << 0 << 2 << true;
    QTest::newRow("answers of all lessons") << (Answers | AllLessons) << 0 << 2 << true;
}

void TestKVCardDao::searchReadsTheTextsFromItsIndexes()
{
    QFETCH(KVMainviewNamespace::SearchFilters, filter);
    QFETCH(int, lessonCards);
    QFETCH(int, stages);
    QFETCH(bool, optionsFirst);
    storeSearchCards();
    // The search's stages are the statements with a LIKE comparison.
    KVStatementPlans statements(m_pDatabase->connection(),
                                [](const QString& sql) { return sql.contains(QLatin1String(" LIKE ")); });
    // Declared after the cards were stored and the recorder was set up, since only the statements
    // of the one search below are to be counted.
    QList<KVFileCard*> found;
    searchInLesson("Haus", found, filter, 1, lessonCards);
    m_cards.append(found);
    QCOMPARE(statements.texts().size(), stages);
    for (const QString& text : statements.texts()) {
        const QStringList plan = statements.planOf(text);
        for (const QString& line : plan) {
            // The name is compared as a prefix, so the option table KVFileCardMC falls under the
            // same rule as the card table. A covering index holds all the columns the statement
            // needs, and a look-up by primary key fetches single rows; any other access would read
            // whole rows, with their long rich-text sides, just to compare.
            if (line.contains(QLatin1String("TABLE KVFileCard")))
                QVERIFY2(line.contains(QLatin1String("COVERING INDEX")) || line.contains(QLatin1String("PRIMARY KEY")),
                         qPrintable(plan.join('\n')));
        }
        // The order of tables matters only in the statement that joins options with cards; the one
        // for the cards' own texts has nothing to compare.
        if (!text.contains(QLatin1String("KVFileCardMC o")))
            continue;
        // The search in a string list wants the expression to match the whole line, hence the .*
        // at both ends. SQLite lists the tables of a join from the outermost loop inwards, so the
        // lower index is the table that is read first.
        const int options = plan.indexOf(QRegularExpression(QStringLiteral(".*KVFileCardMC AS o.*")));
        const int cards = plan.indexOf(QRegularExpression(QStringLiteral(".*KVFileCard AS f .*")));
        QVERIFY2(options >= 0 && cards >= 0 && (options < cards) == optionsFirst, qPrintable(plan.join('\n')));
    }
}

// The map starts with a box 9 that does not exist, to show that the call replaces the contents
// rather than adding to them. Boxes 1 to 6 are present even when empty, so callers can show them
// without asking first. Each new card has three learning states, yet two cards count as 2: only
// the states of one method are counted.
void TestKVCardDao::boxCountsPresetAllBoxes()
{
    QMap<int, int> boxes{{9, 9}};
    QVERIFY(db()->retrieveNumberOfFilecardsInBoxes(boxes, 0, QDateTime(), 0));
    const QMap<int, int> empty{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}};
    QCOMPARE(boxes, empty);
    storeCard("a");
    storeCard("b");
    QVERIFY(db()->retrieveNumberOfFilecardsInBoxes(boxes, 0, QDateTime(), 0));
    QCOMPARE(boxes.value(1), 2);
    QCOMPARE(boxes.size(), 6);
}

// The four times lie on both edges of 5 March: its first and last millisecond count, the last
// millisecond of the day before and the first of the day after do not. The day is asked for at
// 14:10, and that time of day must make no difference.
void TestKVCardDao::boxCountsCoverTheWholeUtcDay()
{
    const QStringList learned{"2024-03-05T00:00:00.000Z", "2024-03-05T23:59:59.999Z", "2024-03-06T00:00:00.000Z",
                              "2024-03-04T23:59:59.999Z"};
    for (const QString& time : learned) {
        const int id = storeCard(time);
        QVERIFY(m_pDatabase->execute(QString("UPDATE KVFilecardLearningMethod SET lastLearned = '%1' "
                                             "WHERE fk_filecard = %2")
                                         .arg(time)
                                         .arg(id)));
    }
    QMap<int, int> boxes;
    QVERIFY(db()->retrieveNumberOfFilecardsInBoxes(boxes, 0, QDateTime(QDate(2024, 3, 5), QTime(14, 10), Qt::UTC), 0));
    QCOMPARE(boxes.value(1), 2);
}

// The statement is written out here and not recorded from a call, so the test checks that the
// schema offers a fitting index for a query of this form. It does not notice a changed query
// elsewhere. Column 3 of the plan holds the readable description, in which the index is looked up
// by name.
void TestKVCardDao::boxCountUsesTheMethodBoxIndex()
{
    QSqlQuery plan(m_pDatabase->connection());
    QVERIFY(plan.exec("EXPLAIN QUERY PLAN SELECT currentBox, count(currentBox) FROM KVLesson AS l "
                      "JOIN KVFileCard AS f ON (f.fk_lesson_filecard = l.id) "
                      "JOIN KVFilecardLearningMethod AS fclm ON (fclm.fk_filecard=f.id) "
                      "WHERE f.deleted=0 AND fclm.fk_learning_method_id=1 GROUP BY currentBox"));
    QStringList details;
    while (plan.next())
        details.append(plan.value(3).toString());
    QVERIFY2(details.join('\n').contains("KVFilecardLearningMethod_method_box"), qPrintable(details.join('\n')));
}

void TestKVCardDao::representationsKeepOnlyFavourites()
{
    const int plain = storeCard("plain");
    const int favourite = storeCard("favourite");
    KVFilecardUserdata userdata;
    // The card has just been stored and its user data was never touched, yet this load has to
    // succeed and give something that can be changed and stored back under the card's id.
    QVERIFY(db()->loadFilecardUserdata(favourite, userdata));
    userdata.setFavourite(true);
    QVERIFY(db()->storeFilecardUserdata(userdata, favourite));
    QVector<KVFilecardRepresentation> all;
    QVERIFY(db()->loadFilecardRepresentationsBySelection({1}, all, KVLearningMethod::instanceRandom(),
                                                         KVMainviewNamespace::AllFilecards));
    QCOMPARE(all.size(), 2);
    // A card that was never learned has no learned time in its row; the representation then
    // reports the start of 1970, not an invalid time.
    QCOMPARE(all.first().getLastLearnedAsDatetime(), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    QVector<KVFilecardRepresentation> favourites;
    // Lesson 2 is asked for as well but has no cards, which must neither fail nor add anything.
    // The favourite is the second card stored, so picking simply the first record would not pass.
    QVERIFY(db()->loadFilecardRepresentationsBySelection({1, 2}, favourites, KVLearningMethod::instanceRandom(),
                                                         KVMainviewNamespace::FavouriteFilecards));
    QCOMPARE(favourites.size(), 1);
    QCOMPARE(int(favourites.first().getFileCardIdConst()), favourite);
    QVERIFY(plain != favourite);
}

namespace {

// One line for each record: card id, box, lesson id, learned time without milliseconds, active as
// 0 or 1. The expected lists in the data are written in this form, for example "2 6 1
// 1970-01-01T00:00:00Z 0".
QStringList describeRepresentations(QVector<KVFilecardRepresentation>& records)
{
    QStringList described;
    for (KVFilecardRepresentation& record : records)
        described << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(record.getFileCardIdConst())
                         .arg(record.getBoxNr())
                         .arg(record.getLectionId())
                         .arg(record.getLastLearnedAsDatetime().toString(Qt::ISODate))
                         .arg(record.getActive());
    return described;
}

}

// cards: (id, lesson, order id, deleted); states: (card, method, box, last learned, active).
void TestKVCardDao::representationsComeInCardOrderWithEachStateOfTheMethod_data()
{
    QTest::addColumn<QString>("cards");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QList<int>>("lessons");
    QTest::addColumn<QStringList>("expected");

    const QString never = QStringLiteral("1970-01-01T00:00:00Z");
    // The order ids 3, 1 and 2 put the cards in the sequence 2, 3, 1. The states are inserted in a
    // different sequence and mixed with states of methods 0 and 2, which must not appear. Card 3,
    // for instance, has box 5 under method 0 and must come out with box 3 from method 1.
    QTest::newRow("order ids, not ids, give the order")
        << "(1, 1, 3, 0), (2, 1, 1, 0), (3, 1, 2, 0)"
        << "(1, 1, 4, '2026-03-14T09:30:00.000Z', 1), (1, 0, 2, NULL, 0), (2, 1, 6, NULL, 0), (3, 0, 5, NULL, 1),"
           " (3, 1, 3, '2026-01-02T23:59:59.000Z', 1), (2, 2, 1, NULL, 1)"
        << QList<int>{1}
        << QStringList{"2 6 1 " + never + " 0", "3 3 1 2026-01-02T23:59:59Z 1", "1 4 1 2026-03-14T09:30:00Z 1"};
    QTest::newRow("cards far apart")
        << "(1, 1, 1, 0), (5000, 1, 2, 0), (900000, 1, 3, 0)"
        << "(900000, 1, 2, NULL, 0), (1, 1, 5, NULL, 1), (5000, 1, 3, NULL, 0), (5000, 0, 6, NULL, 0)"
        << QList<int>{1} << QStringList{"1 5 1 " + never + " 1", "5000 3 1 " + never + " 0", "900000 2 1 " + never + " 0"};
    // Card 2 lies between the wanted ids 1 and 3 but belongs to lesson 2. Reading states over a
    // range of ids would meet its state too and has to leave it out.
    QTest::newRow("another lesson's card among the ids")
        << "(1, 1, 1, 0), (2, 2, 1, 0), (3, 1, 2, 0)"
        << "(1, 1, 2, NULL, 0), (2, 1, 3, NULL, 0), (3, 1, 4, NULL, 0)"
        << QList<int>{1} << QStringList{"1 2 1 " + never + " 0", "3 4 1 " + never + " 0"};
    // Card 1 has states under other methods only and card 3 has none at all. Both are dropped
    // rather than given a made-up state, so there can be fewer records than cards.
    QTest::newRow("without a state under the method, or without any")
        << "(1, 1, 1, 0), (2, 1, 2, 0), (3, 1, 3, 0)"
        << "(2, 1, 2, NULL, 0), (1, 0, 3, NULL, 0), (1, 2, 4, NULL, 0)"
        << QList<int>{1} << QStringList{"2 2 1 " + never + " 0"};
    // A card with two states under the same method gives two records. Code that uses the records
    // cannot take the card id as unique.
    QTest::newRow("two states of a card under the method")
        << "(1, 1, 1, 0), (2, 1, 2, 0)"
        << "(1, 1, 2, NULL, 0), (1, 1, 5, NULL, 1), (2, 1, 1, NULL, 0)"
        << QList<int>{1}
        << QStringList{"1 2 1 " + never + " 0", "1 5 1 " + never + " 1", "2 1 1 " + never + " 0"};
    // Cards 1 and 2 share a learned time, 3 has another and 4 has none. If a reader kept the last
    // converted time for reuse, this row would show a time carried over to a card with a different
    // text or with none.
    QTest::newRow("learned times shared and not")
        << "(1, 1, 1, 0), (2, 1, 2, 0), (3, 1, 3, 0), (4, 1, 4, 0)"
        << "(1, 1, 2, '2026-03-14T08:00:00.000Z', 0), (2, 1, 3, '2026-03-14T08:00:00.000Z', 0),"
           " (3, 1, 4, '2026-03-13T08:00:00.000Z', 0), (4, 1, 5, NULL, 0)"
        << QList<int>{1}
        << QStringList{"1 2 1 2026-03-14T08:00:00Z 0", "2 3 1 2026-03-14T08:00:00Z 0", "3 4 1 2026-03-13T08:00:00Z 0",
                       "4 5 1 " + never + " 0"};
    QTest::newRow("deleted cards left out")
        << "(1, 1, 1, 1), (2, 1, 2, 0)"
        << "(1, 1, 2, NULL, 0), (2, 1, 3, NULL, 0)"
        << QList<int>{1} << QStringList{"2 3 1 " + never + " 0"};
    // The lessons are asked for as 2 and then 1, but lesson 1 comes first in the result. The order
    // ids count only within a lesson: 4 before 2, then 1 before 3.
    QTest::newRow("lessons in the order of their ids")
        << "(1, 2, 1, 0), (2, 1, 2, 0), (3, 2, 2, 0), (4, 1, 1, 0)"
        << "(1, 1, 1, NULL, 0), (2, 1, 2, NULL, 0), (3, 1, 3, NULL, 0), (4, 1, 4, NULL, 0)"
        << QList<int>{2, 1}
        << QStringList{"4 4 1 " + never + " 0", "2 2 1 " + never + " 0", "1 1 2 " + never + " 0",
                       "3 3 2 " + never + " 0"};
    QTest::newRow("no cards") << "(1, 2, 1, 0)" << "(1, 1, 1, NULL, 0)" << QList<int>{1} << QStringList();
}

// Under the long-time method, as the session start reads them; every state
// read is counted for the session's box counts, as the database's count
// would count it.
void TestKVCardDao::representationsComeInCardOrderWithEachStateOfTheMethod()
{
    QFETCH(QString, cards);
    QFETCH(QString, states);
    QFETCH(QList<int>, lessons);
    QFETCH(QStringList, expected);
    // The cards are inserted by statement and not stored through the facade, because a store would
    // choose the ids itself and add three learning states to each card. Here the states are
    // exactly those of the data row.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFileCard (id, fk_lesson_filecard, orderID, deleted) VALUES " + cards));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, fk_learning_method_id, currentBox, "
                                 "lastLearned, active) VALUES " + states));
    QVector<KVFilecardRepresentation> records;
    KVSelectionStateCounts counts(KVLearningMethod::LongTimeId, QDate(2026, 3, 14), {0, 0});
    // With no records the load returns false, as in the last data row, so the result is compared
    // with whether anything was expected.
    QCOMPARE(db()->loadFilecardRepresentationsBySelection(lessons, records, KVLearningMethod::instanceLongTime(),
                                                          KVMainviewNamespace::AllFilecards, &counts),
             !expected.isEmpty());
    QCOMPARE(describeRepresentations(records), expected);
    QCOMPARE(counts.statesRead(), expected.size());
    // The expected lines contain the learned day as text, so counting the lines with "2026-03-14"
    // gives the number of states learned on the day the counter was made for. The first data row
    // gives one, the row with the shared time two.
    QCOMPARE(counts.learnedOnDay(), int(expected.filter("2026-03-14").size()));
    QVERIFY(counts.holdsFor(KVLearningMethod::LongTimeId, QDate(2026, 3, 14), {0, 0}));
}

// More cards than one id list holds, ten ids apart and in the reverse of
// their order ids: each record has its own card's state.
void TestKVCardDao::representationsOfCardsFarApartAndOutOfIdOrder()
{
    // Card i has the id 10 * i and the order id 1200 - i, so the last id comes first in the
    // result. The gaps and the reversed order make a record that is matched by position instead of
    // by id land on the wrong card.
    QVERIFY(m_pDatabase->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                                 "INSERT INTO KVFileCard (id, fk_lesson_filecard, orderID, deleted) "
                                 "SELECT i * 10, 1, 1200 - i, 0 FROM n"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, fk_learning_method_id, currentBox, "
                                 "active) SELECT id, 0, id / 10 % 6 + 1, id / 10 % 2 FROM KVFileCard"));
    QVector<KVFilecardRepresentation> records;
    QVERIFY(db()->loadFilecardRepresentationsBySelection({1}, records, KVLearningMethod::instanceRandom(),
                                                         KVMainviewNamespace::AllFilecards));
    QCOMPARE(records.size(), 1200);
    for (int index = 0; index < records.size(); ++index) {
        // Index 0 is i = 1200: id 12000, box 1200 % 6 + 1 = 1, not active. Index 1 is i = 1199: id
        // 11990, box 6, active. Neighbours differ in box and in the active flag, so a shift by one
        // shows at once.
        const int i = 1200 - index;
        QCOMPARE(records.at(index).getFileCardIdConst(), unsigned(i * 10));
        QCOMPARE(records.at(index).getBoxNr(), i % 6 + 1);
        QCOMPARE(records.at(index).getActive(), i % 2 == 1);
    }
}

void TestKVCardDao::boxMoveOverManyCardsMarksRowsChanged()
{
    QVERIFY(m_pDatabase->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200) "
                                 "INSERT INTO KVFileCard (id, cardType, fk_lesson_filecard, deleted) SELECT i, 0, 1, 0 FROM n"));
    // The states begin as unchanged with the time stamp 5, so the count below can tell that the
    // move set the changed flag and a newer time on each of them. Without the flag the new box
    // would not be seen as a local change.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                 "fk_learning_method_id, changed, object_changed_timestamp) "
                                 "SELECT id, 1, 0, 0, 5 FROM KVFileCard"));
    QList<int> ids;
    QVERIFY(db()->getFilecardPrivateKeysForLesson(1, ids));
    QCOMPARE(ids.size(), 1200);
    // All 1200 ids go in by a single call. The count has to reach the full number, so a move that
    // handled only the first part of the list would be caught.
    QVERIFY(db()->moveFilecardsToBox(ids, 0, 4));
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE currentBox = 4 AND changed = 1 "
                   "AND object_changed_timestamp > 5 AND lastLearned LIKE '%Z'"),
             1200);
    QVERIFY(db()->deactivateFilecardsFirstBox(ids, 0, 1));
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE active = 0"), 1200);
}

// An empty list is no success for a move or for a deactivation with box 1. With box 2 the
// deactivation returns true even so, which means that the box is looked at before the list. The
// log check shows that the failures come from a test of the arguments and not from a statement
// that failed on an empty id list.
void TestKVCardDao::emptyBoxMoveRunsNothing()
{
    KVLogMessages log;
    QVERIFY(!db()->moveFilecardsToBox({}, 0, 2));
    QVERIFY(!db()->deactivateFilecardsFirstBox({}, 0, 1));
    QVERIFY(db()->deactivateFilecardsFirstBox({}, 0, 2));
    QVERIFY(!log.text().contains("last error"));
}

// After a download, each card whose cloud id is listed gets this device's
// statistics row once; no other card does, and a card without a cloud id never.
void TestKVCardDao::missingStatisticsFollowTheListedCloudIds()
{
    const QString device = KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
    // Cloud id of each card, and the statistics rows for this device it should end with.
    const QList<QPair<QString, int>> cards{{"501", 1}, {"502", 1}, {"503", 0}, {"NULL", 0},
                                           {"0", 1},   {"504", 1}, {"504", 1}, {"505", 1}};
    QList<int> ids;
    for (const auto& card : cards) {
        ids << storeCard(QStringLiteral("card"));
        QVERIFY(m_pDatabase->execute(
            QString("UPDATE KVFileCard SET cloudID = %1 WHERE id = %2").arg(card.first).arg(ids.last())));
    }
    // storeCard() has already given each card a statistics row, so these are removed first to
    // create the state in which the rows are missing.
    QVERIFY(m_pDatabase->execute("DELETE FROM KVFilecardStatistics"));
    // 502 has its row already, 505 only another device's.
    QVERIFY(m_pDatabase->execute(QString("INSERT INTO KVFilecardStatistics (fk_filecard, rightCount, wrongCount, "
                                         "hardwareID, filecardCloudID, object_changed_timestamp, deleted, changed) "
                                         "VALUES (%1, 2, 0, '%2', 502, 0, 0, 0), (%3, 0, 0, 'other', 505, 0, 0, 0)")
                                     .arg(ids.at(1))
                                     .arg(device)
                                     .arg(ids.at(7))));
    // The list contains 0 and the unknown 999. The card with server id 0 is matched and gets its
    // row, while the one with NULL does not, because NULL equals no number. The two cards that
    // share 504 get a row each, and 999 must do no harm.
    QVERIFY(db()->prooveFCLMandStatistics({501, 502, 0, 504, 505, 999}));
    for (int index = 0; index < cards.size(); ++index) {
        QCOMPARE(count(QString("SELECT count(*) FROM KVFilecardStatistics WHERE fk_filecard = %1 AND hardwareID = '%2'")
                           .arg(ids.at(index))
                           .arg(device)),
                 cards.at(index).second);
    }
    // The 2 was there before the call: an existing row of this device keeps its counts and is
    // neither replaced nor doubled.
    QCOMPARE(count("SELECT rightCount FROM KVFilecardStatistics WHERE filecardCloudID = 502"), 2);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardStatistics WHERE hardwareID = 'other'"), 1);
}

// Returns -1 if the load or the store failed, so a failure cannot pass for a save that wrote no
// media. The card is loaded anew on each call, so a second call edits the text that the first one
// stored.
int TestKVCardDao::mediaRowsWrittenBySavingAgain(int cardId)
{
    KVFileCard card;
    if (!db()->loadFilecard(cardId, card))
        return -1;
    card.setQuestion(card.getQuestion() + QStringLiteral("x"));
    card.setModified(true);
    // Set up after the load and directly before the store, so that only writes of the save are
    // counted.
    KVMediaRowWrites writes(m_pDatabase->connection());
    return db()->storeFilecard(&card, card.getLessonForeignKey()) ? writes.count() : -1;
}

// Every save marks the card's media for the next upload; a medium already
// waiting for it keeps its row, bytes and change time as they are.
void TestKVCardDao::downloadedCardsStoreThePlainTextsOfTheirOwnSides_data()
{
    // The text is a template: %1 is replaced by a label for the card and the side, and where it
    // stands twice both places get the label. The number of cards decides whether the work is
    // divided into parts.
    QTest::addColumn<QString>("side");
    QTest::addColumn<int>("cards");
    const QString document = QTextDocumentFragment::fromPlainText(QStringLiteral("%1 Seite")).toHtml();
    QTest::newRow("editor documents") << document << 3;
    QTest::newRow("sides the rich-text document reads")
        << QStringLiteral("<table><tr><td>%1</td><td>&amp; Zelle</td></tr></table><p>lang %1 ") + QString(200, 'x')
        << 3;
    QTest::newRow("paragraphs, more cards than one part") << QStringLiteral("<p>Satz %1</p><p><b>fett</b></p>") << 2100;
    QTest::newRow("empty sides") << QString() << 2;
}

// The plain texts of a download's store are worked out on all cores, part
// by part of the list: every card's row and option rows hold those of its
// own sides, as the cards themselves give them.
void TestKVCardDao::downloadedCardsStoreThePlainTextsOfTheirOwnSides()
{
    QFETCH(QString, side);
    QFETCH(int, cards);
    // The label names card and side: card 2, side 3 gives "K2S3". Sides 0 to 2 are question,
    // answer and crib, 3 and 4 the options, 5 and 6 their explanations. No two sides of a test are
    // alike, so a text stored with the wrong card or in the wrong column is noticed. An empty side
    // has no place for a label and is passed on as it is.
    const auto sideOf = [&side](int card, int number) {
        return side.isEmpty() ? side : side.arg(QStringLiteral("K%1S%2").arg(card).arg(number));
    };
    QList<KVFileCard*> downloaded;
    for (int index = 0; index < cards; ++index) {
        KVFileCard* card = newCard(sideOf(index, 0), KVConnection::FilecardTypeMultipleChoice);
        card->setAnswer(sideOf(index, 1));
        card->setCrib(sideOf(index, 2));
        card->setFilecardCloudID(5000 + index);
        card->setLessonForeignKey(1);
        for (int option = 0; option < 2; ++option) {
            addOption(card, sideOf(index, 3 + option));
            card->getOptions().last()->setExplanation(sideOf(index, 5 + option));
        }
        downloaded.append(card);
    }
    KVHashMapID localIds;
    KVHashMapTimestamp changeTimes;
    QVERIFY(db()->storeFilecardSync(downloaded, localIds, changeTimes));

    // Collects for each card id the three texts of the card, then answer and explanation of each
    // option. The card rows are read before the option rows, and the options by id, to match the
    // order in which the list of the card's own texts is built below.
    QHash<int, QStringList> stored;
    QSqlQuery cardRows(m_pDatabase->connection());
    QVERIFY(cardRows.exec("SELECT id, plain_question, plain_answer, plain_crib FROM KVFileCard"));
    while (cardRows.next())
        stored[cardRows.value(0).toInt()] << cardRows.value(1).toString() << cardRows.value(2).toString()
                                          << cardRows.value(3).toString();
    QSqlQuery optionRows(m_pDatabase->connection());
    QVERIFY(optionRows.exec("SELECT file_id, plain_answer, plain_explanation FROM KVFileCardMC ORDER BY id"));
    while (optionRows.next())
        stored[optionRows.value(0).toInt()] << optionRows.value(1).toString() << optionRows.value(2).toString();
    // An option row that points to no stored card would create an extra key, so the size check
    // covers strays as well as missing cards.
    QCOMPARE(stored.size(), cards);
    for (KVFileCard* card : qAsConst(downloaded)) {
        QStringList own{card->getPlainTextQuestion(), card->getPlainTextAnswer(), card->getPlainTextCrib()};
        for (const KVMultipleChoiceOption* option : card->getOptions())
            own << option->getPlainTextAnswer() << option->getPlainTextExplanation();
        QCOMPARE(stored.value(card->getID()), own);
    }
    // Comparing stored and own texts would also pass if both were empty. Finding the label of the
    // last card, "K2S0" with three cards, proves that real text got through.
    if (!side.isEmpty())
        QVERIFY(stored.value(downloaded.last()->getID()).first().contains(QStringLiteral("K%1S0").arg(cards - 1)));
    // Waits until the background work is done. The texts come back in the order of the cards even
    // though they are worked out in parts, so the last one must belong to the last card.
    const QList<KVCardPlainTexts> plainTexts = KVCardPlainTexts::ofCardsInBackground(downloaded).results();
    QCOMPARE(plainTexts.size(), cards);
    QCOMPARE(plainTexts.last().crib(), downloaded.last()->getPlainTextCrib());
}

// The index is part of the server id and of both texts. Tests use that to address a card: index 0
// is 5000, and a trigger on 5000 + n refuses card n. Each card takes about twice sideLength
// characters, in its question and its one option, and that sets how much a store has to write.
QList<KVFileCard*> TestKVCardDao::downloadedChoiceCards(int cards, int sideLength)
{
    QList<KVFileCard*> downloaded;
    for (int index = 0; index < cards; ++index) {
        KVFileCard* card = newCard(QStringLiteral("Frage %1 ").arg(index) + QString(sideLength, 'f'),
                                   KVConnection::FilecardTypeMultipleChoice);
        card->setFilecardCloudID(5000 + index);
        card->setLessonForeignKey(1);
        addOption(card, QStringLiteral("Antwort %1 ").arg(index) + QString(sideLength, 'a'));
        downloaded.append(card);
    }
    return downloaded;
}

void TestKVCardDao::largeDownloadWritesItsPagesOnce_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("sideLength");
    // The card whose row is refused, -1 for none.
    QTest::addColumn<int>("refusedCard");
    // Uses the limit itself as the number of cards: a download of exactly this size must already
    // be stored the way a large one is.
    const int cards = KVFilecardDao::LargeSyncStoreCards;
    QTest::newRow("stored") << cards << 4000 << -1;
    QTest::newRow("refused at its last card") << cards << 4000 << cards - 1;
    // While the plain texts of the second part are being worked out.
    QTest::newRow("refused in the first of two parts") << 2001 << 1000 << 1000;
}

// A large download's store writes its new pages into the file itself, beside
// a rollback journal of the few pages it changes, instead of into the log
// and again into the file at the checkpoint. A store that fails on its last
// card leaves the file, its rows and the download's id maps as they were;
// either way the connection runs in its log again afterwards.
void TestKVCardDao::largeDownloadWritesItsPagesOnce()
{
    QFETCH(int, cards);
    QFETCH(int, sideLength);
    QFETCH(int, refusedCard);
    const bool refused = refusedCard >= 0;
    // The trigger is always created, so that the runs with and without a refusal differ only in
    // the number it compares. With -1 it never fires, as the downloaded cards count from 5000 and
    // the card stored before has no server id.
    QVERIFY(m_pDatabase->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON KVFileCard WHEN NEW.cloudID = %1 "
                                                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(refused ? 5000 + refusedCard : -1)));
    const int storedBefore = storeCard(QStringLiteral("stored before"));
    QList<KVFileCard*> downloaded = downloadedChoiceCards(cards, sideLength);
    const QString path = m_pDatabase->path();
    // Moves everything from the log into the file, so that the size taken next describes the
    // complete database and can be compared with the size after a refused store.
    m_pDatabase->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 sizeBefore = QFileInfo(path).size();
    // The maps start with an entry for lesson 1, as they would in a running download. After a
    // refusal they must hold this one entry again: neither emptied nor left with ids of cards that
    // were rolled back.
    KVHashMapID localIds{{71, 1}};
    KVHashMapTimestamp changeTimes{{71, 7}};
    // Has to exist before the store begins, because it is asked afterwards for the largest size
    // the journal reached.
    const KVJournalPeak journalPeak(m_pDatabase->connection(), path);
    QCOMPARE(db()->storeFilecardSync(downloaded, localIds, changeTimes), !refused);

    // The cards take more than the page cache holds: a log would have held
    // most of them before the commit.
    QVERIFY2(journalPeak.bytes() < 64 * 1024,
             qPrintable(QStringLiteral("journal's peak %1 bytes").arg(journalPeak.bytes())));
    // The store leaves the log mode for its own duration, and the following checks show that it
    // returned, after a success and after a failure alike: log mode on, synchronous back at 1, and
    // no rollback journal left beside the file.
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1);
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    // The additional 1 is the card stored before. It is a text card without options, so the option
    // table has no such extra row.
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), refused ? 1 : cards + 1);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), refused ? 0 : cards);
    QCOMPARE(localIds.size(), refused ? 1 : cards + 1);
    QCOMPARE(changeTimes.size(), refused ? 1 : cards + 1);
    // A refused store must leave no entry for the first card, which was written before the
    // failure; a missing key reads as 0. The next line checks that the card object has lost its id
    // as well.
    QCOMPARE(localIds.value(5000), refused ? 0 : downloaded.first()->getID());
    QCOMPARE(downloaded.first()->getID() == 0, refused);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE id = %1").arg(storedBefore)), 1);
    if (refused) {
        // Anything that still stood in the log has to reach the file before the sizes are
        // compared. Equal sizes mean that the pages added by the refused store were cut off again
        // and did not stay behind as free space.
        m_pDatabase->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        QCOMPARE(QFileInfo(path).size(), sizeBefore);
    }
}

namespace {
// The link between the two processes: the parent passes the path of its database under this name,
// and the child's test reads it. Without it, childDownloadStore() skips.
const char* const ChildStoreVariable = "KV_KILLED_DOWNLOAD_STORE";
}

// A process that dies while a large download's store writes into the file
// leaves the file's former pages in the journal beside it: the next opening
// puts them back, and the file is as it was before the download.
void TestKVCardDao::killedDownloadStoreLeavesTheFileAsItWas()
{
    // Rows, size and contents are recorded while the database is still open and its log has been
    // emptied into the file. They are the state that must return after the kill.
    storeCard(QStringLiteral("stored before"), KVConnection::FilecardTypeMultipleChoice);
    m_pDatabase->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const QString path = m_pDatabase->path();
    const qint64 sizeBefore = QFileInfo(path).size();
    const QString rowsBefore = cardTableRows();
    // The child's store needs the file to itself to leave the log.
    m_pDatabase->close();
    KVKilledChild child(QStringLiteral("childDownloadStore"), ChildStoreVariable, path);
    QVERIFY(child.waitForStarted());
    // Killed once a megabyte of cards stands in the file itself.
    QVERIFY2(child.waitUntil([&]() { return QFileInfo(path).size() >= sizeBefore + 1024 * 1024; }),
             "the child's store ended before it was killed");
    // Checked while the child is still alive. Growth of the file alone would not prove much, since
    // a checkpoint out of the log makes it grow too; the journal shows that the pages went into
    // the file directly.
    QVERIFY2(QFile::exists(path + QStringLiteral("-journal")), "the store did not write with a rollback journal");
    child.kill();
    // The child had no chance to finish or undo its transaction. SQLite finds the journal left
    // behind and restores the former pages when the file is next read, before the integrity check
    // gives its answer.
    m_pDatabase->open();
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
    m_pDatabase->scalar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    // The journal also records how large the file was, so the restored file is cut back to its old
    // length and does not just have its old pages repaired.
    QCOMPARE(QFileInfo(path).size(), sizeBefore);
    QCOMPARE(cardTableRows(), rowsBefore);
}

// Runs in a process of its own, where init() has made another test database. That one is closed
// and the parent's file opened in its place, with the same key. The parent ends this process in
// the middle of the store, so the final check is normally not reached.
void TestKVCardDao::childDownloadStore()
{
    const QString path = qEnvironmentVariable(ChildStoreVariable);
    if (path.isEmpty())
        QSKIP("runs only as the child process of killedDownloadStoreLeavesTheFileAsItWas");
    m_pDatabase->close();
    db()->initDatabaseConnectionPrivate(path, QString::fromLatin1(KVTestDatabase::Key));
    // Four times the limit for a large store, so that the parent has time to see the file grow by
    // a megabyte and to kill the process before the store is done.
    QList<KVFileCard*> downloaded = downloadedChoiceCards(4 * KVFilecardDao::LargeSyncStoreCards, 4000);
    KVHashMapID localIds;
    KVHashMapTimestamp changeTimes;
    QVERIFY(db()->storeFilecardSync(downloaded, localIds, changeTimes));
}

void TestKVCardDao::cardSaveRewritesOnlyMediaNotYetMarkedChanged_data()
{
    // changedBefore is the changed flag the media begin with, firstSave the number of media rows
    // the first save may write. Media already waiting for the upload cost nothing; uploaded ones
    // have to be marked once, all 20 of them.
    QTest::addColumn<int>("changedBefore");
    QTest::addColumn<int>("firstSave");
    QTest::newRow("new pictures, before a sync") << 1 << 0;
    QTest::newRow("uploaded pictures, after a sync") << 0 << 20;
}

void TestKVCardDao::cardSaveRewritesOnlyMediaNotYetMarkedChanged()
{
    QFETCH(int, changedBefore);
    QFETCH(int, firstSave);
    QString question;
    // The question shows the same 20 pictures that are inserted as media below, the name in the
    // text being the media name with "kvimage_" before it. The saves thus work on a card whose
    // pictures are in use.
    for (int picture = 0; picture < 20; ++picture)
        question += QString("<img src=\"kvimage_picture-%1.png\" />").arg(picture);
    const int cardId = storeCard(question);
    QVERIFY(cardId > 0);
    // The rows carry the time stamp 1000, which no real save would set. Whether a row still has it
    // later tells if the save left that row alone.
    QVERIFY(m_pDatabase->execute(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19) "
                                         "INSERT INTO KVMedia (data, type, cloudID, mediaName, fk_filecard, deleted, "
                                         "changed, object_changed_timestamp) SELECT randomblob(2500), 1, 0, "
                                         "'picture-' || i || '.png', %1, 0, %2, 1000 FROM n")
                                     .arg(cardId)
                                     .arg(changedBefore)));
    const QString ofCard = QString(" FROM KVMedia WHERE fk_filecard = %1").arg(cardId);
    const int stampedBefore = count("SELECT count(*)" + ofCard + " AND object_changed_timestamp = 1000");

    QCOMPARE(mediaRowsWrittenBySavingAgain(cardId), firstSave);
    QCOMPARE(count("SELECT count(*)" + ofCard + " AND changed = 1"), 20);
    // Media that were already marked keep their old change time, and those newly marked have all
    // received a new one.
    QCOMPARE(count("SELECT count(*)" + ofCard + " AND object_changed_timestamp = 1000"),
             changedBefore == 1 ? stampedBefore : 0);
    // After the first save the media are marked in both data rows, so a further save has nothing
    // left to write. Typing on in a card with many pictures must not rewrite their bytes with each
    // save.
    QCOMPARE(mediaRowsWrittenBySavingAgain(cardId), 0);

    // What the upload reads: every medium of the card, by its changed flag.
    QList<KVBusinessLogicObject*> changed;
    QVERIFY(db()->loadChangedObjectsOfType(KVSyncedTypes::typeName(KVSyncedTypes::Media), changed));
    QCOMPARE(changed.size(), 20);
    // The loaded objects belong to the caller, here this test; they are not entered in m_cards.
    qDeleteAll(changed);
}

// The card's row, its states, its statistics and its user data stay in the tables and are only
// marked, while the option rows are removed for good. The deletion works on a loaded copy, which
// brings the user data along, and not on the object that was stored.
void TestKVCardDao::deletionMarksEverythingInOneTransaction()
{
    KVFileCard* card = newCard("q", KVConnection::FilecardTypeMultipleChoice);
    addOption(card, "o");
    QVERIFY(db()->storeFilecard(card, 1));
    KVFileCard loaded;
    QVERIFY(db()->loadFilecard(card->getID(), loaded));
    QVERIFY(db()->deleteFilecard(&loaded));
    QCOMPARE(count("SELECT deleted FROM KVFileCard"), 1);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE deleted = 1"), 3);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardStatistics WHERE deleted = 1"), 1);
    QCOMPARE(count("SELECT deleted FROM KVFilecardUserdata"), 1);
}

void TestKVCardDao::failedDeletionLeavesTheCardActive()
{
    KVFileCard* card = newCard("q", KVConnection::FilecardTypeMultipleChoice);
    addOption(card, "o");
    QVERIFY(db()->storeFilecard(card, 1));
    KVFileCard loaded;
    QVERIFY(db()->loadFilecard(card->getID(), loaded));
    // The trigger stops just the step that marks the card's own row. Whatever the deletion did
    // before or would do after it, the checks below demand that options, states and user data are
    // as they were, so all the steps have to be in one transaction.
    QVERIFY(m_pDatabase->execute("CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON KVFileCard "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVERIFY(!db()->deleteFilecard(&loaded));
    QCOMPARE(count("SELECT deleted FROM KVFileCard"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 1);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE deleted = 1"), 0);
    QCOMPARE(count("SELECT deleted FROM KVFilecardUserdata"), 0);
}

// Returns the 5 mixed and 1100 plain cards of lesson 2, or an empty list if a step failed, which
// the callers see by the size or by missing rows. The caller provides the lesson into which the
// cards are loaded and keeps it for as long as it uses the list.
QList<KVFileCard*> TestKVCardDao::storeCardsToDelete(KVLesson& lesson)
{
    KVFileCard* bystander = newCard("bystander", KVConnection::FilecardTypeMultipleChoice);
    addOption(bystander, "kept");
    if (!db()->storeFilecard(bystander, 1) || storeMixedCards(true).isEmpty())
        return {};
    QList<KVFileCard*> plain;
    for (int index = 0; index < 1100; ++index)
        plain.append(newCard(QString("plain %1").arg(index)));
    if (!db()->storeFilecard(plain, 2))
        return {};
    // The statement covers all cards in the table, the bystander included, so that a deletion
    // reaching too far would also be noticed in the media.
    if (!m_pDatabase->execute("INSERT INTO KVMedia (mediaName, fk_filecard, deleted, changed) "
                              "SELECT 'medium ' || id, id, 0, 0 FROM KVFileCard"))
        return {};
    // As the page deletes them: loaded, with their user data.
    lesson.setID(2);
    if (!db()->loadAllFilecardsForLesson(&lesson, true, false))
        return {};
    return lesson.getFileCards();
}

void TestKVCardDao::listDeletionMarksTheRowsOfItsCardsOnly()
{
    KVLesson lesson;
    const QList<KVFileCard*> cards = storeCardsToDelete(lesson);
    QCOMPARE(cards.size(), 1105);
    // Makes sure there is something to delete: without it, the later check for zero answer items
    // would pass on a table that was empty from the start.
    QVERIFY(count("SELECT count(*) FROM KVAnswerInputItem") > 0);
    QVERIFY(db()->deleteFilecard(cards));
    const QString ofLesson2 = "fk_filecard IN (SELECT id FROM KVFileCard WHERE fk_lesson_filecard = 2)";
    // Counted over the whole table, without a lesson: exactly 1105 means all the cards of lesson 2
    // and not the bystander in lesson 1.
    QCOMPARE(count("SELECT count(*) FROM KVFileCard WHERE deleted = 1 AND changed = 1"), 1105);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE deleted = 1 AND changed = 1 AND " + ofLesson2),
             3 * 1105);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardStatistics WHERE deleted = 1 AND " + ofLesson2), 1105);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardUserdata WHERE deleted = 1 AND " + ofLesson2), 1105);
    QCOMPARE(count("SELECT count(*) FROM KVMedia WHERE deleted = 1 AND changed = 1 AND " + ofLesson2), 1105);
    QCOMPARE(count("SELECT count(*) FROM KVAnswerInputItem"), 0);
    // The one option left is the "kept" of the bystander; the options of the mixed choice card are
    // gone.
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 1);
    for (const char* table : {"KVFilecardLearningMethod", "KVFilecardStatistics", "KVFilecardUserdata", "KVMedia"})
        QCOMPARE(count(QString("SELECT count(*) FROM %1 WHERE deleted = 1 AND fk_filecard IN "
                               "(SELECT id FROM KVFileCard WHERE fk_lesson_filecard = 1)")
                           .arg(table)),
                 0);
}

void TestKVCardDao::failedListDeletionLeavesEveryCardActive()
{
    KVLesson lesson;
    const QList<KVFileCard*> cards = storeCardsToDelete(lesson);
    const QString before = cardTableRows();
    // The last card fails, after every other statement of the list ran.
    QVERIFY(m_pDatabase->execute(QString("CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON KVFileCard WHEN NEW.id = %1 "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(cards.last()->getID())));
    QVERIFY(!db()->deleteFilecard(cards));
    // The comparison covers cards, options, answer items, states and statistics with every column
    // but the time stamps. Media and user data are not part of that text, hence the two counts
    // that follow.
    QCOMPARE(cardTableRows(), before);
    QCOMPARE(count("SELECT count(*) FROM KVMedia WHERE deleted = 1"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardUserdata WHERE deleted = 1"), 0);
}

// The reply is split at its commas into a server id, a piece of SQL and a letter, and only the
// first is a number. Pasted into a statement as a whole, the condition 1=1 would have taken in the
// second card too. One card on the blacklist, with its three states, shows that the other pieces
// were dropped.
void TestKVCardDao::blacklistTakesOnlyNumbers()
{
    const int first = storeCard("a", KVConnection::FilecardTypeMultipleChoice);
    const int second = storeCard("b");
    QVERIFY(m_pDatabase->execute(QString("UPDATE KVFileCard SET cloudID = 500 + id")));
    QString reply = QString("%1,1) OR (1=1,x").arg(500 + first);
    QVERIFY(db()->banFilecardToBlacklist(reply));
    QCOMPARE(count("SELECT count(*) FROM KVSyncBlacklist WHERE object_type = 'KVFileCard'"), 1);
    QCOMPARE(count(QString("SELECT local_object_id FROM KVSyncBlacklist WHERE object_type = 'KVFileCard'")), first);
    QCOMPARE(count("SELECT count(*) FROM KVSyncBlacklist WHERE object_type = 'KVFilecardLearningMethod'"), 3);
    QCOMPARE(m_pDatabase->scalar("SELECT comment FROM KVSyncBlacklist WHERE object_type = 'KVFilecardStatistics'")
                 .toString(),
             QString("KV1 Filecard was rejected by server. Corresponding object KVFilecardStatistics set to blacklist."));
    // The server may reject the same card again. The second call has to succeed without adding
    // another set of rows.
    const int rows = count("SELECT count(*) FROM KVSyncBlacklist");
    QVERIFY(db()->banFilecardToBlacklist(reply));
    QCOMPARE(count("SELECT count(*) FROM KVSyncBlacklist"), rows);
    // A number that belongs to no card is reported as a failure and not passed over in silence.
    QString unknown("99999");
    QVERIFY(!db()->banFilecardToBlacklist(unknown));
    QVERIFY(second > 0);
}

void TestKVCardDao::learnedTimeTextIsTheIsoFormOfUtc_data()
{
    QTest::addColumn<QDateTime>("time");
    // The rows cover both ends of the fixed-width form and times that have to be converted first.
    // The last one, 00:30 on 1 January 2025 at one hour ahead of UTC, must be written as 23:30 on
    // 31 December 2024, so day, month and year all change.
    QTest::newRow("epoch") << QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
    QTest::newRow("milliseconds") << QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1765950000123), Qt::UTC);
    QTest::newRow("end of a day") << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("before 1970") << QDateTime(QDate(1969, 12, 31), QTime(23, 0, 0, 1), Qt::UTC);
    QTest::newRow("year 1") << QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year 9999") << QDateTime(QDate(9999, 12, 31), QTime(12, 30), Qt::UTC);
    QTest::newRow("five-digit year") << QDateTime(QDate(12000, 1, 1), QTime(1, 2, 3), Qt::UTC);
    QTest::newRow("local time") << QDateTime(QDate(2025, 7, 1), QTime(8, 15, 30, 250), Qt::LocalTime);
    QTest::newRow("offset") << QDateTime(QDate(2025, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600);
}

// Written by hand for speed, it must stay the form QDateTime writes.
void TestKVCardDao::learnedTimeTextIsTheIsoFormOfUtc()
{
    QFETCH(QDateTime, time);
    QCOMPARE(KVRowState::learnedTimeText(time).toString(), time.toUTC().toString(Qt::ISODateWithMs));
    // The way back is tested only for years of four digits, the width the written form has room
    // for. The comparison is by point in time, so a local time equals the UTC time read back from
    // its text.
    if (time.date().year() <= 9999)
        QCOMPARE(KVRowState::learnedTimeFromText(KVRowState::learnedTimeText(time)), time);
}

void TestKVCardDao::learnedTimeFromTextReadsAsTheIsoParser_data()
{
    QTest::addColumn<QString>("text");
    // After some well-formed texts come near misses: dates and times that do not exist, a sign
    // where a digit belongs, a missing or short fraction, another separator, an offset in place of
    // the Z. Several have exactly the length of the right form, so length alone cannot tell them
    // apart. No outcome is listed, because the test asks Qt's parser for it.
    for (const char* text : {"1970-01-01T00:00:00.000Z", "2024-02-29T23:59:59.999Z", "0001-01-01T00:00:00.000Z",
                             "9999-12-31T12:30:00.000Z", "2025-07-01T08:15:30.250Z", "2024-02-30T00:00:00.000Z",
                             "2025-13-01T00:00:00.000Z", "0000-01-01T00:00:00.000Z", "2025-01-01T24:00:00.000Z",
                             "2025-01-01T23:60:00.000Z", "-025-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000+",
                             "2025-01-01T00:00:00Z", "2025-01-01T00:00:00.000+01:00", "2025-01-01 00:00:00.000Z",
                             "2025-01-01T00:00:00.12Z", "", "garbage"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

// The hand-made reading of the written form gives what the ISO parser gives, time zone included.
void TestKVCardDao::learnedTimeFromTextReadsAsTheIsoParser()
{
    QFETCH(QString, text);
    const QDateTime expected = QDateTime::fromString(text, Qt::ISODateWithMs);
    const QDateTime read = KVRowState::learnedTimeFromText(text);
    // Two QDateTime values are equal if they mean the same moment, even in different time zones.
    // The zone and the offset are therefore compared on their own below, and validity comes first
    // so that a difference there is reported as such.
    QCOMPARE(read.isValid(), expected.isValid());
    QCOMPARE(read, expected);
    QCOMPARE(read.timeSpec(), expected.timeSpec());
    QCOMPARE(read.offsetFromUtc(), expected.offsetFromUtc());
}

// Has to follow the complete class. The include after it is needed because a class with Q_OBJECT
// is declared in this source file and not in a header: its generated code must be compiled here,
// or linking fails.
KV_TEST_MAIN(TestKVCardDao)
#include "tst_kvcarddao.moc"
