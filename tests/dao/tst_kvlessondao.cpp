/*
 * Checks how lessons are stored, loaded, imported, sorted and deleted by calling the database
 * facade and comparing its results with rows read back by plain SQL. Qt Test runs init and cleanup
 * around each test function and each data row, so every case starts on a newly created database
 * and can use fixed ids. Most tests write their fixtures with insertLesson and
 * insertCardWithDetails, call the code under test through db(), then read the tables with scalar
 * or cardRows. Failures are provoked with triggers that abort one chosen statement, a closed
 * database or a renamed table, and the tests then look at what the failed call left behind.
 */
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVLesson.h"
#include "KVLessonDeletion.h"
#include "KVLogMessages.h"
#include "KVPercentTitleRows.h"
#include "KVMedia.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// Qt Test finds the tests through the private slots. A slot whose name ends in _data fills the
// table of rows for the slot of the same name, and the column names given there must match the
// QFETCH names in the test.
class TestKVLessonDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowRoundTrip_data();
    void rowRoundTrip();
    void newLessonIsInsertedThenReplaced();
    void lessonStoresItselfUnderItsOwnKeys();
    void failedListStoreLeavesNoIds();
    void importedTitlesAreUniqueAmongSiblings();
    void percentSignsInTitlesStayAsTheyAre_data();
    void percentSignsInTitlesStayAsTheyAre();
    void importStoresTheCardsOfEveryLesson();
    void reImportTakesOverTheMatchingRow();
    void reImportRefusesAnAmbiguousUserId();
    void examIdsSettle_data();
    void examIdsSettle();
    void sortIds_data();
    void sortIds();
    void pathRunsFromTheTopLevelLesson();
    void parentCycleEndsTheWalks();
    void treeLoadDropsDeletedSubLessons();
    void mediaWalkCollectsTheWholeTree();
    void treeDeleteMarksEverything();
    void treeDeleteIsOneTransaction();
    void stepsDeleteOnlyTheLessonsCards_data();
    void stepsDeleteOnlyTheLessonsCards();
    void renameCheck_data();
    void renameCheck();
    void renameCheckFailsWhenTheStatementFails();

private:
    KVDatabase* db() const;
    // The parent is a lesson id, with 0 for a top-level lesson. The id is chosen by the caller, so
    // that a test can name its rows in later statements.
    void insertLesson(int id, const QString& title, int category, int parent, int order = 0,
                      qint64 exam = 0, qint64 group = 0) const;
    void insertCardWithDetails(int cardId, int lessonId) const;
    // An imported top-level lesson with one card and a sub-lesson with two.
    static QList<KVLesson*> importedTree(const QString& firstQuestion);
    // First value of the statement as an int. A NULL reads as 0 here, so a test that must tell
    // NULL from 0 has to look at the QVariant itself, as rowRoundTrip does for the parent column.
    int scalar(const QString& statement) const;
    // The tables of cards and of what hangs on them, each with its card id
    // column: the first six mark their rows deleted, the last two remove them.
    static QList<QPair<QString, QString>> cardTables();
    // Every row of those tables of the cards the condition ("%card" the card
    // id column) picks, as text.
    QStringList cardRows(const QString& cardCondition) const;

    // Owned by the fixture: init creates it and cleanup deletes it, so nothing taken from its
    // connection may be kept from one data row to the next.
    KVTestDatabase* m_pDatabase = nullptr;
};

void TestKVLessonDao::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
}

void TestKVLessonDao::cleanup()
{
    // The step size is a static setting that outlives the database object. It is reset here and
    // not at the end of the test that changes it, because a failing check returns from that test
    // early while cleanup still runs.
    KVLessonDeletion::setStepCards(KVLessonDeletion::defaultStepCards());
    delete m_pDatabase;
}

KVDatabase* TestKVLessonDao::db() const
{
    // The facade is reached by a static call, while the fixture statements go through m_pDatabase.
    // Expected and actual values thus take separate routes to the same tables.
    return KVTestDatabase::facade();
}

