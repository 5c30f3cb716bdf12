// kv-test: allow-warnings
#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

#include "KVAnswerStatistics.h"
#include "KVAnswerStatisticsDao.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardLearningMethodDao.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardStatisticsDao.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataDao.h"
#include "KVFilecardUserdataNote.h"
#include "KVFilecardUserdataNoteDao.h"
#include "KVFormulaMediaStore.h"
#include "KVLearningMethod.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMediaDao.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// Learning states, statistics, the answer log, user data, notes and media:
// every table read back by column position, and the details of their stores.
class TestKVCardDetails : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() before and cleanup() after each test function, and again for each data
    // row, so no row sees what another one stored.
    void init();
    void cleanup();

    // Qt Test finds this slot by its _data suffix and runs the test of the same name once for each
    // row it adds. It has to keep the exact name of its test plus the suffix.
    void rowReadersReadEveryColumnByPosition_data();
    void rowReadersReadEveryColumnByPosition();
    void createdStatusIsNotStoredAsDeleted_data();
    void createdStatusIsNotStoredAsDeleted();
    void learnedTimesAreWrittenInOneUtcForm();
    void answerLogKeepsRowsOfCardsNotYetUploaded();
    void firstUserdataLoadCreatesTheRowOnce();
    void changedNoteSendsItsUnsentUserdata_data();
    void changedNoteSendsItsUnsentUserdata();
    void mediaPrefixIsMatchedLiterally();
    void formulaDeletionKeepsUploadedFormulasAsMarks();
    void formulaMediaRoundTripThroughTheStoreInterface();

private:
    // Returns a query that already stands on the wanted record, which is the form the DAO readers
    // take.
    QSqlQuery row(const QString& table, int id) const;
    // Adds a bare card to lesson 3 and returns its local id. A cloud id of 0 stands for a card
    // that is not on the server yet.
    int insertCard(qint64 cloudId);

    // Owned by this object: made in init() and deleted in cleanup(), so it is valid only while a
    // test runs.
    KVTestDatabase* m_pDatabase = nullptr;
    // Name of the facade's connection, for the DAOs that a test builds by hand. They have to read
    // from the same database the facade has written to.
    QString m_connection;
};

void TestKVCardDetails::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVCardDetails::init()
{
    // A new database for each row is what lets the tests count whole tables and run statements
    // without a WHERE clause.
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    m_connection = KVTestDatabase::facade()->connectionName();
    // Cards from insertCard() hang on this lesson, so its id 3 and cloud id 73 come back in later
    // checks: the media and card rows expect 73 although neither sets it.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category, cloudID) VALUES (3, 'L', 1, 73)"));
}

void TestKVCardDetails::cleanup()
{
    // This runs after a failed check too, because QVERIFY and QCOMPARE only return from the test
    // function. Queries local to the test are gone by then, so none of them outlives the database.
    delete m_pDatabase;
}

QSqlQuery TestKVCardDetails::row(const QString& table, int id) const
{
    QSqlQuery query(m_pDatabase->connection());
    // A table name can't be bound as a value, so it is put into the text, while the id is bound.
    // The star yields the columns in table order, and that order is what the readers' positions
    // refer to.
    query.prepare(QString("SELECT * FROM %1 WHERE id = ?").arg(table));
    query.addBindValue(id);
    // The call to next() matters as much as exec(), since a fresh result stands before its first
    // record. If either fails, there is only a warning here; the query then holds no values and
    // the caller's comparisons report the failure.
    if (!query.exec() || !query.next())
        qWarning("no row %d in %s", id, qPrintable(table));
    return query;
}

int TestKVCardDetails::insertCard(qint64 cloudId)
{
    QSqlQuery query(m_pDatabase->connection());
    query.prepare("INSERT INTO KVFileCard (cardType, fk_lesson_filecard, cloudID, deleted) VALUES (0, 3, ?, 0)");
    query.addBindValue(cloudId);
    query.exec();
    return query.lastInsertId().toInt();
}

