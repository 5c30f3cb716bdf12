/*
 * Tests the JSON writer behind KVJsonParser::convertObjectToJson from several sides. Small
 * builders create filled records, and data rows carry them as factories, so the same builder
 * serves the byte comparison, the wrapper check and the round trip. The written text is compared
 * with a fixed byte string, with what QJsonDocument makes of the same properties, or with values
 * looked up after parsing it again. The round trip instead feeds the text to the matching parse
 * method and compares properties of the copy with the original. Card side conversion is switched
 * off for the whole run, before the first record is built.
 */
#include <functional>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVAnswerStatistics.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDeviceEntity.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVJsonParser.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLogCapture.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVServerAccountData.h"
#include "KVTestMain.h"

using RecordFactory = std::function<QObject*()>;
using RecordReader = std::function<QObject*(const QByteArray&)>;
// Needed before addColumn and QFETCH can store these function types in a test table. Rows hold
// factories rather than finished records, so a record is built only when its row runs, and the
// test that called the factory owns it.
Q_DECLARE_METATYPE(RecordFactory)
Q_DECLARE_METATYPE(RecordReader)

namespace {

// All tests go through the one shared instance, so a setting changed on it in one test would carry
// over into the next. The tests never delete it.
KVJsonParser* parser()
{
    return KVJsonParser::getInstance();
}

// Too large for 32 bits, so a timestamp cut to int would show, and it ends in 123 milliseconds, so
// rounding to whole seconds would show too. It stays below 2 to the 53, which means a JSON number
// held as a double keeps it exactly.
const qint64 Moment = 1500000000123;

// Text that is not JSON only leads to a warning and an empty object, not to an abort. Lookups in
// the result then give undefined values, so the failure surfaces in the caller's own checks, with
// the offending text in the log.
QJsonObject parsed(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("not JSON: %s", json.constData());
    return document.object();
}

// The builders return a new object without an owner; callers put it into a unique_ptr. The values
// here are the ones spelled out in categoryGoldenBytes, so the two must be changed together.
KVCategory* category()
{
    auto* category = new KVCategory;
    category->setTitle(QStringLiteral("Bio"));
    category->setCategoryCloudID(4711);
    category->setLastModifiedFromMSecondsSince1970(Moment);
    // Kept as text although it looks like a number: the expected output has it in quotes, under
    // the name user_ref.
    category->setUserCloudID(QStringLiteral("12"));
    category->setIsDefaultCategory(true);
    category->setUserCategoryID(QStringLiteral("bio-1"));
    return category;
}

KVLesson* lesson()
{
    auto* lesson = new KVLesson;
    lesson->setTitle(QStringLiteral("Zellen"));
    lesson->setLessonCloudID(8);
    lesson->setCategoryCloudID(4711);
    // Own id 8, category 4711, parent 7 and order 3 all differ, so a reader that mixes up two of
    // these fields fails in roundTrip.
    lesson->setParentLessonCloudID(7);
    lesson->setOrderId(3);
    lesson->setUserLessonID(QStringLiteral("z"));
    lesson->setLastModifiedFromMSecondsSince1970(Moment);
    // One millisecond later than the modification time, so that swapping the two dates cannot go
    // unnoticed.
    lesson->setExpirationDateForJSON(Moment + 1);
    // The category builder sets no status and is written as ACTIVE. Here one is set explicitly, so
    // the round trip also has to carry a status that someone chose.
    lesson->setStatus(KVConnection::KVObjectStatusRemoved);
    return lesson;
}

// Common base for the card builders and for tests that need a bare card of some type. It adds
// neither options nor gap items nor an answer; choiceCardWithoutOptionsHasEmptyAnswers relies on
// that.
KVFileCard* card(KVConnection::FilecardType type)
{
    auto* card = new KVFileCard;
    card->setFilecardType(type);
    card->setFilecardCloudID(90);
    card->setLessonCloudID(8);
    card->setOrderId(2);
    card->setQuestion(QStringLiteral("<p>Frage</p>"));
    card->setCrib(QStringLiteral("Tipp"));
    card->setUserCardID(QStringLiteral("c-1"));
    card->setMaxAllowedMCAnswer(2);
    card->setLastModifiedFromMSecondsSince1970(Moment);
    card->setExpirationDateForJSON(Moment + 2);
    return card;
}

KVFileCard* textCard()
{
    KVFileCard* text = card(KVConnection::FilecardTypeText);
    text->setAnswer(QStringLiteral("<p>Antwort</p>"));
    return text;
}

KVFileCard* choiceCard()
{
    KVFileCard* choice = card(KVConnection::FilecardTypeMultipleChoice);
    // The right option is added first and the wrong one second. choiceCardNestsItsOptionsInOrder
    // expects "Ja" at index 0 and "Nein" at index 1, so this order is part of the test.
    for (bool right : {true, false}) {
        // The option gets the card in its constructor and is also handed to addOption. Tests hold
        // and delete only the card.
        auto* option = new KVMultipleChoiceOption(choice);
        option->setTrue(right);
        option->setAnswer(right ? QStringLiteral("Ja") : QStringLiteral("Nein"));
        option->setExplanation(right ? QStringLiteral("weil") : QString());
        choice->addOption(option);
    }
    return choice;
}

KVFileCard* clozeCard()
{
    KVFileCard* cloze = card(KVConnection::FilecardTypeCloze);
    // One <input> in the answer goes with the one item added below, and clozeCardNestsItsGaps
    // expects exactly one nested entry.
    cloze->setAnswer(QStringLiteral("Die Erde ist <input>"));
    cloze->setCasesensitive(true);
    auto* item = new KVAnswerInputItem(cloze);
    item->setAnswer(QStringLiteral("rund"));
    item->setBelongsTo(QStringLiteral("g1"));
    item->setUuid(QStringLiteral("u-1"));
    item->setOrderId(1);
    cloze->addItem(item);
    return cloze;
}

KVFilecardUserdata* userdata()
{
    auto* userdata = new KVFilecardUserdata;
    userdata->setCloudID(5);
    userdata->setFilecardCloudID(90);
    userdata->setFavourite(true);
    userdata->setLastModifiedFromMSecondsSince1970(Moment);
    return userdata;
}

KVFilecardUserdataNote* note()
{
    auto* note = new KVFilecardUserdataNote;
    note->setCloudID(6);
    note->setFilecardUserdataCloudID(5);
    note->setNoteText(QStringLiteral("merken"));
    note->setOrderID(1);
    note->setLastModifiedFromMSecondsSince1970(Moment);
    return note;
}

KVMedia* media()
{
    auto* media = new KVMedia;
    media->setMediaCloudID(9);
    media->setType(KVConnection::KVMediaTypeAudio);
    media->setMedianame(QStringLiteral("a.mp3"));
    media->setOriginalMediaName(QStringLiteral("Lied.mp3"));
    media->setFilecardCloudID(90);
    media->setLatexFormula(QStringLiteral("x^2"));
    media->setLastModifiedFromMSecondsSince1970(Moment);
    return media;
}

// The lesson list is a parameter because its written form is tested separately for no lessons, for
// several, and for extreme ids.
KVLearnSelection* selection(const QList<qint64>& lessons)
{
    auto* selection = new KVLearnSelection;
    selection->setCategoryCloudID(4711);
    selection->setLearningMethodId(1);
    selection->setLessonCloudIDs(lessons);
    selection->setLastModifiedFromMSecondsSince1970(Moment);
    return selection;
}

KVFilecardLearningMethod* learningMethod()
{
    auto* method = new KVFilecardLearningMethod;
    method->setCurrentBox(4);
    method->setLearningMethodFromInt(1);
    method->setFilecardCloudID(90);
    method->setActive(true);
    method->setLastLearnedFromMSecondsSince1970(Moment);
    method->setLastModifiedFromMSecondsSince1970(Moment);
    return method;
}

KVFilecardStatistics* statistics()
{
    auto* statistics = new KVFilecardStatistics;
    statistics->setFilecardCloudID(90);
    statistics->setRightAnswerCount(3);
    statistics->setWrongAnswerCount(1);
    statistics->setLastModifiedFromMSecondsSince1970(Moment);
    return statistics;
}

KVConfig* option()
{
    auto* config = new KVConfig;
    config->setKey(QStringLiteral("fontSize"));
    config->setValue(QStringLiteral("12"));
    config->setLastModifiedFromMSecondsSince1970(Moment);
    return config;
}

KVLearningHistory* history()
{
    auto* history = new KVLearningHistory;
    history->setCreationDateTimestamp(Moment);
    history->setLearningMethodInt(2);
    history->setDurationInSeconds(65);
    history->setRightAnswerCount(3);
    history->setWrongAnswerCount(2);
    history->setNumberOfFileCardsAnswered(5);
    // One half is exact in binary, so it survives the way through text without rounding and
    // roundTrip can compare it for equality. The "fraction" row replaces it with a value that is
    // not exact.
    history->setFactorOfSuccess(0.5f);
    // Boxes 1 to 6 get 2, 4, 6, 8, 10 and 12. As no two are alike, a box written or read under a
    // neighbour's name is noticed.
    for (int box = 1; box <= 6; ++box)
        history->setCardsInBox(box, box * 2);
    history->setDeviceIDString(QStringLiteral("hw-1"));
    history->setExam(44);
    history->setLastModifiedFromMSecondsSince1970(Moment);
    return history;
}

// What QJsonDocument writes for the record's properties: the writer must give
// the same bytes, since it writes its text without building a document.
QByteArray documentText(const QObject* record)
{
    QJsonObject members;
    const QMetaObject* meta = record->metaObject();
    // Starting at index 0 includes inherited properties, so objectName from QObject is part of the
    // expected text. The writer must therefore be called without left-out names when its result is
    // compared with this.
    for (int index = 0; index < meta->propertyCount(); ++index) {
        QVariant value = meta->property(index).read(record);
        // The writer removes control characters from strings, which QJsonDocument would escape
        // instead, so they have to go before the comparison. The parser's own function does it
        // here; which characters it removes is checked separately in
        // controlCharactersAreRemovedFromStrings.
        if (value.userType() == QMetaType::QString) {
            QString text = value.toString();
            KVJsonParser::eraseIllegalControlCharacters(text);
            value = text;
        }
        // QJsonObject keeps its members sorted by name, so the order in which a class declares its
        // properties has no influence on the expected text.
        members.insert(QString::fromLatin1(meta->property(index).name()), QJsonValue::fromVariant(value));
    }
    return QJsonDocument(members).toJson(QJsonDocument::Indented);
}

// Puts the same text into a property of the record class and into QObject's objectName, so one row
// checks the string twice within a document.
KVCategory* titled(const QString& title)
{
    auto* category = new KVCategory;
    category->setTitle(title);
    category->setObjectName(title);
    return category;
}

// Turns a builder with a concrete return type into exactly the type of the table column. The
// wrapping is needed because a row entry must have the column's type: a bare function pointer or
// lambda would not be converted on the way in. Builders that take arguments are wrapped in a
// lambda at the row instead.
template <typename Record>
RecordFactory factory(Record* (*make)())
{
    return [make]() -> QObject* { return make(); };
}

} // namespace

