/*
 * Checks the learning records as they are stored in memory and exchanged with the server: their
 * defaults, their Qt properties, what a copy carries over and how odd input is read. Property
 * tests come in pairs, where a data function lists name, type and value and the test hands a fresh
 * record to KVPropertyTable. The other tests set fields through setters or setProperty and read
 * them back, mostly from a copy. Times are compared in UTC, and the tests share only two constant
 * times, so they can run in any order.
 */
#include <QDateTime>
#include <QMetaType>
#include <QTest>

#include "KVAnswerStatistics.h"
#include "KVConfig.h"
#include "KVDeviceEntity.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVLanguageText.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLearningMethod.h"
#include "KVNews.h"
#include "KVPropertyTable.h"
#include "KVSyncTimestampObject.h"
#include "KVTestMain.h"
#include "texts/model.h"

namespace {

// What a stored 0 in milliseconds must turn into. It is a valid time, unlike a null QDateTime, and
// several tests below depend on that difference.
const QDateTime Epoch = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
// A fixed time that is neither the epoch nor now, so a value that was carried over can't be
// mistaken for a default or for a freshly taken timestamp.
const QDateTime LongAgo = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// The time spec is checked on its own because two QDateTime values naming the same instant compare
// equal across zones. The limit counts in both directions: 59 seconds off passes, 60 fails. A
// failing check leaves only this helper, so the calling test runs on although it is already marked
// as failed.
void verifyRecentUtc(const QDateTime& time)
{
    QCOMPARE(time.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot ending in _data first to fill the table
// for the slot of the same name, so the two names must stay in step. The class has no fields; each
// test builds its own records.
class TestKVLearningRecords : public QObject
{
    Q_OBJECT

private slots:
    void learningMethodIds_data();
    void learningMethodIds();
    void learningMethodNames_data();
    void learningMethodNames();
    void allLearningMethods();

    void filecardLearningMethodProperties_data();
    void filecardLearningMethodProperties();
    void filecardLearningMethodDefaultsAndCopy();
    void lastLearnedZeroIsTheEpoch();
    void removedRecordKeepsItsStatusInAList();

    void filecardStatisticsProperties_data();
    void filecardStatisticsProperties();
    void filecardStatisticsCopy();

    void deviceProperties_data();
    void deviceProperties();
    void deviceFromJsonWithUnknownType();
    void deviceCopyCarriesAllFieldsAndParent();

    void learningHistoryProperties_data();
    void learningHistoryProperties();
    void newLearningHistory();
    void clearedLearningHistoryStartsAtTheUtcEpoch();
    void boxesOutsideOneToSixAreIgnored();
    void learnerRefNeverReplacesBoxSix();

    void answerStatisticsProperties_data();
    void answerStatisticsProperties();
    void answerUuidForJson_data();
    void answerUuidForJson();
    void answerEqualityIgnoresHardwareIds();
    void answerCopy();

    void learnSelectionProperties_data();
    void learnSelectionProperties();
    void newLearnSelection();
    void lessonCloudIdsFromVariants();
    void learnSelectionCopy();

    void configProperties_data();
    void configProperties();
    void configClearAndCopy();
    void newsTitleWithDate_data();
    void newsTitleWithDate();
    void newsValidity_data();
    void newsValidity();
    void newsTravelsInVariants();
    void syncTimestampIsUtcNow();
};

// The constructor takes ids 0 to 2 as they are and turns others into 0, the random method: both 5
// and -1 give 0.
void TestKVLearningRecords::learningMethodIds_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("id");
    QTest::newRow("random") << 0 << 0;
    QTest::newRow("long-time") << 1 << 1;
    QTest::newRow("sequence") << 2 << 2;
    QTest::newRow("above") << 5 << 0;
    QTest::newRow("below") << -1 << 0;
}

void TestKVLearningRecords::learningMethodIds()
{
    QFETCH(int, given);
    QFETCH(int, id);
    QCOMPARE(KVLearningMethod(given).getID(), id);
}

// The expected names come from the same text lookup that the user interface uses, so a changed
// wording doesn't break the rows. Only the text for an unknown id is spelled out.
void TestKVLearningRecords::learningMethodNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("random") << 0 << KVLanguageText::ui(KVTextId::LearningMethodNameRandom);
    QTest::newRow("long-time") << 1 << KVLanguageText::ui(KVTextId::LearningMethodNameLongTime);
    QTest::newRow("sequence") << 2 << KVLanguageText::ui(KVTextId::LearningMethodNameSequence);
    QTest::newRow("unknown") << 5 << "ERROR: Unknown learning method id.";
}

void TestKVLearningRecords::learningMethodNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    // The id goes in through setID and not through the constructor, because the setter keeps an
    // unknown id. With 5, getID still returns 5 and getName gives the error text, while
    // KVLearningMethod(5) would already have become 0.
    KVLearningMethod method;
    method.setID(id);
    QCOMPARE(method.getID(), id);
    // Without this, a missing text would pass unnoticed, since expected and actual name would both
    // be empty.
    QVERIFY(!name.isEmpty());
    QCOMPARE(method.getName(), name);
}

