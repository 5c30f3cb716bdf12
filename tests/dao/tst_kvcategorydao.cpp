/*
 * Checks how categories are stored, loaded, imported, deleted and brought back through the
 * database facade. Each test starts on a new database holding one user with id 1, puts its
 * starting rows in with plain SQL, calls the facade, and then looks at the raw rows, the objects
 * or both. Looking at both matters for failed stores, where the rows and the objects in memory
 * have to go back together. Loaded categories may have the user as their parent, so those on the
 * stack are detached before a test ends.
 */
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVLesson.h"
#include "KVLogMessages.h"
#include "KVPercentTitleRows.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"

class TestKVCategoryDao : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowRoundTrip_data();
    void rowRoundTrip();
    void failedListStoreLeavesNoIds();
    void importedTreeGetsUniqueTitles();
    void percentSignsInTitlesStayAsTheyAre_data();
    void percentSignsInTitlesStayAsTheyAre();
    void reImportByUserCategoryId();
    void treeLoadKeepsTopLevelLessons();
    void loadAllAndRefresh();
    void deleteTakesTheLearnSelections();
    void reactivationBringsBackSelections();

private:
    KVDatabase* db() const;
    int scalar(const QString& statement) const;

    // Owned here and replaced for each test and data row; db() and scalar() are of use only
    // between init() and cleanup().
    KVTestDatabase* m_pDatabase = nullptr;
};

void TestKVCategoryDao::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    // The cloud id given here is what a loaded category later reports as its user's cloud id.
    QVERIFY(m_pDatabase->execute(
        QStringLiteral("INSERT INTO users (id, uuid, username, cloudID) VALUES (1, 'u', 'name', 'user-cloud')")));
}

void TestKVCategoryDao::cleanup()
{
    delete m_pDatabase;
}

KVDatabase* TestKVCategoryDao::db() const
{
    return KVTestDatabase::facade();
}

