// kv-test: allow-warnings (offscreen, the web engine of the HTML processor warns that it has no OpenGL context)
#include <memory>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMetaType>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "KVAnswerInputItem.h"
#include "KVDeviceEntity.h"
#include "KVFileCard.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVFixedPlatformIdentity.h"
#include "KVHtmlProcessor.h"
#include "KVLearningMethod.h"
#include "KVLogCapture.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVCsvFileImporter.h"
#include "KVPlainText.h"
#include "KVPropertyTable.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"

namespace {

// A fixed moment far in the past. Tests put it on an object first and then check either that it
// survived a copy or that an operation replaced it with a later time. Because it lies years back,
// the "later than" checks don't depend on the resolution of the clock.
const QDateTime LongAgo = QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

// A card side as the card editor writes it.
QString editorHtml(const QString& plainText)
{
    // Goes through a real text document, so the result is a complete HTML document with a head and
    // one paragraph per line of the input. An empty string therefore doesn't give an empty result
    // but a document with one empty paragraph, which the option tests rely on.
    QTextDocument document;
    document.setPlainText(plainText);
    return document.toHtml();
}

// The processor rewrites the string it is given, so the HTML is taken by value and the caller's
// copy stays as it was. Tests use the result as the expected value, so they compare a card with
// the processor itself and not with HTML spelled out by hand.
QString serverForm(QString localHtml, bool vocabulary)
{
    KVHtmlProcessor::instance()->cleanupDirtyHtml(localHtml, vocabulary, true);
    return localHtml;
}

// Counterpart of serverForm() for the way back. It isn't an exact inverse: tests compare a
// received side with localForm() of what was sent, not with the HTML the editor first wrote.
QString localForm(QString serverHtml, bool vocabulary)
{
    KVHtmlProcessor::instance()->dirtyupCleanHtml(serverHtml, vocabulary, true);
    return serverHtml;
}

// Counts how many watched objects have been destroyed. The connection holds a bare pointer to the
// counter and has no context object to cut it, so the counter must outlive what it watches. Tests
// declare it before the card or in an outer scope for that reason.
class DestructionCounter
{
public:
    void watch(QObject* object)
    {
        // Watching the same object twice would count it twice, because each call adds its own
        // connection.
        QObject::connect(object, &QObject::destroyed, [this] { ++m_count; });
    }
    int count() const { return m_count; }

private:
    int m_count = 0;
};

// Builds a gap without a parent. The card it is added to takes over its deletion, see
// destructionDeletesEveryPartOnce(). The answer passes through setAnswer(), which decodes
// entities.
KVAnswerInputItem* gapItem(const QString& uuid, const QString& answer)
{
    auto* item = new KVAnswerInputItem;
    item->setUuid(uuid);
    item->setAnswer(answer);
    return item;
}

QByteArray imageBytes(const char* format)
{
    // Width and height differ on purpose of the size checks: a reader that swapped them would give
    // 3 by 4 and fail against QSize(4, 3).
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray formatOf(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // No format is passed, so the reader determines it from the bytes alone. The answer is Qt's
    // lower-case name, for example "jpeg" for an image saved as "JPG".
    return QImageReader(&buffer).format();
}

} // namespace

// Qt Test runs the private slots in the order they are declared here, not in the order of their
// definitions below. A slot with the suffix _data fills the table for the slot of the same name,
// which then runs once per row. initTestCase() and cleanupTestCase() run first and last wherever
// they stand in the list.
class TestKVFileCard : public QObject
{
    Q_OBJECT

private slots:
    // The plain text of card HTML is the text a rich-text document gives, also
    // where it is read without one.
    void plainTextIsTheDocumentsText_data();
    void plainTextIsTheDocumentsText();
    void plainTextOfDeepSidesKeepsTheirWords();
    void plainTextEmptinessIsTheDocumentsOwn_data();
    void plainTextEmptinessIsTheDocumentsOwn();
    void initTestCase();
    void cleanupTestCase();

    void cardProperties_data();
    void cardProperties();
    void newCardHasItsLearningState();
    void vocabularyCardOnTheWire_data();
    void vocabularyCardOnTheWire();
    void displayTypeNames_data();
    void displayTypeNames();
    void emptySidesReadEmpty();
    void sidesTravelInServerForm();
    void vocabularyStepFollowsTheTypeAtTheTimeOfTheCall();
    void readersSetTheTypeBeforeTheTexts();
    void shortTexts();
    void shortTextCacheIsDroppedPerSide();
    void optionLookup_data();
    void optionLookup();
    void itemLookupByUuid();
    void learningStateLookups();
    void statisticsLookupByHardwareId();
    void assignmentCopiesItemsKeepingTheirUuids();
    void assignmentKeepsTheTargetsOwnRecords();
    void clearDeletesOptionsItemsAndNotes();
    void destructionDeletesEveryPartOnce();

    void optionProperties_data();
    void optionProperties();
    void optionServerForm_data();
    void optionServerForm();
    void optionEqualityAndCopyContent();

    void inputItemProperties_data();
    void inputItemProperties();
    void inputItemDecodesEntities_data();
    void inputItemDecodesEntities();
    void inputItemCopyContentGetsANewUuid();

    void userdataProperties_data();
    void userdataProperties();
    void noteProperties_data();
    void noteProperties();
    void activeNotes();
    void userdataAssignmentAppendsNoteCopies();
    void userdataNotesAreDeletedOnce();

    void mediaProperties_data();
    void mediaProperties();
    void newMediaNames();
    void formulaMediaNames();
    void imageFormatNames_data();
    void imageFormatNames();
    void imageFormatsFromNames_data();
    void imageFormatsFromNames();
    void gifImagesAreWrittenAsPng();
    void mediaImageData();
    void mediaSizeOfEachFormat_data();
    void mediaSizeOfEachFormat();
    void mediaStates_data();
    void mediaStates();
    void mediaCopyContent();
    void mediaEquality();
    void mediaRefusesNamesThatAreNoPlainNames_data();
    void mediaRefusesNamesThatAreNoPlainNames();
};

// Fixes the identity of the machine before the first card is made, because a new card creates a
// statistics record that carries this device's identifier. The system information object takes
// ownership of the identity through the unique_ptr.
void TestKVFileCard::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("CARD-TEST-UUID"), QStringLiteral("SERIAL")));
}

// Runs after the last test function. serverForm() and localForm() fetch the shared processor on
// each call, so destroying it earlier would pull it away between tests.
void TestKVFileCard::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

// Each row names a property as it appears on the wire, its meta type and a value for it.
// "shareable" is given false because a new card already answers true; a row with true couldn't
// tell a working setter from one that does nothing.
void TestKVFileCard::cardProperties_data()
{
    // Empty sides read and write without conversion.
    KVPropertyTable::addRows({
        {"cloudID", QMetaType::LongLong, qint64(501)},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"orderID", QMetaType::Int, 4},
        {"shared", QMetaType::Bool, true},
        {"shareable", QMetaType::Bool, false},
        {"type", QMetaType::QString, QStringLiteral("MCHOICE")},
        {"crib", QMetaType::QString, QString()},
        {"question", QMetaType::QString, QString()},
        {"answer", QMetaType::QString, QString()},
        {"lesson_ref", QMetaType::LongLong, qint64(77)},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"expirationDate", QMetaType::LongLong, qint64(1600000000000)},
        {"userCardID", QMetaType::QString, QStringLiteral("card-1")},
        {"maxAllowedMCAnswer", QMetaType::Int, 3},
        {"displayType", QMetaType::QString, QStringLiteral("MATCH")},
        {"pretendPossibleAnswers", QMetaType::Bool, true},
        {"casesensitive", QMetaType::Bool, true},
        {"vocabCard", QMetaType::Bool, true},
    });
}

void TestKVFileCard::cardProperties()
{
    KVFileCard card;
    KVPropertyTable::verify(card);
}