void TestKVLearningRecords::allLearningMethods()
{
    // The lists compare element by element, so the order random, long-time, sequence is part of
    // what is checked.
    QCOMPARE(KVLearningMethod::getAllLearningMethodIds(), (QList<int>{0, 1, 2}));
    QCOMPARE(KVLearningMethod::getAllLearningMethods(),
             (QList<KVLearningMethod>{KVLearningMethod::instanceRandom(), KVLearningMethod::instanceLongTime(),
                                      KVLearningMethod::instanceSequence()}));
    // Shows that equality really tells methods apart; the list comparison above would also pass if
    // it always answered true.
    QVERIFY(KVLearningMethod(1) != KVLearningMethod(2));
}

void TestKVLearningRecords::filecardLearningMethodProperties_data()
{
    // The casts to qint64 give a value the type named beside it: a bare 99 would be an int and not
    // a LongLong.
    KVPropertyTable::addRows({
        {"currentBox", QMetaType::Int, 4},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"lastLearned", QMetaType::LongLong, qint64(1600000000000)},
        {"method_ref", QMetaType::Int, 7},
        {"card_ref", QMetaType::LongLong, qint64(99)},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"activated", QMetaType::Bool, true},
    });
}

void TestKVLearningRecords::filecardLearningMethodProperties()
{
    KVFilecardLearningMethod record;
    KVPropertyTable::verify(record);
}

void TestKVLearningRecords::filecardLearningMethodDefaultsAndCopy()
{
    // A card not learned yet starts in box 1, inactive, and with a null time for lastLearned, not
    // with the epoch.
    KVFilecardLearningMethod fresh;
    QCOMPARE(fresh.getCurrentBox(), 1);
    QVERIFY(fresh.getLastLearned().isNull());
    QCOMPARE(fresh.getLearningMethod(), KVLearningMethod::instanceRandom());
    QVERIFY(!fresh.isActive());

    // Declared before the records so that it is destroyed after them. Both source and copy become
    // its children, and a QObject deletes the children it still has, which would be fatal for
    // objects on the stack.
    QObject parent;
    KVFilecardLearningMethod source(3, LongAgo, KVLearningMethod::instanceSequence(), true, &parent);
    source.setID(5);
    source.setModified(false);
    source.setLastModified(LongAgo);
    source.setStatus(KVConnection::KVObjectStatusCreated);
    // The three ids differ (12, 120, 1200), so a copy that mixes up the local and the server ids
    // is noticed.
    source.setFK_Filecard(12);
    source.setFilecardCloudID(120);
    source.setFilecardLearningMethodCloudID(1200);

    KVFilecardLearningMethod copy(source);
    QCOMPARE(copy.parent(), &parent);
    QCOMPARE(copy.getCurrentBox(), 3);
    QCOMPARE(copy.getLastLearned(), LongAgo);
    QCOMPARE(copy.getLearningMethod(), KVLearningMethod::instanceSequence());
    QVERIFY(copy.isActive());
    QCOMPARE(copy.getID(), 5);
    // This copy keeps the cleared modified flag of its source, unlike the copy of a
    // KVAnswerStatistics in answerCopy().
    QVERIFY(!copy.isModified());
    QCOMPARE(copy.getLastModified(), LongAgo);
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QCOMPARE(copy.getFK_Filecard(), 12);
    QCOMPARE(copy.getFilecardCloudID(), qint64(120));
    QCOMPARE(copy.getFilecardLearningMethodCloudID(), qint64(1200));
}