namespace {

// The odd 123 milliseconds are there on purpose: a store or reader that cut times down to whole
// seconds would return 1700000000000 and fail the comparison.
const QDateTime Stamp = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);

KVDeviceEntity device(const QString& hardwareId)
{
    KVDeviceEntity entity;
    entity.setHardwareID(hardwareId);
    return entity;
}

template <typename T>
void markStored(T& record, KVConnection::KVObjectStatus status)
{
    record.setModified(true);
    record.setLastModified(Stamp);
    record.setStatus(status);
}

template <typename T>
bool sameBase(const T& stored, const T& read)
{
    return stored.getID() == read.getID() && read.isModified() && read.getLastModified() == Stamp
        && stored.getStatus() == read.getStatus();
}

}

// Each row stores a full record through the facade, then reads the row with
// a whole-row selection and the table's reader, as the synchroniser does.
void TestKVCardDetails::rowReadersReadEveryColumnByPosition_data()
{
    // The name both selects the branch in the test and is the table that row() reads. KVFileCard
    // has no test of its own and lands in the last else, so a further table needs a branch ahead
    // of that one.
    QTest::addColumn<QString>("table");
    QTest::newRow("learning state") << "KVFilecardLearningMethod";
    QTest::newRow("statistics") << "KVFilecardStatistics";
    QTest::newRow("user data") << "KVFilecardUserdata";
    QTest::newRow("note") << "KVFilecardUserdataNote";
    QTest::newRow("media") << "KVMedia";
    QTest::newRow("card") << "KVFileCard";
}