void TestKVLessonDao::insertLesson(int id, const QString& title, int category, int parent, int order, qint64 exam,
                                   qint64 group) const
{
    QSqlQuery query(m_pDatabase->connection());
    query.prepare(QStringLiteral("INSERT INTO KVLesson (id, title, fk_category, fk_parent_lesson, orderID, "
                                 "learngroupexam, learngroup) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    // The values are bound by position and must follow the column list, where the exam id comes
    // before the learn group id.
    query.addBindValue(id);
    query.addBindValue(title);
    query.addBindValue(category);
    // A top-level lesson has NULL as its parent, not 0. The typed null QVariant writes the same
    // value that storeLesson is expected to write for parent 0.
    query.addBindValue(parent > 0 ? QVariant(parent) : QVariant(QVariant::Int));
    query.addBindValue(order);
    query.addBindValue(exam);
    query.addBindValue(group);
    // QVERIFY returns from this helper alone. The calling test runs on, but Qt Test already counts
    // it as failed.
    QVERIFY(query.exec());
}

// A card with one row in every table that depends on it.
void TestKVLessonDao::insertCardWithDetails(int cardId, int lessonId) const
{
    const QString card = QString::number(cardId);
    // The user data row takes the card's id as its own id, and the note uses that id too. For card
    // 30 the note is therefore row 30 with fk_userdata 30, which lets cardTables treat fk_userdata
    // as a card id column and lets a trigger pick the note of one card.
    const QStringList statements = {
        QStringLiteral("INSERT INTO KVFileCard (id, fk_lesson_filecard, deleted) VALUES (%1, %2, 0)")
            .arg(card)
            .arg(lessonId),
        QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard) VALUES (%1)").arg(card),
        QStringLiteral("INSERT INTO KVFilecardStatistics (fk_filecard) VALUES (%1)").arg(card),
        QStringLiteral("INSERT INTO KVFilecardUserdata (id, fk_filecard) VALUES (%1, %1)").arg(card),
        QStringLiteral("INSERT INTO KVFilecardUserdataNote (id, fk_userdata) VALUES (%1, %1)").arg(card),
        QStringLiteral("INSERT INTO KVFileCardMC (file_id) VALUES (%1)").arg(card),
        QStringLiteral("INSERT INTO KVAnswerInputItem (fk_filecard) VALUES (%1)").arg(card),
        QStringLiteral("INSERT INTO KVMedia (fk_filecard, mediaName) VALUES (%1, 'card%1')").arg(card),
    };
    // The statement is the failure message, so a changed column or table name shows up by itself
    // in the test output.
    for (const QString& statement : statements)
        QVERIFY2(m_pDatabase->execute(statement), qPrintable(statement));
}

int TestKVLessonDao::scalar(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

QList<QPair<QString, QString>> TestKVLessonDao::cardTables()
{
    // The order matters: stepsDeleteOnlyTheLessonsCards tells the two kinds of table apart by
    // position, with table < 6. A new table has to go into the right part of the list, and that
    // number has to follow.
    return {
        {QStringLiteral("KVFileCard"), QStringLiteral("id")},
        {QStringLiteral("KVFilecardLearningMethod"), QStringLiteral("fk_filecard")},
        {QStringLiteral("KVFilecardStatistics"), QStringLiteral("fk_filecard")},
        {QStringLiteral("KVFilecardUserdata"), QStringLiteral("fk_filecard")},
        {QStringLiteral("KVFilecardUserdataNote"), QStringLiteral("fk_userdata")},
        {QStringLiteral("KVMedia"), QStringLiteral("fk_filecard")},
        {QStringLiteral("KVFileCardMC"), QStringLiteral("file_id")},
        {QStringLiteral("KVAnswerInputItem"), QStringLiteral("fk_filecard")},
    };
}

QStringList TestKVLessonDao::cardRows(const QString& cardCondition) const
{
    // The rows of a call made before and a call made after an operation can be compared as they
    // are. All columns are included, so a changed flag or time stamp in a row shows up as well as
    // a missing row.
    QStringList rows;
    for (const auto& table : cardTables()) {
        QSqlQuery query(m_pDatabase->connection());
        // For KVMedia the condition "%card IN (11, 13)" becomes "fk_filecard IN (11, 13)", while
        // "1" picks every row, also media that belong to no card. The replacement works on a copy,
        // because the condition is needed again for the next table. Ordering by rowid keeps the
        // result the same from call to call. A failing query gives a single entry that names the
        // table.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY rowid")
                            .arg(table.first, QString(cardCondition).replace(QLatin1String("%card"), table.second))))
            return {QStringLiteral("unreadable ") + table.first};
        while (query.next()) {
            // The table name leads each entry, so that equal values from two tables stay
            // distinguishable.
            QStringList values{table.first};
            for (int column = 0; column < query.record().count(); ++column)
                values.append(query.value(column).toString());
            rows.append(values.join(QLatin1Char('|')));
        }
    }
    return rows;
}

void TestKVLessonDao::rowRoundTrip_data()
{
    QTest::addColumn<int>("parent");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("multimedia");
    QTest::addColumn<bool>("changed");

    // Parent 0 means none, and 40 is the lesson the test inserts beforehand. The multimedia row
    // differs from the sub-lesson row in that one flag, so a difference in the media fields comes
    // from the flag alone.
    QTest::newRow("top level") << 0 << false << false << true;
    QTest::newRow("sub-lesson") << 40 << false << false << false;
    QTest::newRow("removed") << 0 << true << false << true;
    QTest::newRow("multimedia") << 40 << false << true << false;
}

