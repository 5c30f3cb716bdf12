/*
 * Checks how the database layer tracks changes for synchronisation: which rows count as changed or
 * deleted, how flags and cloud ids are written back, how imported objects get a lesson, and which
 * sync record supplies the mark. Each test starts from a new database holding user 1, category 1
 * (cloud id 500) and lesson 1 (cloud id 501). A test adds its own rows with plain SQL, calls the
 * layer through db(), then reads the outcome back by SQL or from the returned objects. Many
 * expected counts and id lists include the starting rows, so adding a row there shifts results in
 * several tests.
 */
#include <memory>

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

#include "KVBusinessLogicObject.h"
#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVAnswerInputItem.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVMultipleChoiceOption.h"
#include "KVSyncTimestampObject.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVXML_Media.h"

// The synchronisation columns across tables and the sync marks, on a real
// encrypted user database filled row by row.
class TestKVChangeTracking : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: initTestCase runs once, init and cleanup run around each
    // test function and again around each of its data rows, so no row sees what an earlier one
    // wrote.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data supplies the rows for the slot of the same name without the ending;
    // the two have to be renamed together.
    void emptyInputsSucceedWithoutWriting();
    void refusedCloudIdsWaitForTheirOwnDatabase();
    void changedRowsOfAType_data();
    void changedRowsOfAType();
    void blacklistedCardIsSkippedWhileItsUserdataLoads();
    void changedCardsLoadAsEachAlone();
    void preDeleteCollectsOnlyAnnouncedRows_data();
    void preDeleteCollectsOnlyAnnouncedRows();
    void clearedFlagsFollowTheTypeNames();
    void clearedFlagsAreExactlyTheListedRows_data();
    void clearedFlagsAreExactlyTheListedRows();
    void idIndexCoversRowsWithServerIds();
    void idIndexFailsWhenATableCannotBeRead();
    void deletedUserdataTakesItsNotes();
    void failingAdvanceStillRunsTheOtherTables();
    void objectByCloudId_data();
    void objectByCloudId();
    void activeTest();

    void importMakesATargetLessonOnlyForCardsWithoutOne_data();
    void importMakesATargetLessonOnlyForCardsWithoutOne();
    void importedMediumWithoutCardIsStored();
    void failingCategoryStoreKeepsTheMadeLesson();
    void reimportAttributes();

    void emptySyncTableGivesOneMillisecond();
    void latestOfTwoRecordsIsTheMark();
    void localTimeReadsBackAsTheSameMomentInUtc();
    void recordIds_data();
    void recordIds();

private:
    static KVDatabase* db();
    void exec(const QString& statement);
    int scalar(const QString& statement) const;
    qlonglong longScalar(const QString& statement) const;
    void insertCard(int id, qlonglong cloudId, bool changed, bool deleted = false);

    // Owns the database of the running test: made in init, dropped in cleanup. Some tests close
    // and reopen it in between, which keeps the object and its stored rows.
    std::unique_ptr<KVTestDatabase> m_pDatabase;
};

// Takes no instance, so calls go to the database that is open at that moment and not necessarily
// to m_pDatabase; the test for refused cloud ids relies on this.
KVDatabase* TestKVChangeTracking::db()
{
    return KVTestDatabase::facade();
}

// QVERIFY2 returns from this helper alone. A failing statement marks the test as failed and prints
// the SQL, but the calling test carries on with its next line.
void TestKVChangeTracking::exec(const QString& statement)
{
    QVERIFY2(m_pDatabase->execute(statement), qPrintable(statement));
}