void TestKVCardDetails::rowReadersReadEveryColumnByPosition()
{
    QFETCH(QString, table);
    KVDatabase* db = KVTestDatabase::facade();
    // The learning state, statistics, user data and media rows all expect 9001 as the card's cloud
    // id. No branch sets that number on its record, so it can only have come from this card.
    const int cardId = insertCard(9001);
    // A removed record has to come back as removed, so each branch also covers the way from status
    // to the stored mark and back.
    const KVConnection::KVObjectStatus removed = KVConnection::KVObjectStatusRemoved;
    if (table == "KVFilecardLearningMethod") {
        KVFilecardLearningMethod stored(5, QDateTime(QDate(2024, 3, 5), QTime(21, 30, 0, 123), Qt::UTC),
                                        KVLearningMethod::instanceSequence(), true);
        stored.setFilecardLearningMethodCloudID(44);
        markStored(stored, removed);
        // The store writes the new row's id into the object, and row() needs that id below. This
        // is why the store has to succeed before anything is read.
        QVERIFY(db->storeFilecardLearningMethod(stored, cardId));
        KVFilecardLearningMethod read;
        QSqlQuery query = row(table, stored.getID());
        // The DAO is built only for its reader, which gets a query already standing on the record.
        // Going through a load method of the facade would test that method's own column list
        // instead of the whole-row order.
        KVFilecardLearningMethodDao(m_connection, nullptr).evaluateFilecardLearningMethod(&read, query);
        QVERIFY(sameBase(stored, read));
        QCOMPARE(read.getFK_Filecard(), cardId);
        QCOMPARE(read.getFilecardCloudID(), 9001);
        QCOMPARE(read.getCurrentBox(), 5);
        QCOMPARE(read.getLastLearned(), stored.getLastLearned());
        QCOMPARE(read.getLearningMethod(), KVLearningMethod::instanceSequence());
        QVERIFY(read.isActive());
        QCOMPARE(read.getFilecardLearningMethodCloudID(), 44);
    } else if (table == "KVFilecardStatistics") {
        KVFilecardStatistics stored(7, 3, Stamp);
        stored.setDevice(device("machine-1"));
        // A deliberately wrong number: 9001 is expected further down, so the cloud id must follow
        // the card passed to the store and not the value held by the record.
        stored.setFilecardCloudID(12);
        markStored(stored, removed);
        QVERIFY(db->storeFilecardStatistics(stored, cardId));
        KVFilecardStatistics read;
        QSqlQuery query = row(table, stored.getID());
        KVFilecardStatisticsDao(m_connection, nullptr).evaluateFilecardStatistic(read, query);
        QVERIFY(sameBase(stored, read));
        QCOMPARE(read.getRightAnswerCount(), 7);
        QCOMPARE(read.getWrongAnswerCount(), 3);
        QCOMPARE(read.getDevice().getHardwareID(), QString("machine-1"));
        QCOMPARE(read.getFilecardCloudID(), 9001);
    } else if (table == "KVFilecardUserdata") {
        KVFilecardUserdata stored;
        stored.setFavourite(true);
        // The row's own cloud id, 55, differs from the card's, 9001, so a reader that mixed up the
        // two columns would be caught.
        stored.setCloudID(55);
        markStored(stored, removed);
        QVERIFY(db->storeFilecardUserdata(stored, cardId));
        KVFilecardUserdata read;
        QSqlQuery query = row(table, stored.getID());
        KVFilecardUserdataDao(m_connection, nullptr).evaluateFilecardUserdata(read, query);
        QCOMPARE(read.getID(), stored.getID());
        QCOMPARE(read.getLastModified(), Stamp);
        QVERIFY(read.isModified());
        QCOMPARE(read.getStatus(), removed);
        QVERIFY(read.isFavourite());
        QCOMPARE(read.getCloudID(), 55);
        QCOMPARE(read.getFilecardLocalID(), cardId);
        QCOMPARE(read.getFilecardCloudID(), 9001);
    } else if (table == "KVFilecardUserdataNote") {
        KVFilecardUserdataNote stored;
        stored.setNoteText("remember this");
        stored.setOrderID(2);
        stored.setCloudID(66);
        // No user data row 8 is made in this test; the store takes the local id as given, and the
        // reader has to return the same number.
        stored.setFilecardUserdataLocalID(8);
        markStored(stored, removed);
        QVERIFY(db->storeFilecardUserdataNote(stored));
        KVFilecardUserdataNote read;
        QSqlQuery query = row(table, stored.getID());
        KVFilecardUserdataNoteDao(m_connection, nullptr).evaluateFilecardUserdataNote(query, read);
        QCOMPARE(read.getID(), stored.getID());
        QCOMPARE(read.getLastModified(), Stamp);
        QVERIFY(read.isModified());
        QCOMPARE(read.getStatus(), removed);
        QCOMPARE(read.getNoteText(), QString("remember this"));
        QCOMPARE(read.getOrderID(), 2);
        QCOMPARE(read.getCloudID(), 66);
        QCOMPARE(read.getFilecardUserdataLocalID(), 8);
    } else if (table == "KVMedia") {
        KVMedia stored;
        // The length has to be given because the data starts with a zero byte. Without it the
        // constructor would stop there and yield an empty array; with it all five bytes count, two
        // control bytes and three letters, and the test shows that binary data survives.
        stored.setData(QByteArray("\x00\x01svg", 5));
        stored.setType(KVConnection::KVMediaTypeImage);
        stored.setMediaCloudID(77);
        stored.setFKFilecard(cardId);
        stored.setOriginalMediaName("picture.svg");
        stored.setFKLesson(3);
        stored.setInternalMediaState(KVMedia::MediaStateUploaded);
        stored.setLatexFormula("x^2");
        stored.setWebFormula(true);
        markStored(stored, removed);
        QVERIFY(db->storeMedia(stored));
        KVMedia read;
        QSqlQuery query = row(table, stored.getID());
        KVMediaDao(m_connection, nullptr).evaluateMedia(&read, query);
        QCOMPARE(read.getID(), stored.getID());
        QCOMPARE(read.getStatus(), removed);
        QCOMPARE(read.getMediaAsBytes(), stored.getMediaAsBytes());
        QCOMPARE(read.type(), KVConnection::KVMediaTypeImage);
        QCOMPARE(read.getMediaCloudID(), 77);
        // The test sets no media name, so the name is taken from the object after the store rather
        // than from a literal.
        QCOMPARE(read.getMediaName(), stored.getMediaName());
        QCOMPARE(read.getFKFilecard(), cardId);
        QCOMPARE(read.getFilecardCloudID(), 9001);
        QCOMPARE(read.getOriginalMediaName(), QString("picture.svg"));
        QCOMPARE(read.getFKLesson(), 3);
        // This goes two steps back: the media holds only the local lesson id 3, and 73 is the
        // cloud id that init() gave to that lesson.
        QCOMPARE(read.getLessonCloudID(), 73);
        QCOMPARE(read.getInternalMediaState(), KVMedia::MediaStateUploaded);
        QCOMPARE(read.getLatexFormula(), QString("x^2"));
        QVERIFY(read.isWebFormula());
    } else {
        KVFileCard stored;
        stored.setFilecardType(KVConnection::FilecardTypeVocabulary);
        stored.setOrderId(4);
        stored.setTitle("title");
        stored.setQuestion("question");
        stored.setAnswer("answer");
        stored.setCrib("crib");
        // Whole seconds, unlike the times in the other branches, so this row says nothing about
        // milliseconds in the card's time stamp.
        stored.setTimeStamp(QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5), Qt::UTC));
        stored.setFilecardCloudID(321);
        // Shared and shareable get opposite values, so that reading one from the other's column
        // fails both checks below.
        stored.setShared(true);
        stored.setShareable(false);
        stored.setUserCardID("U-9");
        stored.setMaxAllowedMCAnswer(2);
        stored.setDisplayType(KVConnection::DisplayTypeOrder);
        stored.setPretendPossibleAnswers(true);
        stored.setCasesensitive(true);
        stored.setStatus(removed);
        // This card is a second one beside the card from insertCard(). The row is fetched by the
        // stored card's id, so the first card with cloud id 9001 plays no part here.
        QVERIFY(db->storeFilecard(&stored, 3, true));
        KVFileCard read;
        QSqlQuery query = row(table, stored.getID());
        KVFilecardDao(m_connection, nullptr).evaluateFilecard(read, query);
        QCOMPARE(read.getID(), stored.getID());
        QCOMPARE(read.getStatus(), removed);
        QCOMPARE(read.getFilecardType(), KVConnection::FilecardTypeVocabulary);
        QCOMPARE(read.getOrderId(), 4);
        QCOMPARE(read.getTitle(), stored.getTitle());
        QCOMPARE(read.getQuestion(), stored.getQuestion());
        QCOMPARE(read.getAnswer(), stored.getAnswer());
        QCOMPARE(read.getCrib(), stored.getCrib());
        QCOMPARE(read.getLessonForeignKey(), 3);
        QCOMPARE(read.getLessonCloudID(), 73);
        QCOMPARE(read.getTimeStamp(), stored.getTimeStamp());
        QCOMPARE(read.getFilecardCloudID(), 321);
        // This branch doesn't use markStored(), so there is no fixed time to expect. The object
        // after the store is the reference, and the row must be marked as modified without the
        // test asking for it.
        QCOMPARE(read.getLastModified(), stored.getLastModified());
        QVERIFY(read.isModified());
        QVERIFY(read.getShared());
        QVERIFY(!read.getShareable());
        QCOMPARE(read.getUserCardID(), QString("U-9"));
        QCOMPARE(read.getMaxAllowedMCAnswer(), 2);
        QCOMPARE(read.getDisplayType(), KVConnection::DisplayTypeOrder);
        QVERIFY(read.getPretendPossibleAnswers());
        QVERIFY(read.getCasesensitive());
    }
}

