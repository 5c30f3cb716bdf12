// kv-test: allow-warnings
#include <QSqlQuery>
#include <QTest>

#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVTransactionScope.h"

// Stores refused half-way, nested stores and rollbacks by the caller: the
// database and every object end as they were before.
class TestKVTransactionScope : public QObject
{
    Q_OBJECT

public:
    // Each value picks both the class that makeObjects() builds and the store call that
    // storeObjects() makes. Q_ENUM registers the type with Qt's meta-object system, which lets a
    // test data column hold a Kind and QFETCH read it back.
    enum Kind { Media, Cards, Lessons, Categories };
    Q_ENUM(Kind)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedListStoreLeavesEverythingAsBefore_data();
    void refusedListStoreLeavesEverythingAsBefore();
    void callersRollbackTakesBackJoinedStores();
    void innerLevelRollbackKeepsTheOuterOne();
    void forgottenLevelIsNotRestoredButTheOuterOneIs();
    void committedInnerLevelIsRestoredByTheOuterRollback_data();
    void committedInnerLevelIsRestoredByTheOuterRollback();
    void lessonTreeImportsInsideCallersTransaction_data();
    void lessonTreeImportsInsideCallersTransaction();
    void refusedCascadeDeletionDeletesNothing();

private:
    static KVDatabase* db();
    int count(const QString& statement) const;
    void refuse(const QString& table, const QString& column);
    // The objects of one kind, stored as a list; the second one carries the refused text.
    QList<KVBusinessLogicObject*> makeObjects(Kind kind, int number, const QString& text);
    bool storeObjects(Kind kind, const QList<KVBusinessLogicObject*>& objects);
    static QString tableOf(Kind kind);
    KVLesson* lessonWithCard(const QString& title, const QString& question);

    // Created in init() and deleted in cleanup(). QtTest calls both around every data row, so no
    // row sees rows or triggers left by another.
    KVTestDatabase* m_pDatabase = nullptr;
    // Objects that cleanup() deletes. They live on the heap until then because a rollback writes
    // ids and modified flags back into them. Only the root of a tree is entered: an option added
    // to a card, or a card or lesson added to a lesson, is left to its parent.
    QList<QObject*> m_owned;
};

