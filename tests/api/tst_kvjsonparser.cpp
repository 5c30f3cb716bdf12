#include <memory>

#include <malloc.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVJsonArraySlices.h"
#include "KVJsonParser.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLogCapture.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVPeakMemory.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

using Progress = QList<qlonglong>;
Q_DECLARE_METATYPE(Progress)

namespace {

KVJsonParser* parser()
{
    return KVJsonParser::getInstance();
}

const QDateTime Moment = QDateTime::fromMSecsSinceEpoch(1500000000123, Qt::UTC);

QByteArray list(const QByteArrayList& elements)
{
    return '[' + elements.join(',') + ']';
}

QByteArray repeated(const QByteArray& element, int count)
{
    QByteArrayList elements;
    for (int index = 0; index < count; ++index)
        elements.append(element);
    return list(elements);
}

template <typename Record>
void deleteAll(const QList<Record*>& records)
{
    qDeleteAll(records);
}

// A wrapped object holding one field, or none when the literal is empty.
QByteArray wrappedField(const QByteArray& wrapper, const QByteArray& key, const QByteArray& literal)
{
    const QByteArray field = literal.isEmpty() ? QByteArray() : '"' + key + "\": " + literal;
    return "{\"" + wrapper + "\": {" + field + "}}";
}

// Rows of one field given as every kind of JSON value a server could send.
void addFieldRows(const QByteArray& key, const QList<QPair<QByteArray, QString>>& literalsAndValues)
{
    for (const auto& row : literalsAndValues) {
        const QByteArray literal = row.first.isEmpty() ? QByteArray("missing") : row.first;
        QTest::newRow((key + ' ' + literal).constData()) << key << row.first << row.second;
    }
}

// Categories enough for several slices of a long list, whose titles and
// other fields hold what a reader of the bytes between elements must see
// through: brackets and commas in strings, escaped quotes after runs of
// backslashes, escapes of brackets, nested arrays, blanks between elements.
QByteArrayList oddCategories()
{
    const QByteArrayList titles{R"(plain)", R"(brackets ]},{[ and commas)", R"(quote \" after one)",
                                R"(backslashes \\\\)", R"(quote \\\" after three)", R"(escaped \u005d\u007d)",
                                R"(line\nbreak)"};
    QByteArrayList elements;
    for (int index = 0; elements.size() * 100 < 3 * KVJsonArraySlices::SliceBytes; ++index) {
        const QByteArray blanksBefore = index % 3 == 0 ? " \n\t " : "";
        const QByteArray blanksAfter = index % 5 == 0 ? "\r\n" : "";
        elements.append(blanksBefore + R"({"category": {"title": ")" + titles.at(index % titles.size()) + ' '
                        + QByteArray::number(index) + R"(", "extra": [[{"a": "]"}], {}, [1, 2.5e3, true, null]]}})"
                        + blanksAfter);
    }
    return elements;
}

// The titles of a body read whole as one document.
QStringList wholeReadTitles(const QByteArray& body)
{
    QStringList titles;
    for (const QJsonValue& element : QJsonDocument::fromJson(body).array())
        titles.append(element.toObject().value(QStringLiteral("category")).toObject().value(QStringLiteral("title")).toString());
    return titles;
}

// A text card as the server sends it, with sides of CSV-import size.
QByteArray shortCard(int index)
{
    return R"({"textCard": {"cloudID": )" + QByteArray::number(1000000000000LL + index)
           + R"(, "lesson_ref": 77001, "orderID": 12345, "question": "das Haus", "answer": "the house",
               "crib": "", "lastModified": 1500000000000, "expirationDate": 0, "shared": false,
               "shareable": true, "status": "ACTIVE", "userCardID": "", "maxAllowedMCAnswer": 0,
               "vocabCard": false}})";
}

} // namespace

class TestKVJsonParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void serverTime_data();
    void serverTime();
    void maintenanceState_data();
    void maintenanceState();
    void errorMessage_data();
    void errorMessage();
    void quotaKeepsOtherEntriesAndDefaultsToZero();
    void textReplies_data();
    void textReplies();
    void accountEntity();
    void controlCharacters_data();
    void controlCharacters();
    void unreadableBodyIsLoggedWithoutItsContent();

    void listProgress_data();
    void listProgress();
    void listReaderOnEmptyAndUnreadableBodies_data();
    void listReaderOnEmptyAndUnreadableBodies();
    void longListReadsAsWhenReadWhole_data();
    void longListReadsAsWhenReadWhole();
    void longUnreadableListReadsNothing_data();
    void longUnreadableListReadsNothing();
    void longCardListNeverStandsWholeAsADocument();
    void categoryFields();
    void lessonFields_data();
    void lessonFields();
    void cardWrapper_data();
    void cardWrapper();
    void cardFieldConversions_data();
    void cardFieldConversions();
    void cardListConversions_data();
    void cardListConversions();
    void skippedCardKeepsItsNeighbours();
    void clozeCardReadsItsGaps();
    void choiceCardReadsItsOptions();
    void longCardListReadsEveryCardInItsOrder_data();
    void longCardListReadsEveryCardInItsOrder();
    void longCardListConvertsSidesAsOneCardReadAlone_data();
    void longCardListConvertsSidesAsOneCardReadAlone();
    void userdataNoteAndMediaFields();
    void singleReaderGivesNullOnBrokenBody();

    void statisticsAndOptionsAcceptOneObject_data();
    void statisticsAndOptionsAcceptOneObject();
    void news_data();
    void news();
    void selectionLessonReferences_data();
    void selectionLessonReferences();
    void selectionWithoutDatabaseGivesLocalIdZero();
    void learningMethodHistoryAndDeviceFields();
    void historyFieldConversions_data();
    void historyFieldConversions();
    void legalDocuments();
    void legalState_data();
    void legalState();
    void updateStatistic_data();
    void updateStatistic();
};

void TestKVJsonParser::initTestCase()
{
    KVCardSideForm::setConversionEnabled(false);
    // Skipped cards are logged at information level.
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVJsonParser::cleanupTestCase()
{
    KVCardSideForm::setConversionEnabled(true);
}

void TestKVJsonParser::serverTime_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qlonglong>("expected");
    QTest::newRow("value") << QByteArray(R"({"current_time": 123})") << true << 123LL;
    QTest::newRow("large value") << QByteArray(R"({"current_time": 1734000000000})") << true << 1734000000000LL;
    QTest::newRow("empty object") << QByteArray("{}") << false << 7LL;
    QTest::newRow("empty body") << QByteArray() << false << 7LL;
    QTest::newRow("not JSON") << QByteArray("pong") << false << 7LL;
}

// An unreadable reply leaves the value as it was (7 here).
void TestKVJsonParser::serverTime()
{
    QFETCH(QByteArray, body);
    qlonglong time = 7;
    QTEST(parser()->readServerTimeUTC(body, time), "readable");
    QTEST(time, "expected");
}

