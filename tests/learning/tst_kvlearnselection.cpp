/*
 * Checks how the lessons chosen for learning are kept: as KVLearnSelection rows with linked
 * lessons in a test database, and as the page state held in a single shared object. Tests write
 * through the database facade and then mostly look at the tables directly, so that a mistake made
 * the same way in writing and reading cannot hide. Triggers that refuse a statement show what a
 * failure halfway leaves behind.
 */
#include <QSqlQuery>
#include <QTest>

#include "KVCategory.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVLearnSelection.h"
#include "KVLearnSelectionDao.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

// The stored learn selections and the page state that chooses what is learnt.
class TestKVLearnSelection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowRoundTrip();
    void restoreRewritesTheLinks();
    void emptySelectionTakesOverTheExistingRow();
    void addingALinkedLessonAddsNoSecondLink();
    void removingLessonsStampsTheSelections();
    void cloudIdsOfTheLessons();
    void failedInsertLeavesNoId();
    void deleteIsOneTransaction();

    void pageStateSavesOnlySelectedLevels_data();
    void pageStateSavesOnlySelectedLevels();
    void pageStateResetKeepsFilters();

private:
    KVDatabase* db() const;
    int scalar(const QString& statement) const;

    KVTestDatabase* m_pDatabase = nullptr;
};

void TestKVLearnSelection::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    // Category 3 gets a row of its own because loading a selection also delivers the category's
    // cloud id.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVCategory (id, cloudID) VALUES (3, 303)")));
}

void TestKVLearnSelection::cleanup()
{
    delete m_pDatabase;
    // The page state is shared by the whole process; without this, one test's choices would still
    // be set in the next.
    KVMyLessonsGuiState::getInstance()->destroy();
}

KVDatabase* TestKVLearnSelection::db() const
{
    return KVTestDatabase::facade();
}

int TestKVLearnSelection::scalar(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

void TestKVLearnSelection::rowRoundTrip()
{
    KVLearnSelection selection;
    selection.setCategoryId(3);
    selection.setLearningMethodId(2);
    selection.appendLessonId(14);
    selection.appendLessonId(12);
    // The odd 789 milliseconds show that the time is stored to the millisecond and not cut to
    // seconds.
    const QDateTime stamp = QDateTime::fromMSecsSinceEpoch(Q_INT64_C(1700000000789), Qt::UTC);
    selection.setModified(true);
    selection.setLastModified(stamp);
    QVERIFY(db()->storeLearnSelection(selection));
    QVERIFY(selection.getPrimaryKey() > 0);

    QSqlQuery row(m_pDatabase->connection());
    // The columns are read by position, so their order in the table is checked too, beginning with
    // key, method, category and time.
    QVERIFY(row.exec(QStringLiteral("SELECT * FROM KVLearnSelection")));
    QVERIFY(row.first());
    QCOMPARE(row.value(0).toInt(), selection.getPrimaryKey());
    QCOMPARE(row.value(1).toInt(), 2);
    QCOMPARE(row.value(2).toInt(), 3);
    QCOMPARE(row.value(3).toLongLong(), stamp.toMSecsSinceEpoch());
    QCOMPARE(row.value(4).toInt(), 1);
    QCOMPARE(row.value(5).toInt(), 0);
    QVERIFY(row.value(6).isNull());

    QScopedPointer<KVLearnSelection> read(db()->loadLearnSelectionByCategory(3, 2));
    QVERIFY(read);
    QCOMPARE(read->getPrimaryKey(), selection.getPrimaryKey());
    QCOMPARE(read->getLearningMethodId(), 2);
    QCOMPARE(read->getCategoryId(), 3);
    QCOMPARE(read->getCategoryCloudID(), Q_INT64_C(303));
    QVERIFY(read->isModified());
    QCOMPARE(read->getLastModified(), stamp);
    QCOMPARE(read->getStatus(), KVConnection::KVObjectStatusActive);
    // The loader appends: the 99 already in the list stays, and the lessons follow as they were
    // added, 14 before 12, not sorted.
    QList<int> lessons{99};
    QVERIFY(db()->loadAllLessonsOfALearnSelection(lessons, selection.getPrimaryKey()));
    QCOMPARE(lessons, (QList<int>{99, 14, 12}));
    QVERIFY(!db()->loadLearnSelectionByCategory(3, 0));
}

void TestKVLearnSelection::restoreRewritesTheLinks()
{
    KVLearnSelection selection;
    selection.setCategoryId(3);
    selection.appendLessonId(1);
    QVERIFY(db()->storeLearnSelection(&selection));
    KVLearnSelection emptied;
    // Taking over the key makes the store replace the existing row. The lesson links are rewritten
    // from the object, so an object without lessons leaves none, and no second row appears.
    emptied.setPrimaryKey(selection.getPrimaryKey());
    emptied.setCategoryId(3);
    QVERIFY(db()->storeLearnSelection(QList<KVLearnSelection*>{&emptied}));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 0);
}