class TestKVJsonWriter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these by name among the private slots. initTestCase runs once before the tests
    // and cleanupTestCase once after them; a slot ending in _data fills the table for the test of
    // the same name, so both must be renamed together.
    void initTestCase();
    void cleanupTestCase();

    void categoryGoldenBytes();
    void sameBytesAsQJsonDocument_data();
    void sameBytesAsQJsonDocument();
    void leftOutNames_data();
    void leftOutNames();
    void wrapperPerClass_data();
    void wrapperPerClass();
    void choiceCardNestsItsOptionsInOrder();
    void choiceCardWithoutOptionsHasEmptyAnswers();
    void clozeCardNestsItsGaps();
    void controlCharactersAreRemovedFromStrings_data();
    void controlCharactersAreRemovedFromStrings();
    void numbers_data();
    void numbers();
    void selectionLessons_data();
    void selectionLessons();
    void nullAndUnknownObjects();
    void roundTrip_data();
    void roundTrip();
};

void TestKVJsonWriter::initTestCase()
{
    // The switch is static and so holds for the whole process, not for one card. It has to be off
    // before cards are built, written or read back.
    KVCardSideForm::setConversionEnabled(false);
}

void TestKVJsonWriter::cleanupTestCase()
{
    // Sets the switch to on whatever it was before the run, rather than restoring a remembered
    // value.
    KVCardSideForm::setConversionEnabled(true);
}