void TestKVJsonParser::maintenanceState_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("maintenance");
    QTest::newRow("boolean true") << QByteArray(R"({"is_maintenance": true})") << true << true;
    QTest::newRow("string true") << QByteArray(R"({"is_maintenance": "true"})") << true << true;
    QTest::newRow("number 1") << QByteArray(R"({"is_maintenance": 1})") << true << false;
    QTest::newRow("capitals") << QByteArray(R"({"is_maintenance": "TRUE"})") << true << false;
    QTest::newRow("missing") << QByteArray("{}") << true << false;
    QTest::newRow("unreadable") << QByteArray("{") << false << false;
}

void TestKVJsonParser::maintenanceState()
{
    QFETCH(QByteArray, body);
    bool maintenance = false;
    QTEST(parser()->parseServerMaintenanceState(body, maintenance), "read");
    QTEST(maintenance, "maintenance");
}

void TestKVJsonParser::errorMessage_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("userMessage");
    QTest::newRow("without user message")
        << QByteArray(R"({"error": {"message": "m", "reference": "r", "code": 14}})") << "m" << "r" << 14
        << "unchanged";
    QTest::newRow("with user message")
        << QByteArray(R"({"error": {"message": "m", "reference": "r", "code": 7, "user_message": "Bitte warten"}})")
        << "m" << "r" << 7 << "Bitte warten";
    QTest::newRow("without code") << QByteArray(R"({"error": {"message": "m"}})") << "m" << "" << 0 << "unchanged";
    QTest::newRow("null user message, code as text")
        << QByteArray(R"({"error": {"message": 5, "code": "14", "user_message": null}})") << "5" << "" << 14 << "";
    QTest::newRow("error as array") << QByteArray(R"({"error": [{"message": "m"}]})") << "" << "" << 0
                                    << "unchanged";
    QTest::newRow("unreadable") << QByteArray("<html>") << "" << "" << -1 << "unchanged";
}

void TestKVJsonParser::errorMessage()
{
    QFETCH(QByteArray, body);
    QString message = QStringLiteral("old");
    QString reference = QStringLiteral("old");
    int code = 99;
    QString userMessage = QStringLiteral("unchanged");
    parser()->parseErrorMessage(body, message, reference, code, userMessage);
    QTEST(message, "message");
    QTEST(reference, "reference");
    QTEST(code, "code");
    QTEST(userMessage, "userMessage");
}

void TestKVJsonParser::quotaKeepsOtherEntriesAndDefaultsToZero()
{
    QMap<KVConnection::KVQuotaStatistic, qlonglong> values;
    values.insert(KVConnection::KVQuotaStatisticFilecards, 5);
    parser()->parseUserQuotaStatistic(R"({"quota": 100, "quotaUsed": 20})", values);
    QCOMPARE(values.value(KVConnection::KVQuotaStatisticQuota), 100);
    QCOMPARE(values.value(KVConnection::KVQuotaStatisticQuotaUsed), 20);
    QCOMPARE(values.value(KVConnection::KVQuotaStatisticFilecards), 0);
    QCOMPARE(values.value(KVConnection::KVQuotaStatisticFilecardsUsed), 0);

    parser()->parseUserQuotaStatistic("broken", values);
    QCOMPARE(values.value(KVConnection::KVQuotaStatisticQuota), 100);
}

void TestKVJsonParser::textReplies_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::newRow("user id as number") << "userID" << QByteArray(R"({"userID": 42})") << "42";
    QTest::newRow("user id missing") << "userID" << QByteArray("{}") << "";
    QTest::newRow("user id unreadable") << "userID" << QByteArray("x") << "";
    QTest::newRow("token") << "token" << QByteArray(R"({"token": "abc"})") << "abc";
    QTest::newRow("token boolean") << "token" << QByteArray(R"({"token": true})") << "true";
    QTest::newRow("registration id") << "regID" << QByteArray(R"({"regID": "r-1"})") << "r-1";
    QTest::newRow("registration id unreadable") << "regID" << QByteArray() << "";
}

void TestKVJsonParser::textReplies()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, body);
    QString result;
    if (reader == QLatin1String("userID"))
        result = parser()->parseUserID(body);
    else if (reader == QLatin1String("token"))
        result = parser()->parseServerAuthToken(body);
    else
        result = parser()->parseUserRegistrationID(body);
    QTEST(result, "expected");
}

void TestKVJsonParser::accountEntity()
{
    KVServerAccountData account;
    QVERIFY(parser()->readServerAccountUserEntity(
        R"({"user": {"username": "anna@example.org", "password": "geheim", "userID": 9, "status": "REMOVED"}})",
        account));
    QCOMPARE(account.getEmail(), QStringLiteral("anna@example.org"));
    QCOMPARE(account.getPassword(), QStringLiteral("geheim"));
    QCOMPARE(account.getUserCloudID(), QStringLiteral("9"));

    QVERIFY(!parser()->readServerAccountUserEntity("nope", account));
    QCOMPARE(account.getEmail(), QStringLiteral("anna@example.org"));
}

void TestKVJsonParser::controlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tab, line feed, U+0085") << QString::fromUtf8("a\tb\nc\u0085d") << "abcd";
    QTest::newRow("carriage return, NUL, DEL, U+009F")
        << QString::fromUtf8("a\rb") + QChar(0) + QString::fromUtf8("c\u007f\u009f") << "abc";
    QTest::newRow("letters stay") << QString::fromUtf8("é€ ü\u00a0") << QString::fromUtf8("é€ ü\u00a0");
    QTest::newRow("only control characters") << QStringLiteral("\t\n\r") << "";
}

void TestKVJsonParser::controlCharacters()
{
    QFETCH(QString, text);
    KVJsonParser::eraseIllegalControlCharacters(text);
    QTEST(text, "expected");
}

void TestKVJsonParser::unreadableBodyIsLoggedWithoutItsContent()
{
    // Replies of sign-in carry passwords, content replies the user's cards.
    KVLogCapture log;
    const QByteArray body = R"({"user": {"password": "Geheimwort-42")";
    QVERIFY(parser()->parseCategoryList(body).isEmpty());
    QVERIFY(!parser()->parseLesson(body));
    QCOMPARE(log.count(QStringLiteral("Geheimwort")), 0);
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: Category")), 1);
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: Lesson")), 1);
    QVERIFY(log.count(QStringLiteral("%1 bytes").arg(body.size())) >= 2);
}

void TestKVJsonParser::listProgress_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<Progress>("emitted");
    QTest::newRow("19") << 19 << Progress();
    QTest::newRow("20") << 20 << Progress{20};
    QTest::newRow("21") << 21 << Progress{20};
    QTest::newRow("40") << 40 << Progress{40, 20};
    QTest::newRow("45") << 45 << Progress{40, 20};
}

void TestKVJsonParser::listProgress()
{
    QFETCH(int, count);
    QSignalSpy spy(parser(), &KVJsonParser::signalObjectParsed);
    const QList<KVCategory*> categories = parser()->parseCategoryList(repeated(R"({"category": {}})", count));
    QCOMPARE(categories.size(), count);
    deleteAll(categories);
    Progress emitted;
    for (const QList<QVariant>& arguments : qAsConst(spy)) {
        QCOMPARE(arguments.at(0).value<KVConnection::KVObjectType>(), KVConnection::KVObjectTypeCategory);
        emitted.append(arguments.at(1).toLongLong());
    }
    QTEST(emitted, "emitted");
}