// toInt turns NULL into 0, so a test that must tell the two apart has to do so within the SQL, as
// with "changed IS 0" further down.
int TestKVChangeTracking::scalar(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

// For 64-bit values: current timestamps in milliseconds do not fit into an int.
qlonglong TestKVChangeTracking::longScalar(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toLongLong();
}

// The card goes into lesson 1 with card type 0 and timestamp 1000. Tests compare against that 1000
// to see whether a timestamp was advanced or passed on unchanged.
void TestKVChangeTracking::insertCard(int id, qlonglong cloudId, bool changed, bool deleted)
{
    exec(QStringLiteral("INSERT INTO KVFileCard (id, cardType, question, answer, fk_lesson_filecard, cloudID, "
                        "object_changed_timestamp, changed, deleted) VALUES (%1, 0, 'q', 'a', 1, %2, 1000, %3, %4)")
             .arg(id)
             .arg(cloudId)
             .arg(int(changed))
             .arg(int(deleted)));
}

void TestKVChangeTracking::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVChangeTracking::init()
{
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // The cloud id of a user is written as text here, while the other tables get numbers; the
    // lookup by cloud id has a row for this case.
    exec("INSERT INTO users (id, uuid, username, cloudID) VALUES (1, 'u', 'anna@example.org', '17')");
    exec("INSERT INTO KVCategory (id, title, fk_user, cloudID, object_changed_timestamp, changed) "
         "VALUES (1, 'C', 1, 500, 1000, 0)");
    exec("INSERT INTO KVLesson (id, title, fk_category, fk_parent_lesson, cloudID, object_changed_timestamp, changed) "
         "VALUES (1, 'L', 1, 0, 501, 1000, 0)");
}

void TestKVChangeTracking::cleanup()
{
    m_pDatabase.reset();
}

void TestKVChangeTracking::emptyInputsSucceedWithoutWriting()
{
    // The card is flagged and has no cloud id, so a call that treated an empty list as "every row"
    // would show up in either column.
    insertCard(1, 0, true);
    QVERIFY(db()->disableChangedFlag(ParameterizedMultiMap()));
    QVERIFY(db()->updateCloudIDsFor(QStringLiteral("KVFileCard"), {}));
    QCOMPARE(scalar("SELECT changed FROM KVFileCard WHERE id = 1"), 1);
    QCOMPARE(scalar("SELECT cloudID FROM KVFileCard WHERE id = 1"), 0);
}

// Cloud ids a write refused are written later, into the database they were
// meant for and into no other that is open in between; closing the database
// with room again writes them too.
void TestKVChangeTracking::refusedCloudIdsWaitForTheirOwnDatabase()
{
    insertCard(1, 0, true);
    insertCard(2, 0, true);
    // The inner query sorts by id, so the joined text lists the cloud ids in card order: "900,901"
    // means card 1 has 900 and card 2 has 901.
    const QString cloudIds = QStringLiteral("SELECT group_concat(cloudID) FROM (SELECT cloudID FROM KVFileCard ORDER BY id)");
    exec("PRAGMA query_only = ON");
    QVERIFY(!db()->updateCloudIDsFor(QStringLiteral("KVFileCard"), {{1, 900}, {2, 901}}));
    // Closed while writes are still refused, so closing cannot store the two ids and they stay
    // pending.
    m_pDatabase->close();
    {
        KVTestDatabase other(QStringLiteral("other.bdb"));
        other.create();
        // This card has the same local id, 1, as a card waiting for 900. If pending ids were
        // matched by table and row id alone, 900 would land here.
        QVERIFY(other.execute("INSERT INTO KVFileCard (id, cardType, question, answer, fk_lesson_filecard, cloudID, "
                              "object_changed_timestamp, changed, deleted) VALUES (1, 0, 'q', 'a', 1, 0, 1000, 1, 0)"));
        // Ids waiting for a different database do not count as a failure: the call succeeds and
        // leaves this card at 0.
        QVERIFY(db()->writePendingCloudIDs());
        QCOMPARE(other.scalar(cloudIds).toString(), QStringLiteral("0"));
        other.close();
    }
    m_pDatabase->open();
    // Opening the database does not write the pending ids by itself; the explicit call after this
    // does.
    QCOMPARE(m_pDatabase->scalar(cloudIds).toString(), QStringLiteral("0,0"));
    QVERIFY(db()->writePendingCloudIDs());
    QCOMPARE(m_pDatabase->scalar(cloudIds).toString(), QStringLiteral("900,901"));
    // Storing a cloud id leaves the changed flag alone. Clearing it is a separate step, done by
    // disableChangedFlag.
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard WHERE changed = 1"), 2);

    // Second round, for the write on closing: 902 is refused and kept, then writes are allowed
    // again before the close. Card 2 goes from 901 to 902 and card 1 keeps 900.
    exec("PRAGMA query_only = ON");
    QVERIFY(!db()->updateCloudIDsFor(QStringLiteral("KVFileCard"), {{2, 902}}));
    exec("PRAGMA query_only = OFF");
    m_pDatabase->close();
    m_pDatabase->open();
    QCOMPARE(m_pDatabase->scalar(cloudIds).toString(), QStringLiteral("900,902"));
}

void TestKVChangeTracking::changedRowsOfAType_data()
{
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("count");
    QTest::newRow("changed card") << "KVFileCard" << "UPDATE KVFileCard SET changed = 1" << true << 1;
    QTest::newRow("unchanged card") << "KVFileCard" << "" << true << 0;
    // The type name differs from the table name here: KVOption is stored in the table options.
    QTest::newRow("option under its type name")
        << "KVOption" << "INSERT INTO options (key, value, lastModified, changed) VALUES ('sync_test_key', 'v', 5, 1)" << true << 1;
    // For a table that has no object type to load, finding no changed row is a success with an
    // empty list. A changed row that cannot be turned into an object makes the call fail, as the
    // next row shows.
    QTest::newRow("outside the eleven, nothing changed") << "users" << "" << true << 0;
    QTest::newRow("outside the eleven, a changed row") << "users" << "UPDATE users SET changed = 1" << false << 0;
    // The text holds a second statement after the semicolon. The call has to fail, and the lesson
    // count at the end of the test shows that the table is still there with its row.
    QTest::newRow("not a table at all") << "KVNothing; DROP TABLE KVLesson" << "" << false << 0;
}

void TestKVChangeTracking::changedRowsOfAType()
{
    QFETCH(QString, typeName);
    QFETCH(QString, setUp);
    QFETCH(bool, result);
    QFETCH(int, count);
    insertCard(1, 0, false);
    // Runs after the card is inserted, so an UPDATE in the data row applies to that card.
    if (!setUp.isEmpty())
        exec(setUp);
    QList<KVBusinessLogicObject*> objects;
    QCOMPARE(db()->loadChangedObjectsOfType(typeName, objects), result);
    QCOMPARE(objects.size(), count);
    // The loaded objects belong to the caller, which has to delete them.
    qDeleteAll(objects);
    QCOMPARE(scalar("SELECT count(*) FROM KVLesson"), 1);
}

void TestKVChangeTracking::blacklistedCardIsSkippedWhileItsUserdataLoads()
{
    insertCard(1, 0, true);
    insertCard(2, 0, true);
    exec("INSERT INTO KVFilecardUserdata (id, cloudID, object_changed_timestamp, changed, favourite, fk_filecard) "
         "VALUES (7, 0, 1000, 1, 1, 1)");
    // An entry names a type and a local id. It holds back card 1 itself but not the userdata that
    // points to card 1, which is a type of its own.
    exec("INSERT INTO KVSyncBlacklist (object_type, local_object_id, comment) VALUES ('KVFileCard', 1, 'refused')");
    QList<KVBusinessLogicObject*> cards;
    QVERIFY(db()->loadChangedObjectsOfType(QStringLiteral("KVFileCard"), cards));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.first()->getID(), 2);
    QList<KVBusinessLogicObject*> userdata;
    QVERIFY(db()->loadChangedObjectsOfType(QStringLiteral("KVFilecardUserdata"), userdata));
    QCOMPARE(userdata.size(), 1);
    QCOMPARE(userdata.first()->getID(), 7);
    qDeleteAll(cards);
    qDeleteAll(userdata);
}