void TestKVCardDetails::createdStatusIsNotStoredAsDeleted_data()
{
    // Same scheme as above: the name selects both the branch and the table whose column is
    // checked.
    QTest::addColumn<QString>("table");
    QTest::newRow("learning state") << "KVFilecardLearningMethod";
    QTest::newRow("statistics") << "KVFilecardStatistics";
}

void TestKVCardDetails::createdStatusIsNotStoredAsDeleted()
{
    QFETCH(QString, table);
    KVDatabase* db = KVTestDatabase::facade();
    int id = 0;
    if (table == "KVFilecardLearningMethod") {
        KVFilecardLearningMethod state;
        // The deleted column is a yes/no mark and not a copy of the status. Created is neither
        // active nor removed, and has to end up as 0.
        state.setStatus(KVConnection::KVObjectStatusCreated);
        QVERIFY(db->storeFilecardLearningMethod(state, 1));
        id = state.getID();
    } else {
        KVFilecardStatistics statistics;
        statistics.setStatus(KVConnection::KVObjectStatusCreated);
        QVERIFY(db->storeFilecardStatistics(statistics, 1));
        id = statistics.getID();
    }
    // Reads the raw column instead of using the reader, because a reader that turned a wrong
    // number back into the right status would hide the mistake.
    QCOMPARE(m_pDatabase->scalar(QString("SELECT deleted FROM %1 WHERE id = %2").arg(table).arg(id)).toInt(), 0);
}