void TestKVJsonParser::listReaderOnEmptyAndUnreadableBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<int>("errorLines");
    QTest::newRow("empty array") << QByteArray("[]") << true << 0;
    QTest::newRow("empty object") << QByteArray("{}") << true << 0;
    QTest::newRow("empty body") << QByteArray() << false << 1;
    QTest::newRow("not JSON") << QByteArray("Service Unavailable") << false << 1;
    QTest::newRow("cut array") << QByteArray(R"([{"lesson": {})") << false << 1;
}

void TestKVJsonParser::listReaderOnEmptyAndUnreadableBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    KVLogCapture log;
    QSignalSpy spy(parser(), &KVJsonParser::signalObjectParsed);
    bool read = !readable;
    QVERIFY(parser()->parseLessonList(body, &read).isEmpty());
    QCOMPARE(read, readable);
    QTEST(log.count(QStringLiteral("Error in parsing object(s) of type: Lesson")), "errorLines");
    QCOMPARE(spy.count(), 0);
}

void TestKVJsonParser::longListReadsAsWhenReadWhole_data()
{
    QTest::addColumn<QByteArray>("body");
    const QByteArray odd = list(oddCategories());
    QTest::newRow("odd strings and nesting") << odd;
    QTest::newRow("blanks around the array") << " \r\n\t" + odd + "\n ";
    QTest::newRow("one slice") << list(oddCategories().mid(0, 100));
}

void TestKVJsonParser::longListReadsAsWhenReadWhole()
{
    QFETCH(QByteArray, body);
    KVLogCapture log;
    QSignalSpy spy(parser(), &KVJsonParser::signalObjectParsed);
    bool readable = false;
    const QList<KVCategory*> categories = parser()->parseCategoryList(body, &readable);
    QVERIFY(readable);
    QStringList titles;
    for (const KVCategory* category : categories)
        titles.append(category->getTitle());
    deleteAll(categories);
    const QStringList expected = wholeReadTitles(body);
    QVERIFY(expected.size() >= 100);
    QCOMPARE(titles, expected);
    Progress emitted;
    for (const QList<QVariant>& arguments : qAsConst(spy))
        emitted.append(arguments.at(1).toLongLong());
    Progress counted;
    for (qlonglong remaining = expected.size() - expected.size() % 20; remaining > 0; remaining -= 20)
        counted.append(remaining);
    QCOMPARE(emitted, counted);
    QCOMPARE(log.count(QStringLiteral("Parsing was successful")), 1);
}

void TestKVJsonParser::longUnreadableListReadsNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    const QByteArrayList elements = oddCategories();
    const QByteArray sound = list(elements);
    QByteArrayList brokenFirst = elements;
    brokenFirst.first().replace("true", "tru");
    QTest::newRow("broken word in the first slice, the next ones parsing") << list(brokenFirst);
    QByteArrayList broken = elements;
    broken.last().replace("true", "tru");
    QTest::newRow("broken word in the last slice") << list(broken);
    QTest::newRow("text after the array") << sound + " x";
    QTest::newRow("second array") << sound + "[]";
    QTest::newRow("no closing bracket") << sound.chopped(1);
    QTest::newRow("comma before the closing bracket") << sound.chopped(1) + ",]";
    QTest::newRow("empty element") << list(elements.mid(0, 4000) + QByteArrayList{" "} + elements.mid(4000));
    QTest::newRow("string never closed") << sound.chopped(1) + R"(, {"category": {"title": "open}}])";
    QTest::newRow("brackets crossed") << sound.chopped(1) + R"(, {"category": [}])";
}

// Read whole, such a body fails as a whole: no records, one error.
void TestKVJsonParser::longUnreadableListReadsNothing()
{
    QFETCH(QByteArray, body);
    KVLogCapture log;
    bool readable = true;
    QVERIFY(parser()->parseCategoryList(body, &readable).isEmpty());
    QVERIFY(!readable);
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: Category")), 1);
    QCOMPARE(log.count(QStringLiteral("Parsing was successful")), 0);
}

// The reply's cards are read a slice of the list at a time: the parsed
// document of the whole reply never stands beside the cards made of it.
void TestKVJsonParser::longCardListNeverStandsWholeAsADocument()
{
    const int count = 30000;
    QByteArrayList elements;
    for (int index = 0; index < count; ++index)
        elements.append(shortCard(index));
    const QByteArray body = list(elements);
    KVPeakMemory memory;
    malloc_trim(0);
    memory.start();
    QCOMPARE(QJsonDocument::fromJson(body).array().size(), count);
    const qint64 wholeDocument = memory.growth();
    malloc_trim(0);
    memory.start();
    const QList<KVFileCard*> cards = parser()->parseFilecardList(body);
    const qint64 reading = memory.growth();
    QCOMPARE(cards.size(), count);
    QCOMPARE(cards.last()->getFilecardCloudID(), 1000000000000LL + count - 1);
    deleteAll(cards);
    QVERIFY2(reading < wholeDocument * 3 / 2, qPrintable(QStringLiteral("%1 bytes read, %2 bytes the document")
                                                     .arg(reading)
                                                     .arg(wholeDocument)));
}

void TestKVJsonParser::categoryFields()
{
    const QByteArray body = R"({"category": {"title": "Biologie", "status": "REMOVED", "cloudID": 4711,
        "user_ref": 12, "lastModified": 1500000000123, "defaultCategory": true, "commercialCategory": true,
        "examCategory": false, "userCategoryID": "bio-1"}})";
    std::unique_ptr<KVCategory> category(parser()->parseCategory(body));
    QVERIFY(category);
    QCOMPARE(category->getTitle(), QStringLiteral("Biologie"));
    QCOMPARE(category->getStatus(), KVConnection::KVObjectStatusRemoved);
    QCOMPARE(category->getCategoryCloudID(), 4711);
    QCOMPARE(category->getUserCloudID(), QStringLiteral("12"));
    QCOMPARE(category->getLastModified(), Moment);
    QCOMPARE(category->getLastModified().timeSpec(), Qt::UTC);
    QVERIFY(!category->isDeletable());
    QVERIFY(category->isCommercialCategory());
    QVERIFY(!category->isExamCategory());
    QCOMPARE(category->getUserCategoryID(), QStringLiteral("bio-1"));
    // A reader never gives a record a local id or clears its change flag.
    QCOMPARE(category->getID(), 0);
    QVERIFY(category->isModified());

    std::unique_ptr<KVCategory> defaults(parser()->parseCategory(R"({"category": {"status": "GONE"}})"));
    QCOMPARE(defaults->getStatus(), KVConnection::KVObjectStatusCreated);
    QVERIFY(defaults->isDeletable());
}

void TestKVJsonParser::lessonFields_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<qint64>("parent");
    QTest::addColumn<bool>("multimedia");
    QTest::addColumn<QString>("mediaName");
    QTest::newRow("top level") << QByteArray(R"("title": "A")") << qint64(0) << false << "";
    QTest::newRow("sub-lesson") << QByteArray(R"("parent_ref": 31)") << qint64(31) << false << "";
    QTest::newRow("media name without media flag")
        << QByteArray(R"("mediaType": false, "mediaName": "film.mp4")") << qint64(0) << false << "";
    QTest::newRow("multimedia lesson")
        << QByteArray(R"("mediaType": true, "mediaName": "film.mp4")") << qint64(0) << true << "film.mp4";
}