// A 0 is read as a real time, the epoch, and is written back as 0. It must not end up as the null
// time that marks a fresh record.
void TestKVLearningRecords::lastLearnedZeroIsTheEpoch()
{
    KVFilecardLearningMethod record;
    record.setProperty("lastLearned", qint64(0));
    QCOMPARE(record.getLastLearned(), Epoch);
    QCOMPARE(record.property("lastLearned").toLongLong(), qint64(0));
}

void TestKVLearningRecords::removedRecordKeepsItsStatusInAList()
{
    KVFilecardLearningMethod record;
    record.setStatus(KVConnection::KVObjectStatusRemoved);
    QList<KVFilecardLearningMethod> list;
    list.append(record);
    // QList shares its data, so this line alone copies no record. The non-const first() below
    // detaches the list and copies the element, so the status has to survive two copies: the one
    // on append and this one.
    QList<KVFilecardLearningMethod> copied = list;
    QCOMPARE(int(copied.first().getStatus()), int(KVConnection::KVObjectStatusRemoved));
}

void TestKVLearningRecords::filecardStatisticsProperties_data()
{
    KVPropertyTable::addRows({
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("CREATED")},
        {"card_ref", QMetaType::LongLong, qint64(31)},
        {"rightAnswerCount", QMetaType::Int, 8},
        {"wrongAnswerCount", QMetaType::Int, 2},
    });
}

void TestKVLearningRecords::filecardStatisticsProperties()
{
    KVFilecardStatistics record;
    KVPropertyTable::verify(record);
}

void TestKVLearningRecords::filecardStatisticsCopy()
{
    QObject parent;
    // The arguments are right answers, wrong answers and last modification. A record built this
    // way counts as modified from the start.
    KVFilecardStatistics source(4, 1, LongAgo, &parent);
    QVERIFY(source.isModified());
    QCOMPARE(source.getLastModified(), LongAgo);
    KVDeviceEntity device;
    device.setHardwareID(QStringLiteral("HW"));
    source.setDevice(device);
    source.setFilecardCloudID(8);
    source.setID(2);

    KVFilecardStatistics copy(source);
    QCOMPARE(copy.parent(), &parent);
    QCOMPARE(copy.getRightAnswerCount(), 4);
    QCOMPARE(copy.getWrongAnswerCount(), 1);
    QCOMPARE(copy.getDevice().getHardwareID(), QStringLiteral("HW"));
    QCOMPARE(copy.getFilecardCloudID(), qint64(8));
    QCOMPARE(copy.getID(), 2);
    // Still the time given to the constructor: setting device, server id and local id in between
    // must not move it.
    QCOMPARE(copy.getLastModified(), LongAgo);
}

void TestKVLearningRecords::deviceProperties_data()
{
    KVPropertyTable::addRows({
        {"type", QMetaType::QString, QStringLiteral("DESKTOP_OSX")},
        {"id", QMetaType::Int, 3},
        {"hardwareID", QMetaType::QString, QStringLiteral("ABCDEF")},
        {"name", QMetaType::QString, QStringLiteral("Laptop")},
        {"enabled", QMetaType::Bool, true},
        {"lastUsed", QMetaType::LongLong, qint64(1500000000000)},
        {"lastDeactivated", QMetaType::LongLong, qint64(1400000000000)},
    });
}