void TestKVLessonDao::rowRoundTrip()
{
    QFETCH(int, parent);
    QFETCH(bool, removed);
    QFETCH(bool, multimedia);
    QFETCH(bool, changed);
    // The category, the parent lesson and the medium exist as rows with values of their own.
    // Loading has to fetch 3003, 4004 and the original file name from them, since the lesson's own
    // row does not hold these.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVCategory (id, cloudID) VALUES (3, 3003)")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVLesson (id, fk_category, cloudID) VALUES (40, 3, 4004)")));
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "INSERT INTO KVMedia (type, mediaName, originalMediaName) VALUES (2, 'clip', 'Holiday.mp4')")));

    KVLesson lesson;
    lesson.setOrderId(7);
    lesson.setTitle(QStringLiteral("Verbs"));
    // The cloud id and both group ids are larger than a 32-bit integer can hold (4294967295 at
    // most), so a conversion to int on the way in or out would change them and fail the
    // comparison.
    lesson.setLessonCloudID(Q_INT64_C(5000000001));
    lesson.setStatus(removed ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive);
    lesson.setMultimediaLesson(multimedia);
    lesson.setAccordingMediaName(QStringLiteral("clip"));
    lesson.setUserLessonID(QStringLiteral("user-7"));
    lesson.setLearnGroup(Q_INT64_C(6000000001));
    lesson.setLearnGroupExam(Q_INT64_C(7000000001));
    // The stamp ends in 123 milliseconds and is in UTC. Rounding to seconds or a shift to local
    // time would show.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000123), Qt::UTC);
    lesson.setModified(changed);
    lesson.setLastModified(stamp);
    QVERIFY(db()->storeLesson(&lesson, 3, parent));
    QVERIFY(lesson.getID() > 0);

    // The columns by position, as the synchroniser reads whole rows.
    QSqlQuery row(m_pDatabase->connection());
    QVERIFY(row.exec(QStringLiteral("SELECT * FROM KVLesson WHERE id = %1").arg(lesson.getID())));
    QVERIFY(row.first());
    // The positions below hold just for this column order. A column added in the middle of the
    // table shifts the later ones, and code that reads whole rows by position has to change with
    // it.
    QCOMPARE(row.record().count(), 15);
    QCOMPARE(row.value(1).toInt(), 7);
    QCOMPARE(row.value(2).toString(), QStringLiteral("Verbs"));
    QCOMPARE(row.value(3).toInt(), 3);
    // Parent 0 must arrive as NULL, parent 40 as a value.
    QCOMPARE(row.value(4).isNull(), parent == 0);
    QCOMPARE(row.value(5).toLongLong(), Q_INT64_C(5000000001));
    QVERIFY(row.value(6).isNull());
    QCOMPARE(row.value(7).toLongLong(), stamp.toMSecsSinceEpoch());
    QCOMPARE(row.value(8).toInt(), removed ? 1 : 0);
    // The store leaves the object unchanged in the database's eyes, not the row.
    QCOMPARE(row.value(9).toInt(), changed || removed ? 1 : 0);
    QCOMPARE(row.value(10).toBool(), multimedia);
    QCOMPARE(row.value(12).toString(), QStringLiteral("user-7"));
    // Position 13 holds the exam id and 14 the learn group id. The two have different test values,
    // 7000000001 and 6000000001, so swapped columns are noticed.
    QCOMPARE(row.value(13).toLongLong(), Q_INT64_C(7000000001));
    QCOMPARE(row.value(14).toLongLong(), Q_INT64_C(6000000001));

    KVLesson read;
    QVERIFY(db()->loadLesson(nullptr, lesson.getID(), read, true));
    QCOMPARE(read.getID(), lesson.getID());
    QCOMPARE(read.getOrderId(), 7);
    QCOMPARE(read.getTitle(), QStringLiteral("Verbs"));
    QCOMPARE(read.getCategoryForeignKey(), 3);
    QCOMPARE(read.getCategoryCloudID(), Q_INT64_C(3003));
    QCOMPARE(read.getParentlessonForeignkey(), parent);
    // The parent's cloud id comes from row 40. Without a parent there is no row to take it from,
    // and the result is 0.
    QCOMPARE(read.getParentLessonCloudID(), parent == 0 ? Q_INT64_C(0) : Q_INT64_C(4004));
    QCOMPARE(read.getLessonCloudID(), Q_INT64_C(5000000001));
    QCOMPARE(read.getStatus(), removed ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive);
    // A removed lesson counts as modified whatever its own flag said, which matches the value in
    // column 9 of the row.
    QCOMPARE(read.isModified(), changed || removed);
    QCOMPARE(read.getLastModified(), stamp);
    QCOMPARE(read.isMultimediaLesson(), multimedia);
    QCOMPARE(read.getAccordingMediaName(), QStringLiteral("clip"));
    QCOMPARE(read.getUserLessonID(), QStringLiteral("user-7"));
    QCOMPARE(read.getLearnGroup(), Q_INT64_C(6000000001));
    QCOMPARE(read.getLearnGroupExam(), Q_INT64_C(7000000001));
    // The medium "clip" exists in all cases, and the lesson keeps the name in all cases. Type and
    // original name are filled in for a multimedia lesson alone; otherwise they stay invalid and
    // empty.
    QCOMPARE(read.getMediaType(), multimedia ? KVConnection::KVMediaTypeVideo : KVConnection::KVMediaTypeInvalid);
    QCOMPARE(read.getOriginalMediaName(), multimedia ? QStringLiteral("Holiday.mp4") : QString());
}

void TestKVLessonDao::newLessonIsInsertedThenReplaced()
{
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("First"));
    QVERIFY(db()->storeLesson(&lesson, 1));
    const int id = lesson.getID();
    QVERIFY(id > 0);
    // A successful store clears the modified flag, so the flag has to be set again before the
    // second store.
    QVERIFY(!lesson.isModified());
    lesson.setTitle(QStringLiteral("Renamed"));
    lesson.setModified(true);
    QVERIFY(db()->storeLesson(&lesson, 1));
    // The id given by the first store decides about the second: the object keeps it, and the table
    // still has one row, now with the new title.
    QCOMPARE(lesson.getID(), id);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson")), 1);
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT title FROM KVLesson")).toString(), QStringLiteral("Renamed"));
}

void TestKVLessonDao::lessonStoresItselfUnderItsOwnKeys()
{
    insertLesson(2, QStringLiteral("Parent"), 5, 0);
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Child"));
    lesson.setCategoryForeignKey(5);
    lesson.setParentlessonForeignkey(2);
    // The category and the parent come from the lesson's own fields here, whereas storeLesson gets
    // them as arguments.
    QVERIFY(lesson.storeWithOwnKeys());
    QVERIFY(lesson.getID() > 0);
    QCOMPARE(scalar(QStringLiteral("SELECT fk_category FROM KVLesson WHERE title = 'Child'")), 5);
    QCOMPARE(scalar(QStringLiteral("SELECT fk_parent_lesson FROM KVLesson WHERE title = 'Child'")), 2);

    // With the database closed the store has to fail and must leave the id at 0, because an id
    // above 0 would make the lesson look stored.
    m_pDatabase->close();
    KVLesson unstored;
    QVERIFY(!unstored.storeWithOwnKeys());
    QCOMPARE(unstored.getID(), 0);
}

