/*
 * Checks how a loopback server process stores uploaded content, again through a REST test client
 * and one fresh account per test. Objects are built as JSON with wrapped and its relatives, then
 * either sent with upload or placed on the server directly with seedObject. The tests then read
 * the server's stored objects, the reply in the client's first completion, or the figures that
 * quota fetches. upload and quota both clear the client before they send, so a reply has to be
 * examined before the next call. The server process is shared by the whole class, the client lives
 * for a single test.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>

#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"

namespace {
const QString Password = QStringLiteral("secret");
const QString RegistrationId = QStringLiteral("registration-content");
// 2026-03-01 00:00 UTC.
const qint64 DayStart = 1772323200000LL;
// In milliseconds, like DayStart, so that the two can be added up to timestamps within a day.
const qint64 Hour = 3600 * 1000;

// Gives an object the form used for uploads and seeds here: a single member, named after the kind
// of object, that holds the real members.
QJsonObject wrapped(const QString& wrapper, const QJsonObject& members)
{
    return QJsonObject{{wrapper, members}};
}

QJsonObject history(qint64 timestamp, int method, const QString& device, qint64 exam, int right)
{
    QJsonObject members{{QStringLiteral("timestamp"), timestamp},
                        {QStringLiteral("method_ref"), method},
                        {QStringLiteral("device_ref"), device},
                        {QStringLiteral("rightAnswerCount"), right}};
    // An exam of 0 stands for none and leaves the member out entirely, so the server sees an entry
    // without exam_ref and not one that refers to exam 0.
    if (exam > 0)
        members.insert(QStringLiteral("exam_ref"), exam);
    return wrapped(QStringLiteral("history"), members);
}

// The list calls take a JSON array, so a single object is sent as an array of one.
QByteArray list(const QJsonObject& object)
{
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}
}

// The loopback program's content calls: objects without a cloud id matched
// by their natural key, the pre-delete, refused cards and the answer log.
class TestKVLoopbackContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void naturalKeyReplacesTheObjectItNames_data();
    void naturalKeyReplacesTheObjectItNames();
    void preDeleteMarksTheListedObjectsRemoved();
    void quotaCountsOnlyWhatIsInUse();
    void refusedCardsComeBackAsConflicts();
    void answerLogIsKeptOncePerEntry();

private:
    // Returns true only if the call ended in exactly one event, a completion. A hardwareId that is
    // not empty makes the upload appear to come from another computer.
    bool upload(int functionType, const QByteArray& body, const QString& hardwareId = QString());
    QJsonObject quota();

    KVLoopbackServerProcess m_server;
    // Owned by the test: created in init, deleted and set to null in cleanup.
    KVTestRestClient* m_pClient = nullptr;
    QString m_email;
};

void TestKVLoopbackContent::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // Stops here when the server did not start, so its address is not handed to the URL provider.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
}

// Every test starts with an empty account of its own.
void TestKVLoopbackContent::init()
{
    // The server keeps running between tests, so the new account is what separates their objects.
    // QtTest calls init for each data row as well, which lets a row count stored objects from
    // zero.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    m_pClient = new KVTestRestClient;
}

void TestKVLoopbackContent::cleanup()
{
    delete m_pClient;
    m_pClient = nullptr;
    // Taken after the client is deleted, so an accessor that outlives the test shows up in the
    // test that left it behind.
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
}

bool TestKVLoopbackContent::upload(int functionType, const QByteArray& body, const QString& hardwareId)
{
    QHash<QString, QString> params;
    QHash<QString, QString> headers;
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    // This has to follow setHardwareID, because inserting under a key that is already present
    // replaces its value.
    if (!hardwareId.isEmpty())
        headers.insert(QStringLiteral("hardwareID"), hardwareId);
    m_pClient->clear();
    return m_pClient->send(KVConnection::KVRequestMethodPost, KVConnection::KVRequestServiceTypeUser,
                           static_cast<KVConnection::KVFunctionType>(functionType), params, headers, body)
           && m_pClient->events == QStringList{"completion"};
}

QJsonObject TestKVLoopbackContent::quota()
{
    QHash<QString, QString> params;
    QHash<QString, QString> headers;
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    m_pClient->clear();
    // A failed call or one without a completion gives an empty object. Its members read as 0, so
    // the comparisons with the expected figures fail instead of crashing on a missing completion.
    if (!m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                         KVConnection::KVFunctionTypeGetUserQuotaStatistic, params, headers, QByteArray())
        || m_pClient->completions.isEmpty())
        return QJsonObject();
    return QJsonDocument::fromJson(m_pClient->completions.first().body).object();
}

void TestKVLoopbackContent::naturalKeyReplacesTheObjectItNames_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("first");
    QTest::addColumn<QJsonObject>("second");
    QTest::addColumn<QString>("secondHardwareId");
    // The number of objects expected after both uploads: 1 if the second replaces the first, 2 if
    // it is stored beside it.
    QTest::addColumn<int>("stored");

    // Category and method form the key. The differing lastModified, 10 and then 20, shows which of
    // the two uploads is stored in the end.
    const auto selection = [](int category, int method, qint64 modified) {
        return wrapped(QStringLiteral("selection"), {{QStringLiteral("category_ref"), category},
                                                     {QStringLiteral("method_ref"), method},
                                                     {QStringLiteral("lastModified"), modified}});
    };
    QTest::newRow("selection: same category and method") << 44 << "Selection" << selection(7, 1, 10)
                                                          << selection(7, 1, 20) << QString() << 1;
    QTest::newRow("selection: other method") << 44 << "Selection" << selection(7, 1, 10) << selection(7, 2, 20)
                                             << QString() << 2;
    // Here card and method form the key, and the box is the value that changes. Cards 9 and 10
    // with the same method therefore give two objects.
    const auto method = [](int card, int method, int box) {
        return wrapped(QStringLiteral("methodInfo"), {{QStringLiteral("card_ref"), card},
                                                      {QStringLiteral("method_ref"), method},
                                                      {QStringLiteral("currentBox"), box}});
    };
    QTest::newRow("learning state: same card and method") << 46 << "MethodInfo" << method(9, 1, 2) << method(9, 1, 3)
                                                          << QString() << 1;
    QTest::newRow("learning state: other card") << 46 << "MethodInfo" << method(9, 1, 2) << method(10, 1, 3)
                                                << QString() << 2;
    const QString device = QStringLiteral("device-1");
    // The entries are from 01:00 and 20:00 UTC of the same day. Their timestamps differ by 19
    // hours, yet they count as one entry, so the key holds the day and not the exact time.
    QTest::newRow("history: same day, method, device, no exam")
        << 7 << "History" << history(DayStart + Hour, 1, device, 0, 3) << history(DayStart + 20 * Hour, 1, device, 0, 4)
        << QString() << 1;
    // 25 hours after the start of the day is 01:00 on the next one, so the same method and device
    // now give a second entry.
    QTest::newRow("history: next day") << 7 << "History" << history(DayStart + Hour, 1, device, 0, 3)
                                       << history(DayStart + 25 * Hour, 1, device, 0, 4) << QString() << 2;
    QTest::newRow("history: other device") << 7 << "History" << history(DayStart, 1, device, 0, 3)
                                           << history(DayStart, 1, QStringLiteral("device-2"), 0, 4) << QString() << 2;
    // The first entry has no exam_ref and the second has 5. An entry with an exam must not replace
    // one without, although day, method and device agree.
    QTest::newRow("history: with an exam") << 7 << "History" << history(DayStart, 1, device, 0, 3)
                                           << history(DayStart, 1, device, 5, 4) << QString() << 2;
    // The object itself names no computer, so the rows below can differ only in the hardware id
    // that upload sends in the header.
    const auto statistics = [](int card, int right) {
        return wrapped(QStringLiteral("statistics"), {{QStringLiteral("card_ref"), card},
                                                      {QStringLiteral("rightAnswerCount"), right}});
    };
    QTest::newRow("statistics: same card, same computer") << 48 << "Statistics" << statistics(4, 1) << statistics(4, 2)
                                                          << QString() << 1;
    // Both uploads are for card 4, but the second comes under another hardware id and must be
    // stored separately.
    QTest::newRow("statistics: same card, other computer")
        << 48 << "Statistics" << statistics(4, 1) << statistics(4, 2) << QStringLiteral("OTHERCOMPUTER") << 2;
    const auto option = [](const QString& key, const QString& value) {
        return wrapped(QStringLiteral("config"), {{QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
    };
    // For options the key member alone decides: the value 9 takes the place of 5.
    QTest::newRow("option: same key") << 53 << "Config" << option(QStringLiteral("activation_buffer_size"), "5")
                                      << option(QStringLiteral("activation_buffer_size"), "9") << QString() << 1;
    QTest::newRow("option: other key") << 53 << "Config" << option(QStringLiteral("a"), "5")
                                       << option(QStringLiteral("b"), "9") << QString() << 2;
}

void TestKVLoopbackContent::naturalKeyReplacesTheObjectItNames()
{
    QFETCH(int, functionType);
    QFETCH(QString, type);
    QFETCH(QJsonObject, first);
    QFETCH(QJsonObject, second);
    QFETCH(QString, secondHardwareId);
    QFETCH(int, stored);

    QVERIFY(upload(functionType, list(first)));
    // For most rows secondHardwareId is empty, and upload then keeps the id that setHardwareID
    // supplied, the same as for the first upload.
    QVERIFY(upload(functionType, list(second), secondHardwareId));
    const QJsonArray objects = m_server.objects(m_email, type);
    QCOMPARE(objects.size(), stored);
    // In each row the second object differs from the first, so this fails if the server kept the
    // old one or merged the two. Where two are stored, it relies on the newer being listed last.
    QCOMPARE(objects.last().toObject().value(QStringLiteral("object")).toObject(), second);
}

void TestKVLoopbackContent::preDeleteMarksTheListedObjectsRemoved()
{
    // The low lastModified of 100 and the title are there to be compared later: the first must
    // change, the second must survive.
    const QJsonObject active{{QStringLiteral("status"), QStringLiteral("ACTIVE")},
                             {QStringLiteral("title"), QStringLiteral("kept")},
                             {QStringLiteral("lastModified"), 100}};
    const qint64 category = m_server.seedObject(m_email, QStringLiteral("Category"), wrapped("category", active));
    const qint64 lesson = m_server.seedObject(m_email, QStringLiteral("Lesson"), wrapped("lesson", active));
    const qint64 untouched = m_server.seedObject(m_email, QStringLiteral("Lesson"), wrapped("lesson", active));
    // Besides the two seeded objects the body lists lesson 999999, which this test did not seed.
    // The call must still succeed and handle the others.
    const QByteArray body = QStringLiteral("{\"categories\":[{\"cloudID\": %1,\"lastModified\": 5000}],\"filecards\":[],"
                                           "\"lessons\":[{\"cloudID\": %2,\"lastModified\": 6000},{\"cloudID\": 999999,"
                                           "\"lastModified\": 7000}]}")
                                .arg(category)
                                .arg(lesson)
                                .toUtf8();
    QVERIFY(upload(KVConnection::KVFunctionTypePredeleteObjectsOnServer, body));
    QCOMPARE(m_pClient->completions.first().status, 200);

    const QJsonObject removedCategory = KVLoopbackServerProcess::members(m_server.objects(m_email, QStringLiteral("Category")).first());
    QCOMPARE(removedCategory.value(QStringLiteral("status")).toString(), QStringLiteral("REMOVED"));
    // The time comes from the request, 5000 in place of the seeded 100.
    QCOMPARE(removedCategory.value(QStringLiteral("lastModified")).toInt(), 5000);
    QCOMPARE(removedCategory.value(QStringLiteral("title")).toString(), QStringLiteral("kept"));
    QHash<qint64, QString> lessonStates;
    for (const QJsonValue& stored : m_server.objects(m_email, QStringLiteral("Lesson")))
        lessonStates.insert(stored.toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong(),
                            KVLoopbackServerProcess::members(stored).value(QStringLiteral("status")).toString());
    QCOMPARE(lessonStates.value(lesson), QStringLiteral("REMOVED"));
    // The second lesson has the same content as the removed one and differs by its id, so only the
    // listed id may decide.
    QCOMPARE(lessonStates.value(untouched), QStringLiteral("ACTIVE"));
}

// Removed cards and media stay stored with their last state; they count
// neither as cards nor as storage.
void TestKVLoopbackContent::quotaCountsOnlyWhatIsInUse()
{
    const QJsonObject active{{QStringLiteral("status"), QStringLiteral("ACTIVE")}, {QStringLiteral("lastModified"), 100}};
    QList<qint64> cards;
    for (int card = 0; card < 3; ++card)
        cards.append(m_server.seedObject(m_email, QStringLiteral("FileCard"), wrapped("textCard", active)));
    // A fourth card, seeded without an object. The count below expects 3, so a card without
    // content must not be counted.
    m_server.seedObject(m_email, QStringLiteral("FileCard"));
    QList<qint64> media;
    for (int medium = 0; medium < 2; ++medium) {
        media.append(m_server.seedObject(m_email, QStringLiteral("Media"), wrapped("media", active)));
        int status = 0;
        // The two media get 1000 and 2000 bytes, which makes the 3000 expected as storage used.
        m_server.control("PUT", QStringLiteral("/control/media/%1").arg(media.last()), QByteArray(1000 * (medium + 1), 'm'),
                         &status);
        QCOMPARE(status, 200);
    }
    const QJsonObject before = quota();
    QCOMPARE(before.value(QStringLiteral("filecardsUsed")).toInt(), 3);
    QCOMPARE(before.value(QStringLiteral("quotaUsed")).toInt(), 3000);

    // Names the second card and the second medium. The sizes differ, so the remaining 1000 shows
    // that the 2000 bytes of the right medium were taken off.
    const QByteArray body = QStringLiteral("{\"categories\":[],\"lessons\":[],\"filecards\":[{\"cloudID\": %1,"
                                           "\"lastModified\": 5000}],\"medias\":[{\"cloudID\": %2,\"lastModified\": 5000}]}")
                                .arg(cards.at(1))
                                .arg(media.at(1))
                                .toUtf8();
    QVERIFY(upload(KVConnection::KVFunctionTypePredeleteObjectsOnServer, body));
    const QJsonObject after = quota();
    QCOMPARE(after.value(QStringLiteral("filecardsUsed")).toInt(), 2);
    QCOMPARE(after.value(QStringLiteral("quotaUsed")).toInt(), 1000);
}

void TestKVLoopbackContent::refusedCardsComeBackAsConflicts()
{
    // Both cards start as ids without an object; the upload further down supplies their content.
    const qint64 taken = m_server.seedObject(m_email, QStringLiteral("FileCard"));
    const qint64 refused = m_server.seedObject(m_email, QStringLiteral("FileCard"));
    int status = 0;
    m_server.control("POST", QStringLiteral("/control/refuse"),
                     QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("FileCard")},
                                               {QStringLiteral("cloudIDs"), QJsonArray{refused}}})
                         .toJson(),
                     &status);
    QCOMPARE(status, 200);
    const auto card = [](qint64 cloudId) {
        return wrapped(QStringLiteral("textCard"), {{QStringLiteral("cloudID"), cloudId}});
    };
    // One upload carries both cards, so a refusal of one must not hold up the other. The call as a
    // whole still completes, and the refusal shows in the figures of the reply.
    QVERIFY(upload(KVConnection::KVFunctionTypeUpdateFilecardList,
                   QJsonDocument(QJsonArray{card(taken), card(refused)}).toJson(QJsonDocument::Compact)));
    const QJsonObject statistic = QJsonDocument::fromJson(m_pClient->completions.first().body).object();
    QCOMPARE(statistic.value(QStringLiteral("updated")).toInt(), 1);
    QCOMPARE(statistic.value(QStringLiteral("kv1conflict")).toInt(), 1);
    // A refused card is reported as a conflict and must not be counted as outdated as well.
    QCOMPARE(statistic.value(QStringLiteral("outdated")).toInt(), 0);
    QCOMPARE(statistic.value(QStringLiteral("kv1conflictIds")).toArray(), QJsonArray{refused});
    const QJsonArray cards = m_server.objects(m_email, QStringLiteral("FileCard"));
    // Only the accepted card is listed after the upload; the refused one has left no object
    // behind.
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.first().toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong(), taken);

    // An empty list lifts the refusal, so the same card goes through on the next upload and the
    // list grows to two.
    m_server.control("POST", QStringLiteral("/control/refuse"), "{\"type\":\"FileCard\",\"cloudIDs\":[]}", &status);
    QVERIFY(upload(KVConnection::KVFunctionTypeUpdateFilecardList, list(card(refused))));
    QCOMPARE(m_server.objects(m_email, QStringLiteral("FileCard")).size(), 2);
}

void TestKVLoopbackContent::answerLogIsKeptOncePerEntry()
{
    // The entries carry a uuID, by which the server can recognise one that it has already stored.
    const auto answer = [](const QString& uuid, bool right) {
        return wrapped(QStringLiteral("kvanswerstatistic"),
                       {{QStringLiteral("uuID"), uuid}, {QStringLiteral("rightAnswer"), right}});
    };
    const QJsonObject first = answer(QStringLiteral("a-1"), true);
    const QJsonObject second = answer(QStringLiteral("a-2"), false);
    QVERIFY(upload(KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList,
                   QJsonDocument(QJsonArray{first, second}).toJson(QJsonDocument::Compact)));
    // Sends the second entry again by itself, as a client would that repeats part of its log. A
    // log that simply appended would now hold three entries.
    QVERIFY(upload(KVConnection::KVFunctionTypeUpdateAllAnswerStatisticsList, list(second)));
    const QJsonArray entries = m_server.objects(m_email, QStringLiteral("AnswerStatistic"));
    QCOMPARE(entries.size(), 2);
    // The first entry was not part of the repeated upload and must still be in its place with its
    // content unchanged.
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("object")).toObject(), first);
}

// The class is declared in this source file, so the moc output for its Q_OBJECT has to be included
// after it.
KV_TEST_MAIN(TestKVLoopbackContent)
#include "tst_kvloopbackcontent.moc"