int TestKVCategoryDao::scalar(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

void TestKVCategoryDao::rowRoundTrip_data()
{
    QTest::addColumn<bool>("isDefault");
    QTest::addColumn<bool>("commercial");
    QTest::addColumn<bool>("exam");
    QTest::addColumn<bool>("removed");

    QTest::newRow("default category") << true << false << false << false;
    QTest::newRow("commercial") << false << true << false << false;
    // An exam category is written as commercial too.
    QTest::newRow("exam") << false << false << true << false;
    QTest::newRow("removed") << false << false << false << true;
}

void TestKVCategoryDao::rowRoundTrip()
{
    QFETCH(bool, isDefault);
    QFETCH(bool, commercial);
    QFETCH(bool, exam);
    QFETCH(bool, removed);
    KVCategory category;
    category.setTitle(QStringLiteral("Languages"));
    category.setIsDefaultCategory(isDefault);
    category.setCategoryCloudID(Q_INT64_C(8000000001));
    category.setCommercialCategory(commercial);
    category.setExamCategory(exam);
    category.setUserCategoryID(QStringLiteral("cat-1"));
    category.setStatus(removed ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive);
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000456), Qt::UTC);
    category.setModified(true);
    category.setLastModified(stamp);
    // Storing changes the object: it receives the new row's id and its modified flag is cleared.
    // The row itself keeps the mark, as column 8 is 1 and the category loaded below counts as
    // modified.
    QVERIFY(db()->storeCategory(&category, 1));
    QVERIFY(category.getID() > 0);
    QVERIFY(!category.isModified());

    QSqlQuery row(m_pDatabase->connection());
    QVERIFY(row.exec(QStringLiteral("SELECT * FROM KVCategory WHERE id = %1").arg(category.getID())));
    QVERIFY(row.first());
    // The checks below go by position, 0 to 11. An added or dropped column fails here first, as a
    // hint that the positions need another look.
    QCOMPARE(row.record().count(), 12);
    QCOMPARE(row.value(1).toString(), QStringLiteral("Languages"));
    // The column holds the opposite of the object's flag: a default category is written as 0 and
    // any other as 1.
    QCOMPARE(row.value(2).toInt(), isDefault ? 0 : 1);
    QCOMPARE(row.value(3).toInt(), 1);
    QCOMPARE(row.value(4).toLongLong(), Q_INT64_C(8000000001));
    QVERIFY(row.value(5).isNull());
    QCOMPARE(row.value(6).toLongLong(), stamp.toMSecsSinceEpoch());
    QCOMPARE(row.value(7).toInt(), removed ? 1 : 0);
    QCOMPARE(row.value(8).toInt(), 1);
    // With the exam row, commercial is false and exam is true, so this column is true and the
    // loaded category reports itself as commercial.
    QCOMPARE(row.value(9).toBool(), commercial || exam);
    QCOMPARE(row.value(10).toString(), QStringLiteral("cat-1"));
    QCOMPARE(row.value(11).toBool(), exam);

    KVUser user;
    KVCategory read;
    QVERIFY(db()->loadCategory(&user, category.getID(), read));
    QCOMPARE(read.getID(), category.getID());
    QCOMPARE(read.getTitle(), QStringLiteral("Languages"));
    QCOMPARE(read.isDefaultCategory(), isDefault);
    QCOMPARE(read.getCategoryCloudID(), Q_INT64_C(8000000001));
    QCOMPARE(read.getUserCloudID(), QStringLiteral("user-cloud"));
    QCOMPARE(read.isCommercialCategory(), commercial || exam);
    QCOMPARE(read.isExamCategory(), exam);
    QCOMPARE(read.getUserCategoryID(), QStringLiteral("cat-1"));
    QCOMPARE(read.getStatus(), removed ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive);
    QVERIFY(read.isModified());
    QCOMPARE(read.getLastModified(), stamp);
    QCOMPARE(read.parent(), &user);
    // The load made the user its parent, and a parent deletes its children. This category lives on
    // the stack, so the tie is cut.
    read.setParent(nullptr);

    KVCategory missing;
    QVERIFY(!db()->loadCategory(&user, 999, missing));
}

void TestKVCategoryDao::failedListStoreLeavesNoIds()
{
    // The trigger lets the first insert through and aborts the second, so the list store fails
    // halfway. The first row has to vanish again, and its object must go back to id 0 and stay
    // modified; otherwise it would point to a row that doesn't exist.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON KVCategory WHEN NEW.title = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVCategory first;
    first.setTitle(QStringLiteral("first"));
    KVCategory second;
    second.setTitle(QStringLiteral("refused"));
    KVLogMessages log;
    QVERIFY(!db()->storeCategory(QList<KVCategory*>{&first, &second}, 1));
    QCOMPARE(first.getID(), 0);
    QVERIFY(first.isModified());
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVCategory")), 0);
}

void TestKVCategoryDao::importedTreeGetsUniqueTitles()
{
    // Both the plain title and its first numbered form are taken, so the import has to go on
    // counting: Verbs, then Verbs 1, then Verbs 2.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "INSERT INTO KVCategory (title, fk_user) VALUES ('Verbs', 1), ('Verbs 1', 1)")));
    auto* numbered = new KVCategory;
    numbered->setTitle(QStringLiteral("Verbs"));
    auto* lesson = new KVLesson;
    lesson->setTitle(QStringLiteral("Irregular"));
    QVERIFY(numbered->addLesson(lesson));
    auto* ownId = new KVCategory;
    ownId->setTitle(QStringLiteral("Verbs"));
    // A category with its own user category id keeps its title even though it is taken. Only the
    // one without such an id is renumbered.
    ownId->setUserCategoryID(QStringLiteral("mine"));
    QList<KVCategory*> categories{numbered, ownId};
    QList<KVLesson*> multimedia;
    QVERIFY(db()->storeCategoryListRecursive(categories, 1, multimedia));
    QCOMPARE(numbered->getTitle(), QStringLiteral("Verbs 2"));
    QCOMPARE(ownId->getTitle(), QStringLiteral("Verbs"));
    // The lesson has to be stored under the id that its category received in the same call.
    QCOMPARE(scalar(QStringLiteral("SELECT fk_category FROM KVLesson WHERE title = 'Irregular'")), numbered->getID());
    // The import leaves ownership of the categories with the caller.
    qDeleteAll(categories);
}