// Pins what the constructor leaves behind: three learning records in box 1 that were never
// learned, and one statistics record for this device with both counters at zero. The card itself
// counts as modified while these parts don't.
void TestKVFileCard::newCardHasItsLearningState()
{
    KVFileCard card;
    QVERIFY(card.isModified());
    QCOMPARE(card.getLearningMethod().size(), 3);
    for (int index = 0; index < 3; ++index) {
        // The position in the list equals the ID of the learning method: 0, 1 and 2. Other tests
        // depend on this when they address a record by index and then through a learning method,
        // as learningStateLookups() does with record 2 and instanceSequence().
        const KVFilecardLearningMethod& record = card.getLearningMethod().at(index);
        QCOMPARE(record.getLearningMethod().getID(), index);
        QCOMPARE(record.getCurrentBox(), 1);
        QCOMPARE(record.getLastLearnedMSecondsSince1970(), qint64(0));
        QVERIFY(!record.isModified());
        // The card has no database ID yet, so its records refer to card 0.
        QCOMPARE(record.getFK_Filecard(), 0);
    }
    QCOMPARE(card.getStatistics().size(), 1);
    const KVFilecardStatistics& statistics = card.getStatistics().first();
    QCOMPARE(statistics.getRightAnswerCount(), 0);
    QCOMPARE(statistics.getWrongAnswerCount(), 0);
    QCOMPARE(statistics.getLastModifiedMSecondsSince1970(), qint64(0));
    QVERIFY(!statistics.isModified());
    QCOMPARE(statistics.getDevice().getHardwareID(),
             KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    QCOMPARE(statistics.getDevice().getHardwareID().size(), 40);
    QVERIFY(card.getShareable());
    QCOMPARE(int(card.getFilecardType()), int(KVConnection::FilecardTypeText));
}

// The numbers are card types: 0 is text, 1 multiple choice, 2 cloze and 3 vocabulary. A vocabulary
// card has no type name of its own on the wire. It reads as "TEXT", and only "vocabCard" tells it
// from a text card.
void TestKVFileCard::vocabularyCardOnTheWire_data()
{
    QTest::addColumn<int>("typeBefore");
    QTest::addColumn<QString>("typeName");
    QTest::addColumn<bool>("vocabCard");
    QTest::addColumn<int>("typeAfter");
    QTest::addColumn<QString>("typeNameAfter");
    QTest::newRow("TEXT then vocabulary") << 0 << "TEXT" << true << 3 << "TEXT";
    // Switching vocabulary off acts only on a vocabulary card. Type 1 stays 1 here, while the next
    // row turns 3 into 0.
    QTest::newRow("vocabulary off on MCHOICE") << 0 << "MCHOICE" << false << 1 << "MCHOICE";
    QTest::newRow("vocabulary off on a vocabulary card") << 3 << "" << false << 0 << "TEXT";
    QTest::newRow("CLOZE stays without vocabulary") << 0 << "CLOZE" << false << 2 << "CLOZE";
    // Starts from multiple choice, so the expected 0 shows that an unknown name resets the type to
    // text and doesn't leave the former one in place.
    QTest::newRow("unknown name gives TEXT") << 1 << "VOKABEL" << false << 0 << "TEXT";
}

void TestKVFileCard::vocabularyCardOnTheWire()
{
    QFETCH(int, typeBefore);
    QFETCH(QString, typeName);
    QFETCH(bool, vocabCard);
    QFETCH(int, typeAfter);
    QFETCH(QString, typeNameAfter);
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardType(typeBefore));
    // An empty name stands for "don't write the type", so that row keeps the type set above until
    // "vocabCard" is written.
    if (!typeName.isEmpty())
        card.setProperty("type", typeName);
    // Written after "type", the same order in which readers fill a card, see
    // readersSetTheTypeBeforeTheTexts(). For the first row this means "TEXT" gives 0 and then true
    // lifts it to 3.
    card.setProperty("vocabCard", vocabCard);
    QCOMPARE(int(card.getFilecardType()), typeAfter);
    QCOMPARE(card.property("type").toString(), typeNameAfter);
    QCOMPARE(card.property("vocabCard").toBool(), typeAfter == 3);
}

void TestKVFileCard::displayTypeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("displayType");
    QTest::newRow("CLOZE") << "CLOZE" << 0;
    QTest::newRow("ORDER") << "ORDER" << 1;
    QTest::newRow("MATCH") << "MATCH" << 2;
    // Names are compared with their case: "match" isn't "MATCH" and falls back to 0, the value of
    // "CLOZE".
    QTest::newRow("unknown") << "match" << 0;
}

void TestKVFileCard::displayTypeNames()
{
    QFETCH(QString, name);
    QFETCH(int, displayType);
    KVFileCard card;
    // Begins with a display type other than the fallback, so a result of 0 must come from writing
    // the property and not from the card's initial state.
    card.setDisplayType(KVConnection::DisplayTypeOrder);
    card.setProperty("displayType", name);
    QCOMPARE(int(card.getDisplayType()), displayType);
}

// Sides that were never set must read as an empty string and not as HTML of an empty paragraph.
// The question is set as a contrast, to show that one filled side doesn't affect the others.
void TestKVFileCard::emptySidesReadEmpty()
{
    KVFileCard card;
    card.setQuestion(editorHtml(QStringLiteral("Frage")));
    QCOMPARE(card.property("answer").toString(), QString());
    QCOMPARE(card.property("crib").toString(), QString());
    QVERIFY(!card.property("question").toString().isEmpty());
}

// The card stores the local form, and conversion happens at the border: reading the property gives
// the server form, writing it converts back. The test sends a card through properties into a
// second one and compares both ends.
void TestKVFileCard::sidesTravelInServerForm()
{
    const QString local = editorHtml(QStringLiteral("Was ist die Hauptstadt von Portugal?"));
    KVFileCard card;
    card.setQuestion(local);
    card.setAnswer(editorHtml(QStringLiteral("Lissabon")));
    card.setCrib(editorHtml(QStringLiteral("L...")));

    const QString sent = card.property("question").toString();
    QCOMPARE(sent, serverForm(local, false));
    // The server form carries the content without the document wrapper that the editor writes
    // around it.
    QVERIFY(!sent.contains(QLatin1String("<html")));
    QVERIFY(sent.contains(QLatin1String("Hauptstadt")));
    // Reading the property converts a copy; the stored side must stay exactly what the editor
    // wrote.
    QCOMPARE(card.getQuestion(), local);

    KVFileCard received;
    received.setProperty("question", sent);
    received.setProperty("answer", card.property("answer"));
    received.setProperty("crib", card.property("crib"));
    // The HTML is compared with the processor's way back, since the round trip need not restore
    // the editor's document character for character. That the words survived is checked through
    // the plain texts below.
    QCOMPARE(received.getQuestion(), localForm(sent, false));
    QCOMPARE(received.getPlainTextQuestion(), card.getPlainTextQuestion());
    QCOMPARE(received.getPlainTextAnswer(), QStringLiteral("Lissabon"));
    QCOMPARE(received.getPlainTextCrib(), QStringLiteral("L..."));
}

// The vocabulary flag isn't remembered with a side. Each conversion uses the card type at the
// moment of the call, so for a reader the order in which type and text are set decides the result.
void TestKVFileCard::vocabularyStepFollowsTheTypeAtTheTimeOfTheCall()
{
    const QString local = editorHtml(QStringLiteral("Hund"));
    const QString vocabularyForm = serverForm(local, true);
    // If both forms are equal for this text, the comparisons below couldn't tell which one was
    // used, so the test is skipped and not passed without meaning.
    if (vocabularyForm == serverForm(local, false))
        QSKIP("The vocabulary step leaves this side unchanged");

    KVFileCard card;
    card.setQuestion(local);
    // The type changes only after the question was set. Reading still applies the vocabulary step,
    // because the conversion takes place when the side is read.
    card.setVocabCard(true);
    QCOMPARE(card.getSyncPreparedQuestion(), vocabularyForm);

    KVFileCard received;
    received.setSyncPreparedAnswer(vocabularyForm);
    // Too late to matter for the answer: it was converted on writing, while the card was still a
    // text card. Changing the type afterwards doesn't convert the stored text again, hence the
    // expected form with false.
    received.setFilecardType(KVConnection::FilecardTypeVocabulary);
    QCOMPARE(received.getAnswer(), localForm(vocabularyForm, false));
}

// Guards the order in which properties are filled. Writing a side converts it by the type the card
// has at that moment, so "type" and then "vocabCard" must come before the texts, or a vocabulary
// side would be converted as plain text.
void TestKVFileCard::readersSetTheTypeBeforeTheTexts()
{
    const QMetaObject& meta = KVFileCard::staticMetaObject;
    const QVector<int> order = KVBusinessLogicObject::propertyFillOrder(meta, meta);
    // The order must still cover as many properties as the class has; moving two to the front must
    // not drop others.
    QCOMPARE(order.size(), meta.propertyCount());
    QCOMPARE(QString::fromLatin1(meta.property(order.at(0)).name()), QStringLiteral("type"));
    QCOMPARE(QString::fromLatin1(meta.property(order.at(1)).name()), QStringLiteral("vocabCard"));

    KVFileCard source;
    source.setVocabCard(true);
    source.setQuestion(editorHtml(QStringLiteral("Katze")));
    const QString sent = source.getSyncPreparedQuestion();
    KVFileCard target;
    target.copyProperties(source);
    QVERIFY(target.getVocabCard());
    // Expects the conversion with the vocabulary step, which can only have happened if the target
    // already was a vocabulary card when its question arrived.
    QCOMPARE(target.getQuestion(), localForm(sent, true));
}