void TestKVLearningRecords::deviceProperties()
{
    KVDeviceEntity device;
    KVPropertyTable::verify(device);
}

void TestKVLearningRecords::deviceFromJsonWithUnknownType()
{
    KVDeviceEntity device;
    // Set to a known type first, so that the unknown type below can only come from reading the
    // text "TABLET" and not from the default.
    device.setDeviceType(KVConnection::KVDeviceTypeMobile);
    device.setProperty("type", QStringLiteral("TABLET"));
    device.setProperty("lastUsed", qint64(0));
    QCOMPARE(int(device.getDeviceType()), int(KVConnection::KVDeviceTypeUnknown));
    QCOMPARE(device.getLastUsed(), Epoch);
    // A device that was never deactivated reports the epoch, while a card that was never learned
    // reports a null time. Callers have to test the two differently.
    QCOMPARE(KVDeviceEntity().getLastDeactivated(), Epoch);
}

// Copy construction and assignment treat the parent differently: the copy joins the parent of its
// source, the assigned device keeps its own, here none. The remaining fields must arrive the same
// way on both paths.
void TestKVLearningRecords::deviceCopyCarriesAllFieldsAndParent()
{
    QObject parent;
    KVDeviceEntity source(&parent);
    source.setID(1);
    source.setDeviceType(KVConnection::KVDeviceTypeDesktopWin);
    source.setHardwareID(QStringLiteral("HW-1"));
    source.setName(QStringLiteral("PC"));
    source.setEnabled(true);
    source.setLastUsed(LongAgo);
    // One day later than lastUsed, so swapping the two times in a copy would show.
    source.setLastDeactivated(LongAgo.addDays(1));

    KVDeviceEntity copy(source);
    QCOMPARE(copy.parent(), &parent);
    KVDeviceEntity assigned;
    assigned = source;
    QCOMPARE(assigned.parent(), nullptr);
    for (const KVDeviceEntity* device : {&copy, &assigned}) {
        QCOMPARE(device->getID(), 1);
        QCOMPARE(int(device->getDeviceType()), int(KVConnection::KVDeviceTypeDesktopWin));
        QCOMPARE(device->getHardwareID(), QStringLiteral("HW-1"));
        QCOMPARE(device->getName(), QStringLiteral("PC"));
        QVERIFY(device->getEnabled());
        QCOMPARE(device->getLastUsed(), LongAgo);
        QCOMPARE(device->getLastDeactivated(), LongAgo.addDays(1));
    }
}

// The boxes hold different counts, 11 to 16, and learner_ref holds 17, so a property wired to the
// neighbouring box gives a wrong number. The f suffix makes 0.7f a float, matching
// QMetaType::Float; without it the value would be a double.
void TestKVLearningRecords::learningHistoryProperties_data()
{
    KVPropertyTable::addRows({
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("CREATED")},
        {"timestamp", QMetaType::LongLong, qint64(1600000000000)},
        {"method_ref", QMetaType::Int, 2},
        {"device_ref", QMetaType::QString, QStringLiteral("HW")},
        {"durationInSeconds", QMetaType::Int, 300},
        {"rightAnswerCount", QMetaType::Int, 7},
        {"wrongAnswerCount", QMetaType::Int, 3},
        {"numberOfFilecardAnswered", QMetaType::Int, 10},
        {"factorOfSuccess", QMetaType::Float, 0.7f},
        {"cardsInBox1", QMetaType::Int, 11},
        {"cardsInBox2", QMetaType::Int, 12},
        {"cardsInBox3", QMetaType::Int, 13},
        {"cardsInBox4", QMetaType::Int, 14},
        {"cardsInBox5", QMetaType::Int, 15},
        {"cardsInBox6", QMetaType::Int, 16},
        {"learner_ref", QMetaType::Int, 17},
        {"exam_ref", QMetaType::LongLong, qint64(18)},
        {"durationInMs", QMetaType::LongLong, qint64(300000)},
    });
}