void TestKVLessonDao::failedListStoreLeavesNoIds()
{
    // The trigger aborts the insert of the second lesson after the first one has gone in, so the
    // list fails halfway.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON KVLesson WHEN NEW.title = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVLesson first;
    first.setTitle(QStringLiteral("first"));
    KVLesson second;
    second.setTitle(QStringLiteral("refused"));
    // The entry for 99 is there before the call. It shows that a failure neither adds the ids of
    // the first lesson to the caller's hashes nor empties them.
    QHash<qint64, int> localIds{{99, 9}};
    QHash<qint64, qint64> timestamps{{99, 1}};
    KVLogMessages log;
    QVERIFY(!db()->storeLessonSync({&first, &second}, localIds, timestamps));
    // The first lesson did get a row, which was rolled back. Had it kept that id, or lost its
    // modified flag, it would refer to a row that does not exist.
    QCOMPARE(first.getID(), 0);
    QVERIFY(first.isModified());
    QCOMPARE(localIds, (QHash<qint64, int>{{99, 9}}));
    QCOMPARE(timestamps, (QHash<qint64, qint64>{{99, 1}}));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson")), 0);
    // With its id back at 0 the lesson can be stored anew. The trigger is still active but does
    // not match its title.
    QVERIFY(db()->storeLesson(QList<KVLesson*>{&first}, 4));
    QVERIFY(first.getID() > 0);
}

void TestKVLessonDao::importedTitlesAreUniqueAmongSiblings()
{
    insertLesson(1, QStringLiteral("Verbs"), 1, 0);
    insertLesson(2, QStringLiteral("Verbs 1"), 1, 0);
    insertLesson(3, QStringLiteral("Nouns"), 1, 0);
    auto* topLevel = new KVLesson;
    topLevel->setTitle(QStringLiteral("Verbs"));
    auto* underNouns = new KVLesson;
    underNouns->setTitle(QStringLiteral("Verbs"));
    auto* keepsTitle = new KVLesson;
    keepsTitle->setTitle(QStringLiteral("Verbs"));
    keepsTitle->setUserLessonID(QStringLiteral("own"));
    QList<KVLesson*> multimedia;
    // Both lessons want "Verbs" at the top level. That title and "Verbs 1" are taken by rows 1 and
    // 2, so topLevel becomes "Verbs 2". The second lesson carries a user id and keeps its title
    // even though a sibling has the same one.
    QList<KVLesson*> top{topLevel, keepsTitle};
    QVERIFY(db()->storeLessonListRecursive(top, 1, multimedia, 0));
    QList<KVLesson*> children{underNouns};
    // Parent 3 has no children yet, so "Verbs" is free there. Titles are compared among siblings,
    // not across the whole category.
    QVERIFY(db()->storeLessonListRecursive(children, 1, multimedia, 3));
    QCOMPARE(topLevel->getTitle(), QStringLiteral("Verbs 2"));
    QCOMPARE(keepsTitle->getTitle(), QStringLiteral("Verbs"));
    QCOMPARE(underNouns->getTitle(), QStringLiteral("Verbs"));
    qDeleteAll(top);
    qDeleteAll(children);
}

// The caller owns the returned top lesson and has to delete it. Its card has the user card id "c1"
// and both lessons have user ids, which is what a second import can match on; the two cards of the
// sub-lesson have none.
QList<KVLesson*> TestKVLessonDao::importedTree(const QString& firstQuestion)
{
    auto* top = new KVLesson;
    top->setTitle(QStringLiteral("Top"));
    top->setUserLessonID(QStringLiteral("top"));
    top->createFileCard(QString(), firstQuestion, QStringLiteral("a"), QString(), 0)
        ->setUserCardID(QStringLiteral("c1"));
    KVLesson* sub = top->createSubLesson(QStringLiteral("Sub"));
    sub->setUserLessonID(QStringLiteral("sub"));
    sub->createFileCard(QString(), QStringLiteral("q2"), QStringLiteral("a"), QString(), 0);
    sub->createFileCard(QString(), QStringLiteral("q3"), QStringLiteral("a"), QString(), 1);
    return {top};
}

void TestKVLessonDao::percentSignsInTitlesStayAsTheyAre_data()
{
    // The rows are shared and have to supply the columns stored, title and expected that the test
    // fetches.
    KVPercentTitleRows::add();
}

void TestKVLessonDao::percentSignsInTitlesStayAsTheyAre()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    // The stored titles become top-level lessons with ids from 1 in the category of the import, so
    // they are siblings that the new title has to avoid.
    for (int index = 0; index < stored.size(); ++index)
        insertLesson(index + 1, stored.at(index), 1, 0);
    auto* lesson = new KVLesson;
    lesson->setTitle(title);
    QList<KVLesson*> lessons{lesson};
    QList<KVLesson*> multimedia;
    QVERIFY(db()->storeLessonListRecursive(lessons, 1, multimedia, 0));
    QCOMPARE(lesson->getTitle(), expected);
    qDeleteAll(lessons);
}