void TestKVJsonParser::lessonFields()
{
    QFETCH(QByteArray, fields);
    const QByteArray body = R"({"lesson": {"cloudID": 8, "category_ref": 4, "orderID": 3, "learnGroup_ref": 70,
        "learnGroupExam_ref": 71, "learnGroup": 99, "expirationDate": 1500000000123, "userLessonID": "u", )"
                            + fields + "}}";
    std::unique_ptr<KVLesson> lesson(parser()->parseLesson(body));
    QVERIFY(lesson);
    QCOMPARE(lesson->getLessonCloudID(), 8);
    QCOMPARE(lesson->getCategoryCloudID(), 4);
    QCOMPARE(lesson->getOrderId(), 3);
    // The reader takes the learn groups from their "_ref" names only.
    QCOMPARE(lesson->getLearnGroup(), 70);
    QCOMPARE(lesson->getLearnGroupExam(), 71);
    QCOMPARE(lesson->getExpirationDate(), Moment);
    QCOMPARE(lesson->getUserLessonID(), QStringLiteral("u"));
    QTEST(lesson->getParentLessonCloudID(), "parent");
    QTEST(lesson->isMultimediaLesson(), "multimedia");
    QTEST(lesson->getAccordingMediaName(), "mediaName");
}

void TestKVJsonParser::cardWrapper_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("read");
    QTest::addColumn<int>("type");
    QTest::newRow("text card") << QByteArray(R"({"textCard": {"answer": "a"}})") << true
                               << int(KVConnection::FilecardTypeText);
    QTest::newRow("vocabulary card") << QByteArray(R"({"textCard": {"vocabCard": true}})") << true
                                     << int(KVConnection::FilecardTypeVocabulary);
    QTest::newRow("choice card") << QByteArray(R"({"choiceCard": {}})") << true
                                 << int(KVConnection::FilecardTypeMultipleChoice);
    QTest::newRow("cloze card") << QByteArray(R"({"inputItemFilecard": {"displayType": "CLOZE"}})") << true
                                << int(KVConnection::FilecardTypeCloze);
    QTest::newRow("order card") << QByteArray(R"({"inputItemFilecard": {"displayType": "ORDER"}})") << false << 0;
    QTest::newRow("match card") << QByteArray(R"({"inputItemFilecard": {"displayType": "MATCH"}})") << false << 0;
    QTest::newRow("cloze in small letters") << QByteArray(R"({"inputItemFilecard": {"displayType": "cloze"}})")
                                            << false << 0;
    QTest::newRow("null text card") << QByteArray(R"({"textCard": null})") << false << 0;
    QTest::newRow("unknown wrapper") << QByteArray(R"({"audioCard": {}})") << false << 0;
    QTest::newRow("array in place of a card") << QByteArray("[7]") << false << 0;
    // Only a missing wrapper or a JSON null counts as absent; any other value is a card without fields.
    QTest::newRow("empty text as text card") << QByteArray(R"({"textCard": ""})") << true
                                            << int(KVConnection::FilecardTypeText);
    QTest::newRow("false as text card") << QByteArray(R"({"textCard": false})") << true
                                        << int(KVConnection::FilecardTypeText);
    QTest::newRow("array as text card") << QByteArray(R"({"textCard": []})") << true
                                        << int(KVConnection::FilecardTypeText);
    QTest::newRow("zero as choice card") << QByteArray(R"({"choiceCard": 0})") << true
                                         << int(KVConnection::FilecardTypeMultipleChoice);
    QTest::newRow("null text before choice card") << QByteArray(R"({"textCard": null, "choiceCard": {}})") << true
                                                  << int(KVConnection::FilecardTypeMultipleChoice);
    QTest::newRow("text in place of a cloze object") << QByteArray(R"({"inputItemFilecard": "CLOZE"})") << false
                                                     << 0;
}

void TestKVJsonParser::cardWrapper()
{
    QFETCH(QByteArray, element);
    QFETCH(bool, read);
    KVLogCapture log;
    std::unique_ptr<KVFileCard> card(parser()->parseFilecard(element));
    QCOMPARE(bool(card), read);
    if (read)
        QTEST(int(card->getFilecardType()), "type");
    QCOMPARE(log.count(QStringLiteral("DL___ Skipping card because filecardtype could not be determined")),
             read ? 0 : 1);
}

// A field of the wrong JSON type reads as QVariant converts the value.
void TestKVJsonParser::cardFieldConversions_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<QString>("expected");
    addFieldRows("cloudID", {{"4711", "4711"},
                             {"\"4711\"", "4711"},
                             {"\" 12\"", "12"},
                             {"\"12.5\"", "0"},
                             {"2.7", "3"},
                             {"-2.5", "-2"},
                             {"1e20", "-9223372036854775808"},
                             {"9007199254740993", "9007199254740993"},
                             {"true", "1"},
                             {"null", "0"},
                             {"", "0"},
                             {"{\"cloudID\": 5}", "0"},
                             {"[5]", "0"}});
    addFieldRows("orderID", {{"3e9", "-1294967296"},
                             {"\"7\"", "7"},
                             {"2.5", "3"},
                             {"false", "0"},
                             {"\"x\"", "0"},
                             {"null", "0"},
                             {"{}", "0"}});
    addFieldRows("userCardID", {{"42", "42"},
                                {"2.5", "2.5"},
                                {"0.1", "0.1"},
                                {"1.0", "1"},
                                {"-0", "0"},
                                {"1e15", "1000000000000000"},
                                {"1e20", "1e+20"},
                                {"123456789012345678", "123456789012345678"},
                                {"true", "true"},
                                {"null", ""},
                                {"", ""},
                                {"{\"id\": \"c\"}", ""},
                                {"[\"c\"]", ""}});
    addFieldRows("question", {{"17", "17"}, {"false", "false"}, {"[]", ""}});
    addFieldRows("shared", {{"\"true\"", "true"},
                            {"\"false\"", "false"},
                            {"\"0\"", "false"},
                            {"\"1\"", "true"},
                            {"\"abc\"", "true"},
                            {"\"\"", "false"},
                            {"0.1", "false"},
                            {"2.5", "true"},
                            {"1", "true"},
                            {"null", "false"},
                            {"", "false"},
                            {"{\"shared\": true}", "false"},
                            {"[true]", "false"}});
    addFieldRows("vocabCard", {{"\"true\"", "true"}, {"1", "true"}, {"{}", "false"}});
    addFieldRows("lastModified", {{"\"1500000000123\"", "1500000000123"}, {"1.5e12", "1500000000000"}});
    addFieldRows("status", {{"\"REMOVED\"", "REMOVED"}, {"2", "CREATED"}, {"null", "CREATED"}});
}

void TestKVJsonParser::cardFieldConversions()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, literal);
    std::unique_ptr<KVFileCard> card(parser()->parseFilecard(wrappedField("textCard", key, literal)));
    QVERIFY(card);
    QTEST(card->property(key).toString(), "expected");
}