void TestKVLearningRecords::learningHistoryProperties()
{
    KVLearningHistory history;
    KVPropertyTable::verify(history);
}

void TestKVLearningRecords::newLearningHistory()
{
    KVLearningHistory history;
    verifyRecentUtc(history.getCreationDateTime());
    QCOMPARE(history.getLearningMethod(), KVLearningMethod::instanceRandom());
    // All six boxes are present with 0 from the start, so a reader of the map needn't handle
    // missing keys.
    QCOMPARE(history.getCardsInBoxMapRef(), (QMap<int, int>{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
    // The increase methods return the count after adding. The two counters are separate: the first
    // wrong answer gives 1 although a right one was counted before.
    QCOMPARE(history.increaseRightAnswerCount(), 1);
    QCOMPARE(history.increaseWrongAnswerCount(), 1);
    QCOMPARE(history.increaseWrongAnswerCount(), 2);
}

// A new history carries the current time, but clear() sets the epoch, so a cleared record differs
// from a new one. The local id survives: 4 is still there afterwards.
void TestKVLearningRecords::clearedLearningHistoryStartsAtTheUtcEpoch()
{
    KVLearningHistory history;
    history.setID(4);
    history.setRightAnswerCount(3);
    history.setDurationInMs(100);
    history.setCardsInBox(2, 9);
    history.setLearningMethodInt(1);
    history.setDeviceIDString(QStringLiteral("HW"));
    history.clear();
    QCOMPARE(history.getCreationDateTime(), Epoch);
    QCOMPARE(history.getCreationDateTimestamp(), qint64(0));
    QCOMPARE(history.getRightAnswerCount(), 0);
    QCOMPARE(history.getDurationInMs(), qint64(0));
    QCOMPARE(history.getCardsInBox(2), 0);
    QCOMPARE(history.getLearningMethodInt(), 0);
    QVERIFY(history.getDeviceIDString().isEmpty());
    QCOMPARE(history.getID(), 4);
}

void TestKVLearningRecords::boxesOutsideOneToSixAreIgnored()
{
    KVLearningHistory history;
    history.setCardsInBox(7, 5);
    history.setCardsInBox(0, 5);
    // Reading an unknown box gives 0. The size is checked after this read, so neither the writes
    // to boxes 7 and 0 nor the read itself may add an entry to the map.
    QCOMPARE(history.getCardsInBox(7), 0);
    QCOMPARE(history.getCardsInBoxMapRef().size(), 6);
}

// The property learner_ref doubles as a second name for box six: it returns the box's count, and
// when set it fills the box only if no count has been put there before.
void TestKVLearningRecords::learnerRefNeverReplacesBoxSix()
{
    KVLearningHistory written;
    written.setCardsInBoxSix(23);
    QCOMPARE(written.property("learner_ref").toInt(), 23);

    // A record read in property order: the server's learner id follows box 6.
    KVLearningHistory read;
    read.setProperty("cardsInBox6", 23);
    // Arrives after the 23 and must be dropped; otherwise box six would show 4711 cards.
    read.setProperty("learner_ref", 4711);
    QCOMPARE(read.getCardsInBoxSix(), 23);

    // With no box six in the data, learner_ref is the only source of the count, so 12 is taken.
    KVLearningHistory withoutBoxSix;
    withoutBoxSix.setProperty("learner_ref", 12);
    QCOMPARE(withoutBoxSix.getCardsInBoxSix(), 12);

    KVLearningHistory copied;
    // Copying by property passes both names of box six along, and the count must come out as 23
    // all the same.
    copied.copyProperties(written);
    QCOMPARE(copied.getCardsInBoxSix(), 23);
}

void TestKVLearningRecords::answerStatisticsProperties_data()
{
    const QString uuid = QStringLiteral("6b1f0c8e-2d7a-4e59-9f0e-1c2d3e4f5a6b");
    KVPropertyTable::addRows({
        {"uuID", QMetaType::QString, uuid},
        {"card_ref", QMetaType::LongLong, qint64(77)},
        {"rightAnswer", QMetaType::Bool, true},
        {"method_ref", QMetaType::Int, 1},
        {"currentBox", QMetaType::Int, 4},
        {"startTime", QMetaType::LongLong, qint64(1500000000000)},
        {"answerTime", QMetaType::LongLong, qint64(1500000005000)},
    });
}

void TestKVLearningRecords::answerStatisticsProperties()
{
    KVAnswerStatistics answer;
    KVPropertyTable::verify(answer);
}

void TestKVLearningRecords::answerUuidForJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain UUID") << "6b1f0c8e-2d7a-4e59-9f0e-1c2d3e4f5a6b" << true;
    QTest::newRow("no UUID") << "karteikarte" << false;
    QTest::newRow("empty") << "" << false;
}

void TestKVLearningRecords::answerUuidForJson()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    KVAnswerStatistics answer;
    // 32 hex digits and 4 hyphens: the text has no braces, with which it would be 38 characters
    // long. A new answer already has a UUID of its own.
    QCOMPARE(answer.getUuIdForJSON().size(), 36);
    QVERIFY(!answer.getUuId().isNull());
    answer.setUuIdForJSON(text);
    // The answer had a valid UUID before, so a null one shows that unreadable text replaces it and
    // isn't just ignored.
    QCOMPARE(answer.getUuId().isNull(), !valid);
    if (valid)
        QCOMPARE(answer.getUuIdForJSON(), text);
}

// Devices count as equal here when their names match, whatever their hardware ids: "PC" with id A
// equals "PC" with id B, but not "Laptop" with id B.
void TestKVLearningRecords::answerEqualityIgnoresHardwareIds()
{
    KVAnswerStatistics first;
    first.setFilecardId(3);
    first.setRightAnswered(true);
    first.setStartTime(LongAgo);
    KVDeviceEntity device;
    device.setName(QStringLiteral("PC"));
    device.setHardwareID(QStringLiteral("A"));
    first.setDevice(device);

    KVAnswerStatistics second(first);
    device.setHardwareID(QStringLiteral("B"));
    second.setDevice(device);
    QVERIFY(first == second);
    device.setName(QStringLiteral("Laptop"));
    // The answer holds its own copy of the device, so changing the local one has no effect until
    // it is set again, and the first answer keeps the name "PC".
    second.setDevice(device);
    QVERIFY(first != second);

    // Starts as an equal copy and differs in the box alone, so the box must take part in the
    // comparison.
    KVAnswerStatistics other(first);
    other.setCurrentBox(2);
    QVERIFY(first != other);
}

void TestKVLearningRecords::answerCopy()
{
    QObject parent;
    const QUuid uuid = QUuid::createUuid();
    KVAnswerStatistics source(uuid, &parent);
    source.setID(9);
    source.setModified(false);
    source.setFilecardCloudID(5);
    source.setLearningMethodId(2);
    source.setAnswerTime(LongAgo);

    KVAnswerStatistics copy(source);
    QCOMPARE(copy.parent(), &parent);
    QCOMPARE(copy.getUuId(), uuid);
    QCOMPARE(copy.getFilecardCloudID(), qint64(5));
    QCOMPARE(copy.getLearningMethodeId(), 2);
    QCOMPARE(copy.getAnswerTime(), LongAgo);
    // The copy is treated as a record not yet stored: its local id is 0 and it counts as modified,
    // though the source has id 9 and is unmodified. The UUID ties the two together, and equality
    // looks at neither id nor flag.
    QCOMPARE(copy.getID(), 0);
    QVERIFY(copy.isModified());
    QVERIFY(copy == source);

    // Appending copies the answer, and the stored one must have the given UUID and not a newly
    // created one.
    QList<KVAnswerStatistics> answers;
    answers.append(source);
    QCOMPARE(answers.first().getUuId(), uuid);
}

void TestKVLearningRecords::learnSelectionProperties_data()
{
    KVPropertyTable::addRows({
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"method_ref", QMetaType::Int, 1},
        {"category_ref", QMetaType::LongLong, qint64(14)},
        {"selectedLessons_ref", QMetaType::QVariantList,
         QVariantList{QVariant::fromValue(qint64(3)), QVariant::fromValue(qint64(4))}},
    });
}