void TestKVCategoryDao::percentSignsInTitlesStayAsTheyAre_data()
{
    // The shared rows provide the columns stored, title and expected that the test fetches.
    KVPercentTitleRows::add();
}

void TestKVCategoryDao::percentSignsInTitlesStayAsTheyAre()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    for (const QString& storedTitle : stored) {
        QSqlQuery insert(m_pDatabase->connection());
        // The title is bound and not pasted in with arg(), so percent signs and quotes reach the
        // table unchanged.
        insert.prepare(QStringLiteral("INSERT INTO KVCategory (title, fk_user) VALUES (?, 1)"));
        insert.addBindValue(storedTitle);
        QVERIFY(insert.exec());
    }
    auto* category = new KVCategory;
    category->setTitle(title);
    QList<KVCategory*> categories{category};
    QList<KVLesson*> multimedia;
    QVERIFY(db()->storeCategoryListRecursive(categories, 1, multimedia));
    QCOMPARE(category->getTitle(), expected);
    qDeleteAll(categories);
}

void TestKVCategoryDao::reImportByUserCategoryId()
{
    // One stored category has the id 'once', but two share 'twice'. A match on the second is
    // therefore ambiguous, and the import must refuse it.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "INSERT INTO KVCategory (id, title, fk_user, cloudID, commercial, userCategoryID) "
        "VALUES (4, 'Stored', 1, 404, 1, 'once'), (5, 'A', 1, 0, 0, 'twice'), (6, 'B', 1, 0, 0, 'twice')")));
    auto* once = new KVCategory;
    once->setTitle(QStringLiteral("Imported"));
    once->setUserCategoryID(QStringLiteral("once"));
    auto* twice = new KVCategory;
    twice->setTitle(QStringLiteral("Never"));
    twice->setUserCategoryID(QStringLiteral("twice"));
    QList<KVCategory*> categories{once, twice};
    QList<KVLesson*> multimedia;
    // Declared ahead of the import so that the message about the ambiguous id can be read from it
    // afterwards.
    KVLogMessages log;
    QVERIFY(!db()->storeCategoryListRecursive(categories, 1, multimedia));
    QVERIFY(log.text().contains(QStringLiteral("twice")));
    // The refused second category undoes the first one's match and store.
    QCOMPARE(once->getID(), 0);
    QCOMPARE(once->getCategoryCloudID(), Q_INT64_C(0));
    QVERIFY(!once->isCommercialCategory());
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT title FROM KVCategory WHERE id = 4")).toString(),
             QStringLiteral("Stored"));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVCategory WHERE title = 'Never'")), 0);

    // Imported alone, the category matches row 4. It takes id 4, cloud id 404 and the commercial
    // flag from the row, while its own title goes the other way and replaces 'Stored'.
    QList<KVCategory*> matching{once};
    QVERIFY(db()->storeCategoryListRecursive(matching, 1, multimedia));
    QCOMPARE(once->getID(), 4);
    QCOMPARE(once->getCategoryCloudID(), Q_INT64_C(404));
    QVERIFY(once->isCommercialCategory());
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT title FROM KVCategory WHERE id = 4")).toString(),
             QStringLiteral("Imported"));
    // This list owns both objects; the one in between only borrowed a pointer, so deleting through
    // it too would free the object twice.
    qDeleteAll(categories);
}

