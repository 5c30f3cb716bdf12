/*
 * Exercises the content tree of users, categories, lessons and cards, along with account and
 * local-user records, entirely on objects in memory with no database open. Qt Test runs one slot
 * at a time, and each case builds the objects it needs, so control passes from a row table to a
 * case and from there straight into the model. Written forms are checked through Qt properties and
 * log output through a capture object. Ownership is checked by counting destroyed signals or by
 * guarded pointers that turn null. The platform identity has to be installed before the first card
 * is created, which is why it happens in the setup slot.
 */
#include <memory>

#include <QDateTime>
#include <QMetaType>
#include <QPointer>
#include <QTest>

#include "KVBusinessLogicObjectList.h"
#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLocalUserInformation.h"
#include "KVLogCapture.h"
#include "KVPropertyTable.h"
#include "KVServerAccountData.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "texts/model.h"

namespace {

// Midnight UTC on 1 January 2000, which is 946684800000 milliseconds since the epoch. It lies far
// enough back that a time stamped during the run always compares greater, and the millisecond test
// relies on this exact value.
const QDateTime LongAgo = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// Counts how often the watched objects are destroyed.
class DestructionCounter
{
public:
    // The connection captures this counter, so the counter must outlive every object it watches.
    // That is why the cases declare it before the objects or lists. Watching one object twice
    // would count its destruction twice.
    void watch(QObject* object)
    {
        QObject::connect(object, &QObject::destroyed, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// A non-zero id makes the lesson look stored, as the tests treat id 0 as unsaved. Without a parent
// the result belongs to nobody until the caller hands it to a lesson or category.
KVLesson* savedLesson(int id, QObject* parent = nullptr)
{
    auto* lesson = new KVLesson(parent);
    lesson->setID(id);
    return lesson;
}

// Keeps the order of the list, so comparing the result checks the position of the lessons as well
// as their names.
QStringList titlesOf(const KVBusinessLogicObjectList<KVLesson>& lessons)
{
    QStringList titles;
    for (const KVLesson* lesson : lessons)
        titles << lesson->getTitle();
    return titles;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot whose name ends in
// _data is not a test itself but supplies the rows for the slot named before the suffix, which
// then runs once per row.
class TestKVContentTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void statusWireNames_data();
    void statusWireNames();
    void statusNamesRead_data();
    void statusNamesRead();
    void changeFlagStampsTheTime();
    void lastModifiedTravelsAsUtcMilliseconds();

    void uniqueTitle_data();
    void uniqueTitle();
    void uniqueTitleAmongManyNumberedSiblings();

    void copyPropertiesOfTheSameClassIsSilent();
    void copyPropertiesLogsEachPropertyTheTargetLacks();
    void copyPropertiesNeverLogsAPassword();

    void listLookupsAndRemoval();
    void listDeletesEachElementOnce();
    void removedElementStaysWithItsOwner();
    void treeDeletesEveryNodeOnce();

    void categoryProperties_data();
    void categoryProperties();
    void examCategoryIsWrittenAsCommercial();
    void categoryCopyTakesNoLessons();
    void categoryDisplayTitle_data();
    void categoryDisplayTitle();
    void createLessonNumbersAndRenames();
    void addLessonKeepsTitlesThatDifferInCase();
    void removeLessonRenumbersTheRest();
    void lessonsMoveBetweenCategories();

    void lessonProperties_data();
    void lessonProperties();
    void createFileCardAtIndex();
    void cardCountNeverBelowZero();
    void removeFilecardByIndexOutOfRange();
    void getFilecardNeedsANonNegativeId();
    void lessonDisplayTitle_data();
    void lessonDisplayTitle();
    void containmentById();
    void unsavedLessonsAreNotOneAnother();
    void containsFilecardsRecursive();
    void xmlUniqueMediaNameIsStablePerLesson();
    void lessonRefusesMediaNamesThatAreNoPlainNames_data();
    void lessonRefusesMediaNamesThatAreNoPlainNames();
    void originalMediaNameFallsBackToMediaName();

    void userProperties_data();
    void userProperties();
    void passwordCheck_data();
    void passwordCheck();
    void userCategories();
    void removeCategoryKeepsTheCategory();
    void newAndClearedUserAreUnchanged();

    void accountDataProperties_data();
    void accountDataProperties();
    void accountDataCopyAndClear();
    void localUserInformationCopy();
};

void TestKVContentTree::initTestCase()
{
    // Every new card names this computer.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("TREE-TEST-UUID"), QStringLiteral("SERIAL")));
}

// The rows pass plain numbers that are cast to the status type. 3 and -1 lie just outside the
// three known values and must give an empty name, not that of a neighbouring status.
void TestKVContentTree::statusWireNames_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("name");
    QTest::newRow("created") << 0 << "CREATED";
    QTest::newRow("removed") << 1 << "REMOVED";
    QTest::newRow("active") << 2 << "ACTIVE";
    QTest::newRow("above the range") << 3 << "";
    QTest::newRow("below the range") << -1 << "";
}

void TestKVContentTree::statusWireNames()
{
    QFETCH(int, status);
    QFETCH(QString, name);
    KVCategory category;
    category.setStatus(KVConnection::KVObjectStatus(status));
    QCOMPARE(category.getStatusForJSON(), name);
    // The property has to yield the same text as the JSON getter, so whatever writes objects
    // through their properties sends a name and not the number of the enum.
    QCOMPARE(category.property("status").toString(), name);
}

// Reading is exact and case-sensitive: "active" is not ACTIVE. Any name that is not known becomes
// status 0, created, instead of leaving the status as it was.
void TestKVContentTree::statusNamesRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::newRow("CREATED") << "CREATED" << 0;
    QTest::newRow("REMOVED") << "REMOVED" << 1;
    QTest::newRow("ACTIVE") << "ACTIVE" << 2;
    QTest::newRow("lower case") << "active" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("unknown") << "DELETED" << 0;
}

void TestKVContentTree::statusNamesRead()
{
    QFETCH(QString, name);
    QFETCH(int, status);
    KVCategory category;
    // A new category starts as active, which is 2. An unknown name that ends in 0 therefore shows
    // that the setter wrote a value and did not just ignore the text.
    QCOMPARE(int(category.getStatus()), int(KVConnection::KVObjectStatusActive));
    category.setProperty("status", name);
    QCOMPARE(int(category.getStatus()), status);
}

// Setting the flag to true stamps the current time, while setting it to false leaves the time
// alone. Code that restores a stored time must therefore set it after the flag, or the stamp
// replaces it.
void TestKVContentTree::changeFlagStampsTheTime()
{
    KVCategory category;
    QVERIFY(category.isModified());
    category.setLastModified(LongAgo);
    category.setModified(false);
    QCOMPARE(category.getLastModified(), LongAgo);
    category.setModified(true);
    QVERIFY(category.getLastModified() > LongAgo);
    // The flag is already true at this point. Setting it to true again must still stamp a new
    // time, so the setter may not return early when the flag does not change.
    category.setLastModified(LongAgo);
    category.setModified(true);
    QVERIFY(category.getLastModified() > LongAgo);
    QCOMPARE(category.getLastModified().timeSpec(), Qt::UTC);
}

// The property carries a 64-bit count of milliseconds since the epoch. 946684800123 has to read
// back as the 2000 date plus 123 milliseconds, so neither the fraction nor the UTC time
// specification may get lost on the way.
void TestKVContentTree::lastModifiedTravelsAsUtcMilliseconds()
{
    KVLesson lesson;
    lesson.setProperty("lastModified", qint64(946684800123));
    QCOMPARE(lesson.getLastModified(), LongAgo.addMSecs(123));
    QCOMPARE(lesson.getLastModified().timeSpec(), Qt::UTC);
    QCOMPARE(lesson.property("lastModified").toLongLong(), qint64(946684800123));
}

// A counter of 0 or less tries the bare title first, while counter 1 skips it and begins with "T
// 2". The lowest free number wins, so T and T 3 give T 2. The number is appended to the title as
// it stands, so a second "T 2" becomes "T 2 2". Titles with percent signs must come through as
// plain text and not be taken as placeholders of QString::arg.
void TestKVContentTree::uniqueTitle_data()
{
    QTest::addColumn<QStringList>("siblings");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no siblings") << QStringList() << "T" << 0 << "T";
    QTest::newRow("free title") << QStringList{"A", "B"} << "T" << 0 << "T";
    QTest::newRow("clash gives 2") << QStringList{"T"} << "T" << 0 << "T 2";
    QTest::newRow("T and T 2 give T 3") << QStringList{"T", "T 2"} << "T" << 0 << "T 3";
    QTest::newRow("a gap is filled") << QStringList{"T", "T 3"} << "T" << 0 << "T 2";
    QTest::newRow("other case does not clash") << QStringList{"t"} << "T" << 0 << "T";
    QTest::newRow("numbered title is not renumbered") << QStringList{"T 2"} << "T 2" << 0 << "T 2 2";
    QTest::newRow("counter 1 starts at 2") << QStringList() << "T" << 1 << "T 2";
    QTest::newRow("negative counter") << QStringList() << "T" << -3 << "T";
    QTest::newRow("Teil %1") << QStringList{"Teil %1"} << "Teil %1" << 0 << "Teil %1 2";
    QTest::newRow("Kap %2") << QStringList{"Kap %2", "Kap %2 2"} << "Kap %2" << 0 << "Kap %2 3";
    QTest::newRow("100%") << QStringList{"100%"} << "100%" << 0 << "100% 2";
}

void TestKVContentTree::uniqueTitle()
{
    QFETCH(QStringList, siblings);
    QFETCH(QString, title);
    QFETCH(int, counter);
    QFETCH(QString, expected);
    KVCategory category;
    for (const QString& sibling : siblings)
        category.getLessons().add(new KVLesson)->setTitle(sibling);
    // This lesson is not in the category, so every clash comes from a sibling and none from the
    // lesson itself.
    KVLesson lesson;
    category.renameBusinessObjectUnique(&lesson, title, category.getLessonsConst(), counter);
    QCOMPARE(lesson.getTitle(), expected);
}

void TestKVContentTree::uniqueTitleAmongManyNumberedSiblings()
{
    KVUser user;
    KVCategory* self = user.createCategory(QStringLiteral("T"), 1);
    // Adding to the list directly leaves the titles exactly as they are set here, whereas
    // createCategory would make each one unique first.
    for (int number = 2; number <= 3000; ++number)
        user.getCategorys().add(new KVCategory)->setTitle(QStringLiteral("T %1").arg(number));
    // A second holder of the bare title. Without it the renamed category would simply keep T,
    // since its own entry is skipped. With it T and T 2 to T 3000 are all taken, and the first
    // free title is T 3001.
    user.getCategorys().add(new KVCategory)->setTitle(QStringLiteral("T"));
    // The object itself is among the siblings and never clashes with itself.
    self->renameBusinessObjectUnique(self, QStringLiteral("T"), user.getCategorys(), 0);
    QCOMPARE(self->getTitle(), QStringLiteral("T 3001"));
}

// The source gets values that mostly differ from those of a new category, so a property that is
// not copied shows up as a difference in the loop at the end.
void TestKVContentTree::copyPropertiesOfTheSameClassIsSilent()
{
    KVCategory source;
    source.setObjectName(QStringLiteral("source"));
    source.setTitle(QStringLiteral("Biologie"));
    source.setUserCloudID(QStringLiteral("u-7"));
    source.setCategoryCloudID(77);
    source.setIsDefaultCategory(true);
    source.setExamCategory(true);
    source.setUserCategoryID(QStringLiteral("bio"));
    source.setStatus(KVConnection::KVObjectStatusRemoved);
    source.setLastModified(LongAgo);

    KVLogCapture log;
    KVCategory target;
    target.copyProperties(source);
    QCOMPARE(log.count(QStringLiteral("Can't copy")), 0);
    QCOMPARE(target.objectName(), QStringLiteral("source"));
    // Starts at index 0 and not at the property offset, so inherited properties such as objectName
    // are compared too. A property added to the class later is covered without a change here.
    for (int index = 0; index < source.metaObject()->propertyCount(); ++index) {
        const QMetaProperty property = source.metaObject()->property(index);
        QCOMPARE(property.read(&target), property.read(&source));
    }
}

// Copying goes by property name, not by getter. The cloud id of a category lands in the cloud id
// of a lesson because both classes call the property cloudID. Of the nine category properties in
// the table further down, title, lastModified, status and cloudID also exist in a lesson, which
// leaves the five that are logged.
void TestKVContentTree::copyPropertiesLogsEachPropertyTheTargetLacks()
{
    KVCategory source;
    source.setTitle(QStringLiteral("Chemie"));
    source.setCategoryCloudID(12);
    KVLogCapture log;
    KVLesson target;
    target.copyProperties(source);
    QCOMPARE(target.getTitle(), QStringLiteral("Chemie"));
    QCOMPARE(target.getLessonCloudID(), qint64(12));
    // user_ref, defaultCategory, commercialCategory, examCategory, userCategoryID.
    QCOMPARE(log.count(QStringLiteral("Can't copy KVCategory <")), 5);
    QVERIFY(log.text().contains(QStringLiteral("Can't copy KVCategory <defaultCategory/false>")));
    // QObject::setProperty would create a dynamic property for a name the class does not declare.
    // The copy must therefore leave such names out and not write them blindly.
    QVERIFY(target.dynamicPropertyNames().isEmpty());
}

// The name of the password property may appear in the log, its value may not. The e-mail address
// is expected in the log to prove that values are normally written there; otherwise the last check
// would also pass if no value were logged at all.
void TestKVContentTree::copyPropertiesNeverLogsAPassword()
{
    KVServerAccountData account;
    account.setEmail(QStringLiteral("anna@example.org"));
    account.setPassword(QStringLiteral("Geheim-4711"));
    KVLogCapture log;
    KVCategory target;
    target.copyProperties(account);
    QVERIFY(log.text().contains(QStringLiteral("Can't copy KVServerAccountData <password/")));
    QVERIFY(log.text().contains(QStringLiteral("anna@example.org")));
    QVERIFY(!log.text().contains(QStringLiteral("Geheim-4711")));
}

// find returns a position and getById a pointer, with -1 and null for an id that is not in the
// list. Removing an element that is not a member returns false and changes nothing.
void TestKVContentTree::listLookupsAndRemoval()
{
    KVBusinessLogicObjectList<KVCategory> list;
    QCOMPARE(list.find(1), -1);
    QCOMPARE(list.getById(1), nullptr);
    auto* first = list.add(new KVCategory);
    first->setID(4);
    auto* second = list.add(new KVCategory);
    second->setID(9);
    QCOMPARE(list.find(9), 1);
    QCOMPARE(list.getById(4), first);
    KVCategory stranger;
    QVERIFY(!list.remove(&stranger));
    QCOMPARE(list.size(), 2);
    QVERIFY(list.remove(first));
    QCOMPARE(list.size(), 1);
    // The list has no owner and remove only takes the element out, so after the removal nobody
    // else would delete it.
    delete first;
}

// Both the list and the Qt parent could delete an element, so the count shows that only one of
// them does. In the first block the list goes before its owner, as locals are destroyed in reverse
// order. In the second block the list takes the lesson away from its former parent, which would
// otherwise own it as well. Five elements plus one give 6.
void TestKVContentTree::listDeletesEachElementOnce()
{
    DestructionCounter destroyed;
    {
        KVCategory owner;
        KVBusinessLogicObjectList<KVLesson> list(&owner);
        for (int i = 0; i < 5; ++i)
            destroyed.watch(list.add(new KVLesson));
        QCOMPARE(list.first()->parent(), &owner);
    }
    QCOMPARE(destroyed.count(), 5);
    {
        QObject formerParent;
        KVBusinessLogicObjectList<KVLesson> ownerless;
        destroyed.watch(ownerless.add(new KVLesson(&formerParent)));
        QCOMPARE(ownerless.first()->parent(), nullptr);
    }
    QCOMPARE(destroyed.count(), 6);
}

// Taking a lesson out of the list does not change its parent. The category still owns it and
// deletes it later, so a caller who wants to keep the lesson longer has to give it a new parent.
void TestKVContentTree::removedElementStaysWithItsOwner()
{
    DestructionCounter destroyed;
    auto* category = new KVCategory;
    KVLesson* lesson = category->createLesson(QStringLiteral("L"));
    destroyed.watch(lesson);
    category->getLessons().remove(lesson);
    QCOMPARE(destroyed.count(), 0);
    QCOMPARE(lesson->parent(), category);
    delete category;
    QCOMPARE(destroyed.count(), 1);
}

// Six objects are watched below the user: the category, the lesson, the sub-lesson, one created
// card in each lesson, and a card made outside and added afterwards. Deleting the user must reach
// every level, and adding a card must make the lesson its parent.
void TestKVContentTree::treeDeletesEveryNodeOnce()
{
    DestructionCounter destroyed;
    auto* user = new KVUser;
    KVCategory* category = user->createCategory(QStringLiteral("C"), 1);
    destroyed.watch(category);
    KVLesson* lesson = category->createLesson(QStringLiteral("L"));
    destroyed.watch(lesson);
    KVLesson* subLesson = lesson->createSubLesson(QStringLiteral("S"));
    destroyed.watch(subLesson);
    destroyed.watch(lesson->createFileCard(QString(), QString(), QString(), QString(), -1));
    destroyed.watch(subLesson->createFileCard(QString(), QString(), QString(), QString(), 0));
    KVFileCard* addedCard = new KVFileCard;
    destroyed.watch(addedCard);
    lesson->addFilecard(addedCard);
    QCOMPARE(addedCard->parent(), lesson);
    delete user;
    QCOMPARE(destroyed.count(), 6);
}

// Each row names a property, its meta type and a value to write. Values such as REMOVED and a true
// defaultCategory differ from those of a new category, so a setter without effect would be
// noticed.
void TestKVContentTree::categoryProperties_data()
{
    KVPropertyTable::addRows({
        {"title", QMetaType::QString, QStringLiteral("Sprachen")},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"user_ref", QMetaType::QString, QStringLiteral("u-1")},
        {"cloudID", QMetaType::LongLong, qint64(42)},
        {"defaultCategory", QMetaType::Bool, true},
        {"commercialCategory", QMetaType::Bool, true},
        {"examCategory", QMetaType::Bool, true},
        {"userCategoryID", QMetaType::QString, QStringLiteral("own-1")},
    });
}

void TestKVContentTree::categoryProperties()
{
    KVCategory category;
    KVPropertyTable::verify(category);
}

// An exam category reports itself as commercial through the property even if only the exam flag
// was set. A copy made through the properties therefore ends up with both flags.
void TestKVContentTree::examCategoryIsWrittenAsCommercial()
{
    KVCategory exam;
    exam.setExamCategory(true);
    QCOMPARE(exam.property("commercialCategory").toBool(), true);
    KVCategory readBack;
    readBack.copyProperties(exam);
    QVERIFY(readBack.isExamCategory());
    QVERIFY(readBack.isCommercialCategory());

    // defaultCategory is the reverse of deletable: writing true gives a deletable value of 0,
    // writing false gives 1. Both views have to stay in step.
    KVCategory category;
    category.setProperty("defaultCategory", true);
    QCOMPARE(category.getIsDeletable(), 0);
    QVERIFY(!category.isDeletable());
    category.setProperty("defaultCategory", false);
    QCOMPARE(category.getIsDeletable(), 1);
}

// Copy construction and assignment take over the plain values, the id and the flags, but neither
// the parent nor the lessons. The copy is thus an object of its own that shares no child with the
// source.
void TestKVContentTree::categoryCopyTakesNoLessons()
{
    QObject parent;
    KVCategory source(&parent);
    source.setID(3);
    source.setTitle(QStringLiteral("Mathe"));
    source.setModified(false);
    // Set after the modified flag, and createLesson follows later. The checks on the copy
    // therefore also show that creating a lesson neither marks the category as modified nor
    // changes its time.
    source.setLastModified(LongAgo);
    source.setStatus(KVConnection::KVObjectStatusCreated);
    source.setCategoryIsDeletable(0);
    source.setCommercialCategory(true);
    source.setHasToBeReloaded(true);
    source.createLesson(QStringLiteral("Algebra"));

    KVCategory copy(source);
    QCOMPARE(copy.parent(), nullptr);
    QVERIFY(!copy.hasLessons());
    QCOMPARE(copy.getID(), 3);
    QCOMPARE(copy.getTitle(), QStringLiteral("Mathe"));
    QVERIFY(!copy.isModified());
    QCOMPARE(copy.getLastModified(), LongAgo);
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QVERIFY(copy.isDefaultCategory());
    QVERIFY(copy.isCommercialCategory());
    QVERIFY(copy.hasToBeReloaded());

    KVCategory target;
    target.createLesson(QStringLiteral("Eigene"));
    // Assignment must leave the lessons of both sides in place. The target keeps the one it had
    // before and does not take over or lose any.
    target = source;
    QCOMPARE(titlesOf(target.getLessonsConst()), QStringList{"Eigene"});
    QCOMPARE(titlesOf(source.getLessonsConst()), QStringList{"Algebra"});
}

// Text id 0 stands for the category's own title. If both flags are set the exam text wins, which
// matters because exam categories also count as commercial once they have been copied through
// their properties.
void TestKVContentTree::categoryDisplayTitle_data()
{
    QTest::addColumn<bool>("commercial");
    QTest::addColumn<bool>("exam");
    QTest::addColumn<qint64>("textId");
    QTest::newRow("own category") << false << false << qint64(0);
    QTest::newRow("commercial") << true << false << qint64(KVTextId::CategoryTitleCommercial);
    QTest::newRow("exam") << false << true << qint64(KVTextId::CategoryTitleExam);
    QTest::newRow("both") << true << true << qint64(KVTextId::CategoryTitleExam);
}

void TestKVContentTree::categoryDisplayTitle()
{
    QFETCH(bool, commercial);
    QFETCH(bool, exam);
    QFETCH(qint64, textId);
    KVCategory category;
    category.setTitle(QStringLiteral("Mein Titel"));
    category.setCommercialCategory(commercial);
    category.setExamCategory(exam);
    const QString expected = textId ? KVLanguageText::ui(textId) : QStringLiteral("Mein Titel");
    // Without this check a missing language text could pass unnoticed, since two empty strings
    // compare as equal.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(category.getDisplayTitle(), expected);
}

// The order id is the zero-based position, so the third lesson gets 2. The foreign key is taken
// from the category at creation, so the id 8 has to be set before the first lesson is created. The
// lesson's own id stays 0, as nothing has been stored.
void TestKVContentTree::createLessonNumbersAndRenames()
{
    KVCategory category;
    category.setID(8);
    category.createLesson(QStringLiteral("T"));
    category.createLesson(QStringLiteral("T"));
    KVLesson* third = category.createLesson(QStringLiteral("T"));
    QCOMPARE(titlesOf(category.getLessonsConst()), (QStringList{"T", "T 2", "T 3"}));
    QCOMPARE(third->getOrderId(), 2);
    QCOMPARE(third->getID(), 0);
    QCOMPARE(third->getCategoryForeignKey(), 8);
    QCOMPARE(third->getParentlessonForeignkey(), 0);
    QCOMPARE(third->parent(), &category);
}

void TestKVContentTree::addLessonKeepsTitlesThatDifferInCase()
{
    KVCategory category;
    category.createLesson(QStringLiteral("englisch"));
    auto* lesson = new KVLesson;
    lesson->setTitle(QStringLiteral("Englisch"));
    // Cleared so that the flag found after the call can only have been set by addLesson.
    lesson->setModified(false);
    // No database is open: the store fails, and the lesson is in the category all the same.
    QVERIFY(!category.addLesson(lesson));
    QCOMPARE(lesson->getTitle(), QStringLiteral("Englisch"));
    QCOMPARE(lesson->getOrderId(), 1);
    QVERIFY(lesson->isModified());
    QCOMPARE(lesson->parent(), &category);

    // This title matches an existing one exactly, case included, so it gets a number. Renaming
    // does not depend on the store, which fails here as well.
    auto* clash = new KVLesson;
    clash->setTitle(QStringLiteral("Englisch"));
    QVERIFY(!category.addLesson(clash));
    QCOMPARE(clash->getTitle(), QStringLiteral("Englisch 2"));
}

void TestKVContentTree::removeLessonRenumbersTheRest()
{
    KVCategory category;
    KVLesson* first = category.createLesson(QStringLiteral("A"));
    KVLesson* middle = category.createLesson(QStringLiteral("B"));
    KVLesson* last = category.createLesson(QStringLiteral("C"));
    // Clears the flags so that the checks afterwards see only what the removal sets.
    for (KVLesson* lesson : category.getLessons())
        lesson->setModified(false);
    category.removeLesson(middle);
    QCOMPARE(category.getLessonsConst().size(), 2);
    QCOMPARE(first->getOrderId(), 0);
    QCOMPARE(last->getOrderId(), 1);
    // Every remaining lesson is marked as modified, even the first one, whose number was 0 before
    // and still is. The removed lesson keeps its flag.
    QVERIFY(first->isModified());
    QVERIFY(last->isModified());
    QVERIFY(!middle->isModified());

    KVLesson parent;
    parent.createSubLesson(QStringLiteral("x"));
    KVLesson* sub = parent.createSubLesson(QStringLiteral("y"));
    KVLesson* subLast = parent.createSubLesson(QStringLiteral("z"));
    parent.removeLesson(sub);
    QCOMPARE(subLast->getOrderId(), 1);
    // The removed sub-lesson still exists and can be deleted by hand while the parent lives, since
    // a QObject takes itself out of its parent's children when it is destroyed.
    delete sub;
}

// Lessons move in their old order and go behind those already there, so the incoming A meets the A
// of the target and becomes "A 2" at position 1. The new parent is essential: the source is
// destroyed first and would otherwise take the moved lessons with it.
void TestKVContentTree::lessonsMoveBetweenCategories()
{
    KVCategory target;
    target.setID(2);
    target.createLesson(QStringLiteral("A"));
    KVCategory source;
    KVLesson* moved = source.createLesson(QStringLiteral("A"));
    source.createLesson(QStringLiteral("B"));
    target.addLessonListFromCategory(&source);
    QVERIFY(!source.hasLessons());
    QCOMPARE(titlesOf(target.getLessonsConst()), (QStringList{"A", "A 2", "B"}));
    QCOMPARE(moved->parent(), &target);
    QCOMPARE(moved->getCategoryForeignKey(), 2);
    QCOMPARE(moved->getOrderId(), 1);
}

// A fourth entry in a row is the value expected on reading if it differs from the one written. The
// two media names read as empty only while the lesson is no multimedia lesson, so the rows need a
// fresh lesson each; on one shared lesson the earlier mediaType row would change their result.
void TestKVContentTree::lessonProperties_data()
{
    KVPropertyTable::addRows({
        {"title", QMetaType::QString, QStringLiteral("Vokabeln")},
        {"cloudID", QMetaType::LongLong, qint64(5)},
        {"learnGroup", QMetaType::LongLong, qint64(6)},
        {"learnGroupExam", QMetaType::LongLong, qint64(7)},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"orderID", QMetaType::Int, 3},
        {"category_ref", QMetaType::LongLong, qint64(8)},
        {"parent_ref", QMetaType::LongLong, qint64(9)},
        {"status", QMetaType::QString, QStringLiteral("CREATED")},
        {"mediaType", QMetaType::Bool, true},
        {"mediaName", QMetaType::QString, QStringLiteral("film.mp4")},
        // Writes the media name; a lesson that is no multimedia lesson reads "".
        {"xmlUniqueMediaName", QMetaType::QString, QStringLiteral("film.mp4"), QString()},
        {"originalMediaName", QMetaType::QString, QStringLiteral("Urlaub.mp4"), QString()},
        {"userLessonID", QMetaType::QString, QStringLiteral("own")},
        {"expirationDate", QMetaType::LongLong, qint64(1600000000000)},
    });
}