void TestKVLearningRecords::learnSelectionProperties()
{
    KVLearnSelection selection;
    KVPropertyTable::verify(selection);
}

void TestKVLearningRecords::newLearnSelection()
{
    KVLearnSelection selection;
    QCOMPARE(selection.getLearningMethodId(), 0);
    QCOMPARE(selection.getLessonIdCount(), 0);
    QVERIFY(selection.getLessonCloudIDs().isEmpty());
    QCOMPARE(selection.getCategoryId(), 0);
    QCOMPARE(selection.getCategoryCloudID(), qint64(0));
    selection.setPrimaryKey(6);
    QCOMPARE(selection.getID(), 6);
}

void TestKVLearningRecords::lessonCloudIdsFromVariants()
{
    KVLearnSelection selection;
    selection.appendLessonId(1);
    selection.appendLessonId(2);
    selection.appendLessonCloudId(99);
    // Replaces the list, so the 99 is gone. Text that is no number becomes 0 and keeps its place,
    // giving 5, 0, 7, so positions still match the input. The local lesson ids 1 and 2 are left
    // alone.
    selection.setLessonCloudIDsAsVariant({5, QStringLiteral("keine Zahl"), QVariant::fromValue(qint64(7))});
    QCOMPARE(selection.getLessonCloudIDs(), (QList<qint64>{5, 0, 7}));
    QCOMPARE(selection.getLessonIDs(), (QList<int>{1, 2}));
    // Only the server ids are sent.
    const QVariantList sent = selection.property("selectedLessons_ref").toList();
    QCOMPARE(sent, (QVariantList{QVariant::fromValue(qint64(5)), QVariant::fromValue(qint64(0)),
                                 QVariant::fromValue(qint64(7))}));
}