void TestKVJsonParser::cardListConversions_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("firstAnswer");
    QTest::newRow("options of wrong types") << QByteArray(R"({"choiceCard": {"answers": [1, "x", null, [2]]}})")
                                            << 4 << "";
    QTest::newRow("option answer as number")
        << QByteArray(R"({"choiceCard": {"answers": [{"answer": 5, "state": "true"}]}})") << 1 << "5";
    QTest::newRow("options as one object") << QByteArray(R"({"choiceCard": {"answers": {"answer": "a"}}})") << 0
                                           << "";
    QTest::newRow("options as number") << QByteArray(R"({"choiceCard": {"answers": 3}})") << 0 << "";
    QTest::newRow("options null") << QByteArray(R"({"choiceCard": {"answers": null}})") << 0 << "";
    QTest::newRow("gaps of wrong types")
        << QByteArray(R"({"inputItemFilecard": {"displayType": "CLOZE", "filecardAnswerInputItems": [7, {}]}})")
        << 2 << "";
    QTest::newRow("gap answer as boolean") << QByteArray(R"({"inputItemFilecard": {"displayType": "CLOZE",
        "filecardAnswerInputItems": [{"answer": true, "orderID": "3"}]}})") << 1 << "true";
    QTest::newRow("gaps as text")
        << QByteArray(R"({"inputItemFilecard": {"displayType": "CLOZE", "filecardAnswerInputItems": "g"}})") << 0
        << "";
    QTest::newRow("gaps as object")
        << QByteArray(R"({"inputItemFilecard": {"displayType": "CLOZE", "filecardAnswerInputItems": {"a": 1}}})")
        << 0 << "";
}

void TestKVJsonParser::cardListConversions()
{
    QFETCH(QByteArray, element);
    std::unique_ptr<KVFileCard> card(parser()->parseFilecard(element));
    QVERIFY(card);
    QStringList answers;
    for (const KVMultipleChoiceOption* option : card->getOptions())
        answers.append(option->getAnswer());
    for (const KVAnswerInputItem* item : card->getItems())
        answers.append(item->getAnswer());
    QTEST(int(answers.size()), "count");
    QTEST(answers.value(0), "firstAnswer");
}

void TestKVJsonParser::skippedCardKeepsItsNeighbours()
{
    KVLogCapture log;
    const QList<KVFileCard*> cards = parser()->parseFilecardList(list({
        R"({"textCard": {"cloudID": 1}})",
        R"({"mysteryCard": {"cloudID": 2}})",
        R"({"choiceCard": {"cloudID": 3}})",
    }));
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards.at(0)->getFilecardCloudID(), 1);
    QCOMPARE(cards.at(1)->getFilecardCloudID(), 3);
    QCOMPARE(log.count(QStringLiteral("filecardtype could not be determined: mysteryCard")), 1);
    deleteAll(cards);
}

void TestKVJsonParser::clozeCardReadsItsGaps()
{
    std::unique_ptr<KVFileCard> card(parser()->parseFilecard(R"({"inputItemFilecard": {"displayType": "CLOZE",
        "casesensitive": true, "pretendPossibleAnswers": true, "answer": "Die <input> ist rund",
        "filecardAnswerInputItems": [
            {"belongsTo": "g1", "answer": "Erde &amp;lt; Sonne", "orderID": 5000000000, "uuid": "u-1"},
            {"belongsTo": "g2", "answer": "&quot;Mond&quot; &gt; 0", "orderID": 2, "uuid": "u-2"}]}})"));
    QVERIFY(card);
    QVERIFY(card->getCasesensitive());
    QVERIFY(card->getPretendPossibleAnswers());
    QCOMPARE(card->getDisplayType(), KVConnection::DisplayTypeCloze);
    QCOMPARE(card->getAnswer(), QStringLiteral("Die <input> ist rund"));
    QCOMPARE(card->getItems().size(), 2);
    const KVAnswerInputItem* first = card->getItems().at(0);
    QCOMPARE(first->parent(), card.get());
    QCOMPARE(first->getBelongsTo(), QStringLiteral("g1"));
    // "&amp;" is decoded last: an escaped entity stays an entity's text.
    QCOMPARE(first->getAnswer(), QStringLiteral("Erde &lt; Sonne"));
    QCOMPARE(first->getOrderId(), 5000000000LL);
    QCOMPARE(first->getUuid(), QStringLiteral("u-1"));
    QCOMPARE(card->getItems().at(1)->getAnswer(), QStringLiteral("\"Mond\" > 0"));
}

void TestKVJsonParser::choiceCardReadsItsOptions()
{
    std::unique_ptr<KVFileCard> card(parser()->parseFilecard(R"({"choiceCard": {"answer": "ignored",
        "question": "Welche?", "maxAllowedMCAnswer": 2, "shared": true, "shareable": true, "userCardID": "c9",
        "lesson_ref": 8, "orderID": 4, "status": "ACTIVE",
        "answers": [{"state": true, "answer": "Ja", "explanation": "weil"}, {"state": false, "answer": "Nein"}]}})"));
    QVERIFY(card);
    QCOMPARE(card->getQuestion(), QStringLiteral("Welche?"));
    QVERIFY(card->getAnswer().isEmpty());
    QCOMPARE(card->getMaxAllowedMCAnswer(), 2);
    QVERIFY(card->getShared());
    QCOMPARE(card->getUserCardID(), QStringLiteral("c9"));
    QCOMPARE(card->getLessonCloudID(), 8);
    QCOMPARE(card->getOrderId(), 4);
    QCOMPARE(card->getStatus(), KVConnection::KVObjectStatusActive);
    QCOMPARE(card->getOptions().size(), 2);
    const KVMultipleChoiceOption* right = card->getOptions().at(0);
    QVERIFY(right->isTrue());
    QCOMPARE(right->getAnswer(), QStringLiteral("Ja"));
    QCOMPARE(right->getExplanation(), QStringLiteral("weil"));
    QCOMPARE(right->parent(), card.get());
    QVERIFY(!card->getOptions().at(1)->isTrue());

    std::unique_ptr<KVFileCard> bare(parser()->parseFilecard(R"({"choiceCard": {"answers": "none"}})"));
    QVERIFY(bare->getOptions().isEmpty());
}

void TestKVJsonParser::longCardListReadsEveryCardInItsOrder_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("whole") << false;
    QTest::newRow("cut before its end") << true;
}

// A list of some megabytes is read in slices on all cores: the cards come
// as the list holds them, with their options, and a cut list still reads as
// nothing, with its one error line.
void TestKVJsonParser::longCardListReadsEveryCardInItsOrder()
{
    QFETCH(bool, cut);
    const int cards = 3000;
    QByteArrayList elements;
    for (int index = 0; index < cards; ++index)
        elements.append(QByteArray(R"({"choiceCard": {"cloudID": %1, "question": "Frage %1, [)")
                            .replace("%1", QByteArray::number(index + 1))
                        + QByteArray(1000, 'f') + R"(]", "answers": [{"answer": "a{%1}"}, {"answer": "b"}]}})");
    QByteArray body = list(elements);
    if (cut)
        body.chop(20);
    KVLogCapture log;
    bool readable = cut;
    const QList<KVFileCard*> read = parser()->parseFilecardList(body, &readable);
    const auto deleteRead = qScopeGuard([&read] { deleteAll(read); });
    QCOMPARE(readable, !cut);
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: Filecard")), cut ? 1 : 0);
    QCOMPARE(read.size(), cut ? 0 : cards);
    for (int index = 0; index < read.size(); ++index) {
        QCOMPARE(read.at(index)->getFilecardCloudID(), index + 1);
        QVERIFY(read.at(index)->getQuestion().startsWith(QStringLiteral("Frage %1, [").arg(index + 1)));
        QCOMPARE(read.at(index)->getOptions().size(), 2);
    }
}