// Pins the layout byte for byte. The wrapper has no space after its colon while members do, and
// the inner object ends with a line break before the outer brace. Names are in character code
// order: userCategoryID comes before user_ref because "C" (0x43) sorts before "_" (0x5F).
void TestKVJsonWriter::categoryGoldenBytes()
{
    std::unique_ptr<KVCategory> record(category());
    const QByteArray expected = "{\"category\":{\n"
                                "    \"cloudID\": 4711,\n"
                                "    \"commercialCategory\": false,\n"
                                "    \"defaultCategory\": true,\n"
                                "    \"examCategory\": false,\n"
                                "    \"lastModified\": 1500000000123,\n"
                                "    \"status\": \"ACTIVE\",\n"
                                "    \"title\": \"Bio\",\n"
                                "    \"userCategoryID\": \"bio-1\",\n"
                                "    \"user_ref\": \"12\"\n"
                                "}\n"
                                "}";
    QCOMPARE(parser()->convertObjectToJson(record.get(), {QStringLiteral("objectName")}), expected);
}

// Choice and cloze cards have no row here: they carry a nested list that is no plain property, so
// documentText could not produce their text. Their own tests below check them.
void TestKVJsonWriter::sameBytesAsQJsonDocument_data()
{
    QTest::addColumn<RecordFactory>("make");
    QTest::newRow("category") << factory(&category);
    QTest::newRow("lesson") << factory(&lesson);
    QTest::newRow("text card") << factory(&textCard);
    QTest::newRow("user data") << factory(&userdata);
    QTest::newRow("note") << factory(&note);
    QTest::newRow("media") << factory(&media);
    QTest::newRow("empty selection") << RecordFactory([] { return selection({}); });
    // Besides an ordinary id this covers a negative one and 2 to the 53, the end of the range in
    // which a double holds every whole number.
    QTest::newRow("selection") << RecordFactory([] { return selection({17, -1, 9007199254740992}); });
    QTest::newRow("learning method") << factory(&learningMethod);
    QTest::newRow("statistics") << factory(&statistics);
    QTest::newRow("option") << factory(&option);
    QTest::newRow("history") << factory(&history);
    // This record and the next two come straight from their constructors, so the rows show how
    // properties nobody has set are written.
    QTest::newRow("account") << RecordFactory([] { return new KVServerAccountData; });
    QTest::newRow("device") << RecordFactory([] { return new KVDeviceEntity; });
    QTest::newRow("answer") << RecordFactory([] { return new KVAnswerStatistics; });
    // The quotes and the backslash must be escaped. JSON permits a slash both plain and escaped,
    // so the row fixes the writer to the form Qt uses.
    QTest::newRow("quotes and backslashes") << RecordFactory([] { return titled(QStringLiteral("\"a\\b\" / c")); });
    QTest::newRow("accents, euro, emoji") << RecordFactory([] { return titled(QString::fromUtf8("Café € 😀 日本")); });
    // None of the three surrogates has a partner: the high one is followed by "x", the low one is
    // preceded by "x", and the last high one ends the string. They have no valid UTF-8 form, so
    // the writer must replace them just as Qt does. The emoji in the row above is the valid pair.
    QTest::newRow("lone surrogates") << RecordFactory([] {
        return titled(QString(QChar(0xd800)) + QLatin1Char('x') + QChar(0xdc00) + QChar(0xd83d));
    });
    QTest::newRow("control characters") << RecordFactory([] { return titled(QStringLiteral("a\tb\u0085c\u007f")); });
    // 0.6f is not exact; widened to double it is about 0.60000002384. The row checks that the
    // writer prints the same digits as Qt for such a number.
    QTest::newRow("fraction") << RecordFactory([] {
        KVLearningHistory* record = history();
        record->setFactorOfSuccess(0.6f);
        return record;
    });
}