void TestKVContentTree::lessonProperties()
{
    KVLesson lesson;
    KVPropertyTable::verify(lesson);
}

// An index of -1 appends, 0 inserts at the front.
void TestKVContentTree::createFileCardAtIndex()
{
    KVLesson lesson;
    lesson.setID(11);
    KVFileCard* first = lesson.createFileCard(QStringLiteral("1"), QString(), QString(), QString(), -1);
    lesson.createFileCard(QStringLiteral("2"), QString(), QString(), QString(), -1);
    KVFileCard* inserted = lesson.createFileCard(QStringLiteral("0"), QStringLiteral("Q"), QStringLiteral("A"),
                                                 QStringLiteral("C"), 0);
    QCOMPARE(lesson.getFileCards_const().first(), inserted);
    QCOMPARE(lesson.getFileCards_const().at(1), first);
    // The order id comes from the number of cards present at creation, not from the place in the
    // list. The card inserted at the front as the third one therefore gets 2.
    QCOMPARE(inserted->getOrderId(), 2);
    QCOMPARE(inserted->getLessonForeignKey(), 11);
    QCOMPARE(inserted->getQuestion(), QStringLiteral("Q"));
    QCOMPARE(inserted->getAnswer(), QStringLiteral("A"));
    QCOMPARE(inserted->getCrib(), QStringLiteral("C"));
    QCOMPARE(int(inserted->getFilecardType()), int(KVConnection::FilecardTypeText));
    QCOMPARE(inserted->parent(), &lesson);
    QCOMPARE(lesson.getFilecardCount(), 3);
}