void TestKVJsonParser::longCardListConvertsSidesAsOneCardReadAlone_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::newRow("choice card") << QByteArray(
        R"({"choiceCard": {"cloudID": %1, "question": "<div><p style=\"font-size:16px\">Frage %1</p></div>",
            "crib": "<div><p><b>Tipp</b> %1</p></div>", "answers": [{"answer": "<div><p>a %1</p></div>",
            "explanation": "<div><p><i>weil</i> %1</p></div>", "state": "true"}, {"answer": "b"}]}})");
    QTest::newRow("vocabulary card") << QByteArray(
        R"({"textCard": {"cloudID": %1, "vocabCard": true, "question": "<div><p>Haus %1</p></div>",
            "answer": "<div><p>house %1</p></div>"}})");
    // One side in every card: each slice converts it for its own cards.
    QTest::newRow("side in every card") << QByteArray(
        R"({"textCard": {"cloudID": %1, "question": "<div><p style=\"margin-left:40px\">gleich</p></div>",
            "answer": "<div><p>Antwort %1</p></div>"}})");
}

// A list of several slices has its sides converted on the thread pool beside
// the parse of each slice: every card comes with the sides it has when read
// alone, converted on the spot.
void TestKVJsonParser::longCardListConvertsSidesAsOneCardReadAlone()
{
    QFETCH(QByteArray, element);
    KVCardSideForm::setConversionEnabled(true);
    const auto noConversion = qScopeGuard([] { KVCardSideForm::setConversionEnabled(false); });
    QByteArrayList elements;
    while (elements.size() * element.size() < 3 * KVJsonArraySlices::SliceBytes)
        elements.append(QByteArray(element).replace("%1", QByteArray::number(elements.size() + 1)));
    const QList<KVFileCard*> read = parser()->parseFilecardList(list(elements));
    const auto deleteRead = qScopeGuard([&read] { deleteAll(read); });
    QCOMPARE(read.size(), elements.size());
    QVERIFY(read.first()->getQuestion().startsWith(QStringLiteral("<!DOCTYPE")));
    for (int index = 0; index < read.size(); ++index) {
        std::unique_ptr<KVFileCard> alone(parser()->parseFilecard(elements.at(index)));
        KVFileCard& card = *read.at(index);
        QCOMPARE(card.getQuestion(), alone->getQuestion());
        QCOMPARE(card.getAnswer(), alone->getAnswer());
        QCOMPARE(card.getCrib(), alone->getCrib());
        QCOMPARE(card.getOptions().size(), alone->getOptions().size());
        for (int option = 0; option < card.getOptions().size(); ++option) {
            QCOMPARE(card.getOptions().at(option)->getAnswer(), alone->getOptions().at(option)->getAnswer());
            QCOMPARE(card.getOptions().at(option)->getExplanation(), alone->getOptions().at(option)->getExplanation());
        }
    }
}

void TestKVJsonParser::userdataNoteAndMediaFields()
{
    std::unique_ptr<KVFilecardUserdata> userdata(parser()->parseFilecardUserdata(
        R"({"filecarduserdata": {"cloudID": 5, "card_ref": 6, "is_favourite": true, "status": "ACTIVE",
            "lastModified": 1500000000123}})"));
    QCOMPARE(userdata->getCloudID(), 5);
    QCOMPARE(userdata->getFilecardCloudID(), 6);
    QVERIFY(userdata->isFavourite());
    QCOMPARE(userdata->getLastModified(), Moment);

    std::unique_ptr<KVFilecardUserdataNote> note(parser()->parseFilecardUserdataNote(
        R"({"filecarduserdatanote": {"cloudID": 7, "userdata_ref": 5, "text": "<b>merken</b>", "orderID": 2}})"));
    QCOMPARE(note->getCloudID(), 7);
    QCOMPARE(note->getFilecardUserdataCloudID(), 5);
    QCOMPARE(note->getNoteText(), QStringLiteral("<b>merken</b>"));
    QCOMPARE(note->getOrderID(), 2);

    const QList<KVMedia*> media = parser()->parseMediaList(list({
        R"({"media": {"cloudID": 9, "type": "AUDIO", "mediaName": "a.mp3", "originalName": "Lied.mp3",
            "card_ref": 6, "lesson_ref": 8, "latexFormula": "x^2", "status": "REMOVED"}})",
        R"({"media": {"type": "HOLOGRAM"}})",
    }));
    QCOMPARE(media.size(), 2);
    QCOMPARE(media.at(0)->getMediaCloudID(), 9);
    QCOMPARE(media.at(0)->type(), KVConnection::KVMediaTypeAudio);
    QCOMPARE(media.at(0)->getMediaName(), QStringLiteral("a.mp3"));
    QCOMPARE(media.at(0)->getOriginalMediaName(), QStringLiteral("Lied.mp3"));
    QCOMPARE(media.at(0)->getFilecardCloudID(), 6);
    QCOMPARE(media.at(0)->getLessonCloudID(), 8);
    QCOMPARE(media.at(0)->getLatexFormula(), QStringLiteral("x^2"));
    QCOMPARE(media.at(0)->getStatus(), KVConnection::KVObjectStatusRemoved);
    QCOMPARE(media.at(1)->getFilecardCloudID(), 0);
    QCOMPARE(media.at(1)->getLessonCloudID(), 0);
    QCOMPARE(int(media.at(1)->type()), 0);
    deleteAll(media);
}

void TestKVJsonParser::singleReaderGivesNullOnBrokenBody()
{
    KVLogCapture log;
    QVERIFY(!parser()->parseFilecardUserdata(QByteArray()));
    QVERIFY(!parser()->parseMedia("{"));
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: Media")), 1);
}

void TestKVJsonParser::statisticsAndOptionsAcceptOneObject_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("signals");
    QTest::newRow("one object") << QByteArray(R"({"config": {"key": "k", "value": "v"}})") << 1 << 0;
    QTest::newRow("array of 20") << repeated(R"({"config": {"key": "k", "value": "v"}})", 20) << 20 << 1;
    // Nothing changed: no record made of the empty array itself.
    QTest::newRow("empty array") << QByteArray("[]") << 0 << 0;
    QTest::newRow("unreadable") << QByteArray("oops") << 0 << 0;
}