void TestKVLessonDao::importStoresTheCardsOfEveryLesson()
{
    QList<KVLesson*> multimedia;
    QList<KVLesson*> first = importedTree(QStringLiteral("q1"));
    QVERIFY(db()->storeLessonListRecursive(first, 1, multimedia, 0));
    const int topId = first.first()->getID();
    const int subId = first.first()->getSubLessons().first()->getID();
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(topId)), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(subId)), 2);
    // The new ids are written back to the card objects too, not just to the lessons.
    QVERIFY(first.first()->getFileCards().first()->getID() > 0);
    // The same file again: the lessons and the card with a user card id are matched, not added.
    QList<KVLesson*> again = importedTree(QStringLiteral("q1 changed"));
    QVERIFY(db()->storeLessonListRecursive(again, 1, multimedia, 0));
    QCOMPARE(again.first()->getID(), topId);
    // One card still belongs to the top lesson, and the next check finds the new question.
    // Together they show that the existing row was overwritten.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(topId)), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCard WHERE question = 'q1 changed'")), 1);
    qDeleteAll(first);
    qDeleteAll(again);
}

void TestKVLessonDao::reImportTakesOverTheMatchingRow()
{
    insertLesson(8, QStringLiteral("Stored"), 1, 0);
    insertLesson(9, QStringLiteral("Old title"), 1, 8);
    // Row 9 gets the user id the import will look for, and a cloud id that the imported lesson
    // does not know.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVLesson SET userLessonID = 'u9', cloudID = 909 WHERE id = 9")));
    auto* imported = new KVLesson;
    imported->setTitle(QStringLiteral("Imported"));
    imported->setUserLessonID(QStringLiteral("u9"));
    auto* sub = new KVLesson;
    sub->setTitle(QStringLiteral("Sub"));
    imported->addLesson(sub);
    QList<KVLesson*> lessons{imported};
    QList<KVLesson*> multimedia;
    // The import asks for category 2 and the top level. The match with row 9 passes on its id and
    // cloud id; title and category are replaced, but the parent stays 8. The new sub-lesson has to
    // go under 9, so the id must be known before the children are stored.
    QVERIFY(db()->storeLessonListRecursive(lessons, 2, multimedia, 0));
    QCOMPARE(imported->getID(), 9);
    QCOMPARE(imported->getLessonCloudID(), Q_INT64_C(909));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson WHERE userLessonID = 'u9'")), 1);
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT title FROM KVLesson WHERE id = 9")).toString(),
             QStringLiteral("Imported"));
    QCOMPARE(scalar(QStringLiteral("SELECT fk_category FROM KVLesson WHERE id = 9")), 2);
    QCOMPARE(scalar(QStringLiteral("SELECT fk_parent_lesson FROM KVLesson WHERE id = 9")), 8);
    QCOMPARE(scalar(QStringLiteral("SELECT fk_parent_lesson FROM KVLesson WHERE title = 'Sub'")), 9);
    qDeleteAll(lessons);
}

void TestKVLessonDao::reImportRefusesAnAmbiguousUserId()
{
    insertLesson(1, QStringLiteral("One"), 1, 0);
    insertLesson(2, QStringLiteral("Two"), 1, 0);
    // Without a WHERE clause both rows get the same user id, so there is no single row to take
    // over.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVLesson SET userLessonID = 'twice'")));
    auto* imported = new KVLesson;
    imported->setUserLessonID(QStringLiteral("twice"));
    imported->addLesson(new KVLesson);
    QList<KVLesson*> lessons{imported};
    QList<KVLesson*> multimedia;
    KVLogMessages log;
    QVERIFY(!db()->storeLessonListRecursive(lessons, 1, multimedia, 0));
    QVERIFY(log.text().contains(QStringLiteral("twice")));
    // The refusal comes before anything is added: neither the imported lesson nor its child leaves
    // a row.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson")), 2);
    qDeleteAll(lessons);
}

void TestKVLessonDao::examIdsSettle_data()
{
    // A fixture lists lessons as id:parent:exam, separated by commas. "2:1:7" is lesson 2 under
    // lesson 1 with exam 7.
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QList<qint64>>("exams");

    // Lessons 1 -> 2 -> 3; the child row 2 already carries its parent's exam,
    // which a statement without the exclusion matched on every run.
    QTest::newRow("already correct") << QStringLiteral("1:0:7,2:1:7,3:2:7") << QList<qint64>{7, 7, 7};
    QTest::newRow("three levels") << QStringLiteral("1:0:7,2:1:7,3:2:0") << QList<qint64>{7, 7, 7};
    // The exam id 5 has to travel down two levels in a single call of updateExamIds.
    QTest::newRow("deep chain") << QStringLiteral("1:0:5,2:1:0,3:2:0") << QList<qint64>{5, 5, 5};
    // Lessons 1 and 2 are each other's parent, with exams 7 and 9. Both have to end at 9, and the
    // call has to come to an end although neither lesson is at the top.
    QTest::newRow("parent cycle") << QStringLiteral("1:2:7,2:1:9") << QList<qint64>{9, 9};
    QTest::newRow("no exam") << QStringLiteral("1:0:0,2:1:0,3:2:0") << QList<qint64>{0, 0, 0};
}

void TestKVLessonDao::examIdsSettle()
{
    QFETCH(QString, fixture);
    QFETCH(QList<qint64>, exams);
    for (const QString& lesson : fixture.split(QLatin1Char(','))) {
        const QStringList parts = lesson.split(QLatin1Char(':'));
        // The whole fixture entry serves as the title, which keeps the titles distinct.
        insertLesson(parts.at(0).toInt(), lesson, 1, parts.at(1).toInt(), 0, parts.at(2).toLongLong());
    }
    db()->updateExamIds();
    // The fixtures number their lessons from 1 without gaps, so lesson id belongs to entry id - 1
    // of the expected list.
    for (int id = 1; id <= exams.size(); ++id)
        QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT learngroupexam FROM KVLesson WHERE id = %1").arg(id))
                     .toLongLong(),
                 exams.at(id - 1));
}