namespace {
// What the upload sends of a card's loaded parts, in their order.
QString cardParts(KVFileCard& card)
{
    // The container order is kept and not sorted, so a card whose options or gaps come in a
    // different order yields a different text and fails the comparison.
    QStringList parts{QString::number(card.getID()), QString::number(card.getLessonCloudID())};
    for (KVMultipleChoiceOption* option : card.getOptions())
        parts << QStringLiteral("option %1 %2").arg(option->getAnswer()).arg(option->isTrue());
    // The two-argument form of arg replaces both markers in one pass, so a "%2" inside an answer
    // would stay as it is.
    for (KVAnswerInputItem* item : card.getItems())
        parts << QStringLiteral("gap %1 %2").arg(item->getAnswer(), item->getUuid());
    return parts.join(QLatin1Char('|'));
}
}

// The changed cards are read together; each must come out as it loads on its own.
void TestKVChangeTracking::changedCardsLoadAsEachAlone()
{
    // Lesson 2 has cloud id 0 and lesson 1 has 501, so a card given the wrong lesson shows in the
    // second part of its text.
    exec("INSERT INTO KVLesson (id, title, fk_category, fk_parent_lesson, cloudID, object_changed_timestamp, changed) "
         "VALUES (2, 'M', 1, 0, 0, 1000, 0)");
    // Card 4 is the one left unchanged. It gets an option below, which must not turn up with any
    // loaded card.
    for (int id = 1; id <= 5; ++id)
        insertCard(id, 0, id != 4);
    exec("UPDATE KVFileCard SET cardType = 1 WHERE id IN (2, 4)");
    exec("UPDATE KVFileCard SET cardType = 2, fk_lesson_filecard = 2 WHERE id IN (3, 5)");
    // Option 9 is inserted before option 7, yet "a" (7) is expected before "b" (9): options come
    // in id order, not in order of insertion.
    exec("INSERT INTO KVFileCardMC (id, file_id, checkbox, answer) VALUES (9, 2, 0, 'b'), (7, 2, 1, 'a'), "
         "(8, 4, 1, 'other card')");
    // Gaps come by orderID: "first" (1) precedes "second" (2) although it is inserted later.
    // "second" and "tie" share 2 and are expected in the order they were inserted.
    exec("INSERT INTO KVAnswerInputItem (answer, uuid, orderID, fk_filecard) VALUES ('second', 'g2', 2, 3), "
         "('first', 'g1', 1, 3), ('tie', 'g3', 2, 3), ('alone', 'g4', 1, 5)");
    QList<KVBusinessLogicObject*> objects;
    QVERIFY(db()->loadChangedObjectsOfType(QStringLiteral("KVFileCard"), objects));
    QStringList together;
    QStringList alone;
    for (KVBusinessLogicObject* object : qAsConst(objects)) {
        together << cardParts(*static_cast<KVFileCard*>(object));
        // A new card for each pass, so that no options or gaps of the previous card can remain in
        // it.
        KVFileCard card;
        QVERIFY(db()->loadFilecard(object->getID(), card));
        alone << cardParts(card);
    }
    qDeleteAll(objects);
    QCOMPARE(together, alone);
    // Comparing the two ways of loading would miss a mistake they share, so the result is also
    // held against fixed texts. Card 4 is absent from them.
    QCOMPARE(together, QStringList({"1|501", "2|501|option a 1|option b 0", "3|0|gap first g1|gap second g2|gap tie g3",
                                    "5|0|gap alone g4"}));
}