// The count is kept apart from the loaded cards, so a lesson can report cards it has not loaded.
// Removing such a card still lowers the count, which stops at 0. Setting -4 also stores 0, and so
// the next increase returns 1 and not -3.
void TestKVContentTree::cardCountNeverBelowZero()
{
    KVLesson lesson;
    KVFileCard notLoaded;
    lesson.setFilecardCount(1);
    lesson.removeFilecard(&notLoaded);
    QCOMPARE(lesson.getFilecardCount(), 0);
    lesson.removeFilecard(&notLoaded);
    QCOMPARE(lesson.getFilecardCount(), 0);
    QCOMPARE(lesson.decreaseFilecards(), 0);
    lesson.setFilecardCount(-4);
    QCOMPARE(lesson.getFilecardCount(), 0);
    QCOMPARE(lesson.increaseFilecards(), 1);
}

// Indexes outside the list are ignored and leave both the list and the count alone. A valid index
// lowers both, but the card keeps its parent and is deleted together with the lesson.
void TestKVContentTree::removeFilecardByIndexOutOfRange()
{
    KVLesson lesson;
    lesson.createFileCard(QString(), QString(), QString(), QString(), -1);
    KVFileCard* second = lesson.createFileCard(QString(), QString(), QString(), QString(), -1);
    lesson.removeFilecard(5);
    lesson.removeFilecard(-1);
    QCOMPARE(lesson.getFileCards_const().size(), 2);
    QCOMPARE(lesson.getFilecardCount(), 2);
    lesson.removeFilecard(1);
    QCOMPARE(lesson.getFileCards_const().size(), 1);
    QCOMPARE(lesson.getFilecardCount(), 1);
    QCOMPARE(second->parent(), &lesson);
}