void TestKVCardDetails::learnedTimesAreWrittenInOneUtcForm()
{
    KVDatabase* db = KVTestDatabase::facade();
    const QDateTime utc(QDate(2024, 3, 5), QTime(21, 30, 0, 123), Qt::UTC);
    KVFilecardLearningMethod fromUtc(1, utc, KVLearningMethod::instanceRandom(), false);
    // The same instant as above, given in local time. On a machine one hour ahead of UTC the
    // object says 22:30, yet the text must still be 21:30 with a Z. On a machine set to UTC the
    // two differ only in how the time is labelled.
    KVFilecardLearningMethod fromLocal(1, utc.toLocalTime(), KVLearningMethod::instanceLongTime(), false);
    QVERIFY(db->storeFilecardLearningMethod(fromUtc, 1));
    QVERIFY(db->storeFilecardLearningMethod(fromLocal, 1));
    QSqlQuery query(m_pDatabase->connection());
    // DISTINCT folds equal texts together, so exactly one result row proves that both states were
    // written identically. The fixed form, with milliseconds and Z, also makes the texts sort in
    // order of time.
    QVERIFY(query.exec("SELECT DISTINCT lastLearned FROM KVFilecardLearningMethod"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QString("2024-03-05T21:30:00.123Z"));
    QVERIFY(!query.next());
    // A state that was never learned gives NULL and not an empty text. It is stored under card 2
    // so that the query finds it alone, and after the DISTINCT check, which it would otherwise
    // upset with a second value.
    KVFilecardLearningMethod never;
    QVERIFY(db->storeFilecardLearningMethod(never, 2));
    QVERIFY(m_pDatabase->scalar("SELECT lastLearned FROM KVFilecardLearningMethod WHERE fk_filecard = 2").isNull());
}

void TestKVCardDetails::answerLogKeepsRowsOfCardsNotYetUploaded()
{
    KVDatabase* db = KVTestDatabase::facade();
    // Both cards start without a cloud id, so both answers are logged before the server knows
    // either card. Only the first one gets its id, 800, afterwards.
    const int uploaded = insertCard(0);
    const int local = insertCard(0);
    KVAnswerStatistics first;
    first.setRightAnswered(true);
    first.setStartTime(Stamp);
    first.setAnswerTime(Stamp.addSecs(3));
    KVAnswerStatistics second;
    QVERIFY(db->storeAnswerStatistics(first, uploaded));
    QVERIFY(db->storeAnswerStatistics(second, local));
    QVERIFY(m_pDatabase->execute(QString("UPDATE KVFileCard SET cloudID = 800 WHERE id = %1").arg(uploaded)));
    // The answers were stored while the card had no cloud id, so they have to be brought up to
    // date before the upload list is loaded. After this call the first answer carries 800, while
    // the second still has none and stays out of the list.
    QVERIFY(db->updateAnswerStatisticsFilecardCloudIDs());
    QList<KVAnswerStatistics*> toUpload;
    QVERIFY(db->loadAnswerStatisticsListForAllFileCards(toUpload));
    QCOMPARE(toUpload.size(), 1);
    QCOMPARE(toUpload.first()->getUuId(), first.getUuId());
    QCOMPARE(toUpload.first()->getFilecardCloudID(), 800);
    QVERIFY(toUpload.first()->getRightAnswered());
    QCOMPARE(toUpload.first()->getAnswerTime(), Stamp.addSecs(3));
    // The load fills the list with objects that the caller has to delete. The list for a single
    // card further down holds values and needs no such step.
    qDeleteAll(toUpload);
    // Clears the log of answers whose card has a cloud id, which are the ones the upload list
    // offered. The local card's answer has to stay, since it can be sent only once its card has an
    // id.
    QVERIFY(db->deleteAllAnswerStatisticsWithCloudId());
    QList<KVAnswerStatistics> left;
    QVERIFY(db->loadAnswerStatisticsListForFileCard(local, left));
    QCOMPARE(left.size(), 1);
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM KVAnswerStatistics").toInt(), 1);
}

void TestKVCardDetails::firstUserdataLoadCreatesTheRowOnce()
{
    KVDatabase* db = KVTestDatabase::facade();
    KVFilecardUserdata first;
    // This load also writes: if the card has no user data, it adds a row and returns its id.
    // Callers can therefore rely on a valid id after a successful load.
    QVERIFY(db->loadFilecardUserdata(5, first));
    QVERIFY(first.getID() > 0);
    // It holds nothing of the learner's: no upload, and older than any row the server may hold.
    QCOMPARE(m_pDatabase->scalar("SELECT changed FROM KVFilecardUserdata WHERE fk_filecard = 5").toInt(), 0);
    QCOMPARE(m_pDatabase->scalar("SELECT object_changed_timestamp FROM KVFilecardUserdata WHERE fk_filecard = 5")
                 .toLongLong(),
             0);
    // A new object, so that the id can only come from the database. The equal id together with the
    // count of one shows that the second load found the row and added none.
    KVFilecardUserdata second;
    QVERIFY(db->loadFilecardUserdata(5, second));
    QCOMPARE(second.getID(), first.getID());
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM KVFilecardUserdata").toInt(), 1);
}

void TestKVCardDetails::changedNoteSendsItsUnsentUserdata_data()
{
    // The values streamed into a row must have exactly the column's type, which is why the rows
    // write qint64(0) and not a plain 0.
    QTest::addColumn<qint64>("userdataCloudId");
    QTest::addColumn<bool>("noteChanged");
    QTest::addColumn<int>("userdataChanged");
    QTest::newRow("never sent: goes up with the note") << qint64(0) << true << 1;
    QTest::newRow("on the server already") << qint64(9) << true << 0;
    QTest::newRow("a downloaded note changes nothing") << qint64(0) << false << 0;
}

// The note goes up under its user data's server id.
void TestKVCardDetails::changedNoteSendsItsUnsentUserdata()
{
    QFETCH(qint64, userdataCloudId);
    QFETCH(bool, noteChanged);
    QFETCH(int, userdataChanged);
    KVDatabase* db = KVTestDatabase::facade();
    KVFilecardUserdata userdata;
    // Loading creates the row with its changed mark at 0, so a 1 at the end can only come from
    // storing the note.
    QVERIFY(db->loadFilecardUserdata(5, userdata));
    // No WHERE clause is needed, as the row just created is the only one in this table. A cloud id
    // of 0 means that the server doesn't have it.
    QVERIFY(m_pDatabase->execute(QString("UPDATE KVFilecardUserdata SET cloudID = %1").arg(userdataCloudId)));
    KVFilecardUserdataNote note;
    note.setNoteText("n");
    note.setFilecardUserdataLocalID(userdata.getID());
    // Set after the other fields, so that the store sees the flag as the data row gives it.
    note.setModified(noteChanged);
    QVERIFY(db->storeFilecardUserdataNote(note));
    QCOMPARE(m_pDatabase->scalar("SELECT changed FROM KVFilecardUserdata").toInt(), userdataChanged);
}

void TestKVCardDetails::mediaPrefixIsMatchedLiterally()
{
    KVDatabase* db = KVTestDatabase::facade();
    // The underscore stands for any one character in an SQL LIKE pattern. An unescaped kvimage_%
    // would match both names, as X fits the underscore; taken literally, the prefix fits only the
    // first.
    for (const QString& name : {QString("kvimage_1.png"), QString("kvimageX1.png")}) {
        KVMedia media;
        media.setMedianame(name);
        media.setFKFilecard(4);
        QVERIFY(db->storeMedia(media));
    }
    QList<KVMedia*> found;
    QVERIFY(db->loadMediaByPrefixAndFilecard(found, "kvimage_", 4));
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->getMediaName(), QString("kvimage_1.png"));
    qDeleteAll(found);
}