void TestKVJsonWriter::sameBytesAsQJsonDocument()
{
    QFETCH(RecordFactory, make);
    std::unique_ptr<QObject> record(make());
    QByteArray written = parser()->convertObjectToJson(record.get());
    // Finds the end of the wrapper's name. Without a wrapper the search gives -1 and the test
    // stops at the next line instead of cutting the text at a wrong place.
    const int wrapperEnd = written.indexOf(":{\n");
    QVERIFY(wrapperEnd > 0);
    // Keeps the inner object with its final line break and drops the wrapper's closing brace. For
    // "category" the colon is at index 11, so the cut starts at 12 and takes size - 13 bytes,
    // which is all but the last one.
    written = written.mid(wrapperEnd + 1, written.size() - wrapperEnd - 2);
    QCOMPARE(written, documentText(record.get()));
}

// Each row names at least one member that must be present. An absent check alone would also
// succeed on the empty object that parsed() returns for broken text. The "other case stays" row
// shows that names are matched with upper and lower case kept apart.
void TestKVJsonWriter::leftOutNames_data()
{
    QTest::addColumn<QStringList>("leftOut");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    QTest::newRow("none") << QStringList() << QStringList{"objectName", "title"} << QStringList();
    QTest::newRow("objectName") << QStringList{"objectName"} << QStringList{"title"} << QStringList{"objectName"};
    QTest::newRow("other case stays") << QStringList{"ObjectName", "Title"} << QStringList{"objectName", "title"}
                                      << QStringList();
    QTest::newRow("several") << QStringList{"title", "cloudID"} << QStringList{"status"}
                             << QStringList{"title", "cloudID"};
}