// A negative id finds nothing even when a loaded card carries that very id.
void TestKVContentTree::getFilecardNeedsANonNegativeId()
{
    KVLesson lesson;
    KVFileCard* card = lesson.createFileCard(QString(), QString(), QString(), QString(), -1);
    card->setID(-1);
    QCOMPARE(lesson.getFilecard(-1), nullptr);
    card->setID(4);
    QCOMPARE(lesson.getFilecard(4), card);
    QCOMPARE(lesson.getFilecard(5), nullptr);
}

// The exam text replaces the title only if the exam group is set and the title is exactly one of
// the two common-content names. Another spelling or a group of 0 leaves the stored title as it is.
void TestKVContentTree::lessonDisplayTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<qint64>("learnGroupExam");
    QTest::addColumn<bool>("examText");
    QTest::newRow("common content without exam") << "Common Content" << qint64(0) << false;
    QTest::newRow("common content of an exam") << "Common Content" << qint64(5) << true;
    QTest::newRow("German common content of an exam") << "Allgemeine Inhalte" << qint64(5) << true;
    QTest::newRow("other case") << "common content" << qint64(5) << false;
    QTest::newRow("other title") << "Kapitel 1" << qint64(5) << false;
}

void TestKVContentTree::lessonDisplayTitle()
{
    QFETCH(QString, title);
    QFETCH(qint64, learnGroupExam);
    QFETCH(bool, examText);
    KVLesson lesson;
    lesson.setTitle(title);
    lesson.setLearnGroupExam(learnGroupExam);
    QCOMPARE(lesson.getDisplayTitle(),
             examText ? KVLanguageText::ui(KVTextId::LessonTitleExamCommonContent) : title);
}