// The short form puts everything on one line, with the line break turned into a blank, and cuts
// without adding a mark. A side is cut at 150 characters, so 200 letters give 150; a title is cut
// at 300, so 400 give 300.
void TestKVFileCard::shortTexts()
{
    KVFileCard card;
    card.setQuestion(editorHtml(QStringLiteral("erste Zeile\nzweite Zeile")));
    QCOMPARE(card.getPlainTextQuestion(), QStringLiteral("erste Zeile\nzweite Zeile"));
    QCOMPARE(card.getShortPlainTextQuestion(), QStringLiteral("erste Zeile zweite Zeile"));
    card.setAnswer(editorHtml(QString(200, QLatin1Char('a'))));
    QCOMPARE(card.getShortPlainTextAnswer(), QString(150, QLatin1Char('a')));
    card.setTitle(QString(400, QLatin1Char('t')));
    QCOMPARE(card.getShortPlainTextTitle(), QString(300, QLatin1Char('t')));
}

// The short texts are cached for each side. The first pair of reads fills the caches, otherwise
// the later checks would pass even if a setter forgot to drop its own.
void TestKVFileCard::shortTextCacheIsDroppedPerSide()
{
    KVFileCard card;
    card.setQuestion(editorHtml(QStringLiteral("alt")));
    card.setAnswer(editorHtml(QStringLiteral("Antwort")));
    QCOMPARE(card.getShortPlainTextQuestion(), QStringLiteral("alt"));
    QCOMPARE(card.getShortPlainTextAnswer(), QStringLiteral("Antwort"));
    card.setQuestion(editorHtml(QStringLiteral("neu")));
    QCOMPARE(card.getShortPlainTextQuestion(), QStringLiteral("neu"));
    QCOMPARE(card.getShortPlainTextAnswer(), QStringLiteral("Antwort"));
    // The setter for server HTML must drop the cache as well as the local one does; a stale cache
    // would still answer "Antwort" here.
    card.setSyncPreparedAnswer(QStringLiteral("<div><p>vom Server</p></div>"));
    QCOMPARE(card.getShortPlainTextAnswer(), QStringLiteral("vom Server"));
}

// With two options the valid indexes are 0 and 1. Both 2 and -1 must give a null pointer, and so
// must index 0 of an empty list.
void TestKVFileCard::optionLookup_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("found");
    QTest::newRow("first") << 2 << 0 << true;
    QTest::newRow("last") << 2 << 1 << true;
    QTest::newRow("one past the end") << 2 << 2 << false;
    QTest::newRow("negative") << 2 << -1 << false;
    QTest::newRow("empty list") << 0 << 0 << false;
}

void TestKVFileCard::optionLookup()
{
    QFETCH(int, options);
    QFETCH(int, index);
    QFETCH(bool, found);
    KVFileCard card;
    for (int i = 0; i < options; ++i)
        card.addOption(new KVMultipleChoiceOption(&card));
    KVMultipleChoiceOption* option = card.getOption(index);
    QCOMPARE(option != nullptr, found);
    if (found)
        QCOMPARE(option, card.getOptions_const().at(index));
}

void TestKVFileCard::itemLookupByUuid()
{
    KVFileCard card;
    card.addItem(gapItem(QStringLiteral("aa-1"), QStringLiteral("eins")));
    KVAnswerInputItem* second = gapItem(QStringLiteral("bb-2"), QStringLiteral("zwei"));
    card.addItem(second);
    QCOMPARE(card.getItemByUuid(QStringLiteral("bb-2")), second);
    // UUIDs are compared with their case, so the upper-case spelling finds nothing and gives null.
    QCOMPARE(card.getItemByUuid(QStringLiteral("BB-2")), nullptr);
    QCOMPARE(card.getItems_const().size(), 2);

    // This option lives on the stack, while a card deletes the options still in its list when it
    // goes. It must therefore be taken off the list before the function ends. removeOption() only
    // unlinks it, and its result tells whether it was in the list.
    KVMultipleChoiceOption option;
    card.addOption(&option);
    QVERIFY(card.removeOption(&option));
    QVERIFY(!card.removeOption(&option));
}

// Covers the lookups of learning records by method and by index, first on a card that has its
// three records and then on one whose list was emptied.
void TestKVFileCard::learningStateLookups()
{
    KVFileCard card;
    KVFilecardLearningMethod* record = nullptr;
    QVERIFY(card.getFilecardLearningMethod(KVLearningMethod::instanceLongTime(), record));
    // The lookup hands out a pointer into the card's own list, so a write through it changes the
    // card and getBoxNr() sees it at once.
    record->setCurrentBox(4);
    QCOMPARE(card.getBoxNr(KVLearningMethod::instanceLongTime()), 4);

    // Sets the record's time far back, so the check after setBoxNr() proves that setting a box
    // stamps the record anew and marks it as modified.
    card.getLearningMethod()[2].setLastModified(LongAgo);
    card.setBoxNr(5, KVLearningMethod::instanceSequence());
    QCOMPARE(card.getBoxNr(KVLearningMethod::instanceSequence()), 5);
    QVERIFY(card.getLearningMethod().at(2).isModified());
    QVERIFY(card.getLearningMethod().at(2).getLastModified() > LongAgo);

    card.setLearnEngineActivationStatus(true, 0);
    QVERIFY(card.getLearnEngineActivationStatus(0));
    // Changing the activation status doesn't mark the record as modified, unlike setBoxNr() above.
    QVERIFY(!card.getLearningMethod().at(0).isModified());
    card.setFilecardLearnMethodLastLearnedDate(0);
    QDateTime lastLearned;
    card.getFilecardLearnMethodLastLearnedDate(0, lastLearned);
    QVERIFY(lastLearned.toMSecsSinceEpoch() > 0);

    // From here on there is no record to find. Lookups return false and leave their output as it
    // was, getBoxNr() answers -1, the activation status reads false, and setBoxNr() must pass
    // without effect.
    card.setLearningMethod({});
    KVFilecardLearningMethod* untouched = nullptr;
    QVERIFY(!card.getFilecardLearningMethod(KVLearningMethod::instanceRandom(), untouched));
    QCOMPARE(untouched, nullptr);
    QCOMPARE(card.getBoxNr(KVLearningMethod::instanceRandom()), -1);
    QVERIFY(!card.getLearnEngineActivationStatus(0));
    card.setBoxNr(3, KVLearningMethod::instanceRandom());
    // Given a recognisable value beforehand, since the method reports a missing record only by not
    // writing to its output.
    QDateTime unchanged = LongAgo;
    card.getFilecardLearnMethodLastLearnedDate(0, unchanged);
    QCOMPARE(unchanged, LongAgo);
}

// A card has one statistics record per device, found by hardware ID. The constructor already made
// the record for this machine at index 0, so the appended one is at index 1.
void TestKVFileCard::statisticsLookupByHardwareId()
{
    KVFileCard card;
    KVDeviceEntity device;
    device.setHardwareID(QStringLiteral("OTHER"));
    KVFilecardStatistics statistics;
    statistics.setDevice(device);
    statistics.setRightAnswerCount(3);
    card.getStatistics().append(statistics);

    KVFilecardStatistics* found = nullptr;
    QVERIFY(card.getStatistics(device, found));
    QCOMPARE(found->getRightAnswerCount(), 3);
    // The pointer leads into the card's list, not to a copy, which the next line confirms by
    // reading index 1. Since the records lie in the list by value, such a pointer shouldn't be
    // kept across changes to the list.
    found->setWrongAnswerCount(2);
    QCOMPARE(card.getStatistics().at(1).getWrongAnswerCount(), 2);
    KVDeviceEntity unknown;
    unknown.setHardwareID(QStringLiteral("NONE"));
    KVFilecardStatistics* untouched = nullptr;
    QVERIFY(!card.getStatistics(unknown, untouched));
    QCOMPARE(untouched, nullptr);
}