void TestKVJsonParser::statisticsAndOptionsAcceptOneObject()
{
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QSignalSpy spy(parser(), &KVJsonParser::signalObjectParsed);
    const QList<KVConfig*> options = parser()->parseConfigList(body);
    QCOMPARE(options.size(), count);
    if (count > 0 && body.contains("\"k\"")) {
        QCOMPARE(options.first()->getKey(), QStringLiteral("k"));
        QCOMPARE(options.first()->getValue(), QStringLiteral("v"));
        // The writer sends no status for an option.
        QCOMPARE(options.first()->getStatus(), KVConnection::KVObjectStatusCreated);
    }
    QTEST(int(spy.count()), "signals");
    deleteAll(options);

    QByteArray statisticsBody = body;
    statisticsBody.replace("config", "statistics");
    const QList<KVFilecardStatistics*> statistics = parser()->parseFilecardStatisticsList(statisticsBody);
    QCOMPARE(statistics.size(), count);
    deleteAll(statistics);
}

void TestKVJsonParser::news_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("one news object") << QByteArray(R"({"title": "Neu", "body": "<p>Text</p>"})")
                                     << QStringList{"Neu"};
    QTest::newRow("one object without title") << QByteArray(R"({"title": "", "body": "Text"})") << QStringList();
    QTest::newRow("array keeps empty titles")
        << QByteArray(R"([{"title": "", "body": "x"}, {"title": "B", "body": "y"}])") << QStringList{"", "B"};
    QTest::newRow("unreadable") << QByteArray("]") << QStringList();
}

void TestKVJsonParser::news()
{
    QFETCH(QByteArray, body);
    QStringList titles;
    for (const KVNews& news : parser()->parseNewsList(body))
        titles.append(news.getNewsTitle());
    QTEST(titles, "titles");
}

void TestKVJsonParser::selectionLessonReferences_data()
{
    QTest::addColumn<QByteArray>("references");
    QTest::addColumn<QList<qint64>>("cloudIds");
    QTest::addColumn<QList<int>>("localIds");
    QTest::addColumn<int>("errorLines");
    QTest::newRow("one number") << QByteArray("17") << QList<qint64>() << QList<int>{1} << 0;
    QTest::newRow("numeric text") << QByteArray("\"18\"") << QList<qint64>() << QList<int>{2} << 0;
    QTest::newRow("array") << QByteArray("[17, 18]") << QList<qint64>{17, 18} << QList<int>{1, 2} << 0;
    QTest::newRow("unknown lesson") << QByteArray("[99]") << QList<qint64>{99} << QList<int>{-1} << 0;
    QTest::newRow("non-numeric element") << QByteArray(R"([17, "x", 18])") << QList<qint64>{17, 18}
                                         << QList<int>{1, 2} << 1;
    QTest::newRow("missing") << QByteArray("[]") << QList<qint64>() << QList<int>() << 0;
    QTest::newRow("fraction") << QByteArray("17.6") << QList<qint64>() << QList<int>{2} << 0;
    QTest::newRow("numeric text elements") << QByteArray(R"(["18", 17.2])") << QList<qint64>{18, 17}
                                           << QList<int>{2, 1} << 0;
    QTest::newRow("nested array") << QByteArray("[[17]]") << QList<qint64>() << QList<int>() << 1;
    QTest::newRow("null element") << QByteArray("[null, 17]") << QList<qint64>{17} << QList<int>{1} << 1;
    QTest::newRow("object") << QByteArray(R"({"id": 17})") << QList<qint64>() << QList<int>() << 0;
    QTest::newRow("text") << QByteArray(R"("x")") << QList<qint64>() << QList<int>() << 0;
    QTest::newRow("null") << QByteArray("null") << QList<qint64>() << QList<int>() << 0;
}

void TestKVJsonParser::selectionLessonReferences()
{
    QFETCH(QByteArray, references);
    KVTestDatabase database;
    database.create();
    for (qint64 cloudId : {17, 18}) {
        KVLesson lesson;
        lesson.setTitle(QString::number(cloudId));
        lesson.setLessonCloudID(cloudId);
        QVERIFY(KVTestDatabase::facade()->storeLesson(&lesson, 1));
    }
    KVLogCapture log;
    std::unique_ptr<KVLearnSelection> selection(parser()->parseLearnSelection(
        R"({"selection": {"status": "ACTIVE", "category_ref": 4, "method_ref": 1, "selectedLessons_ref": )"
        + references + "}}"));
    QVERIFY(selection);
    QCOMPARE(selection->getCategoryCloudID(), 4);
    QCOMPARE(selection->getLearningMethodId(), 1);
    QTEST(selection->getLessonCloudIDs(), "cloudIds");
    QTEST(selection->getLessonIDs(), "localIds");
    QTEST(log.count(QStringLiteral("Error in parsing object(s) of type: Learnselection")), "errorLines");
}

void TestKVJsonParser::selectionWithoutDatabaseGivesLocalIdZero()
{
    std::unique_ptr<KVLearnSelection> selection(
        parser()->parseLearnSelection(R"({"selection": {"selectedLessons_ref": [17]}})"));
    QCOMPARE(selection->getLessonIDs(), QList<int>{0});
}

void TestKVJsonParser::learningMethodHistoryAndDeviceFields()
{
    const QList<KVFilecardLearningMethod*> methods = parser()->parseFilecardLearningMethodList(
        R"([{"methodInfo": {"currentBox": 4, "lastLearned": 1500000000123, "lastModified": 1500000000123,
            "card_ref": 6, "method_ref": 2, "activated": true, "status": "ACTIVE"}}])");
    QCOMPARE(methods.size(), 1);
    QCOMPARE(methods.first()->getCurrentBox(), 4);
    QCOMPARE(methods.first()->getLastLearned(), Moment);
    QCOMPARE(methods.first()->getLastLearned().timeSpec(), Qt::LocalTime);
    QCOMPARE(methods.first()->getLastModified().timeSpec(), Qt::UTC);
    QCOMPARE(methods.first()->getFilecardCloudID(), 6);
    QCOMPARE(methods.first()->getLearningMethodFromInt(), 2);
    QVERIFY(methods.first()->isActive());
    deleteAll(methods);

    std::unique_ptr<KVLearningHistory> history(parser()->parseHistory(
        R"({"history": {"timestamp": 1500000000123, "method_ref": 1, "durationInSeconds": 65,
            "rightAnswerCount": 3, "wrongAnswerCount": 2, "numberOfFilecardAnswered": 5, "factorOfSuccess": 0.6,
            "cardsInBox1": 1, "cardsInBox3": 3, "cardsInBox6": 6, "device_ref": "hw-1", "exam_ref": 44}})"));
    QCOMPARE(history->getCreationDateTime(), Moment);
    QCOMPARE(history->getLearningMethodInt(), 1);
    QCOMPARE(history->getDurationInSeconds(), 65);
    QCOMPARE(history->getRightAnswerCount(), 3);
    QCOMPARE(history->getWrongAnswerCount(), 2);
    QCOMPARE(history->getNumberOfFileCardsAnswered(), 5);
    QCOMPARE(history->getFactorOfSuccess(), 0.6f);
    const QList<int> boxes{history->getCardsInBoxOne(),   history->getCardsInBoxTwo(),
                           history->getCardsInBoxThree(), history->getCardsInBoxFour(),
                           history->getCardsInBoxFive(),  history->getCardsInBoxSix()};
    QCOMPARE(boxes, (QList<int>{1, 0, 3, 0, 0, 6}));
    QCOMPARE(history->getDeviceIDString(), QStringLiteral("hw-1"));
    QCOMPARE(history->getExam(), 44);

    const QList<KVDeviceEntity> devices = parser()->parseDeviceList(
        R"([{"device": {"hardwareID": "hw-1", "type": "DESKTOP_OSX", "name": "Laptop", "enabled": true,
            "lastUsed": 1500000000123, "lastDeactivated": 1500000000123}}, {"device": {"type": "TOASTER"}}])");
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).getHardwareID(), QStringLiteral("hw-1"));
    QCOMPARE(devices.at(0).getDeviceType(), KVConnection::KVDeviceTypeDesktopOsx);
    QCOMPARE(devices.at(0).getName(), QStringLiteral("Laptop"));
    QVERIFY(devices.at(0).getEnabled());
    QCOMPARE(devices.at(0).getLastUsed(), Moment);
    QCOMPARE(devices.at(0).getLastUsed().timeSpec(), Qt::LocalTime);
    QCOMPARE(devices.at(0).getLastDeactivated(), Moment);
    QCOMPARE(int(devices.at(1).getDeviceType()), 0);
}