void TestKVChangeTracking::preDeleteCollectsOnlyAnnouncedRows_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("doDeletion");
    QTest::addColumn<int>("announcedCards");
    QTest::addColumn<int>("clientRows");
    QTest::newRow("nothing deleted") << "" << false << 0 << 0;
    // A deleted card the server has no id for still sets the deletion flag, but there is nothing
    // to announce, so both counts stay 0.
    QTest::newRow("deleted without cloud id") << "UPDATE KVFileCard SET deleted = 1, changed = 1" << true << 0 << 0;
    QTest::newRow("deleted with cloud id")
        << "UPDATE KVFileCard SET deleted = 1, changed = 1, cloudID = 900" << true << 1 << 1;
    // The changed flag is 0, which marks a deletion as already passed on; the row is neither
    // collected nor does it set the flag.
    QTest::newRow("deleted, already announced") << "UPDATE KVFileCard SET deleted = 1, cloudID = 900" << false << 0 << 0;
}

void TestKVChangeTracking::preDeleteCollectsOnlyAnnouncedRows()
{
    QFETCH(QString, setUp);
    QFETCH(bool, doDeletion);
    QFETCH(int, announcedCards);
    QFETCH(int, clientRows);
    insertCard(1, 0, false);
    if (!setUp.isEmpty())
        exec(setUp);
    KVDeletedSyncObjectsMap map;
    ParameterizedMultiMap clientMap;
    bool deletion = false;
    QVERIFY(db()->loadChangedAndDeletedObjects(map, clientMap, deletion));
    QCOMPARE(deletion, doDeletion);
    // The four keys are present even when nothing was deleted, so a reader of the map finds an
    // empty list and not a missing key.
    QCOMPARE(map.keys(), QStringList({"categories", "filecards", "lessons", "medias"}));
    QCOMPARE(map.value("filecards").size(), announcedCards);
    // An entry is a pair: the cloud id first, then the change timestamp, here 900 and 1000. The
    // guard is needed because first() must not be called on an empty list.
    if (announcedCards > 0)
        QCOMPARE(map.value("filecards").first(), QList<qlonglong>({900, 1000}));
    // The total and the card count have to agree, so no row of another type was collected along
    // with the card.
    QCOMPARE(clientMap.size(), clientRows);
    QCOMPARE(clientMap.values("KVFileCard").size(), clientRows);
}