// Assignment makes its own copies of the gaps but keeps their UUIDs, because the answer HTML names
// each gap by its UUID in the image source, as in "input_aa-1_Berlin". New UUIDs would break that
// link.
void TestKVFileCard::assignmentCopiesItemsKeepingTheirUuids()
{
    auto* source = new KVFileCard;
    source->setID(12);
    // Set before the other values, yet the target is expected to be unmodified and to carry this
    // old time. So the setters called below must neither mark the card as modified nor stamp it.
    source->setModified(false);
    source->setLastModified(LongAgo);
    source->setStatus(KVConnection::KVObjectStatusCreated);
    source->setTitle(QStringLiteral("Lücke"));
    source->setAnswer(QStringLiteral("<img src=\"input_aa-1_Berlin\" />"));
    source->setFilecardType(KVConnection::FilecardTypeCloze);
    source->setDisplayType(KVConnection::DisplayTypeOrder);
    source->setFilecardCloudID(120);
    source->setUserCardID(QStringLiteral("u-12"));
    source->addItem(gapItem(QStringLiteral("aa-1"), QStringLiteral("Berlin")));
    source->getItems().first()->setOrderId(3);
    source->getFilecardUserdata()->setFavourite(true);

    KVFileCard target;
    target.addItem(gapItem(QStringLiteral("old"), QStringLiteral("alt")));
    // The guarded pointer turns null when the object is deleted, which shows that assignment
    // deletes the target's former gaps and doesn't merely drop them from the list.
    QPointer<KVAnswerInputItem> oldItem = target.getItems().first();
    target = *source;
    // Kept only to compare addresses. The copy is made while this item still exists, so the two
    // can't share an address by reuse of memory.
    KVAnswerInputItem* sourceItem = source->getItems().first();
    // The source is destroyed before the checks, so a target that shared parts with it would be
    // found out.
    delete source;

    QVERIFY(oldItem.isNull());
    QCOMPARE(target.getItems_const().size(), 1);
    KVAnswerInputItem* copied = target.getItems_const().first();
    QVERIFY(copied != sourceItem);
    QCOMPARE(copied->getUuid(), QStringLiteral("aa-1"));
    QCOMPARE(copied->getAnswer(), QStringLiteral("Berlin"));
    QCOMPARE(copied->getOrderId(), qint64(3));
    QCOMPARE(target.getItemByUuid(QStringLiteral("aa-1")), copied);
    QCOMPARE(target.getID(), 12);
    QVERIFY(!target.isModified());
    QCOMPARE(target.getLastModified(), LongAgo);
    QCOMPARE(int(target.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QCOMPARE(target.getTitle(), QStringLiteral("Lücke"));
    QCOMPARE(int(target.getFilecardType()), int(KVConnection::FilecardTypeCloze));
    QCOMPARE(int(target.getDisplayType()), int(KVConnection::DisplayTypeOrder));
    QCOMPARE(target.getFilecardCloudID(), qint64(120));
    QCOMPARE(target.getUserCardID(), QStringLiteral("u-12"));
    QVERIFY(target.getFilecardUserdata()->isFavourite());
}

// The other half of assignment: options, learning records, statistics and the time stamp are not
// taken over. The target keeps its own box 1 although the source is at 6, and its own count of 0
// although the source has 9.
void TestKVFileCard::assignmentKeepsTheTargetsOwnRecords()
{
    KVFileCard source;
    source.addOption(new KVMultipleChoiceOption(&source));
    source.setBoxNr(6, KVLearningMethod::instanceLongTime());
    source.getStatistics().first().setRightAnswerCount(9);
    source.setTimeStamp(LongAgo);
    source.setQuestion(editorHtml(QStringLiteral("neue Frage")));

    KVFileCard target;
    auto* ownOption = new KVMultipleChoiceOption(&target);
    target.addOption(ownOption);
    target.setQuestion(editorHtml(QStringLiteral("alte Frage")));
    // Fills the cache of the short text before the assignment. Without this read, a cache left
    // standing by the assignment would go unnoticed.
    QCOMPARE(target.getShortPlainTextQuestion(), QStringLiteral("alte Frage"));
    target = source;
    // Compares pointers: the list must still hold the very option the target had before, neither
    // replaced nor joined by a copy of the source's.
    QCOMPARE(target.getOptions_const(), QList<KVMultipleChoiceOption*>{ownOption});
    QCOMPARE(target.getBoxNr(KVLearningMethod::instanceLongTime()), 1);
    QCOMPARE(target.getStatistics().first().getRightAnswerCount(), 0);
    QVERIFY(target.getTimeStamp().isNull());
    QCOMPARE(target.getShortPlainTextQuestion(), QStringLiteral("neue Frage"));
}

// clear() removes the parts of a card but leaves its texts. It also empties the learning records
// and statistics, so a cleared card differs from a new one, which has three records and one
// statistics entry.
void TestKVFileCard::clearDeletesOptionsItemsAndNotes()
{
    DestructionCounter destroyed;
    KVFileCard card;
    card.setAnswer(QStringLiteral("bleibt"));
    for (int i = 0; i < 2; ++i) {
        auto* option = new KVMultipleChoiceOption(&card);
        destroyed.watch(option);
        card.addOption(option);
    }
    KVAnswerInputItem* item = gapItem(QStringLiteral("aa"), QStringLiteral("x"));
    destroyed.watch(item);
    card.addItem(item);
    destroyed.watch(card.getFilecardUserdata()->createFilecardUserdataNote());

    card.clear();
    // Two options, one gap and one note. The count is read with no event loop in between, so the
    // parts must be deleted directly and not by deleteLater().
    QCOMPARE(destroyed.count(), 4);
    QVERIFY(card.getOptions_const().isEmpty());
    QVERIFY(card.getItems_const().isEmpty());
    QVERIFY(card.getLearningMethod().isEmpty());
    QVERIFY(card.getStatistics().isEmpty());
    QVERIFY(card.getFilecardUserdata()->getFilecardUserdataNotes().isEmpty());
    QCOMPARE(card.getAnswer(), QStringLiteral("bleibt"));
    // The user data is still there, as the calls above show, but it isn't a QObject child of the
    // card; with the options and gaps gone, no child remains.
    QVERIFY(card.children().isEmpty());
}

// Parts reach a card in two ways: as its QObject children and without a parent. The first kind is
// known both to the card's lists and to QObject, the second only to the lists. Destruction has to
// reach both kinds without deleting the first kind twice.
void TestKVFileCard::destructionDeletesEveryPartOnce()
{
    DestructionCounter destroyed;
    auto* card = new KVFileCard;
    destroyed.watch(card);
    // As the card store makes them: children of their card.
    auto* childOption = new KVMultipleChoiceOption(card);
    destroyed.watch(childOption);
    card->addOption(childOption);
    // As readers make them: without a parent.
    auto* option = new KVMultipleChoiceOption;
    destroyed.watch(option);
    card->addOption(option);
    auto* childItem = new KVAnswerInputItem(card);
    destroyed.watch(childItem);
    card->addItem(childItem);
    KVAnswerInputItem* item = gapItem(QStringLiteral("bb"), QStringLiteral("y"));
    destroyed.watch(item);
    card->addItem(item);
    KVFilecardUserdataNote* note = card->getFilecardUserdata()->createFilecardUserdataNote();
    destroyed.watch(note);
    delete card;
    // The card itself, two options, two gaps and one note.
    QCOMPARE(destroyed.count(), 6);
}

void TestKVFileCard::optionProperties_data()
{
    KVPropertyTable::addRows({
        {"state", QMetaType::Bool, true},
        {"answer", QMetaType::QString, QString()},
        {"explanation", QMetaType::QString, QString()},
    });
}

void TestKVFileCard::optionProperties()
{
    KVMultipleChoiceOption option;
    KVPropertyTable::verify(option);
}

// The second column tells whether the side counts as having content. One empty paragraph is sent
// as an empty string. Two empty paragraphs contain a line break, and an image counts although it
// has no words, so both are converted.
void TestKVFileCard::optionServerForm_data()
{
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("converted");
    QTest::newRow("one empty paragraph") << editorHtml(QString()) << false;
    QTest::newRow("two empty paragraphs") << editorHtml(QStringLiteral("\n")) << true;
    QTest::newRow("only an image") << QStringLiteral("<img src=\"kvimage_1f2e.png\" />") << true;
    QTest::newRow("text") << editorHtml(QStringLiteral("richtig")) << true;
}

void TestKVFileCard::optionServerForm()
{
    QFETCH(QString, local);
    QFETCH(bool, converted);
    KVMultipleChoiceOption option;
    option.setAnswer(local);
    option.setExplanation(local);
    // Options are converted without the vocabulary step, whatever card they belong to in the
    // application; the expected form is built with false in both directions.
    const QString expected = converted ? serverForm(local, false) : QString();
    QCOMPARE(option.property("answer").toString(), expected);
    QCOMPARE(option.property("explanation").toString(), expected);

    KVMultipleChoiceOption received;
    received.setProperty("answer", expected);
    received.setProperty("explanation", expected);
    QCOMPARE(received.getAnswer(), localForm(expected, false));
    QCOMPARE(received.getExplanation(), localForm(expected, false));
}

// Equality looks at the content and not at the identity: the two options are equal although their
// IDs are 4 and 9. copyContent() takes over the content and the status but keeps the target's own
// ID.
void TestKVFileCard::optionEqualityAndCopyContent()
{
    KVMultipleChoiceOption source;
    source.setID(4);
    source.setTrue(true);
    source.setAnswer(QStringLiteral("A"));
    source.setExplanation(QStringLiteral("E"));
    source.setStatus(KVConnection::KVObjectStatusRemoved);

    KVMultipleChoiceOption copy;
    copy.setID(9);
    // Starts the target as unmodified and old, so that both checks after the copy show what
    // copyContent() did and not what the constructor left.
    copy.setModified(false);
    copy.setLastModified(LongAgo);
    copy.copyContent(&source);
    QVERIFY(copy == source);
    QVERIFY(copy.getExplanationChanged());
    // The flag belongs to the target of a copy. Calling setExplanation() on the source above
    // didn't raise it.
    QVERIFY(!source.getExplanationChanged());
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusRemoved));
    QCOMPARE(copy.getID(), 9);
    QVERIFY(copy.isModified());
    QVERIFY(copy.getLastModified() > LongAgo);

    copy.setExplanation(QStringLiteral("anders"));
    QVERIFY(!(copy == source));
}