void TestKVLearnSelection::emptySelectionTakesOverTheExistingRow()
{
    int first = 0;
    QVERIFY(db()->createEmptyLearnSelection(first, 3, 1));
    QVERIFY(db()->addLessonToLearnSelection(first, 5));
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVLearnSelection SET deleted = 1, changed = 0")));
    int second = 0;
    // Category and method identify the row: the same pair returns the old id, brings the deleted
    // row back, marks it as changed and drops its lesson.
    QVERIFY(db()->createEmptyLearnSelection(second, 3, 1));
    QCOMPARE(second, first);
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLearnSelection")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT changed FROM KVLearnSelection")), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 0);
}

void TestKVLearnSelection::addingALinkedLessonAddsNoSecondLink()
{
    int selectionId = 0;
    QVERIFY(db()->createEmptyLearnSelection(selectionId, 3, 0));
    QVERIFY(db()->addLessonToLearnSelection(selectionId, 7));
    // Adding the link again counts as success, though nothing is inserted.
    QVERIFY(db()->addLessonToLearnSelection(selectionId, 7));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 1);
    bool linked = false;
    // The return value tells only whether the query worked; the answer itself is in the first
    // argument.
    QVERIFY(db()->isLessonInLearnSelection(linked, selectionId, 7));
    QVERIFY(linked);
    QVERIFY(db()->isLessonInLearnSelection(linked, selectionId, 8));
    QVERIFY(!linked);
}

void TestKVLearnSelection::removingLessonsStampsTheSelections()
{
    int random = 0;
    int sequence = 0;
    QVERIFY(db()->createEmptyLearnSelection(random, 3, 0));
    QVERIFY(db()->createEmptyLearnSelection(sequence, 3, 2));
    QVERIFY(db()->addLessonToLearnSelection(random, 7));
    QVERIFY(db()->addLessonToLearnSelection(sequence, 7));
    QVERIFY(db()->addLessonToLearnSelection(sequence, 8));
    // Both marks are set back, with 1 as a time that any real stamp exceeds, so the check sees
    // just what the removal writes.
    QVERIFY(m_pDatabase->execute(QStringLiteral("UPDATE KVLearnSelection SET changed = 0, object_changed_timestamp = 1")));
    QVERIFY(db()->removeLessonFromAllLearnSelections(7));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection WHERE changed = 1 AND object_changed_timestamp > 1")), 2);
    QVERIFY(db()->removeLessonFromLearnSelection(sequence, 8));
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 0);
    // Removing a lesson that is linked nowhere succeeds too.
    QVERIFY(db()->removeLessonFromAllLearnSelections(99));
}

void TestKVLearnSelection::cloudIdsOfTheLessons()
{
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVLesson (id, cloudID) VALUES (4, 404)")));
    KVLearnSelection selection;
    selection.setCategoryId(3);
    selection.appendLessonId(4);
    // Lesson 5 has no row in KVLesson; its link is still loaded and gives -1, so the list keeps
    // one entry for each lesson.
    selection.appendLessonId(5);
    QVERIFY(db()->storeLearnSelection(selection));
    KVLearnSelectionDao dao(db()->connectionName(), nullptr);
    QList<long long> cloudIds{1};
    QVERIFY(dao.loadAllCloudLessonsOfALearnSelection(cloudIds, selection.getPrimaryKey()));
    QCOMPARE(cloudIds, (QList<long long>{1, 404, -1}));
}