void TestKVCategoryDao::treeLoadKeepsTopLevelLessons()
{
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'C', 1)")));
    // All four lessons name the category directly, even the nested ones. Only the two without a
    // parent belong at the top; Verbs sits under Grammar and Irregular under Verbs, so a load that
    // went by category alone would give four.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "INSERT INTO KVLesson (id, title, fk_category, fk_parent_lesson) VALUES "
        "(1, 'Grammar', 1, NULL), (2, 'Verbs', 1, 1), (3, 'Irregular', 1, 2), (4, 'Words', 1, NULL)")));
    KVUser user;
    KVCategory category;
    QVERIFY(db()->loadCategoryRecursive(user, 1, category));
    QCOMPARE(category.getLessons().size(), 2);
    KVLesson* grammar = category.getLessons().at(0);
    QCOMPARE(grammar->getTitle(), QStringLiteral("Grammar"));
    QCOMPARE(grammar->getSubLessons().size(), 1);
    QCOMPARE(grammar->getSubLessons().at(0)->getSubLessons().at(0)->getTitle(), QStringLiteral("Irregular"));
    category.setParent(nullptr);
}

void TestKVCategoryDao::loadAllAndRefresh()
{
    KVUser user;
    QList<KVCategory*> none;
    // With no categories to find, the load reports false and not an empty success. Refreshing an
    // empty list, at the end of this test, does succeed.
    QVERIFY(!db()->loadAllCategories(&user, none));
    // The KVUser object above is never given an id, so the stored user and two categories are put
    // under id 0 to match it. The third belongs to user 9 and must not be loaded.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE users SET id = 0")));
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "INSERT INTO KVCategory (id, title, fk_user) VALUES (3, 'Three', 0), (5, 'Five', 0), (7, 'Seven', 9)")));
    QList<KVCategory*> loaded;
    QVERIFY(db()->loadAllCategories(&user, loaded));
    QCOMPARE(loaded.size(), 2);
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVCategory SET title = 'Fresh' WHERE id = 5")));
    // Only the category passed in is refreshed: the list still has one entry afterwards, although
    // the user has two. Taking the second entry relies on 'Five' being loaded after 'Three'.
    QList<KVCategory*> refreshed{loaded.at(1)};
    QVERIFY(db()->refreshUserCategories(&user, refreshed));
    QCOMPARE(refreshed.size(), 1);
    QCOMPARE(refreshed.at(0)->getTitle(), QStringLiteral("Fresh"));
    QList<KVCategory*> empty;
    QVERIFY(db()->refreshUserCategories(&user, empty));
    QVERIFY(empty.isEmpty());
}

void TestKVCategoryDao::deleteTakesTheLearnSelections()
{
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVCategory (id, title, fk_user) VALUES (2, 'C', 1)")));
    int selectionId = 0;
    QVERIFY(db()->createEmptyLearnSelection(selectionId, 2, 1));
    QVERIFY(db()->addLessonToLearnSelection(selectionId, 11));
    KVCategory category;
    // The id is all the deletion gets here; the title and user are left unset on the object.
    category.setID(2);
    QVERIFY(db()->deleteCategory(&category));
    // The category and its learn selection stay as rows marked deleted, but the selection's links
    // to lessons are really removed.
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVCategory WHERE id = 2")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLearnSelection")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 0);
}

void TestKVCategoryDao::reactivationBringsBackSelections()
{
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVCategory (id, title, fk_user) VALUES (2, 'C', 1)")));
    int selectionId = 0;
    QVERIFY(db()->createEmptyLearnSelection(selectionId, 2, 0));
    KVCategory category;
    category.setID(2);
    QVERIFY(db()->deleteCategory(&category));
    // Undoes the deletion by clearing the marks on both tables. It can do so because those rows
    // were kept; lesson links aren't, so this test adds none.
    QVERIFY(db()->reactivateDeletedCategoriesAndLearnselection());
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVCategory WHERE id = 2")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLearnSelection")), 0);
}

KV_TEST_MAIN(TestKVCategoryDao)
#include "tst_kvcategorydao.moc"