void TestKVTransactionScope::initTestCase()
{
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVTransactionScope::init()
{
    m_pDatabase = new KVTestDatabase;
    m_pDatabase->create();
    // The stores below name id 1 as their parent: category 1 for lessons, lesson 1 for cards. The
    // lesson row is also why the counts of KVLesson in these tests start at 1 and not at 0.
    QVERIFY(m_pDatabase->execute("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'C', 1)"));
    QVERIFY(m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'A', 1)"));
}

void TestKVTransactionScope::cleanup()
{
    // qDeleteAll() leaves the dangling pointers in the list. The same test object runs the next
    // row, so without the clear() that row's cleanup would delete them a second time.
    qDeleteAll(m_owned);
    m_owned.clear();
    delete m_pDatabase;
}

KVDatabase* TestKVTransactionScope::db()
{
    return KVTestDatabase::facade();
}

int TestKVTransactionScope::count(const QString& statement) const
{
    return m_pDatabase->scalar(statement).toInt();
}

// Adds a trigger that fails an insert whose column holds the text 'refused'. For KVMedia and
// mediaName it is named refuse_KVMedia and lets every other name pass. RAISE(ABORT) undoes only
// the failing statement and leaves the transaction open, so rows written before it disappear only
// if the storing code rolls back.
void TestKVTransactionScope::refuse(const QString& table, const QString& column)
{
    QVERIFY(m_pDatabase->execute(QString("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 WHEN NEW.%2 = 'refused' "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(table, column)));
}

QString TestKVTransactionScope::tableOf(Kind kind)
{
    switch (kind) {
    case Media:
        return QStringLiteral("KVMedia");
    case Cards:
        return QStringLiteral("KVFileCard");
    case Lessons:
        return QStringLiteral("KVLesson");
    case Categories:
        return QStringLiteral("KVCategory");
    }
    return QString();
}

// The text goes to index 1 alone; the others are named after their index. With two objects and
// "refused" the names are "object 0" and "refused", so one store can succeed before the next fails
// and there is something to undo. With a single object the text is not used at all.
QList<KVBusinessLogicObject*> TestKVTransactionScope::makeObjects(Kind kind, int number, const QString& text)
{
    QList<KVBusinessLogicObject*> objects;
    for (int index = 0; index < number; ++index) {
        const QString name = index == 1 ? text : QString("object %1").arg(index);
        KVBusinessLogicObject* object = nullptr;
        switch (kind) {
        case Media: {
            auto* media = new KVMedia();
            media->setMedianame(name);
            media->setData("bytes");
            object = media;
            break;
        }
        // The text becomes the option's answer and not the card's question, so that the refusal
        // comes from the option's table, KVFileCardMC, while the card's own row is acceptable.
        case Cards: {
            auto* card = new KVFileCard();
            card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
            card->setQuestion("question");
            auto* option = new KVMultipleChoiceOption(card);
            option->setAnswer(name);
            card->addOption(option);
            object = card;
            break;
        }
        case Lessons: {
            auto* lesson = new KVLesson();
            lesson->setTitle(name);
            object = lesson;
            break;
        }
        case Categories: {
            auto* category = new KVCategory();
            category->setTitle(name);
            object = category;
            break;
        }
        }
        // Set after the other setters so that every object starts out modified, whatever those do
        // to the flag. The tests expect exactly this state again after a rollback.
        object->setModified(true);
        m_owned.append(object);
        objects.append(object);
    }
    return objects;
}

// A list of base pointers does not convert to a list of derived ones, so each branch copies it.
// The static_cast does no check at run time: the kind must be the one the objects were made with.
// The 1 handed on is the id of the parent: a lesson, a category or a user.
bool TestKVTransactionScope::storeObjects(Kind kind, const QList<KVBusinessLogicObject*>& objects)
{
    switch (kind) {
    case Media: {
        QList<KVMedia*> media;
        for (KVBusinessLogicObject* object : objects)
            media.append(static_cast<KVMedia*>(object));
        return db()->storeMedia(media);
    }
    case Cards: {
        QList<KVFileCard*> cards;
        for (KVBusinessLogicObject* object : objects)
            cards.append(static_cast<KVFileCard*>(object));
        return db()->storeFilecard(cards, 1);
    }
    case Lessons: {
        QList<KVLesson*> lessons;
        for (KVBusinessLogicObject* object : objects)
            lessons.append(static_cast<KVLesson*>(object));
        return db()->storeLesson(lessons, 1);
    }
    case Categories: {
        QList<KVCategory*> categories;
        for (KVBusinessLogicObject* object : objects)
            categories.append(static_cast<KVCategory*>(object));
        return db()->storeCategory(categories, 1);
    }
    }
    return false;
}

void TestKVTransactionScope::refusedListStoreLeavesEverythingAsBefore_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("refusingTable");
    QTest::addColumn<QString>("refusingColumn");
    QTest::newRow("media") << Media << "KVMedia" << "mediaName";
    // The one row whose refusing table is not the counted one. The cards go to KVFileCard, and the
    // trigger sits on the table of their options.
    QTest::newRow("cards with options and states") << Cards << "KVFileCardMC" << "answer";
    QTest::newRow("lessons") << Lessons << "KVLesson" << "title";
    QTest::newRow("categories") << Categories << "KVCategory" << "title";
}

// Stores two objects of which the second is refused, and compares row counts, ids and modified
// flags with the state before. The second half then proves that the objects can still be stored,
// since a stale id or flag might show only there.
void TestKVTransactionScope::refusedListStoreLeavesEverythingAsBefore()
{
    QFETCH(Kind, kind);
    QFETCH(QString, refusingTable);
    QFETCH(QString, refusingColumn);
    refuse(refusingTable, refusingColumn);
    const QString countRows = QString("SELECT count(*) FROM %1").arg(tableOf(kind));
    const int rowsBefore = count(countRows);
    const int statesBefore = count("SELECT count(*) FROM KVFilecardLearningMethod");
    const QList<KVBusinessLogicObject*> refused = makeObjects(kind, 2, "refused");

    QVERIFY(!storeObjects(kind, refused));
    QCOMPARE(count(countRows), rowsBefore);
    QCOMPARE(count("SELECT count(*) FROM KVFileCardMC"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod"), statesBefore);
    // Covers the first object too, whose own text the trigger accepts. Any id it was given during
    // the call has to be back at 0, the value these tests take for an object without a row.
    for (KVBusinessLogicObject* object : refused) {
        QCOMPARE(object->getID(), 0);
        QVERIFY(object->isModified());
    }
    // A card brings an option and a learning state with ids of their own. The first card's option
    // reads "object 0" and is not refused, so these ids also have to be taken back.
    if (kind == Cards) {
        auto* card = static_cast<KVFileCard*>(refused.first());
        QCOMPARE(card->getOptions().first()->getID(), 0);
        QCOMPARE(card->getLearningMethod().first().getID(), 0);
    }

    // The fresh object is stored first and may get the row id that the refused one had for a
    // moment. Had the refused object kept that id, the two would now share it. The trigger is
    // still there, but refused.first() carries "object 0" and passes. Two rows are added: for
    // lessons the count goes from 1 to 3.
    const QList<KVBusinessLogicObject*> fresh = makeObjects(kind, 1, QString());
    QVERIFY(storeObjects(kind, fresh));
    QVERIFY(storeObjects(kind, {refused.first()}));
    QCOMPARE(count(countRows), rowsBefore + 2);
    QVERIFY(fresh.first()->getID() != refused.first()->getID());
}

void TestKVTransactionScope::callersRollbackTakesBackJoinedStores()
{
    auto* lesson = new KVLesson();
    lesson->setTitle("joined");
    lesson->setModified(true);
    m_owned.append(lesson);
    auto* media = new KVMedia();
    media->setMedianame("joined");
    media->setModified(true);
    m_owned.append(media);

    // Both stores run inside the transaction opened here and must not commit by themselves. The
    // rollback then has to remove their rows and also reset the two objects, which had already
    // received ids.
    QVERIFY(db()->beginTransaction());
    QVERIFY(db()->storeLesson(lesson, 1));
    QVERIFY(db()->storeMedia(*media, false));
    QVERIFY(lesson->getID() != 0);
    db()->rollbackTransaction();

    QCOMPARE(lesson->getID(), 0);
    QVERIFY(lesson->isModified());
    QCOMPARE(media->getID(), 0);
    QVERIFY(media->isModified());
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), 1);
    // The same lesson is stored once more to show that it is inserted as a new row: the count
    // rises from 1 to 2.
    QVERIFY(db()->storeLesson(lesson, 1));
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), 2);
}