void TestKVLessonDao::sortIds_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("empty") << QList<int>{} << QList<int>{};
    // Lesson 7 has order id 1 and comes before 5 with 2. Lessons 8 and 9 are children of 5 and
    // follow it directly. Lesson 12 is last because its parent 3 has order id 9, although 3 itself
    // is not among the ids.
    QTest::newRow("example") << QList<int>{5, 7, 8, 9, 12} << QList<int>{7, 5, 8, 9, 12};
    // Lesson 77 does have a row, but in category 2, and the call sorts within category 1.
    QTest::newRow("unknown ids dropped") << QList<int>{12, 77, 7} << QList<int>{7, 12};
    // 20 and 21 share order id 4: the one the statement returns later comes first.
    QTest::newRow("equal order ids") << QList<int>{20, 21} << QList<int>{21, 20};
}

void TestKVLessonDao::sortIds()
{
    QFETCH(QList<int>, ids);
    QFETCH(QList<int>, expected);
    insertLesson(3, QStringLiteral("unselected"), 1, 0, 9);
    insertLesson(5, QStringLiteral("five"), 1, 0, 2);
    insertLesson(7, QStringLiteral("seven"), 1, 0, 1);
    insertLesson(8, QStringLiteral("eight"), 1, 5, 0);
    insertLesson(9, QStringLiteral("nine"), 1, 5, 1);
    insertLesson(12, QStringLiteral("twelve"), 1, 3, 0);
    insertLesson(20, QStringLiteral("twenty"), 1, 0, 4);
    insertLesson(21, QStringLiteral("twenty-one"), 1, 0, 4);
    insertLesson(77, QStringLiteral("other category"), 2, 0, 0);
    // The list is sorted in place and can come back shorter than it went in.
    QVERIFY(db()->orderLessonIds(1, ids));
    QCOMPARE(ids, expected);
}

void TestKVLessonDao::pathRunsFromTheTopLevelLesson()
{
    insertLesson(1, QStringLiteral("Grammar"), 1, 0);
    insertLesson(2, QStringLiteral("Verbs"), 1, 1);
    insertLesson(3, QStringLiteral("Irregular"), 1, 2);
    QString path;
    // The argument is a lesson id despite the method's name: there are no cards in this test.
    QVERIFY(db()->getPathOfFilecard(3, path));
    QCOMPARE(path, QStringLiteral("Grammar / Verbs / Irregular"));
    path.clear();
    QVERIFY(db()->getPathOfFilecard(1, path));
    QCOMPARE(path, QStringLiteral("Grammar"));
    // An id without a row is a failure, not an empty path.
    QVERIFY(!db()->getPathOfFilecard(99, path));
}

void TestKVLessonDao::parentCycleEndsTheWalks()
{
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    // Lessons 2 and 3 are each other's parent. Following the parents from 2 never reaches a
    // top-level lesson, and following the children never runs out of them.
    insertLesson(2, QStringLiteral("A"), 1, 3);
    insertLesson(3, QStringLiteral("B"), 1, 2);
    KVLogMessages log;
    QString path;
    QVERIFY(!db()->getPathOfFilecard(2, path));
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    QVERIFY(!db()->loadLessonRecursive(category, 2, lesson));
    QList<KVMedia*> media;
    QVERIFY(!db()->loadAllMediaForLessonAndSublesson(1, 2, media));
    // The list belongs to the test even when the walk fails, so anything already collected is
    // freed here.
    qDeleteAll(media);
    // One message from each of the three walks: the path, the tree load and the media walk.
    QCOMPARE(log.text().count(QStringLiteral("own ancestor")), 3);
}

void TestKVLessonDao::treeLoadDropsDeletedSubLessons()
{
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    insertLesson(2, QStringLiteral("Active"), 1, 1);
    insertLesson(3, QStringLiteral("Gone"), 1, 1);
    insertLesson(4, QStringLiteral("Grandchild"), 1, 2);
    // Lesson 3 keeps its row and its parent and is merely marked, so the load has to look at the
    // flag to leave it out.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVLesson SET deleted = 1 WHERE id = 3")));
    insertCardWithDetails(50, 2);
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    QVERIFY(db()->loadLessonRecursive(category, 1, lesson));
    QCOMPARE(lesson.getSubLessons().size(), 1);
    KVLesson* active = lesson.getSubLessons().at(0);
    QCOMPARE(active->getTitle(), QStringLiteral("Active"));
    QCOMPARE(active->getFilecardCount(), 1);
    QCOMPARE(active->getFileCards().size(), 1);
    QCOMPARE(active->getFileCards().at(0)->getID(), 50);
    QCOMPARE(active->getSubLessons().size(), 1);
    // The parent() of the grandchild is the category object passed to the load, not the lesson
    // above it. The category therefore has to live as long as the loaded lessons are used.
    QCOMPARE(active->getSubLessons().at(0)->parent(), &category);
}