// Lessons with an id are compared by that id, so a different object with id 3 counts as contained,
// too. isDirectChild looks one level down, the recursive check at all levels below.
void TestKVContentTree::containmentById()
{
    KVLesson root;
    KVLesson* child = savedLesson(2);
    root.addLesson(child);
    KVLesson* grandChild = savedLesson(3);
    child->addLesson(grandChild);
    KVLesson sameIdElsewhere;
    sameIdElsewhere.setID(3);
    KVLesson stranger;
    stranger.setID(9);

    QVERIFY(root.isDirectChild(child));
    QVERIFY(!root.isDirectChild(grandChild));
    QVERIFY(root.containsChildRecursive(grandChild));
    QVERIFY(root.containsChildRecursive(&sameIdElsewhere));
    QVERIFY(!root.containsChildRecursive(&stranger));
}

// All lessons here have id 0. A comparison by id alone would take every unsaved lesson for a child
// of any other, so unsaved ones have to be recognised by the object itself. Containment also runs
// downwards only: a child does not contain its parent.
void TestKVContentTree::unsavedLessonsAreNotOneAnother()
{
    KVLesson root;
    KVLesson* unsavedChild = root.createSubLesson(QStringLiteral("neu"));
    KVLesson* unsavedGrandChild = unsavedChild->createSubLesson(QStringLiteral("neu"));
    KVLesson otherUnsaved;
    QVERIFY(root.isDirectChild(unsavedChild));
    QVERIFY(!root.isDirectChild(&otherUnsaved));
    QVERIFY(root.containsChildRecursive(unsavedGrandChild));
    QVERIFY(!root.containsChildRecursive(&otherUnsaved));
    QVERIFY(!unsavedChild->containsChildRecursive(&root));
}