void TestKVFileCard::inputItemProperties_data()
{
    KVPropertyTable::addRows({
        {"answer", QMetaType::QString, QStringLiteral("Berlin")},
        {"belongsTo", QMetaType::QString, QStringLiteral("x")},
        {"uuid", QMetaType::QString, QStringLiteral("0f0e-11")},
        {"orderID", QMetaType::LongLong, qint64(2)},
    });
}

void TestKVFileCard::inputItemProperties()
{
    KVAnswerInputItem item;
    KVPropertyTable::verify(item);
}

// Each entity must be decoded exactly once. If "&amp;" were replaced before the others, "&amp;lt;"
// would first become "&lt;" and then "<", and a gap whose answer is the text "&lt;" would change
// its meaning.
void TestKVFileCard::inputItemDecodesEntities_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "a < b" << "a < b";
    QTest::newRow("entities") << "&quot;&apos;&gt;&lt;&amp;" << "\"'><&";
    // A gap whose answer is the text "&lt;" arrives as "&amp;lt;".
    QTest::newRow("doubly encoded less-than") << "&amp;lt;" << "&lt;";
    QTest::newRow("doubly encoded greater-than") << "&amp;gt;" << "&gt;";
    QTest::newRow("doubly encoded quote") << "&amp;quot;" << "&quot;";
}

void TestKVFileCard::inputItemDecodesEntities()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    KVAnswerInputItem item;
    item.setAnswer(given);
    QCOMPARE(item.getAnswer(), stored);
}

// Contrasts two ways of copying. copyContent() makes a new gap with the same content and a fresh
// UUID each time, while copy() also keeps the UUID.
void TestKVFileCard::inputItemCopyContentGetsANewUuid()
{
    KVAnswerInputItem source;
    // 36 characters is a UUID in its usual text form with hyphens but without braces.
    QCOMPARE(source.createUuid().size(), 36);
    // Decoded on setting, so the source holds "&amp;". copyContent() decodes once more and the new
    // gap holds "&", whereas copy() leaves the text equal to the source's.
    source.setAnswer(QStringLiteral("&amp;amp;"));
    source.setBelongsTo(QStringLiteral("b"));
    source.setOrderId(5);
    source.setStatus(KVConnection::KVObjectStatusCreated);

    KVAnswerInputItem first;
    first.setModified(false);
    first.copyContent(&source);
    KVAnswerInputItem second;
    second.copyContent(&source);
    QVERIFY(first.getUuid() != source.getUuid());
    QVERIFY(first.getUuid() != second.getUuid());
    QCOMPARE(first.getUuid().size(), 36);
    QCOMPARE(first.getAnswer(), QStringLiteral("&"));
    QCOMPARE(first.getBelongsTo(), QStringLiteral("b"));
    QCOMPARE(first.getOrderId(), qint64(5));
    QCOMPARE(int(first.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QVERIFY(first.isModified());

    KVAnswerInputItem exact;
    exact.copy(source);
    QCOMPARE(exact.getUuid(), source.getUuid());
    QCOMPARE(exact.getAnswer(), source.getAnswer());
}

void TestKVFileCard::userdataProperties_data()
{
    KVPropertyTable::addRows({
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"cloudID", QMetaType::LongLong, qint64(61)},
        {"card_ref", QMetaType::LongLong, qint64(62)},
        {"is_favourite", QMetaType::Bool, true},
    });
}

void TestKVFileCard::userdataProperties()
{
    KVFilecardUserdata userdata;
    KVPropertyTable::verify(userdata);
}

void TestKVFileCard::noteProperties_data()
{
    KVPropertyTable::addRows({
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"status", QMetaType::QString, QStringLiteral("CREATED")},
        {"cloudID", QMetaType::LongLong, qint64(71)},
        {"userdata_ref", QMetaType::LongLong, qint64(72)},
        {"text", QMetaType::QString, QStringLiteral("<p>merken</p>")},
        {"orderID", QMetaType::Int, 2},
    });
}

void TestKVFileCard::noteProperties()
{
    KVFilecardUserdataNote note;
    KVPropertyTable::verify(note);
}

// A note is active unless its status is removed, so user data with nothing but removed notes
// counts as having none.
void TestKVFileCard::activeNotes()
{
    KVFilecardUserdata userdata;
    // Set before the note is created, because the note takes the local ID of its user data at that
    // moment.
    userdata.setID(8);
    QVERIFY(!userdata.containsActiveNote());
    KVFilecardUserdataNote* note = userdata.createFilecardUserdataNote();
    QCOMPARE(note->getFilecardUserdataLocalID(), qint64(8));
    QCOMPARE(note->parent(), &userdata);
    note->setStatus(KVConnection::KVObjectStatusRemoved);
    QVERIFY(!userdata.containsActiveNote());
    // The second note is created with the default status, which makes it active. Its ID of 3 also
    // serves the lookup below, where the unknown ID 4 gives null.
    userdata.createFilecardUserdataNote()->setID(3);
    QVERIFY(userdata.containsActiveNote());
    QCOMPARE(userdata.getFilecardUserdataNote(3), userdata.getFilecardUserdataNotes().last());
    QCOMPARE(userdata.getFilecardUserdataNote(4), nullptr);
}

// Unlike the gaps of a card, the notes of the target are kept: assignment appends copies of the
// source's notes after them. One own note and two copies make three, and the first copy is at
// index 1.
void TestKVFileCard::userdataAssignmentAppendsNoteCopies()
{
    KVFilecardUserdata source;
    source.setID(2);
    source.setFavourite(true);
    source.setFilecardCloudID(20);
    source.createFilecardUserdataNote()->setNoteText(QStringLiteral("eins"));
    source.createFilecardUserdataNote()->setNoteText(QStringLiteral("zwei"));

    KVFilecardUserdata target;
    target.createFilecardUserdataNote()->setNoteText(QStringLiteral("eigene"));
    target = source;
    const QList<KVFilecardUserdataNote*> notes = target.getFilecardUserdataNotes();
    QCOMPARE(notes.size(), 3);
    QCOMPARE(notes.at(1)->getNoteText(), QStringLiteral("eins"));
    QVERIFY(target.isFavourite());
    QCOMPARE(target.getID(), 2);
    QCOMPARE(target.getFilecardCloudID(), qint64(20));

    // Changing the copy and then reading the source proves that the notes were copied one by one
    // and the lists don't share pointers.
    notes.at(1)->setNoteText(QStringLiteral("geändert"));
    QCOMPARE(source.getFilecardUserdataNotes().first()->getNoteText(), QStringLiteral("eins"));
    QVERIFY(notes.at(1) != source.getFilecardUserdataNotes().first());

    // A copy starts without notes of its own, so it has just the two of the source. It isn't made
    // a child of anything and its owner has to delete it.
    KVFilecardUserdata copy(source);
    QCOMPARE(copy.parent(), nullptr);
    QCOMPARE(copy.getFilecardUserdataNotes().size(), 2);
}

// Covers the three ways notes come into user data: created there, copied from another, and handed
// over as a ready list. Each must be deleted by the one object that holds it.
void TestKVFileCard::userdataNotesAreDeletedOnce()
{
    DestructionCounter destroyed;
    {
        KVFilecardUserdata source;
        destroyed.watch(source.createFilecardUserdataNote());
        KVFilecardUserdata copy(source);
        destroyed.watch(copy.getFilecardUserdataNotes().first());
        // Made without a parent, so nothing but the user data that receives the list can delete
        // this note.
        QList<KVFilecardUserdataNote*> loaded{new KVFilecardUserdataNote};
        destroyed.watch(loaded.first());
        KVFilecardUserdata fresh;
        fresh.setFilecardUserdataNotes(loaded);
    }
    // Read after the block, when all three user data objects are gone: one note from each.
    QCOMPARE(destroyed.count(), 3);
}