void TestKVChangeTracking::clearedFlagsFollowTheTypeNames()
{
    insertCard(1, 0, true);
    insertCard(2, 0, true);
    insertCard(3, 0, true);
    // A flag may also be NULL. Card 3 has to end up with a real 0 and not merely stay unset.
    exec("UPDATE KVFileCard SET changed = NULL WHERE id = 3");
    exec("INSERT INTO options (key, value, lastModified, changed) VALUES ('sync_test_key', 'v', 5, 1)");
    // The database assigns the id of this row, so it is read back and not assumed.
    const qlonglong optionId = longScalar("SELECT id FROM options WHERE key = 'sync_test_key'");
    ParameterizedMultiMap toDisable;
    toDisable.insert(QStringLiteral("KVFileCard"), 2);
    toDisable.insert(QStringLiteral("KVFileCard"), 3);
    toDisable.insert(QStringLiteral("KVOption"), optionId);
    // A type name that is not known is passed over: the call still succeeds and clears the rows of
    // the other types.
    toDisable.insert(QStringLiteral("KVSomethingElse"), 1);
    QVERIFY(db()->disableChangedFlag(toDisable));
    QCOMPARE(scalar("SELECT changed FROM KVFileCard WHERE id = 1"), 1);
    QCOMPARE(scalar("SELECT changed FROM KVFileCard WHERE id = 2"), 0);
    // The comparison is made in SQL because scalar() would return 0 for NULL as well and hide a
    // flag that was not written.
    QCOMPARE(scalar("SELECT changed IS 0 FROM KVFileCard WHERE id = 3"), 1);
    QCOMPARE(scalar("SELECT changed FROM options WHERE key = 'sync_test_key'"), 0);
}

void TestKVChangeTracking::clearedFlagsAreExactlyTheListedRows_data()
{
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("listed");
    QTest::addColumn<bool>("listedTwice");
    // The listed counts lie around a chunk of 500 ids: 500 fills one, 501 needs a second, and 1201
    // makes 500 + 500 + 201. Each row has more cards than listed ids, so there is always a card
    // whose flag must survive.
    QTest::newRow("one of three") << 3 << 1 << false;
    QTest::newRow("a whole chunk") << 501 << 500 << false;
    QTest::newRow("one over a chunk") << 600 << 501 << false;
    QTest::newRow("several chunks") << 1300 << 1201 << false;
    QTest::newRow("ids listed twice") << 700 << 600 << true;
}

// The cards with the lowest ids are listed, and with them a medium and a note
// of the same ids, so that a type's ids never clear the rows of another type.
void TestKVChangeTracking::clearedFlagsAreExactlyTheListedRows()
{
    QFETCH(int, cards);
    QFETCH(int, listed);
    QFETCH(bool, listedTwice);
    // Builds the ids 1 to the wanted count inside SQLite, so one statement inserts up to 1300
    // cards.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                        "INSERT INTO KVFileCard (id, cardType, question, answer, fk_lesson_filecard, "
                        "object_changed_timestamp, changed) SELECT i, 0, 'q', 'a', 1, 1000, 1 FROM n")
             .arg(cards));
    exec("INSERT INTO KVMedia (id, type, mediaName, changed) VALUES (1, 1, 'm.png', 1), (2, 1, 'n.png', 1)");
    exec("INSERT INTO KVFilecardUserdataNote (id, note, fk_userdata, changed) VALUES (1, 'n', 1, 1)");
    ParameterizedMultiMap toDisable;
    for (int id = 1; id <= listed; ++id) {
        toDisable.insert(QStringLiteral("KVFileCard"), id);
        // The multimap keeps equal pairs, so the last data row passes 1200 entries for 600
        // different cards.
        if (listedTwice)
            toDisable.insert(QStringLiteral("KVFileCard"), id);
    }
    // Medium 1 is not listed although card 1 is. Its flag must stay, which gives "1,0"; clearing
    // it would mean that card ids had been applied to the media table.
    toDisable.insert(QStringLiteral("KVMedia"), 2);
    QVERIFY(db()->disableChangedFlag(toDisable));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE changed = 0 AND id <= %1").arg(listed)),
             listed);
    // Together with the count before it this covers each card once: with 501 of 600 listed, 501
    // are cleared and 99 keep their flag.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE changed = 1 AND id > %1").arg(listed)),
             cards - listed);
    QCOMPARE(m_pDatabase->scalar("SELECT group_concat(changed) FROM (SELECT changed FROM KVMedia ORDER BY id)")
                 .toString(),
             QStringLiteral("1,0"));
    QCOMPARE(scalar("SELECT changed FROM KVFilecardUserdataNote WHERE id = 1"), 1);
}