void TestKVJsonWriter::leftOutNames()
{
    QFETCH(QStringList, leftOut);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    std::unique_ptr<KVCategory> record(category());
    const QJsonObject members = parsed(parser()->convertObjectToJson(record.get(), leftOut))["category"].toObject();
    for (const QString& name : present)
        QVERIFY2(members.contains(name), qPrintable(name));
    for (const QString& name : absent)
        QVERIFY2(!members.contains(name), qPrintable(name));
    // The default is returned when the member does not exist or is not a string, so this shows
    // that objectName is written as a string even though the builder never set it.
    if (leftOut.isEmpty())
        QCOMPARE(members["objectName"].toString(QStringLiteral("missing")), QString());
}

// The counts include objectName, as nothing is left out: category has the nine members of the
// golden text plus that one. Choice and cloze cards have 20 where a text card has 19, the extra
// one being their nested list. A new property on a record class means a new count here.
void TestKVJsonWriter::wrapperPerClass_data()
{
    QTest::addColumn<RecordFactory>("make");
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<int>("memberCount");
    QTest::newRow("account") << RecordFactory([] { return new KVServerAccountData; }) << "user" << 9;
    QTest::newRow("device") << RecordFactory([] { return new KVDeviceEntity; }) << "device" << 8;
    QTest::newRow("category") << factory(&category) << "category" << 10;
    QTest::newRow("lesson") << factory(&lesson) << "lesson" << 16;
    QTest::newRow("text card") << factory(&textCard) << "textCard" << 19;
    QTest::newRow("choice card") << factory(&choiceCard) << "choiceCard" << 20;
    QTest::newRow("cloze card") << factory(&clozeCard) << "inputItemFilecard" << 20;
    QTest::newRow("user data") << factory(&userdata) << "filecarduserdata" << 6;
    QTest::newRow("note") << factory(&note) << "filecarduserdatanote" << 7;
    QTest::newRow("media") << factory(&media) << "media" << 11;
    QTest::newRow("selection") << RecordFactory([] { return selection({}); }) << "selection" << 6;
    QTest::newRow("learning method") << factory(&learningMethod) << "methodInfo" << 8;
    QTest::newRow("statistics") << factory(&statistics) << "statistics" << 6;
    QTest::newRow("option") << factory(&option) << "config" << 4;
    QTest::newRow("history") << factory(&history) << "history" << 20;
    QTest::newRow("answer") << RecordFactory([] { return new KVAnswerStatistics; }) << "kvanswerstatistic" << 8;
}