// The value for "mediaName" has to be a plain file name, since the setter refuses names with path
// parts, see mediaRefusesNamesThatAreNoPlainNames().
void TestKVFileCard::mediaProperties_data()
{
    KVPropertyTable::addRows({
        {"cloudID", QMetaType::LongLong, qint64(81)},
        {"lastModified", QMetaType::LongLong, qint64(1500000000000)},
        {"type", QMetaType::QString, QStringLiteral("AUDIO")},
        {"status", QMetaType::QString, QStringLiteral("REMOVED")},
        {"card_ref", QMetaType::LongLong, qint64(82)},
        {"lesson_ref", QMetaType::LongLong, qint64(83)},
        {"mediaName", QMetaType::QString, QStringLiteral("1a2b.mp3")},
        {"originalName", QMetaType::QString, QStringLiteral("Aussprache.mp3")},
        {"latexFormula", QMetaType::QString, QStringLiteral("\\frac{1}{2}")},
        {"isWebFormula", QMetaType::Bool, true},
    });
}

void TestKVFileCard::mediaProperties()
{
    KVMedia media;
    KVPropertyTable::verify(media);
}

// A new medium names itself with a UUID of 36 characters, without braces. A prefix of 6 characters
// such as "vocab_" is put before it and gives 42.
void TestKVFileCard::newMediaNames()
{
    KVMedia first;
    KVMedia second;
    QCOMPARE(first.getMediaName().size(), 36);
    QVERIFY(!first.getMediaName().contains(QLatin1Char('{')));
    QVERIFY(first.getMediaName() != second.getMediaName());
    QCOMPARE(int(first.getType()), int(KVConnection::KVMediaTypeInvalid));
    QCOMPARE(int(first.getInternalMediaState()), int(KVMedia::MediaStateUnset));
    KVMedia prefixed(QStringLiteral("vocab_"));
    QVERIFY(prefixed.getMediaName().startsWith(QLatin1String("vocab_")));
    QCOMPARE(prefixed.getMediaName().size(), 42);
    // A type name the class doesn't know gives type 0 instead of being kept or reported.
    first.setMediaTypeForJSON(QStringLiteral("PODCAST"));
    QCOMPARE(int(first.getType()), 0);
}

// Only a medium with a LaTeX formula gets a new name. Without one the method returns false and
// leaves the name alone; with one the name is a 36-character UUID plus ".svg", together 40.
void TestKVFileCard::formulaMediaNames()
{
    KVMedia media;
    const QString name = media.getMediaName();
    QVERIFY(!media.generateNewMediaName());
    QCOMPARE(media.getMediaName(), name);
    media.setLatexFormula(QStringLiteral("x^2"));
    QVERIFY(media.generateNewMediaName());
    QCOMPARE(media.getMediaName().size(), 40);
    QVERIFY(media.getMediaName().endsWith(QLatin1String(".svg")));
    QVERIFY(media.getMediaName() != name);
}

void TestKVFileCard::imageFormatNames_data()
{
    QTest::addColumn<int>("imageType");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("JPG") << 0 << QByteArray("JPG");
    QTest::newRow("PNG") << 1 << QByteArray("PNG");
    QTest::newRow("BMP") << 2 << QByteArray("BMP");
    QTest::newRow("GIF") << 3 << QByteArray("GIF");
    QTest::newRow("SVG") << 4 << QByteArray("SVG");
    // 42 is the value for a format that isn't known. It is named "DAT", so such a file still gets
    // an ending, here "bild.dat".
    QTest::newRow("unknown") << 42 << QByteArray("DAT");
}

void TestKVFileCard::imageFormatNames()
{
    QFETCH(int, imageType);
    QFETCH(QByteArray, name);
    QCOMPARE(KVMedia::mapImageCodecEnumValueToString(KVMedia::KVImageType(imageType)), name);
    KVMedia media;
    // The generated name is replaced by a fixed one, so the whole result can be compared.
    // appendMediaFiletype() adds a dot and the format name in lower case.
    media.setMedianame(QStringLiteral("bild"));
    media.appendMediaFiletype(KVMedia::KVImageType(imageType));
    QCOMPARE(media.getMediaName(), QStringLiteral("bild.") + QString::fromLatin1(name.toLower()));
}

// The case of the name doesn't matter, and "jpg" and "jpeg" both mean format 0. A format that
// isn't supported, such as TIFF, gives 42, the same value that imageFormatNames() turns into
// "DAT".
void TestKVFileCard::imageFormatsFromNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("imageType");
    QTest::newRow("jpg") << "jpg" << 0;
    QTest::newRow("JpEg") << "JpEg" << 0;
    QTest::newRow("png") << "PNG" << 1;
    QTest::newRow("bmp") << "bmp" << 2;
    QTest::newRow("gif") << "Gif" << 3;
    QTest::newRow("svg") << "svg" << 4;
    QTest::newRow("tiff") << "tiff" << 42;
}

void TestKVFileCard::imageFormatsFromNames()
{
    QFETCH(QString, name);
    QFETCH(int, imageType);
    QCOMPARE(int(KVMedia::mapStringToImageCodecEnumValue(name)), imageType);
}

// Qt can read GIF but has no writer for it, so asking for GIF bytes has to give another format and
// not an empty array. The BMP line shows that the replacement doesn't reach formats Qt can write.
void TestKVFileCard::gifImagesAreWrittenAsPng()
{
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    const QByteArray gif = KVMedia::getMediaAsBytesFromImage(image, KVMedia::GIF);
    QCOMPARE(formatOf(gif), QByteArray("png"));
    QCOMPARE(formatOf(KVMedia::getMediaAsBytesFromImage(image, KVMedia::BMP)), QByteArray("bmp"));
}

void TestKVFileCard::mediaImageData()
{
    KVMedia media;
    // No data and unreadable data give different sizes: without bytes the size is invalid, which
    // is Qt's -1 by -1, while bytes that aren't a picture give 0 by 0, which isValid() accepts.
    // Callers that want a usable picture can't rely on isValid() alone.
    QCOMPARE(media.getMediaSize(), QSize());
    QVERIFY(!media.getMediaSize().isValid());
    media.setData(QByteArray("kein Bild"));
    QCOMPARE(media.getMediaSize(), QSize(0, 0));
    // This setter also makes the decoded picture available through media(), which the check on the
    // QImage below needs.
    media.setMediaFromBytearray(imageBytes("PNG"));
    QCOMPARE(media.getMediaSize(), QSize(4, 3));
    QCOMPARE(media.media().value<QImage>().size(), QSize(4, 3));
    QCOMPARE(QByteArray::fromBase64(media.getMediaToBase64().toLatin1()), media.getMediaAsBytes());

    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    KVMedia audio;
    // The image setter does nothing unless the medium already has the type image, so the audio
    // medium stays without bytes. The type has to be set first.
    audio.setType(KVConnection::KVMediaTypeAudio);
    audio.setMediaFromImageAsVariantAndBytes(image, KVMedia::PNG);
    QVERIFY(audio.getMediaAsBytes().isEmpty());
    KVMedia picture;
    picture.setType(KVConnection::KVMediaTypeImage);
    picture.setMediaFromImageAsVariantAndBytes(image, KVMedia::JPG);
    QCOMPARE(formatOf(picture.getMediaAsBytes()), QByteArray("jpeg"));
}

// The size comes from the picture's header where the format states one.
void TestKVFileCard::mediaSizeOfEachFormat_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("size");
    QTest::newRow("PNG") << imageBytes("PNG") << QSize(4, 3);
    QTest::newRow("JPEG") << imageBytes("JPG") << QSize(4, 3);
    QTest::newRow("BMP") << imageBytes("BMP") << QSize(4, 3);
    // Width and height are stated and win over the view box, which here measures 9100 by 2443 in
    // units of its own.
    QTest::newRow("formula SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1080px\" "
                                               "height=\"290px\" viewBox=\"0 -1676 9100 2443\"></svg>")
                                 << QSize(1080, 290);
    // Without width and height the size is taken from the last two numbers of the view box, 90 and
    // 30, and not from its origin.
    QTest::newRow("SVG with only a view box") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                                            "viewBox=\"0 0 90 30\"></svg>")
                                              << QSize(90, 30);
    QTest::newRow("no picture") << QByteArray("kein Bild") << QSize(0, 0);
}

void TestKVFileCard::mediaSizeOfEachFormat()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, size);
    KVMedia media;
    media.setData(bytes);
    QCOMPARE(media.getMediaSize(), size);
}

// The states are numbers: -1 for unset, 0 for made here, 1 for uploaded, 3 and 4 for received. A
// received medium isn't owned but counts as uploaded, because it came from the server. Only state
// 0 counts as created.
void TestKVFileCard::mediaStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("owner");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("created");
    QTest::newRow("unset") << -1 << true << false << false;
    QTest::newRow("made here") << 0 << true << false << true;
    QTest::newRow("uploaded") << 1 << true << true << false;
    QTest::newRow("received") << 3 << false << true << false;
    QTest::newRow("received removed") << 4 << false << true << false;
}