void TestKVChangeTracking::idIndexCoversRowsWithServerIds()
{
    insertCard(1, 0, true);
    insertCard(2, 700, false);
    exec("INSERT INTO KVFilecardUserdataNote (id, cloudID, object_changed_timestamp, note, fk_userdata) "
         "VALUES (4, 800, 4444, 'n', 1)");
    KVHashMapID ids;
    KVHashMapTimestamp times;
    QVERIFY(db()->loadAllLocalAndCloudIDsWithChangedTS(ids, times));
    // The index is keyed by cloud id, since local ids repeat between tables: category 1 and lesson
    // 1 both appear. Card 1 is left out because its cloud id is 0, and so is the user with cloud
    // id 17.
    QCOMPARE(ids, KVHashMapID({{500, 1}, {501, 1}, {700, 2}, {800, 4}}));
    QCOMPARE(times.value(800), qint64(4444));
    QVERIFY(!ids.contains(0));
}

void TestKVChangeTracking::idIndexFailsWhenATableCannotBeRead()
{
    // Under the new name the table can no longer be found, so its query fails. The call has to
    // report this, as an index without the media would otherwise look complete.
    exec("ALTER TABLE KVMedia RENAME TO KVMediaAside");
    KVHashMapID ids;
    KVHashMapTimestamp times;
    QVERIFY(!db()->loadAllLocalAndCloudIDsWithChangedTS(ids, times));
}

void TestKVChangeTracking::deletedUserdataTakesItsNotes()
{
    exec("INSERT INTO KVFilecardUserdata (id, cloudID, deleted, fk_filecard) VALUES (1, 10, 1, 1)");
    exec("INSERT INTO KVFilecardUserdata (id, cloudID, deleted, fk_filecard) VALUES (2, 11, 0, 2)");
    exec("INSERT INTO KVFilecardUserdataNote (id, note, deleted, fk_userdata) VALUES (1, 'gone', 0, 1)");
    exec("INSERT INTO KVFilecardUserdataNote (id, note, deleted, fk_userdata) VALUES (2, 'stays', 0, 2)");
    // The arguments are the link column, the child table and the parent table. Userdata 1 is
    // deleted, so its note follows; userdata 2 is not, so its note stays.
    QVERIFY(db()->setActiveChildsOfDeletedParentAlsoDeleted(
        QStringLiteral("fk_userdata"), QStringLiteral("KVFilecardUserdataNote"), QStringLiteral("KVFilecardUserdata")));
    QCOMPARE(scalar("SELECT deleted FROM KVFilecardUserdataNote WHERE id = 1"), 1);
    QCOMPARE(scalar("SELECT deleted FROM KVFilecardUserdataNote WHERE id = 2"), 0);
    // This text is no column name and would change the condition if pasted into the SQL, so the
    // call has to refuse it.
    QVERIFY(!db()->setActiveChildsOfDeletedParentAlsoDeleted(
        QStringLiteral("1=1) OR (1"), QStringLiteral("KVFilecardUserdataNote"), QStringLiteral("KVFilecardUserdata")));
}

void TestKVChangeTracking::failingAdvanceStillRunsTheOtherTables()
{
    insertCard(1, 0, true);
    exec("UPDATE KVCategory SET changed = 1");
    exec("ALTER TABLE KVLesson RENAME TO KVLessonAside");
    // Has to exist before the call, as it collects what is logged from then on. The expected text
    // below repeats the logged spelling exactly.
    KVLogMessages log;
    db()->incrementModifiedDateOfChangedObjects();
    QVERIFY(log.text().contains("Error occured in executing this statement for table: KVLesson"));
    // Category and card move on from 1000 even though the lesson table failed, so one failing
    // table does not stop the run for the others.
    QVERIFY(longScalar("SELECT object_changed_timestamp FROM KVCategory") > 1000);
    QVERIFY(longScalar("SELECT object_changed_timestamp FROM KVFileCard") > 1000);
    QCOMPARE(scalar("SELECT object_changed_timestamp FROM KVLessonAside"), 1000);
}

void TestKVChangeTracking::objectByCloudId_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qlonglong>("cloudId");
    QTest::addColumn<int>("localId");
    QTest::newRow("card") << "KVFileCard" << qlonglong(700) << 2;
    QTest::newRow("no row") << "KVFileCard" << qlonglong(999) << 0;
    // The number 17 has to match the text '17' that init stores for the user.
    QTest::newRow("user, cloud id as text") << "users" << qlonglong(17) << 1;
    // The statistics row inserted by the test does carry 700, but no object is made for this
    // table, so the result is null as if no row existed.
    QTest::newRow("a table it does not build") << "KVFilecardStatistics" << qlonglong(700) << 0;
}