// The inner scope ends without commit(), so its destructor takes back that level alone. The lesson
// of the outer level keeps its id and is committed, which makes two rows: the one from init() and
// "object 0".
void TestKVTransactionScope::innerLevelRollbackKeepsTheOuterOne()
{
    const QList<KVBusinessLogicObject*> lessons = makeObjects(Lessons, 2, "inner");
    KVTransactionScope outer(m_pDatabase->connection());
    QVERIFY(outer.isOpen());
    QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(0)), 1));
    {
        KVTransactionScope inner(m_pDatabase->connection());
        QVERIFY(inner.isOpen());
        QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(1)), 1));
    }
    QCOMPARE(lessons.at(1)->getID(), 0);
    QVERIFY(lessons.at(0)->getID() != 0);
    QVERIFY(outer.commit());
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), 2);
    QCOMPARE(count("SELECT count(*) FROM KVLesson WHERE title = 'inner'"), 0);
}

// What an inner level forgot is no longer touched by the outer rollback (its
// objects may be gone by then); what the outer level remembered still is.
void TestKVTransactionScope::forgottenLevelIsNotRestoredButTheOuterOneIs()
{
    const QList<KVBusinessLogicObject*> lessons = makeObjects(Lessons, 2, "forgotten");
    KVTransactionScope outer(m_pDatabase->connection());
    QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(0)), 1));
    {
        KVTransactionScope inner(m_pDatabase->connection());
        QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(1)), 1));
        inner.forgetRemembered();
        QVERIFY(inner.commit());
    }
    // The id is noted before the outer rollback. That rollback removes both rows, but resets only
    // the lesson stored on the outer level; the forgotten one keeps an id whose row is gone.
    const int forgottenId = lessons.at(1)->getID();
    QVERIFY(forgottenId != 0);
    outer.rollback();
    QCOMPARE(lessons.at(0)->getID(), 0);
    QCOMPARE(lessons.at(1)->getID(), forgottenId);
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), 1);
}

void TestKVTransactionScope::committedInnerLevelIsRestoredByTheOuterRollback_data()
{
    QTest::addColumn<bool>("outerStoresFirst");
    QTest::newRow("outer level with restorers of its own") << true;
    QTest::newRow("outer level without") << false;
}

// A committed level's restorers become the outer level's, in their order.
void TestKVTransactionScope::committedInnerLevelIsRestoredByTheOuterRollback()
{
    QFETCH(bool, outerStoresFirst);
    const QList<KVBusinessLogicObject*> lessons = makeObjects(Lessons, 3, "committed");
    KVTransactionScope outer(m_pDatabase->connection());
    // In the row without this store lessons.at(0) is never stored. The loop at the end still holds
    // for it, because it has had id 0 and its modified flag from the start.
    if (outerStoresFirst)
        QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(0)), 1));
    {
        KVTransactionScope inner(m_pDatabase->connection());
        QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(1)), 1));
        QVERIFY(db()->storeLesson(static_cast<KVLesson*>(lessons.at(2)), 1));
        QVERIFY(inner.commit());
    }
    QVERIFY(lessons.at(1)->getID() != 0);
    outer.rollback();
    for (const KVBusinessLogicObject* lesson : lessons) {
        QCOMPARE(lesson->getID(), 0);
        QVERIFY(lesson->isModified());
    }
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), 1);
}