void TestKVLearningRecords::learnSelectionCopy()
{
    KVLearnSelection source;
    source.setID(3);
    source.appendLessonId(10);
    source.appendLessonCloudId(100);
    source.setCategoryId(4);
    source.setCategoryCloudID(40);
    source.setLearningMethodId(2);
    // Cleared after the setters above, so the copy has to take over the flag as it stands,
    // together with the time and the status.
    source.setModified(false);
    source.setLastModified(LongAgo);
    source.setStatus(KVConnection::KVObjectStatusRemoved);

    KVLearnSelection copy(source);
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.getID(), 3);
    QCOMPARE(copy.getLessonIDs(), QList<int>{10});
    QCOMPARE(copy.getLessonCloudIDs(), QList<qint64>{100});
    QCOMPARE(copy.getCategoryId(), 4);
    QCOMPARE(copy.getCategoryCloudID(), qint64(40));
    QCOMPARE(copy.getLearningMethodId(), 2);
    QVERIFY(!copy.isModified());
    QCOMPARE(copy.getLastModified(), LongAgo);
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusRemoved));
}

void TestKVLearningRecords::configProperties_data()
{
    KVPropertyTable::addRows({
        {"key", QMetaType::QString, QStringLiteral("maximum_cards")},
        {"value", QMetaType::QString, QStringLiteral("40")},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
    });
}

void TestKVLearningRecords::configProperties()
{
    KVConfig option;
    KVPropertyTable::verify(option);
}