void TestKVCardDetails::formulaDeletionKeepsUploadedFormulasAsMarks()
{
    KVDatabase* db = KVTestDatabase::facade();
    // One formula was never uploaded and one has cloud id 90. Deleting drops the first row
    // entirely but keeps the second as a deleted mark, so the three rows stored here become two.
    for (qint64 cloudId : {qint64(0), qint64(90)}) {
        KVMedia formula;
        formula.setFKFilecard(6);
        formula.setLatexFormula("a+b");
        formula.setMediaCloudID(cloudId);
        QVERIFY(db->storeMedia(formula));
    }
    // On the same card but without a formula text, so the deletion must pass it by.
    KVMedia picture;
    picture.setFKFilecard(6);
    QVERIFY(db->storeMedia(picture));
    QVERIFY(db->deleteFormulasFromFilecard(6));
    QCOMPARE(m_pDatabase->scalar("SELECT count(*) FROM KVMedia").toInt(), 2);
    // Joins both marks into one text, so a single comparison covers them: 1/1 means deleted and
    // changed.
    QCOMPARE(m_pDatabase->scalar("SELECT deleted || '/' || changed FROM KVMedia WHERE cloudID = 90").toString(),
             QString("1/1"));
    QCOMPARE(m_pDatabase->scalar(QString("SELECT deleted FROM KVMedia WHERE id = %1").arg(picture.getID())).toInt(),
             0);
}