// A card belongs to the tree if its lesson key matches the root or a lesson below it, even if the
// card object was never loaded there. One match is enough, wherever it stands in the list, and an
// empty list gives false.
void TestKVContentTree::containsFilecardsRecursive()
{
    KVLesson root;
    root.setID(1);
    KVLesson* child = savedLesson(2);
    root.addLesson(child);
    KVFileCard cardOfChild;
    cardOfChild.setLessonForeignKey(2);
    KVFileCard cardElsewhere;
    cardElsewhere.setLessonForeignKey(7);
    QVERIFY(!root.containsFilecardsRecursive({}));
    QVERIFY(root.containsFilecardsRecursive({&cardElsewhere, &cardOfChild}));
    QVERIFY(!root.containsFilecardsRecursive({&cardElsewhere}));

    // Cards of unsaved lessons have lesson key 0: only loaded cards count.
    KVLesson unsaved;
    KVFileCard* loaded = unsaved.createFileCard(QString(), QString(), QString(), QString(), -1);
    KVFileCard unsavedElsewhere;
    QVERIFY(unsaved.containsFilecardsRecursive({loaded}));
    QVERIFY(!unsaved.containsFilecardsRecursive({&unsavedElsewhere}));
}

void TestKVContentTree::xmlUniqueMediaNameIsStablePerLesson()
{
    KVLesson lesson;
    QCOMPARE(lesson.getXMLUniqueMediaName(), QString());
    lesson.setMultimediaLesson(true);
    lesson.setAccordingMediaName(QStringLiteral("abc.mp4"));
    const QString name = lesson.getXMLUniqueMediaName();
    // The length of a UUID in text form without its braces; with them it would be 38.
    QCOMPARE(name.size(), 36);
    QVERIFY(!name.contains(QLatin1Char('{')));
    QCOMPARE(lesson.getXMLUniqueMediaName(), name);
    QCOMPARE(lesson.property("xmlUniqueMediaName").toString(), name);

    KVLesson other;
    other.setMultimediaLesson(true);
    QVERIFY(other.getXMLUniqueMediaName() != name);

    // The copy reads the unique name from the source and writes it as the media name of the
    // target, so the exported lesson refers to the file by its UUID. mediaName is copied as well,
    // so the unique name has to be written after it to prevail. The source keeps abc.mp4.
    KVLesson exported;
    exported.copyProperties(lesson);
    QCOMPARE(exported.getAccordingMediaName(), name);
    QCOMPARE(lesson.getAccordingMediaName(), QStringLiteral("abc.mp4"));
}