void TestKVJsonWriter::wrapperPerClass()
{
    QFETCH(RecordFactory, make);
    QFETCH(QString, wrapper);
    std::unique_ptr<QObject> record(make());
    const QByteArray json = parser()->convertObjectToJson(record.get());
    const QJsonObject document = parsed(json);
    // Comparing the whole key list also rules out a second member beside the wrapper.
    QCOMPARE(document.keys(), QStringList{wrapper});
    // QTEST reads the column as the type of the measured value, so the column's type must match
    // what size() returns.
    QTEST(document[wrapper].toObject().size(), "memberCount");
}

void TestKVJsonWriter::choiceCardNestsItsOptionsInOrder()
{
    std::unique_ptr<KVFileCard> record(choiceCard());
    const QJsonObject members =
        parsed(parser()->convertObjectToJson(record.get(), {QStringLiteral("objectName")}))["choiceCard"].toObject();
    QCOMPARE(members["type"].toString(), QStringLiteral("MCHOICE"));
    const QJsonArray answers = members["answers"].toArray();
    QCOMPARE(answers.size(), 2);
    // The options are written with the card's left-out names.
    QCOMPARE(answers.at(0).toObject().keys(), (QStringList{"answer", "explanation", "state"}));
    QCOMPARE(answers.at(0).toObject()["answer"].toString(), QStringLiteral("Ja"));
    QVERIFY(answers.at(0).toObject()["state"].toBool());
    QCOMPARE(answers.at(1).toObject()["answer"].toString(), QStringLiteral("Nein"));
}

void TestKVJsonWriter::choiceCardWithoutOptionsHasEmptyAnswers()
{
    std::unique_ptr<KVFileCard> record(card(KVConnection::FilecardTypeMultipleChoice));
    const QByteArray json = parser()->convertObjectToJson(record.get());
    // Checked on the raw text because the place matters: the list follows the indented members
    // after a comma and a space, outside the sorted order, and an empty one is still written.
    QVERIFY(json.contains(", \"answers\":[]}\n}"));
    QCOMPARE(parsed(json)["choiceCard"].toObject()["answers"].toArray().size(), 0);
}

void TestKVJsonWriter::clozeCardNestsItsGaps()
{
    std::unique_ptr<KVFileCard> record(clozeCard());
    const QJsonObject members = parsed(parser()->convertObjectToJson(record.get()))["inputItemFilecard"].toObject();
    QCOMPARE(members["displayType"].toString(), QStringLiteral("CLOZE"));
    const QJsonArray items = members["filecardAnswerInputItems"].toArray();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).toObject()["uuid"].toString(), QStringLiteral("u-1"));
    QCOMPARE(items.at(0).toObject()["answer"].toString(), QStringLiteral("rund"));
    QVERIFY(!members.contains("answers"));

    // A vocabulary card shares the wrapper "textCard" with text cards and is written with type
    // TEXT. Since neither of them names the kind, the vocabCard flag has to.
    std::unique_ptr<KVFileCard> vocabulary(card(KVConnection::FilecardTypeVocabulary));
    const QJsonObject vocabularyMembers = parsed(parser()->convertObjectToJson(vocabulary.get()))["textCard"].toObject();
    QVERIFY(vocabularyMembers["vocabCard"].toBool());
    QCOMPARE(vocabularyMembers["type"].toString(), QStringLiteral("TEXT"));
}

// Characters are dropped, not replaced by a space: "Zell", tab, "bio", line break, "logie" becomes
// one word. Letters outside ASCII must survive.
void TestKVJsonWriter::controlCharactersAreRemovedFromStrings_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("written");
    QTest::newRow("tab and line breaks") << QStringLiteral("Zell\tbio\r\nlogie") << "Zellbiologie";
    QTest::newRow("only control characters") << QStringLiteral("\t\n\r") << "";
    QTest::newRow("accents and euro stay") << QString::fromUtf8("Café 5 €") << QString::fromUtf8("Café 5 €");
}

void TestKVJsonWriter::controlCharactersAreRemovedFromStrings()
{
    QFETCH(QString, title);
    // The record lives on the stack, so this works only because the writer leaves ownership with
    // the caller.
    KVCategory record;
    record.setTitle(title);
    const QByteArray json = parser()->convertObjectToJson(&record);
    QTEST(parsed(json)["category"].toObject()["title"].toString(), "written");
}