void TestKVCardDetails::formulaMediaRoundTripThroughTheStoreInterface()
{
    // Held through the interface type, so that the calls below use the signatures of
    // KVFormulaMediaStore; its storeMedia() takes a pointer.
    KVFormulaMediaStore* store = KVTestDatabase::facade();
    KVMedia formula;
    formula.setType(KVConnection::KVMediaTypeImage);
    formula.setLatexFormula("\\frac{1}{2}");
    formula.setData("<svg/>");
    QVERIFY(store->storeMedia(&formula));
    KVMedia loaded;
    // The lookup name comes from the object after the store, as the test never sets one. The last
    // argument says whether deleted media may be found as well.
    QVERIFY(store->loadMediaByMediaName(loaded, formula.getMediaName(), false));
    QCOMPARE(loaded.getLatexFormula(), QString("\\frac{1}{2}"));
    QCOMPARE(loaded.getMediaAsBytes(), QByteArray("<svg/>"));
    // Deleting by id keeps the row as deleted even though this formula has no cloud id, whereas
    // deleteFormulasFromFilecard() removes such rows. That is why the name is still found below
    // once deleted media are allowed.
    QVERIFY(KVTestDatabase::facade()->deleteMedia(formula.getID()));
    KVMedia deleted;
    QVERIFY(!store->loadMediaByMediaName(deleted, formula.getMediaName(), false));
    QVERIFY(store->loadMediaByMediaName(deleted, formula.getMediaName(), true));
}

// The moc file has to be included after this because the class with Q_OBJECT is defined in a
// source file and not in a header; without it the class's meta-object code would be missing at
// link time.
KV_TEST_MAIN(TestKVCardDetails)
#include "tst_kvcarddetails.moc"