// A name is refused if it contains a slash or a backslash, and also if two dots lead it without
// any separator. Single dots before an extension are allowed, and an empty name is accepted and
// clears the stored one.
void TestKVContentTree::lessonRefusesMediaNamesThatAreNoPlainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "6f1c-film.mp4" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("slash") << "media/film.mp4" << false;
    QTest::newRow("backslash") << "media\\film.mp4" << false;
    QTest::newRow("parent folder") << "..film.mp4" << false;
    QTest::newRow("climbing out") << "../../.bashrc" << false;
}

void TestKVContentTree::lessonRefusesMediaNamesThatAreNoPlainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    KVLesson lesson;
    // A known earlier value shows that a refused name leaves the old one in place and does not
    // empty it.
    lesson.setAccordingMediaName(QStringLiteral("before.mp4"));
    KVLogCapture log;
    lesson.setProperty("mediaName", name);
    QCOMPARE(lesson.getAccordingMediaName(), accepted ? name : QStringLiteral("before.mp4"));
    lesson.setProperty("xmlUniqueMediaName", name);
    QCOMPARE(lesson.getAccordingMediaName(), accepted ? name : QStringLiteral("before.mp4"));
    // Both properties lead to the same media name, so each must apply the check and log its own
    // refusal, which makes two messages per refused name.
    QCOMPARE(log.count(QStringLiteral("KVLesson: refused the media name")), accepted ? 0 : 2);
}

// Without an original name the media name stands in for it. Once the multimedia flag is off the
// getter returns an empty string, although both names are still set.
void TestKVContentTree::originalMediaNameFallsBackToMediaName()
{
    KVLesson lesson;
    lesson.setMultimediaLesson(true);
    lesson.setAccordingMediaName(QStringLiteral("a1.mp3"));
    QCOMPARE(lesson.getOriginalMediaName(), QStringLiteral("a1.mp3"));
    lesson.setAccordingOriginalMediaName(QStringLiteral("Lied.mp3"));
    QCOMPARE(lesson.getOriginalMediaName(), QStringLiteral("Lied.mp3"));
    lesson.setMultimediaLesson(false);
    QCOMPARE(lesson.getOriginalMediaName(), QString());
}

// The password property of a user holds the digest, so the row writes a digest. In the account
// data further down the property of the same name carries the typed text.
void TestKVContentTree::userProperties_data()
{
    KVPropertyTable::addRows({
        {"username", QMetaType::QString, QStringLiteral("anna@example.org")},
        {"password", QMetaType::QString, KVUser::passwordDigest(QStringLiteral("pw"))},
        {"userid", QMetaType::QString, QStringLiteral("u-3")},
        {"status", QMetaType::QString, QStringLiteral("ACTIVE")},
    });
}

void TestKVContentTree::userProperties()
{
    KVUser user;
    KVPropertyTable::verify(user);
}

void TestKVContentTree::passwordCheck_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right") << "Sommer2024" << "Sommer2024" << true;
    QTest::newRow("other case") << "Sommer2024" << "sommer2024" << false;
    QTest::newRow("Latin-1 letters") << "Grüße" << "Grüße" << true;
    QTest::newRow("empty digest accepts nothing") << "" << "" << false;
}

void TestKVContentTree::passwordCheck()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    KVUser user;
    // The digest is left unset for the empty row. The case is about a user who has no digest at
    // all, who must be refused even with an empty password, and not about the digest of an empty
    // text.
    if (!stored.isEmpty())
        user.setPasswordMd5(KVUser::passwordDigest(stored));
    QCOMPARE(user.checkPasswordPlainText(typed), accepted);
}

// The cloud id of the user is handed to a category when it is created, so it is set beforehand.
// The second argument of createCategory is the deletable value, where 0 marks a category that
// cannot be deleted.
void TestKVContentTree::userCategories()
{
    KVUser user;
    user.setUserCloudID(QStringLiteral("u-9"));
    QCOMPARE(user.getCategory(QStringLiteral("x")), nullptr);
    QVERIFY(user.hasNoCategories());
    KVCategory* first = user.createCategory(QStringLiteral("Allgemein"), 0);
    KVCategory* second = user.createCategory(QStringLiteral("Allgemein"), 1);
    QCOMPARE(second->getTitle(), QStringLiteral("Allgemein 2"));
    QCOMPARE(second->getUserCloudID(), QStringLiteral("u-9"));
    QCOMPARE(first->getIsDeletable(), 0);
    QCOMPARE(second->parent(), &user);
    QCOMPARE(user.getCategoryList(), (QList<KVCategory*>{first, second}));
    QCOMPARE(user.getCategory(QStringLiteral("Allgemein 2")), second);
    // Looking up an unknown title falls back to the first category and gives null only if the user
    // has none. Looking up by id has no such fallback, so an unknown id gives null.
    QCOMPARE(user.getCategory(QStringLiteral("unbekannt")), first);
    second->setID(5);
    QCOMPARE(user.getCategory(5), second);
    QCOMPARE(user.getCategory(6), nullptr);
}