void TestKVFileCard::mediaStates()
{
    QFETCH(int, state);
    QFETCH(bool, owner);
    QFETCH(bool, uploaded);
    QFETCH(bool, created);
    KVMedia media;
    media.setInternalMediaState(KVMedia::InternalMediaState(state));
    QCOMPARE(media.isMediaOwner(), owner);
    QCOMPARE(media.isUploaded(), uploaded);
    QCOMPARE(media.isCreated(), created);
}

// copyContent() makes a new medium of its own: bytes, type, original name, formula and status are
// taken over, while the ID, cloud ID, media name and reference count aren't.
void TestKVFileCard::mediaCopyContent()
{
    KVMedia source;
    source.setID(5);
    source.setData(imageBytes("PNG"));
    source.setType(KVConnection::KVMediaTypeImage);
    source.setOriginalMediaName(QStringLiteral("Foto.png"));
    source.setInternalMediaState(KVMedia::MediaStateUploaded);
    source.setLatexFormula(QStringLiteral("a+b"));
    source.setWebFormula(true);
    source.setStatus(KVConnection::KVObjectStatusCreated);
    source.setMediaCloudID(50);
    source.setRefCount(2);

    KVMedia copy;
    copy.setModified(false);
    copy.copyContent(&source);
    QCOMPARE(copy.getMediaAsBytes(), source.getMediaAsBytes());
    QCOMPARE(int(copy.getType()), int(KVConnection::KVMediaTypeImage));
    QCOMPARE(copy.getOriginalMediaName(), QStringLiteral("Foto.png"));
    // The source was already uploaded, but the copy starts again as created, since under its own
    // name it hasn't been sent yet.
    QCOMPARE(int(copy.getInternalMediaState()), int(KVMedia::MediaStateCreated));
    QCOMPARE(copy.getLatexFormula(), QStringLiteral("a+b"));
    QVERIFY(copy.isWebFormula());
    QCOMPARE(int(copy.getStatus()), int(KVConnection::KVObjectStatusCreated));
    QVERIFY(copy.isModified());
    QVERIFY(copy.getMediaName() != source.getMediaName());
    QCOMPARE(copy.getID(), 0);
    QCOMPARE(copy.getMediaCloudID(), qint64(0));
    QCOMPARE(copy.refcount(), 0);
}

// Two media are equal by their descriptive values. Different bytes, reference counts and internal
// states don't matter, but the lesson and the media name do.
void TestKVFileCard::mediaEquality()
{
    KVMedia first;
    // Both get the same time, so the moment of their construction can't influence the comparison.
    first.setLastModified(LongAgo);
    first.setMedianame(QStringLiteral("same.png"));
    KVMedia second;
    second.setLastModified(LongAgo);
    second.setMedianame(QStringLiteral("same.png"));
    second.setData(QByteArray("other bytes"));
    second.incrementRef();
    second.setInternalMediaState(KVMedia::MediaStateReceived);
    QVERIFY(first == second);
    second.setFKLesson(3);
    QVERIFY(!(first == second));
    // Puts the lesson back before the name is changed, so that each inequality has a single cause.
    second.setFKLesson(0);
    second.setMedianame(QStringLiteral("other.png"));
    QVERIFY(!(first == second));
    second.decrementRef();
    second.decrementRef();
    // The count was 1 after incrementRef(), and two decrements take it to -1: it isn't stopped at
    // zero.
    QCOMPARE(second.refcount(), -1);
}

// A media name is used as a file name, so it must not contain a slash or backslash or consist of
// dots alone. Single dots within a name are fine, as "0a1b-2c3d.png" shows.
void TestKVFileCard::mediaRefusesNamesThatAreNoPlainNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "0a1b-2c3d.png" << true;
    QTest::newRow("vocabulary prefix") << "question_0a1b.png" << true;
    QTest::newRow("absolute path") << "/etc/passwd" << false;
    QTest::newRow("sub folder") << "Profiles/x.bdb" << false;
    QTest::newRow("backslash") << "..\\x.png" << false;
    QTest::newRow("parent folder") << "../Profiles" << false;
    QTest::newRow("dots only") << ".." << false;
}

void TestKVFileCard::mediaRefusesNamesThatAreNoPlainNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    KVMedia media;
    // A refused name must leave the generated one in place, not an empty one, so it is remembered
    // here for the comparison.
    const QString before = media.getMediaName();
    QCOMPARE(KVMedia::isPlainMediaName(name), accepted);
    // Starts capturing only after the direct call of isPlainMediaName(), so the one expected
    // message belongs to the refused write of the property.
    KVLogCapture log;
    media.setProperty("mediaName", name);
    QCOMPARE(media.getMediaName(), accepted ? name : before);
    QCOMPARE(log.count(QStringLiteral("KVMedia: refused the media name")), accepted ? 0 : 1);
}