// The caller owns the lesson, and the card is handed over to it. The question is used as the title
// as well, since the trigger of the tree import watches the title column of KVFileCard.
KVLesson* TestKVTransactionScope::lessonWithCard(const QString& title, const QString& question)
{
    auto* lesson = new KVLesson();
    lesson->setTitle(title);
    lesson->setModified(true);
    auto* card = new KVFileCard();
    card->setQuestion(question);
    card->setTitle(question);
    card->setModified(true);
    lesson->addFilecard(card);
    return lesson;
}

void TestKVTransactionScope::lessonTreeImportsInsideCallersTransaction_data()
{
    QTest::addColumn<QString>("secondQuestion");
    QTest::addColumn<bool>("callerHoldsTransaction");
    QTest::addColumn<bool>("stored");
    QTest::newRow("in the caller's transaction") << "second" << true << true;
    QTest::newRow("refused card, caller's transaction") << "refused" << true << false;
    QTest::newRow("refused card, own transaction") << "refused" << false << false;
}

// Imports a lesson with a sublesson, each holding one card. The refused card is the sublesson's,
// so the trigger leaves the outer lesson and its card alone, and these must vanish as well when
// the import fails. A caller that opened the transaction also ends it, whichever way the import
// went.
void TestKVTransactionScope::lessonTreeImportsInsideCallersTransaction()
{
    QFETCH(QString, secondQuestion);
    QFETCH(bool, callerHoldsTransaction);
    QFETCH(bool, stored);
    refuse("KVFileCard", "title");
    KVLesson* first = lessonWithCard("first", "first");
    KVLesson* second = lessonWithCard("second", secondQuestion);
    first->addLesson(second);
    m_owned.append(first);
    QList<KVLesson*> tree{first};
    QList<KVLesson*> multimedia;

    if (callerHoldsTransaction)
        QVERIFY(db()->beginTransaction());
    QCOMPARE(db()->storeLessonListRecursive(tree, 1, multimedia, 0), stored);
    if (callerHoldsTransaction) {
        if (stored)
            QVERIFY(db()->commitTransaction());
        else
            db()->rollbackTransaction();
    }

    // On success the lesson from init() and the two of the tree make 3, with 2 cards. On refusal
    // only the lesson from init() is left.
    QCOMPARE(count("SELECT count(*) FROM KVLesson"), stored ? 3 : 1);
    QCOMPARE(count("SELECT count(*) FROM KVFileCard"), stored ? 2 : 0);
    for (KVBusinessLogicObject* object : QList<KVBusinessLogicObject*>{first, second, first->getFileCards().first(),
                                                                        second->getFileCards().first()}) {
        QCOMPARE(object->getID() != 0, stored);
        QCOMPARE(object->isModified(), !stored);
    }
}

// Deletion here means setting a mark in the deleted column. The trigger refuses that mark for the
// second lesson only, so the first lesson, its card and its learning state can be marked before
// the failure and must all be unmarked again. It is created after the stores because it needs the
// second lesson's id.
void TestKVTransactionScope::refusedCascadeDeletionDeletesNothing()
{
    KVBusinessLogicObjectList<KVLesson> lessons;
    KVLesson* first = lessons.add(lessonWithCard("first", "first"));
    KVLesson* second = lessons.add(lessonWithCard("second", "second"));
    QVERIFY(db()->storeLesson(first, 1));
    QVERIFY(db()->storeLesson(second, 1));
    QVERIFY(db()->storeFilecard(first->getFileCards().first(), first->getID()));
    QVERIFY(db()->storeFilecard(second->getFileCards().first(), second->getID()));
    QVERIFY(m_pDatabase->execute(QString("CREATE TRIGGER refuse BEFORE UPDATE OF deleted ON KVLesson "
                                         "WHEN OLD.id = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                                     .arg(second->getID())));

    QVERIFY(!KVDAOService::deleteLessonsAndAttachedObjects(lessons));
    QCOMPARE(count("SELECT count(*) FROM KVLesson WHERE deleted = 1"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFileCard WHERE deleted <> 0"), 0);
    QCOMPARE(count("SELECT count(*) FROM KVFilecardLearningMethod WHERE deleted = 1"), 0);
}

KV_TEST_MAIN(TestKVTransactionScope)
#include "tst_kvtransactionscope.moc"