void TestKVLearnSelection::failedInsertLeavesNoId()
{
    // The trigger lets the selection's own row through and refuses the lesson link, so the store
    // fails halfway.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON KVLearnSelection_Lesson "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVLearnSelection selection;
    selection.setCategoryId(3);
    selection.appendLessonId(4);
    QVERIFY(!db()->storeLearnSelection(selection));
    // The row is rolled back, and the object must not keep its id; with a stale key a later store
    // would aim at a row that does not exist.
    QCOMPARE(selection.getPrimaryKey(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection")), 0);
}

void TestKVLearnSelection::deleteIsOneTransaction()
{
    int selectionId = 0;
    QVERIFY(db()->createEmptyLearnSelection(selectionId, 3, 0));
    QVERIFY(db()->addLessonToLearnSelection(selectionId, 7));
    // The selection is marked as deleted by an UPDATE, which the trigger refuses.
    QVERIFY(m_pDatabase->execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON KVLearnSelection "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    KVCategory category;
    category.setID(3);
    QVERIFY(db()->deleteCategory(&category));
    // Neither half may remain alone: as the mark fails, the removal of the link is undone with it.
    QCOMPARE(scalar(QStringLiteral("SELECT deleted FROM KVLearnSelection")), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM KVLearnSelection_Lesson")), 1);
}

void TestKVLearnSelection::pageStateSavesOnlySelectedLevels_data()
{
    QTest::addColumn<bool>("withCategory");
    QTest::addColumn<bool>("withLesson");
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<QList<int>>("saved");

    // A level is saved only if every level above it is set; otherwise it becomes -1. Without a
    // category, lesson and card are dropped, and a card without a lesson leaves just the category,
    // 4.
    QTest::newRow("nothing") << false << true << true << QList<int>{-1, -1, -1};
    QTest::newRow("category and lesson") << true << true << false << QList<int>{4, 9, -1};
    QTest::newRow("card without lesson") << true << false << true << QList<int>{4, -1, -1};
    QTest::newRow("all three") << true << true << true << QList<int>{4, 9, 16};
}

void TestKVLearnSelection::pageStateSavesOnlySelectedLevels()
{
    QFETCH(bool, withCategory);
    QFETCH(bool, withLesson);
    QFETCH(bool, withCard);
    QFETCH(QList<int>, saved);
    KVCategory category;
    category.setID(4);
    KVLesson lesson;
    lesson.setID(9);
    KVFileCard card(nullptr);
    card.setID(16);
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    state->setCurrentCategory(withCategory ? &category : nullptr);
    state->setCurrentLesson(withLesson ? &lesson : nullptr);
    state->setCurrentFilecard(withCard ? &card : nullptr);
    state->saveCurrentState();
    QCOMPARE((QList<int>{state->getSavedCatPK(), state->getSavedLesPK(), state->getSavedCardPK()}), saved);
}

void TestKVLearnSelection::pageStateResetKeepsFilters()
{
    KVMyLessonsGuiState* state = KVMyLessonsGuiState::getInstance();
    KVCategory category;
    state->setCurrentCategory(&category);
    state->setCurrentLearnselectionMode(KVMainviewNamespace::FavouriteFilecards);
    state->setEditViewNeedsReload(true);
    state->setCurrentState(1, 2, 3);
    // The chosen category and the saved keys are cleared, but the card filter and the reload mark
    // survive; only destroy() brings these back to their defaults.
    state->reset();
    QVERIFY(state->isCurrentCategoryNull());
    QCOMPARE(state->getCurrentLearnselectionMode(), KVMainviewNamespace::FavouriteFilecards);
    QVERIFY(state->getEditViewNeedsReload());
    QCOMPARE(state->getSavedCatPK(), -1);
    state->destroy();
    // The instance is fetched again because the old pointer must not be used after destroy().
    KVMyLessonsGuiState* fresh = KVMyLessonsGuiState::getInstance();
    QCOMPARE(fresh->getCurrentLearnselectionMode(), KVMainviewNamespace::AllFilecards);
    QCOMPARE(fresh->getCurrentEditMode(), KVMainviewNamespace::AllFilecards);
    QVERIFY(!fresh->getEditViewNeedsReload());
    QCOMPARE(fresh->getSavedLesPK(), -1);
}

KV_TEST_MAIN(TestKVLearnSelection)
#include "tst_kvlearnselection.moc"