void TestKVLessonDao::mediaWalkCollectsTheWholeTree()
{
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    insertLesson(2, QStringLiteral("Sub"), 1, 1);
    insertLesson(3, QStringLiteral("Other"), 1, 0);
    insertCardWithDetails(50, 1);
    const QStringList rows = {
        QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName, deleted) VALUES (1, 'lesson1', 0)"),
        QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName, deleted) VALUES (2, 'lesson2', 0)"),
        QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName, deleted) VALUES (2, 'gone', 1)"),
        QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName, deleted) VALUES (3, 'other', 0)"),
    };
    for (const QString& row : rows)
        QVERIFY(m_pDatabase->execute(row));
    QList<KVMedia*> media;
    // The medium marked deleted and the one of lesson 3, outside the tree, must be left out.
    QVERIFY(db()->loadAllMediaForLessonAndSublesson(1, 1, media));
    QStringList names;
    for (KVMedia* medium : media)
        names.append(medium->getMediaName());
    // Freed before the comparison, because a failing QCOMPARE returns at once.
    qDeleteAll(media);
    // The order is part of the check: the media of a lesson's cards come before its own, and those
    // of the sub-lesson follow.
    QCOMPARE(names, QStringList({QStringLiteral("card50"), QStringLiteral("lesson1"), QStringLiteral("lesson2")}));
}

void TestKVLessonDao::treeDeleteMarksEverything()
{
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    insertLesson(2, QStringLiteral("Sub"), 1, 1);
    insertCardWithDetails(10, 1);
    insertCardWithDetails(20, 2);
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName) VALUES (2, 'video')")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVLearnSelection (id, changed) VALUES (1, 0)")));
    // Links selection 1 to the sub-lesson. Deleting the tree has to remove the link and set the
    // selection's changed flag from 0 to 1.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVLearnSelection_Lesson VALUES (1, 2)")));
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    QVERIFY(db()->loadLessonRecursive(category, 1, lesson));
    QVERIFY(db()->deleteLessonWithAllSubobjects(&lesson));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson WHERE deleted = 1")), 2);
    for (const QString& table : {QStringLiteral("KVFileCard"), QStringLiteral("KVFilecardLearningMethod"),
                                 QStringLiteral("KVFilecardStatistics"), QStringLiteral("KVFilecardUserdata"),
                                 QStringLiteral("KVFilecardUserdataNote"), QStringLiteral("KVMedia")})
        QVERIFY2(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE deleted <> 1").arg(table)) == 0,
                 qPrintable(table));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCardMC")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVAnswerInputItem")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT changed FROM KVLearnSelection")), 1);
    // The objects stay as they were.
    QCOMPARE(lesson.getStatus(), KVConnection::KVObjectStatusActive);
}

void TestKVLessonDao::treeDeleteIsOneTransaction()
{
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    insertLesson(2, QStringLiteral("First sub"), 1, 1);
    insertLesson(3, QStringLiteral("Second sub"), 1, 1);
    insertCardWithDetails(20, 2);
    insertCardWithDetails(30, 3);
    // The notes statement of the second sub-lesson fails, after the first
    // sub-lesson and its cards have been marked.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON KVFilecardUserdataNote WHEN OLD.id = 30 "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    QVERIFY(db()->loadLessonRecursive(category, 1, lesson));
    QCOMPARE(lesson.getSubLessons().size(), 2);
    KVLogMessages log;
    QVERIFY(!db()->deleteLessonWithAllSubobjects(&lesson));
    for (const QString& table : {QStringLiteral("KVLesson"), QStringLiteral("KVFileCard"),
                                 QStringLiteral("KVFilecardLearningMethod"), QStringLiteral("KVFilecardStatistics"),
                                 QStringLiteral("KVFilecardUserdataNote"), QStringLiteral("KVMedia")})
        QVERIFY2(scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE deleted = 1").arg(table)) == 0,
                 qPrintable(table));
    // The rows of this table are removed, not marked, so both being present shows that the removal
    // for card 20 was undone as well.
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVFileCardMC")), 2);
    QVERIFY(log.text().contains(QStringLiteral("refused")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("DROP TRIGGER refuse")));
    // The same loaded object can be deleted once the trigger is gone, so the failed attempt must
    // not leave a state behind that blocks the next one.
    QVERIFY(db()->deleteLessonWithAllSubobjects(&lesson));
}

void TestKVLessonDao::stepsDeleteOnlyTheLessonsCards_data()
{
    QTest::addColumn<int>("stepCards");
    // The card whose statistics row the trigger refuses to update, or 0 for a run without a
    // trigger.
    QTest::addColumn<int>("refusedCard");

    QTest::newRow("all cards of a lesson in one step") << KVLessonDeletion::defaultStepCards() << 0;
    QTest::newRow("a step per card") << 1 << 0;
    QTest::newRow("a step per two cards") << 2 << 0;
    // With one card per step, card 17, the higher of the two cards of lesson 2, fails in a step of
    // its own, and what the steps before it did must be undone too.
    QTest::newRow("a failing later step rolls back the earlier ones") << 1 << 17;
}