void TestKVJsonParser::historyFieldConversions_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("literal");
    QTest::addColumn<QString>("expected");
    addFieldRows("factorOfSuccess", {{"0.25", "0.25"},
                                     {"\"0.25\"", "0.25"},
                                     {"\"1e3\"", "1000"},
                                     {"1", "1"},
                                     {"true", "1"},
                                     {"\"x\"", "0"},
                                     {"1e40", "inf"},
                                     {"null", "0"},
                                     {"", "0"},
                                     {"{}", "0"}});
    addFieldRows("device_ref", {{"7", "7"}, {"7.5", "7.5"}, {"false", "false"}, {"null", ""}, {"[\"hw\"]", ""}});
    addFieldRows("exam_ref", {{"\"44\"", "44"}, {"44.5", "45"}, {"\"4.4e1\"", "0"}, {"[44]", "0"}});
    addFieldRows("durationInSeconds", {{"65.5", "66"}, {"\"65\"", "65"}, {"true", "1"}, {"5000000000", "705032704"}});
    addFieldRows("timestamp", {{"\"1500000000123\"", "1500000000123"}, {"{}", "0"}});
}

void TestKVJsonParser::historyFieldConversions()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, literal);
    std::unique_ptr<KVLearningHistory> history(parser()->parseHistory(wrappedField("history", key, literal)));
    QVERIFY(history);
    QTEST(history->property(key).toString(), "expected");
}

void TestKVJsonParser::legalDocuments()
{
    const QList<KVConnection::KVLegalDocument> documents = parser()->parseLegalDocuments(
        R"({"terms_and_conditions": {"de": "AGB", "EN": "Terms", "fr": "CGV"},
            "privacy_policy": {"pt": "Privacidade"}, "withdrawal_policy": {"en": "Withdrawal"}})");
    QCOMPARE(documents.size(), 4);
    // Terms first, then privacy, then withdrawal; within each in key order.
    QCOMPARE(documents.at(0).type, KVConnection::KVLegalDocumentTypeTermsAndConditions);
    QCOMPARE(documents.at(0).language, KVConnection::KVLanguageEnglish);
    QCOMPARE(documents.at(0).text, QStringLiteral("Terms"));
    QCOMPARE(documents.at(1).language, KVConnection::KVLanguageGerman);
    QCOMPARE(documents.at(2).type, KVConnection::KVLegalDocumentTypePrivacyPolicy);
    QCOMPARE(documents.at(2).language, KVConnection::KVLanguagePortuguese);
    QCOMPARE(documents.at(3).type, KVConnection::KVLegalDocumentTypeWithdrawalPolicy);

    const QList<KVConnection::KVLegalDocument> oddTypes = parser()->parseLegalDocuments(
        R"({"terms_and_conditions": {"de": 5, "en": null}, "privacy_policy": ["de"], "withdrawal_policy": 1})");
    QCOMPARE(oddTypes.size(), 2);
    QCOMPARE(oddTypes.at(0).text, QStringLiteral("5"));
    QCOMPARE(oddTypes.at(1).text, QString());

    KVLogCapture log;
    QVERIFY(parser()->parseLegalDocuments(QByteArray()).isEmpty());
    QCOMPARE(log.count(QStringLiteral("Error in parsing object(s) of type: LegalDocumentType")), 1);
}

void TestKVJsonParser::legalState_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("version");
    QTest::newRow("confirmed") << QByteArray(R"({"confirmed": true, "current_legal_version": 3})") << true << 3;
    QTest::newRow("not confirmed") << QByteArray(R"({"confirmed": false, "current_legal_version": 4})") << false
                                   << 4;
    QTest::newRow("without version") << QByteArray(R"({"confirmed": true})") << true << 0;
    QTest::newRow("empty body") << QByteArray() << false << -1;
    QTest::newRow("unreadable") << QByteArray("<") << false << -1;
}

void TestKVJsonParser::legalState()
{
    QFETCH(QByteArray, body);
    QTEST(parser()->parseCurrentLegalConfirmationState(body), "confirmed");
    QTEST(parser()->parseCurrentLegalVersion(body), "version");
}

void TestKVJsonParser::updateStatistic_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QList<qlonglong>>("ids");
    QTest::addColumn<QString>("idText");
    QTest::newRow("two conflicts")
        << QByteArray(R"({"updated": 5, "outdated": 1, "kv1conflict": 2, "kv1conflictIds": [11, 12]})") << true
        << QList<int>{5, 2, 1} << QList<qlonglong>{11, 12} << "11,12";
    QTest::newRow("no conflicts, ids not read")
        << QByteArray(R"({"updated": 3, "kv1conflict": 0, "kv1conflictIds": [11]})") << true
        << QList<int>{3, 0, 0} << QList<qlonglong>() << "";
    QTest::newRow("empty object") << QByteArray("{}") << true << QList<int>{0, 0, 0} << QList<qlonglong>() << "";
    QTest::newRow("ids of other types")
        << QByteArray(R"({"kv1conflict": "3", "kv1conflictIds": ["11", 12.4, null, [13]]})") << true
        << QList<int>{0, 3, 0} << QList<qlonglong>{11, 12, 0, 0} << "11,12,0,0";
    QTest::newRow("ids as one number") << QByteArray(R"({"kv1conflict": 1, "kv1conflictIds": 11})") << true
                                       << QList<int>{0, 1, 0} << QList<qlonglong>() << "";
    QTest::newRow("unreadable") << QByteArray("nope") << false << QList<int>() << QList<qlonglong>() << "";
}

void TestKVJsonParser::updateStatistic()
{
    QFETCH(QByteArray, body);
    QMap<KVConnection::KVFCUpdateStatistic, int> counts;
    QList<qlonglong> ids;
    QString idText;
    QTEST(parser()->parseFCUpdateStatistic(body, counts, ids, idText), "read");
    QList<int> countList;
    for (auto entry = counts.constBegin(); entry != counts.constEnd(); ++entry)
        countList.append(entry.value());
    QTEST(countList, "counts");
    QTEST(ids, "ids");
    QTEST(idText, "idText");
}

KV_TEST_MAIN(TestKVJsonParser)
#include "tst_kvjsonparser.moc"