// Whole numbers must appear with all their digits, never in exponent form such as 1e+12. The comma
// in the expected text marks the end of the number, so extra digits or a fraction would not match;
// it is there because cloudID is not the last member in sorted order.
void TestKVJsonWriter::numbers_data()
{
    QTest::addColumn<qint64>("cloudId");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("zero") << qint64(0) << QByteArray("\"cloudID\": 0,");
    QTest::newRow("minus one") << qint64(-1) << QByteArray("\"cloudID\": -1,");
    QTest::newRow("round million million") << qint64(1000000000000) << QByteArray("\"cloudID\": 1000000000000,");
    QTest::newRow("two to the 53") << qint64(9007199254740992) << QByteArray("\"cloudID\": 9007199254740992,");
}

void TestKVJsonWriter::numbers()
{
    QFETCH(qint64, cloudId);
    KVCategory record;
    record.setCategoryCloudID(cloudId);
    const QByteArray json = parser()->convertObjectToJson(&record);
    QFETCH(QByteArray, written);
    QVERIFY2(json.contains(written), json.constData());
}

void TestKVJsonWriter::selectionLessons_data()
{
    QTest::addColumn<QList<qint64>>("lessons");
    QTest::newRow("none") << QList<qint64>();
    QTest::newRow("two") << QList<qint64>{17, 18};
}

void TestKVJsonWriter::selectionLessons()
{
    QFETCH(QList<qint64>, lessons);
    std::unique_ptr<KVLearnSelection> record(selection(lessons));
    const QJsonValue written =
        parsed(parser()->convertObjectToJson(record.get()))["selection"].toObject()["selectedLessons_ref"];
    // Must come before the loop: toArray() gives an empty array for any other kind of value, so
    // the "none" row would otherwise accept a missing member.
    QVERIFY(written.isArray());
    QList<qint64> read;
    for (const QJsonValue& id : written.toArray())
        read.append(qint64(id.toDouble()));
    QCOMPARE(read, lessons);
}

void TestKVJsonWriter::nullAndUnknownObjects()
{
    // A null record gives empty output, not an empty JSON object.
    QVERIFY(parser()->convertObjectToJson(nullptr).isEmpty());

    // Created after the null call and before the next one, so the single message counted below
    // belongs to the unknown object.
    KVLogCapture log;
    QObject plain;
    plain.setObjectName(QStringLiteral("x"));
    const QByteArray json = parser()->convertObjectToJson(&plain);
    // An object of a class the writer does not know still gets its properties written, but with no
    // wrapper around them and with a line break at the end.
    QCOMPARE(json, QByteArray("{\n    \"objectName\": \"x\"\n}\n"));
    QCOMPARE(log.count(QStringLiteral("Object not known to JSON Converter.")), 1);
}