// The rows hold only HTML and no expected text, because the test asks Qt's rich-text document for
// that. The same rows also serve the test for emptiness, so a row added here is checked for both.
void TestKVFileCard::plainTextIsTheDocumentsText_data()
{
    QTest::addColumn<QString>("html");
    // Some literals are split, as in "\xc3\x9f" "e". A hexadecimal escape takes in all hex digits
    // that follow it, so without the split the letter "e" would become part of the escape.
    const char* const sides[] = {
        "", "plain", "<p>q1</p>", "<p>a</p><p>b</p>", "a<br>b", "a<br/>b", "<p>a<br>b</p>", "<p>a<br><br>b</p>",
        "<p><b>a</b></p>", "<u>u</u><strong>s</strong><em>e</em>", "<span>a</span>", "<p>Gr\xc3\xbc\xc3\x9f" "e, "
        "\xe2\x82\xac 5</p>", "<p>a b c</p><p>d</p><p>e</p>", "<b>a</b> <i>b</i>", "x<p>a</p>", "<p>a</p>y",
        "<p></p>", "<p>a</p><p></p>", "<p></p><p>a</p>", " a", "a ", "a  b", "<p> a </p>", "<p>a</p> <p>b</p>",
        "a\nb", "a\tb", "&amp;", "a &lt; b", "a\xc2\xa0" "b", "<p>a</p><br>", "<br>", "a<br>", "<br>a", "<p>a<br></p>",
        "<p><br>a</p>", "<div>a</div><div>b</div>", "<p>a</p>\n<p>b</p>", "<P>A</P>", "<p >a</p>", "<br >",
        "<p style=\"color:red\">a</p>", "<ul><li>a</li><li>b</li></ul>", "<table><tr><td>a</td><td>b</td></tr></table>",
        "<p>a<img src=\"x.png\">b</p>", "a < b", "a > b", "<p>a", "a</p>", "<p><p>a</p></p>", "<b>a", "\xe2\x80\x8b" "a",
        "<p>\xf0\x9f\x98\x80</p>", "<p>1 + 2 = 3</p>"};
    for (const char* side : sides)
        QTest::newRow(side) << QString::fromUtf8(side);
    QString long10k;
    // A long side in which each of the 400 paragraphs has a bold run and a line break, so block,
    // inline and break handling repeat many times within one text.
    for (int index = 0; index < 400; ++index)
        long10k += QStringLiteral("<p>Paragraph %1 with <b>bold</b> words<br>and a break</p>").arg(index);
    QTest::newRow("10 KiB") << long10k;
    // Sides as the CSV import writes them.
    const char* const imported[] = {"", "Frage", "a b", " a ", "a  b", "a\nb", "\na", "a\n", "a\n\nb", "\n",
                                    "a\r\nb", "a\rb", "a\tb", "a\xc2\xa0" "b", "\xe2\x80\x8b" "a", "<b>x</b> & y;",
                                    "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac", "\xf0\x9f\x98\x80 ok", "\"zitiert\"", "%1 %2"};
    QFont font(QStringLiteral("Sans"));
    font.setPointSizeF(10.5);
    // The row names show line breaks and tabs as visible escapes, so a failure is reported on one
    // line and "a\nb" can be told from "a\rb".
    for (const char* side : imported)
        QTest::newRow(qPrintable(QStringLiteral("imported ") + QString::fromUtf8(side)
                                                                   .replace(QLatin1Char('\n'), QLatin1String("\\n"))
                                                                   .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                                                                   .replace(QLatin1Char('\t'), QLatin1String("\\t"))))
            << KVCsvFileImporter::fromPlainToHtml(QString::fromUtf8(side), font);
    // The font family contains a closing bracket. A reader that ended a tag at the first such
    // character would take the rest of the tag for text.
    QTest::newRow("imported, font with a bracket")
        << KVCsvFileImporter::fromPlainToHtml(QStringLiteral("a"), QFont(QStringLiteral("Odd>Font")));
    // Whole documents as the editor, the exchange and the way back from the server write them.
    for (const char* text : {"Antwort", "erste\nzweite", "", "a  b", "a\n\nb", " a", "a\tb", "a & b"})
        QTest::newRow(qPrintable(QStringLiteral("editor ") + QString::fromUtf8(text).replace(QLatin1Char('\n'), "\\n")))
            << editorHtml(QString::fromUtf8(text));
    // The first placeholder takes the attributes of the body, the second its content. The style
    // rule asks for blanks to be kept, so "<p> a  b </p>" doesn't read the same inside this
    // document as it does as a bare fragment.
    const QString qtDocument = QStringLiteral(
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\"><html><head>"
        "<meta name=\"qrichtext\"content=\"1\" /><style type=\"text/css\">p, li { white-space: pre-wrap; }</style>"
        "</head><body%1>%2</body></html>");
    // Pairs of body attributes and body content. The attributes begin with a blank of their own,
    // because the template puts them directly behind "<body".
    const char* const bodies[][2] = {
        {"", "<p style=\"margin-right:0px;-qt-block-indent:0;margin-top:0px;margin-bottom:0px;\">hola</p>"},
        {" style=\" font-family:'Arial'; font-size:12pt; font-weight:400;\"",
         "<p style=\" margin-top:0px; text-indent:0px;\">a <span style=\" font-weight:600;\">fett</span></p>"},
        {" style=\" font-family:'Arial';\"", "<p>a<span style=\" font-weight:600; color:#ff0000;\">fett</span></p>"},
        {"", "<p style=\"-qt-paragraph-type:empty;\">a</p><p>b</p>"},
        {"", "<p style=\"font-variant:small-caps\">a</p>"},
        {"", "<p style=\"color:red\" title=\"t\">a</p>"},
        {"", "\n<p>a</p>\n<p>b</p>"},
        {"", "<p>a</p>\n<b>b</b>"},
        {"", "a<img src=\"kvimage_x.png\">"},
        {"", "<p>L\xc3\xbc" "cke <img src=\"input_6f1c2e3a-0000-4000-8000-000000000001_wort0\"> und"
             " <img src=\"input_6f1c2e3a-0000-4000-8000-000000000002_wort1\" /></p>"},
        {"", "<p><img src=\"kvimage_a.png\" width=\"20\" height=\"10\"/></p><p><img src=\"b\"/>b</p>"},
        {"", "<img src=\"a\"><p>b</p>"},
        {"", "<p><img alt=\"1 > 2\" src=\"a\"></p>"},
        {"", "<p><img src=a></p>"},
        {"", "<p><img  src=\"a\"></p>"},
        {"", "<p><img SRC=\"a\"></p>"},
        {"", "<p><imgx src=\"a\"></p>"},
        {"", "<p><img src=\"a\" alt=\"<b>\"></p>"},
        {"", "<p style=\"margin-top:0px;\">Frage 0 <img src=\"kvimage_a.png\"></p>"},
        {"", "<p> a  b </p><p>  </p><p>c <b> d</b> </p>"},
        {"", " a <p>b</p>"},
        {"", "<p>a</p> <p>b</p>"},
        {"", "<p>a<br> b</p>"},
        {" style=\"white-space:pre\"", "<p>a</p>"},
        {" title=\"x\"", "<p>a</p>"},
        {"", "<p style=\"\">a</p>"},
        {"", "<p style=\"margin-top:0px;;color:red; \">a <span style=\" font-size :9pt\">b</span></p>"}};
    // Both values are passed in one call of arg(), which replaces the placeholders together. With
    // two calls in a row, a "%" and digit in the first value would be taken for a placeholder by
    // the second.
    for (const auto& body : bodies)
        QTest::newRow(qPrintable(QStringLiteral("document %1 %2").arg(body[0], body[1])))
            << qtDocument.arg(QString::fromUtf8(body[0]), QString::fromUtf8(body[1]));
    QTest::newRow("document with an empty head")
        << QStringLiteral("<html><head></head><body><p>a</p><p>b</p></body></html>");
    // No style rule asks for blanks to be kept here, so the same kind of content as above has to
    // be read with the ordinary rules for white space.
    QTest::newRow("document with an empty head and blanks")
        << QStringLiteral("<html><head></head><body><p> a  b </p><p>c <img src=\"x\"></p></body></html>");
    QTest::newRow("document with a head of another style")
        << QStringLiteral("<html><head><style type=\"text/css\">p { white-space: pre; }</style></head>"
                          "<body><p>a  b</p></body></html>");
    QTest::newRow("document with text after its end")
        << QStringLiteral("<html><head></head><body><p>a</p></body></html>b");
    // The nesting up to which the result must still equal the document's. Deeper sides are tested
    // in plainTextOfDeepSidesKeepsTheirWords() with a result written out by hand.
    QTest::newRow("divisions nested as deep as read in full")
        << QStringLiteral("<div>").repeated(511) + "tief<p>Absatz</p>" + QStringLiteral("</div>").repeated(511);
}

// Past the depth the reader takes in bounded time, the deepest elements'
// tags are left out: their words stay, parted by blanks.
void TestKVFileCard::plainTextOfDeepSidesKeepsTheirWords()
{
    const int depth = 20000;
    const QString html = QStringLiteral("<div>").repeated(depth) + "tief<p>Absatz</p><b>fe</b>tt"
        + QStringLiteral("</div>").repeated(depth) + "<p>flach</p>";
    // Inside the deep part the paragraph around "Absatz" is no longer a block, so its tags turn
    // into blanks and not line breaks. The bold tags part nothing: "fe" and "tt" stay one word.
    // The last paragraph comes after all divisions are closed, so it is read normally and starts a
    // new line.
    QCOMPARE(KVPlainText::fromHtml(html), QStringLiteral("tief Absatz fett \nflach"));
}

void TestKVFileCard::plainTextEmptinessIsTheDocumentsOwn_data()
{
    // Also adds the column "html", so this function must not add it again.
    plainTextIsTheDocumentsText_data();
    QTest::newRow("empty editor document") << editorHtml(QString());
    QTest::newRow("editor document") << editorHtml(QStringLiteral("Antwort"));
    QTest::newRow("text only in a comment") << QStringLiteral("<body><!-- a --></body>");
    QTest::newRow("text only in a style") << QStringLiteral("<body><style>p { color: red }</style></body>");
    // Tag names count without regard to case, so text in an upper-case style element is as hidden
    // as in a lower-case one.
    QTest::newRow("text only in an upper-case style") << QStringLiteral("<BODY><STYLE>p { color: red }</STYLE></BODY>");
    // The bracket inside the quoted title doesn't end the tag; otherwise the rest of the attribute
    // would look like text and the side wouldn't be empty.
    QTest::newRow("quoted closing bracket") << QStringLiteral("<p><a title=\"x>y\"></a></p>");
    QTest::newRow("no-break space only") << QStringLiteral("<p>&nbsp;</p>");
    QTest::newRow("image only") << QStringLiteral("<p><img src=\"x.png\"></p>");
    QTest::newRow("text only in a title after runs")
        << QStringLiteral("<html><head><title>t</title></head><body><span> </span><b></b></body></html>");
    QTest::newRow("text only in a noscript") << QStringLiteral("<body><span></span><noscript>x</noscript></body>");
    // The tag name begins with U+017F, a letter that Unicode case folding maps to "s". A
    // comparison that folds case that way would take it for a style element, while one limited to
    // ASCII wouldn't.
    QTest::newRow("text only in a style with a long s") << QString::fromUtf8("<body><\u017ftyle>x</\u017ftyle></body>");
    QTest::newRow("body in capitals after a style") << QStringLiteral("<style>x</style><Body><p>a</p></Body>");
}

void TestKVFileCard::plainTextEmptinessIsTheDocumentsOwn()
{
    QFETCH(QString, html);
    // Qt's own reading at run time is the yardstick. isEmpty() must agree with it for each row,
    // including text in elements that may or may not be shown.
    QCOMPARE(KVPlainText::isEmpty(html), QTextDocumentFragment::fromHtml(html).toPlainText().isEmpty());
}

void TestKVFileCard::plainTextIsTheDocumentsText()
{
    QFETCH(QString, html);
    QCOMPARE(KVPlainText::fromHtml(html), QTextDocumentFragment::fromHtml(html).toPlainText());
}

// The moc output is included right after this line because the class with Q_OBJECT is declared in
// this source file and not in a header.
KV_TEST_MAIN(TestKVFileCard)
#include "tst_kvfilecard.moc"