void TestKVLearningRecords::configClearAndCopy()
{
    KVConfig option;
    option.setID(2);
    option.setKey(QStringLiteral("k"));
    option.setValue(QStringLiteral("v"));
    option.setLastModified(LongAgo);
    KVConfig copy(option);
    QCOMPARE(copy.getID(), 2);
    QCOMPARE(copy.getKey(), QStringLiteral("k"));
    QCOMPARE(copy.getValue(), QStringLiteral("v"));
    // A copied option counts as modified; clear() below resets that flag on the option it empties.
    QVERIFY(copy.isModified());
    QCOMPARE(copy.getLastModified(), LongAgo);

    option.clear();
    QVERIFY(option.getKey().isEmpty());
    QVERIFY(option.getValue().isEmpty());
    QVERIFY(!option.isModified());
    // clear() empties key and value but leaves the last modification time as it was.
    QCOMPARE(option.getLastModified(), LongAgo);
}

// The title gets the day with two digits, a dot, the month name without a space, then a comma and
// the news title; the year is left out. 5 March 2024 therefore starts with "05.", and 17 December
// with "17.".
void TestKVLearningRecords::newsTitleWithDate_data()
{
    QTest::addColumn<QDate>("created");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("expected");
    // German month names, whatever the machine's locale.
    QTest::newRow("March") << QDate(2024, 3, 5) << "Neue Version" << "05.M\u00e4rz, Neue Version";
    QTest::newRow("May") << QDate(2025, 5, 1) << "Neu" << "01.Mai, Neu";
    QTest::newRow("December") << QDate(2026, 12, 17) << "Willkommen" << "17.Dezember, Willkommen";
}

void TestKVLearningRecords::newsTitleWithDate()
{
    QFETCH(QDate, created);
    QFETCH(QString, title);
    QFETCH(QString, expected);
    KVNews news;
    // News without a date reports the epoch and not a null time.
    QCOMPARE(news.getCreationDate(), Epoch);
    news.setCreationDate(QDateTime(created, QTime(10, 0), Qt::UTC));
    news.setNewsTitle(title);
    QCOMPARE(news.getNewsTitleWithDate(), expected);
}

// News needs both a title and a body; either one missing makes it invalid.
void TestKVLearningRecords::newsValidity_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("valid");
    QTest::newRow("title and text") << "T" << "<p>x</p>" << true;
    QTest::newRow("no text") << "T" << "" << false;
    QTest::newRow("no title") << "" << "<p>x</p>" << false;
}

void TestKVLearningRecords::newsValidity()
{
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, valid);
    KVNews news;
    news.setNewsTitle(title);
    news.setNewsBody(body);
    QCOMPARE(news.isValid(), valid);
}

void TestKVLearningRecords::newsTravelsInVariants()
{
    KVNews news;
    news.setNewsTitle(QStringLiteral("T"));
    news.setNewsBody(QStringLiteral("B"));
    news.setCloudID(8);
    news.setLanguageShort(QStringLiteral("DE"));
    // The news is copied into the variant and out again, so the fields have to survive both
    // copies. The creation date was never set and must come back as the default epoch.
    const QVariant variant = QVariant::fromValue(news);
    const KVNews back = variant.value<KVNews>();
    QCOMPARE(back.getNewsTitle(), QStringLiteral("T"));
    QCOMPARE(back.getNewsBody(), QStringLiteral("B"));
    QCOMPARE(back.getCloudID(), qint64(8));
    QCOMPARE(back.getLanguage(), QStringLiteral("DE"));
    QCOMPARE(back.getCreationDate(), Epoch);
}

// The timestamp is taken when the object is created, without any setter being called; id and
// comment start out as 0 and empty.
void TestKVLearningRecords::syncTimestampIsUtcNow()
{
    KVSyncTimestampObject stamp;
    verifyRecentUtc(stamp.getSyncTimestamp());
    QCOMPARE(stamp.getSyncDBID(), 0);
    QVERIFY(stamp.getSyncComment().isEmpty());
}

// The include below holds the meta-object code for the Q_OBJECT class declared in this source
// file, so it must come after the class definition.
KV_TEST_MAIN(TestKVLearningRecords)
#include "tst_kvlearningrecords.moc"