void TestKVLessonDao::stepsDeleteOnlyTheLessonsCards()
{
    QFETCH(int, stepCards);
    QFETCH(int, refusedCard);
    insertLesson(1, QStringLiteral("Top"), 1, 0);
    insertLesson(2, QStringLiteral("Sub"), 1, 1);
    insertLesson(3, QStringLiteral("Other"), 1, 0);
    // The other lesson's cards lie between theirs, inside the steps' id ranges.
    const QMap<int, int> lessonOfCard{{10, 1}, {11, 3}, {12, 1}, {13, 3}, {14, 1}, {15, 2},
                                      {16, 3}, {17, 2}, {18, 3}, {19, 1}};
    for (auto card = lessonOfCard.cbegin(); card != lessonOfCard.cend(); ++card)
        insertCardWithDetails(card.key(), card.value());
    // Card 19 is already marked, but the rows that hang on it are not. The checks at the end still
    // expect it among the six, so a card may not be skipped for being deleted.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVFileCard SET deleted = 1 WHERE id = 19")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVMedia (fk_lesson, mediaName) VALUES (3, 'other')")));
    const QString deletedCards = QStringLiteral("%card IN (10, 12, 14, 15, 17, 19)");
    const QString otherCards = QStringLiteral("%card IN (11, 13, 16, 18)");
    const QStringList otherBefore = cardRows(otherCards);
    // Taken after the last fixture change, so that the comparison after a rollback sees nothing
    // but the effect of the deletion.
    const QStringList everythingBefore = cardRows(QStringLiteral("1"));
    if (refusedCard > 0) {
        QVERIFY(m_pDatabase->execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON KVFilecardStatistics "
                                                    "WHEN OLD.fk_filecard = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                         .arg(refusedCard)));
    }
    KVLessonDeletion::setStepCards(stepCards);
    KVCategory category;
    category.setID(1);
    KVLesson lesson;
    QVERIFY(db()->loadLessonRecursive(category, 1, lesson));
    KVLogMessages log;
    // The call has to report failure exactly when a card was refused.
    QCOMPARE(db()->deleteLessonWithAllSubobjects(&lesson), refusedCard == 0);
    if (refusedCard > 0) {
        // All eight tables must be as they were, including rows that finished steps had already
        // marked or removed.
        QCOMPARE(cardRows(QStringLiteral("1")), everythingBefore);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLesson WHERE deleted = 1")), 0);
        QVERIFY(log.text().contains(QStringLiteral("refused")));
        return;
    }
    QCOMPARE(cardRows(otherCards), otherBefore);
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT group_concat(id) FROM KVLesson WHERE deleted = 1")).toString(),
             QStringLiteral("1,2"));
    // This medium hangs on lesson 3 and not on a card, so the comparison of the other cards' rows
    // above does not cover it.
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVMedia WHERE mediaName = 'other'")), 0);
    const QList<QPair<QString, QString>> tables = cardTables();
    for (int table = 0; table < tables.size(); ++table) {
        const QString rows = QStringLiteral("SELECT count(*) FROM %1 WHERE %2")
                                 .arg(tables.at(table).first,
                                      QString(deletedCards).replace(QLatin1String("%card"), tables.at(table).second));
        // Each of the six cards has one row per table. In the first six tables all six rows remain
        // and must have both flags set; in the last two none may be left.
        const bool marked = table < 6;
        QVERIFY2(scalar(rows) == (marked ? 6 : 0), qPrintable(tables.at(table).first));
        if (marked)
            QVERIFY2(scalar(rows + QStringLiteral(" AND deleted = 1 AND changed = 1")) == 6,
                     qPrintable(tables.at(table).first));
    }
}

void TestKVLessonDao::renameCheck_data()
{
    QTest::addColumn<int>("lesson");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("category");
    // True when the lesson is being moved rather than renamed where it is.
    QTest::addColumn<bool>("moving");
    QTest::addColumn<int>("parent");
    QTest::addColumn<bool>("free");

    // Lesson 1 already has this title. Its own row must not count as a clash.
    QTest::newRow("own title") << 1 << QStringLiteral("Verbs") << 1 << false << 0 << true;
    QTest::newRow("top-level sibling") << 2 << QStringLiteral("Verbs") << 1 << false << 0 << false;
    // Lesson 4 is not in the fixture, and neither is category 2; the same title in category 1 does
    // not matter.
    QTest::newRow("other category") << 4 << QStringLiteral("Verbs") << 2 << false << 0 << true;
    QTest::newRow("child sibling") << 3 << QStringLiteral("Regular") << 1 << false << 1 << false;
    // The same lesson and title as in the row before. Lesson 6 holds "Regular" under parent 1, but
    // parent 2 has no children, so the title is free.
    QTest::newRow("child of another parent") << 3 << QStringLiteral("Regular") << 1 << false << 2 << true;
    QTest::newRow("moving among top-level") << 5 << QStringLiteral("Nouns") << 1 << true << 0 << false;
}

void TestKVLessonDao::renameCheck()
{
    QFETCH(int, lesson);
    QFETCH(QString, title);
    QFETCH(int, category);
    QFETCH(bool, moving);
    QFETCH(int, parent);
    QFETCH(bool, free);
    insertLesson(1, QStringLiteral("Verbs"), 1, 0);
    insertLesson(2, QStringLiteral("Nouns"), 1, 0);
    insertLesson(3, QStringLiteral("Irregular"), 1, 1);
    insertLesson(6, QStringLiteral("Regular"), 1, 1);
    QCOMPARE(db()->lessonCanBeRenamed(lesson, title, category, moving, parent), free);
}

void TestKVLessonDao::renameCheckFailsWhenTheStatementFails()
{
    // The check's statement now finds no table and fails. No row clashes with the title "Free", so
    // false can come just from the failure, which must not be taken for a free title.
    QVERIFY(m_pDatabase->execute(QStringLiteral("ALTER TABLE KVLesson RENAME TO KVLessonAway")));
    KVLogMessages log;
    QVERIFY(!db()->lessonCanBeRenamed(1, QStringLiteral("Free"), 1, false, 0));
    QVERIFY(log.text().contains(QStringLiteral("last error")));
}

// The include that follows is needed because a class with Q_OBJECT is declared in a .cpp file: moc
// writes its code to the .moc file, which has to be compiled after the class.
KV_TEST_MAIN(TestKVLessonDao)
#include "tst_kvlessondao.moc"