void TestKVChangeTracking::objectByCloudId()
{
    QFETCH(QString, table);
    QFETCH(qlonglong, cloudId);
    QFETCH(int, localId);
    insertCard(2, 700, false);
    exec("INSERT INTO KVFilecardStatistics (id, fk_filecard, filecardCloudID) VALUES (1, 2, 700)");
    // The caller owns the returned object; the unique_ptr also copes with the null that stands for
    // "not found", which the next line turns into 0.
    std::unique_ptr<KVBusinessLogicObject> object(db()->loadObjectByCloudID(cloudId, table));
    QCOMPARE(object ? object->getID() : 0, localId);
}

void TestKVChangeTracking::activeTest()
{
    exec("UPDATE KVLesson SET deleted = 1");
    bool active = true;
    // The return value tells whether the row could be looked up, and the last argument receives
    // the answer. A deleted lesson is therefore a successful call with active set to false.
    QVERIFY(db()->isObjectActive(1, QStringLiteral("KVCategory"), active));
    QVERIFY(active);
    QVERIFY(db()->isObjectActive(1, QStringLiteral("KVLesson"), active));
    QVERIFY(!active);
    // Set back to true because the lesson left it false; the check after the failing call then
    // shows that a missing row leaves the variable untouched.
    active = true;
    QVERIFY(!db()->isObjectActive(99, QStringLiteral("KVCategory"), active));
    QVERIFY(active);
}

void TestKVChangeTracking::importMakesATargetLessonOnlyForCardsWithoutOne_data()
{
    QTest::addColumn<int>("lessonId");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("lessonsAfter");
    QTest::addColumn<int>("cardsInLessonOne");
    // Lesson id 0 means no target. The two cards then go into a newly made lesson, giving 2
    // lessons and none of the cards in lesson 1. Without cards no lesson is made.
    QTest::newRow("cards without a target lesson") << 0 << 2 << 2 << 0;
    QTest::newRow("no cards") << 0 << 0 << 1 << 0;
    QTest::newRow("a target lesson") << 1 << 2 << 1 << 2;
}

void TestKVChangeTracking::importMakesATargetLessonOnlyForCardsWithoutOne()
{
    QFETCH(int, lessonId);
    QFETCH(int, cards);
    QFETCH(int, lessonsAfter);
    QFETCH(int, cardsInLessonOne);
    QList<KVBusinessLogicObject*> objects;
    for (int index = 0; index < cards; ++index) {
        auto* card = new KVFileCard;
        card->setQuestion(QStringLiteral("q%1").arg(index));
        objects.append(card);
    }
    QVERIFY(db()->storeBusinessLogicListRecursive(objects, 1, 1, lessonId));
    QCOMPARE(scalar("SELECT count(*) FROM KVLesson"), lessonsAfter);
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = 1"), cardsInLessonOne);
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard"), cards);
    if (lessonsAfter == 2)
        QCOMPARE(m_pDatabase->scalar("SELECT title FROM KVLesson WHERE id <> 1").toString(),
                 QStringLiteral("Importierte Karteikarten"));
    // Storing does not take over the objects; the list still belongs to the test.
    qDeleteAll(objects);
}

void TestKVChangeTracking::importedMediumWithoutCardIsStored()
{
    auto* card = new KVFileCard;
    card->setQuestion(QStringLiteral("with image"));
    auto* ofCard = new KVXML_Media;
    ofCard->setMedianame(QStringLiteral("a.png"));
    ofCard->setCard(card);
    auto* withoutCard = new KVXML_Media;
    withoutCard->setMedianame(QStringLiteral("b.png"));
    // The medium stands before the card it refers to. Its row must still get the id that the card
    // receives on storing, so the card has to be saved before that link is written.
    QList<KVBusinessLogicObject*> objects{ofCard, card, withoutCard};
    QVERIFY(db()->storeBusinessLogicListRecursive(objects, 1, 1, 1));
    QCOMPARE(scalar("SELECT count(*) FROM KVMedia"), 2);
    QCOMPARE(longScalar("SELECT fk_filecard FROM KVMedia WHERE mediaName = 'a.png'"), qlonglong(card->getID()));
    qDeleteAll(objects);
}