// Removing a category deletes its lessons but not the category itself, which the caller then has
// to delete. The guarded pointers turn null as soon as their object is destroyed, so they can be
// checked without touching freed memory.
void TestKVContentTree::removeCategoryKeepsTheCategory()
{
    KVUser user;
    QPointer<KVCategory> category = user.createCategory(QStringLiteral("C"), 1);
    QPointer<KVLesson> lesson = category->createLesson(QStringLiteral("L"));
    user.removeCategory(category);
    QVERIFY(user.hasNoCategories());
    QVERIFY(!category.isNull());
    QVERIFY(lesson.isNull());
    QVERIFY(!category->hasLessons());
    delete category;
}

// A new user is not modified, unlike a new category. clear deletes the categories and also resets
// the flag, which is set to true beforehand so that the reset can be seen.
void TestKVContentTree::newAndClearedUserAreUnchanged()
{
    KVUser user;
    QVERIFY(!user.isModified());
    QCOMPARE(user.getLastSyncTryMSecondsSince1970(), qint64(0));
    QPointer<KVCategory> category = user.createCategory(QStringLiteral("C"), 1);
    user.setModified(true);
    user.clear();
    QVERIFY(!user.isModified());
    QVERIFY(category.isNull());
    QVERIFY(user.hasNoCategories());
}

void TestKVContentTree::accountDataProperties_data()
{
    KVPropertyTable::addRows({
        {"username", QMetaType::QString, QStringLiteral("anna@example.org")},
        {"password", QMetaType::QString, QStringLiteral("typed")},
        {"userID", QMetaType::QString, QStringLiteral("u-1")},
        {"registrationID", QMetaType::QString, QStringLiteral("reg-1")},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"registeredBuildNumber", QMetaType::QString, QStringLiteral("5140")},
        {"registeredDeviceType", QMetaType::QString, QStringLiteral("DESKTOP_WIN")},
        {"belongsTo_ref", QMetaType::QString, QStringLiteral("b-2")},
    });
}

void TestKVContentTree::accountDataProperties()
{
    KVServerAccountData account;
    KVPropertyTable::verify(account);
}

// Copying takes over the login values, the status and the verification token, but neither the id
// nor the two confirmations, so consent given for one account does not pass to another object.
void TestKVContentTree::accountDataCopyAndClear()
{
    KVServerAccountData source;
    QVERIFY(source.isOnlineAccount());
    QCOMPARE(source.getKvBuildNumberForServerStatistics(), QStringLiteral("5132"));
    QCOMPARE(source.getKvClientTyp(), KVLanguageText::sys(KVTextId::ServerAccountClientType));
    QVERIFY(!source.getKvClientTyp().isEmpty());
    source.setID(4);
    source.setEmail(QStringLiteral("anna@example.org"));
    source.setPassword(QStringLiteral("pw"));
    source.setFirstname(QStringLiteral("Anna"));
    source.setEmailVerificationToken(QStringLiteral("tok"));
    source.setPrivacyPolicyConfirmed(true);
    source.setGeneralTermsAndConditionsConfirmed(true);
    source.setStatus(KVConnection::KVObjectStatusCreated);

    KVServerAccountData copy(source);
    QCOMPARE(copy.getEmail(), QStringLiteral("anna@example.org"));
    QCOMPARE(copy.getPassword(), QStringLiteral("pw"));
    QCOMPARE(copy.getFirstname(), QStringLiteral("Anna"));
    QCOMPARE(copy.getEmailVerificationToken(), QStringLiteral("tok"));
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QCOMPARE(copy.getID(), 0);
    QVERIFY(!copy.isPrivacyPolicyConfirmed());
    QVERIFY(!copy.areGeneralTermsAndConditionsConfirmed());

    // Clearing does not bring back the state of a new object: the build number becomes empty
    // instead of 5132 and the account is no longer online. The verification token and the privacy
    // confirmation outlast the call.
    source.clear();
    QVERIFY(source.getEmail().isEmpty());
    QVERIFY(source.getPassword().isEmpty());
    QVERIFY(source.getKvBuildNumberForServerStatistics().isEmpty());
    QVERIFY(!source.isOnlineAccount());
    QCOMPARE(int(source.getStatus()), int(KVConnection::KVObjectStatusActive));
    QCOMPARE(source.getEmailVerificationToken(), QStringLiteral("tok"));
    QVERIFY(source.isPrivacyPolicyConfirmed());
}

// The copy takes over the id, the event, its date and the processed flag, but not the status: the
// source is removed while the copy starts as active.
void TestKVContentTree::localUserInformationCopy()
{
    const QDateTime processed(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    KVLocalUserInformation source(QStringLiteral("CategorySync"), KVConnection::KVInternalEventTypeCategorySync,
                                  processed, true);
    source.setID(6);
    source.setStatus(KVConnection::KVObjectStatusRemoved);
    // Equal numbers mean that the class declares no properties of its own. A copy through the
    // properties would carry none of the event data, so the copy constructor has to take over
    // these fields itself.
    QCOMPARE(source.metaObject()->propertyCount(), source.metaObject()->propertyOffset());

    KVLocalUserInformation copy(source);
    QCOMPARE(copy.getID(), 6);
    QCOMPARE(copy.getEventString(), QStringLiteral("CategorySync"));
    QCOMPARE(int(copy.getEventType()), int(KVConnection::KVInternalEventTypeCategorySync));
    QCOMPARE(copy.getProcessedDate(), processed);
    QVERIFY(copy.eventIsProcessed());
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusActive));
}

KV_TEST_MAIN(TestKVContentTree)
#include "tst_kvcontenttree.moc"