// The member lists use the property names, which are also the names in the JSON text, and these
// can differ from the setters: setFilecardCloudID on user data fills card_ref, for example.
void TestKVJsonWriter::roundTrip_data()
{
    QTest::addColumn<RecordFactory>("make");
    QTest::addColumn<RecordReader>("read");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("category") << factory(&category)
                              << RecordReader([](const QByteArray& j) { return parser()->parseCategory(j); })
                              << QStringList{"title", "lastModified", "status", "user_ref", "cloudID",
                                             "defaultCategory", "commercialCategory", "examCategory",
                                             "userCategoryID"};
    QTest::newRow("lesson") << factory(&lesson)
                            << RecordReader([](const QByteArray& j) { return parser()->parseLesson(j); })
                            << QStringList{"title", "cloudID", "lastModified", "orderID", "category_ref",
                                           "parent_ref", "status", "mediaType", "userLessonID", "expirationDate"};
    // Shared by the four card rows. The list covers plain properties only; the nested options and
    // gap items are not compared here.
    const QStringList cardMembers{"cloudID",  "lastModified", "orderID",          "shared",
                                  "shareable", "type",        "crib",             "question",
                                  "answer",   "lesson_ref",   "status",           "expirationDate",
                                  "userCardID", "maxAllowedMCAnswer", "displayType", "casesensitive",
                                  "vocabCard"};
    // One reader serves all card kinds, so parseFilecard has to cope with the wrappers textCard,
    // choiceCard and inputItemFilecard.
    const RecordReader readCard = [](const QByteArray& j) { return parser()->parseFilecard(j); };
    QTest::newRow("text card") << factory(&textCard) << readCard << cardMembers;
    QTest::newRow("vocabulary card") << RecordFactory([] { return card(KVConnection::FilecardTypeVocabulary); })
                                     << readCard << cardMembers;
    QTest::newRow("choice card") << factory(&choiceCard) << readCard << cardMembers;
    QTest::newRow("cloze card") << factory(&clozeCard) << readCard << cardMembers;
    QTest::newRow("user data") << factory(&userdata)
                               << RecordReader([](const QByteArray& j) { return parser()->parseFilecardUserdata(j); })
                               << QStringList{"lastModified", "status", "cloudID", "card_ref", "is_favourite"};
    QTest::newRow("note") << factory(&note)
                          << RecordReader([](const QByteArray& j) { return parser()->parseFilecardUserdataNote(j); })
                          << QStringList{"lastModified", "status", "cloudID", "userdata_ref", "text", "orderID"};
    QTest::newRow("media") << factory(&media)
                           << RecordReader([](const QByteArray& j) { return parser()->parseMedia(j); })
                           << QStringList{"cloudID", "lastModified", "type", "status", "card_ref", "lesson_ref",
                                          "mediaName", "originalName", "latexFormula"};
    QTest::newRow("selection") << RecordFactory([] { return selection({17, 18}); })
                               << RecordReader([](const QByteArray& j) { return parser()->parseLearnSelection(j); })
                               << QStringList{"lastModified", "status", "method_ref", "category_ref",
                                              "selectedLessons_ref"};
    QTest::newRow("learning method")
        << factory(&learningMethod)
        << RecordReader([](const QByteArray& j) { return parser()->parseFilecardLearningMethod(j); })
        << QStringList{"currentBox", "lastModified", "lastLearned", "method_ref", "card_ref", "status", "activated"};
    QTest::newRow("statistics")
        << factory(&statistics)
        << RecordReader([](const QByteArray& j) { return parser()->parseFilecardStatistics(j); })
        << QStringList{"lastModified", "status", "card_ref", "rightAnswerCount", "wrongAnswerCount"};
    QTest::newRow("option") << factory(&option)
                            << RecordReader([](const QByteArray& j) { return parser()->parseConfig(j); })
                            << QStringList{"key", "value", "lastModified"};
    QTest::newRow("history") << factory(&history)
                             << RecordReader([](const QByteArray& j) { return parser()->parseHistory(j); })
                             << QStringList{"lastModified", "status", "timestamp", "method_ref", "device_ref",
                                            "durationInSeconds", "rightAnswerCount", "wrongAnswerCount",
                                            "numberOfFilecardAnswered", "factorOfSuccess", "cardsInBox1",
                                            "cardsInBox2", "cardsInBox3", "cardsInBox4", "cardsInBox5",
                                            "cardsInBox6", "exam_ref"};
}

void TestKVJsonWriter::roundTrip()
{
    QFETCH(RecordFactory, make);
    QFETCH(RecordReader, read);
    QFETCH(QStringList, members);
    std::unique_ptr<QObject> original(make());
    std::unique_ptr<QObject> copy(read(parser()->convertObjectToJson(original.get())));
    // A reader that returns null ends the test here, before the loop uses the copy.
    QVERIFY(copy);
    for (const QString& member : members) {
        const QByteArray name = member.toLatin1();
        // property() returns an invalid variant for an unknown name on both objects, and two
        // invalid variants are equal. Without this check a misspelt name in a row would pass
        // unnoticed.
        QVERIFY2(original->property(name).isValid(), name.constData());
        QCOMPARE(copy->property(name), original->property(name));
    }
}

// The .moc include has to stay at the end of this source file: the class with Q_OBJECT is defined
// here and not in a header, and the generated code needs its full definition.
KV_TEST_MAIN(TestKVJsonWriter)
#include "tst_kvjsonwriter.moc"