void TestKVChangeTracking::failingCategoryStoreKeepsTheMadeLesson()
{
    // The trigger makes every insert into KVCategory fail while the other tables still accept
    // rows, so the import breaks at a known point.
    exec("CREATE TRIGGER refuse_categories BEFORE INSERT ON KVCategory BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto* category = new KVCategory;
    category->setTitle(QStringLiteral("imported"));
    auto* card = new KVFileCard;
    QList<KVBusinessLogicObject*> objects{category, card};
    QVERIFY(!db()->storeBusinessLogicListRecursive(objects, 1, 1, 0));
    // The lesson for the card is made before the category fails and is not taken back, which
    // leaves 2 lessons. The card itself is not stored.
    QCOMPARE(scalar("SELECT count(*) FROM KVLesson"), 2);
    QCOMPARE(scalar("SELECT count(*) FROM KVFileCard"), 0);
    qDeleteAll(objects);
}

void TestKVChangeTracking::reimportAttributes()
{
    insertCard(1, 0, false);
    // The check fails as long as the card lacks its attributes and passes after the update, which
    // gives card 1 the userCardID "F1".
    QVERIFY(!db()->checkAttributesForXMLReimport());
    QVERIFY(db()->updateAttributesForXMLReimport());
    QVERIFY(db()->checkAttributesForXMLReimport());
    QCOMPARE(m_pDatabase->scalar("SELECT userCardID FROM KVFileCard").toString(), QStringLiteral("F1"));
}

void TestKVChangeTracking::emptySyncTableGivesOneMillisecond()
{
    QDateTime mark;
    // Without a record the call returns false but still sets a valid time, 1 ms after the epoch,
    // so the mark can be compared with timestamps.
    QVERIFY(!db()->loadLastSyncTimestamp(mark));
    QVERIFY(mark.isValid());
    QCOMPARE(mark.toMSecsSinceEpoch(), qint64(1));
}

void TestKVChangeTracking::latestOfTwoRecordsIsTheMark()
{
    KVSyncTimestampObject first;
    first.setSyncTimestamp(QDateTime::fromMSecsSinceEpoch(5000000, Qt::UTC));
    KVSyncTimestampObject second;
    // The second record carries the earlier time on purpose: the mark comes from the record stored
    // last, 3000000, and not from the highest time, 5000000.
    second.setSyncTimestamp(QDateTime::fromMSecsSinceEpoch(3000000, Qt::UTC));
    QVERIFY(db()->storeSync(first));
    QVERIFY(db()->storeSync(second));
    QDateTime mark;
    QVERIFY(db()->loadLastSyncTimestamp(mark));
    QCOMPARE(mark.toMSecsSinceEpoch(), qint64(3000000));
}

void TestKVChangeTracking::localTimeReadsBackAsTheSameMomentInUtc()
{
    // Summer time in Berlin is two hours ahead of UTC, so 12:30 is 10:30 UTC. Comparing
    // milliseconds since the epoch checks the moment regardless of the zone it is shown in.
    const QDateTime local(QDate(2026, 7, 1), QTime(12, 30), QTimeZone("Europe/Berlin"));
    KVSyncTimestampObject record;
    record.setSyncTimestamp(local);
    record.setSyncComment(QStringLiteral("Client was successfully updated"));
    QVERIFY(db()->storeSync(record));
    QDateTime mark;
    QVERIFY(db()->loadLastSyncTimestamp(mark));
    QCOMPARE(mark.timeSpec(), Qt::UTC);
    QCOMPARE(mark.toMSecsSinceEpoch(), local.toMSecsSinceEpoch());
}

void TestKVChangeTracking::recordIds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("idAfterStore");
    QTest::addColumn<int>("rowsAfterSecondStore");
    // Id 0 marks a new record: the first store inserts a row and writes its id, 1, back into the
    // object, so the second store updates that row.
    QTest::newRow("new record gets its row and keeps it") << 0 << 1 << 1;
    // With a negative id each store inserts another row and the object keeps -4, so two stores
    // leave two rows.
    QTest::newRow("negative id: new rows, no id back") << -4 << -4 << 2;
}

void TestKVChangeTracking::recordIds()
{
    QFETCH(int, id);
    QFETCH(int, idAfterStore);
    QFETCH(int, rowsAfterSecondStore);
    KVSyncTimestampObject record;
    record.setSyncDBID(id);
    QVERIFY(db()->storeSync(record));
    QCOMPARE(record.getSyncDBID(), idAfterStore);
    // Changed between the two stores, so that reading 77 back proves the second store took effect,
    // whether it updated the row or added one.
    record.setSyncTimestamp(QDateTime::fromMSecsSinceEpoch(77, Qt::UTC));
    QVERIFY(db()->storeSync(record));
    QCOMPARE(scalar("SELECT count(*) FROM KVSynchronization"), rowsAfterSecondStore);
    QDateTime mark;
    QVERIFY(db()->loadLastSyncTimestamp(mark));
    QCOMPARE(mark.toMSecsSinceEpoch(), qint64(77));
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without that include the signal and slot data would be missing at link time.
KV_TEST_MAIN(TestKVChangeTracking)
#include "tst_kvchangetracking.moc"
