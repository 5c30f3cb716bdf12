/*
 * Checks the cloud export and import calls of a loopback server process through a REST test
 * client. One server runs for the whole class, while init signs in a fresh account and seeds a
 * small object tree, keeping the cloud ids by name in m_ids. Tests fetch a file with exportFile,
 * then either read its ids with objectIds or send it back with import. What an import did is
 * judged by the objects the server holds for m_email afterwards. The client is cleared before a
 * send, so its completions and errors have to be looked at before the next call.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTest>
#include <QXmlStreamReader>

#include "KVLoopbackServerProcess.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"

namespace {
const QString Password = QStringLiteral("secret");
const QString RegistrationId = QStringLiteral("registration-cloud");
// The first byte lies above 0x7F, so reading the bytes as UTF-8 would damage them. The P ends the
// hex escape because it is not a hex digit.
const QByteArray ImageBytes = "\x89PNG image bytes";

// The cloud ids of the objects an export file holds, and whether each medium's data came along.
QSet<qint64> objectIds(const QByteArray& file, QSet<qint64>* mediaData = nullptr)
{
    QSet<qint64> ids;
    QXmlStreamReader reader(file);
    while (reader.readNextStartElement()) {
        // Continuing without a skip enters the root element, so the next readNextStartElement
        // stops at its first child.
        if (reader.name() == QLatin1String("kvexport"))
            continue;
        // The id has to be read first, since reading an element's text moves the reader off the
        // start tag that carries the attributes.
        const qint64 id = reader.attributes().value(QStringLiteral("cloudID")).toLongLong();
        // An element other than object is taken as media data: its text must equal the Base64 form
        // of the seeded bytes before the id counts.
        if (reader.name() == QLatin1String("object"))
            ids.insert(id);
        else if (mediaData && reader.readElementText().toLatin1() == ImageBytes.toBase64())
            mediaData->insert(id);
        reader.skipCurrentElement();
    }
    return ids;
}
}

// The loopback program's cloud exchange: what an export holds, and where an
// import puts the objects of a file.
class TestKVLoopbackCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void exportHoldsTheChosenTree_data();
    void exportHoldsTheChosenTree();
    void exportOfAnotherRootIsRefused_data();
    void exportOfAnotherRootIsRefused();
    void importIntoACategoryOrLessonHangsTheTreeThere_data();
    void importIntoACategoryOrLessonHangsTheTreeThere();
    void reimportUpdatesAndCanRemoveTheRest_data();
    void reimportUpdatesAndCanRemoveTheRest();
    void brokenFileStoresNothing();

private:
    qint64 seed(const QString& type, const QString& wrapper, QJsonObject members);
    QByteArray exportFile(int functionType, qint64 rootId);
    bool import(int functionType, const QByteArray& file, QHash<QString, QString> params);
    // The lesson of that title that is not one of the seeded ones.
    QJsonObject importedLesson(const QString& title);

    KVLoopbackServerProcess m_server;
    KVTestRestClient* m_pClient = nullptr;
    QString m_email;
    // Cloud ids of the seeded objects by short name. For categories and lessons the name is also
    // the title, which importedLesson relies on.
    QHash<QString, qint64> m_ids;
};

void TestKVLoopbackCloud::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // A failed check leaves the function here, so the base URL is set only for a server that has
    // started.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
}

// An account of its own per test: category A holds lesson L1 with the child
// L2, whose card has user data, a note and an image; category B holds LB
// with one card.
void TestKVLoopbackCloud::init()
{
    // QtTest runs init before each data row too, so what one row imports or removes cannot reach
    // the next.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    m_pClient = new KVTestRestClient;
    m_ids.clear();
    // Parents are seeded before their children, because a child's reference needs the id that seed
    // returned for the parent.
    m_ids["A"] = seed("Category", "category", {{"title", "A"}});
    m_ids["B"] = seed("Category", "category", {{"title", "B"}});
    m_ids["L1"] = seed("Lesson", "lesson", {{"title", "L1"}, {"category_ref", m_ids["A"]}});
    m_ids["L2"] = seed("Lesson", "lesson", {{"title", "L2"}, {"category_ref", m_ids["A"]}, {"parent_ref", m_ids["L1"]}});
    m_ids["LB"] = seed("Lesson", "lesson", {{"title", "LB"}, {"category_ref", m_ids["B"]}});
    m_ids["card"] = seed("FileCard", "textCard", {{"lesson_ref", m_ids["L2"]}, {"orderID", 1}});
    m_ids["cardB"] = seed("FileCard", "textCard", {{"lesson_ref", m_ids["LB"]}});
    m_ids["userdata"] = seed("Userdata", "filecarduserdata", {{"card_ref", m_ids["card"]}});
    m_ids["note"] = seed("Note", "filecarduserdatanote", {{"userdata_ref", m_ids["userdata"]}, {"text", "n"}});
    m_ids["image"] = seed("Media", "media", {{"card_ref", m_ids["card"]}, {"type", "IMAGE"}});
    int status = 0;
    // The bytes go to the server in a call of their own, under the id of the medium. The export
    // test looks for them in the file, the import test under the id of the copy.
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(m_ids["image"]), ImageBytes, &status);
    QCOMPARE(status, 200);
}

void TestKVLoopbackCloud::cleanup()
{
    // Deleting null does nothing, so this also holds when init stopped before it created the
    // client.
    delete m_pClient;
    m_pClient = nullptr;
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
}

qint64 TestKVLoopbackCloud::seed(const QString& type, const QString& wrapper, QJsonObject members)
{
    return m_server.seedObject(m_email, type, QJsonObject{{wrapper, members}});
}

QByteArray TestKVLoopbackCloud::exportFile(int functionType, qint64 rootId)
{
    // The same id goes out under both names, so one helper serves category and lesson exports and
    // the function type makes the difference.
    QHash<QString, QString> params{{QStringLiteral("blocksize"), QStringLiteral("16384")},
                                   {QStringLiteral("categoryId"), QString::number(rootId)},
                                   {QStringLiteral("lessonId"), QString::number(rootId)}};
    QHash<QString, QString> headers;
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    // Drops the results of an earlier call, which would otherwise be mixed into the file or into
    // the checks made afterwards.
    m_pClient->clear();
    if (!m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                         static_cast<KVConnection::KVFunctionType>(functionType), params, headers))
        return QByteArray();
    QByteArray file;
    // The answer may consist of several completions, whose bodies are joined in the order the
    // client recorded them.
    for (const KVTestRestClient::Completion& completion : qAsConst(m_pClient->completions))
        file += completion.body;
    return file;
}

bool TestKVLoopbackCloud::import(int functionType, const QByteArray& file, QHash<QString, QString> params)
{
    QHash<QString, QString> headers;
    // params is a copy, so what is added here leaves the caller's hash alone.
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    params.insert(QStringLiteral("blocksize"), QStringLiteral("16384"));
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/octet-stream"));
    m_pClient->clear();
    // Success takes three things: the send returns true, no error was recorded and the last event
    // is a completion.
    return m_pClient->send(KVConnection::KVRequestMethodPost, KVConnection::KVRequestServiceTypeUser,
                           static_cast<KVConnection::KVFunctionType>(functionType), params, headers, file)
           && m_pClient->errors.isEmpty() && m_pClient->events.last() == QLatin1String("completion");
}

QJsonObject TestKVLoopbackCloud::importedLesson(const QString& title)
{
    for (const QJsonValue& stored : m_server.objects(m_email, QStringLiteral("Lesson"))) {
        const qint64 id = stored.toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong();
        // After an import of L1 two lessons carry that title. m_ids gives the id of the seeded
        // one, so the other is the import.
        if (KVLoopbackServerProcess::members(stored).value(QStringLiteral("title")).toString() == title && id != m_ids.value(title))
            return KVLoopbackServerProcess::members(stored);
    }
    return QJsonObject();
}

void TestKVLoopbackCloud::exportHoldsTheChosenTree_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QStringList>("held");
    // L2 and what hangs below it belong to each row; the rows differ in what lies above or beside
    // it.
    const QStringList belowL2{"L2", "card", "userdata", "note", "image"};
    // The whole account comes to ten ids, the five named here and the five of belowL2.
    QTest::newRow("everything") << 60 << QString()
                                << (QStringList{"A", "B", "L1", "LB", "cardB"} + belowL2);
    QTest::newRow("category A") << 61 << "A" << (QStringList{"A", "L1"} + belowL2);
    QTest::newRow("lesson L1 with its child") << 62 << "L1" << (QStringList{"L1"} + belowL2);
    // The parent L1 is not expected, since an export goes down from its root and not up.
    QTest::newRow("lesson L2") << 62 << "L2" << belowL2;
}

void TestKVLoopbackCloud::exportHoldsTheChosenTree()
{
    QFETCH(int, functionType);
    QFETCH(QString, root);
    QFETCH(QStringList, held);
    const QByteArray file = exportFile(functionType, m_ids.value(root));
    QCOMPARE(m_pClient->events.last(), QStringLiteral("completion"));
    QSet<qint64> expected;
    for (const QString& name : held)
        expected.insert(m_ids.value(name));
    QSet<qint64> withData;
    // Comparing sets ignores the order in the file, while an extra id fails just like a missing
    // one.
    QCOMPARE(objectIds(file, &withData), expected);
    QCOMPARE(withData, QSet<qint64>{m_ids.value("image")});
}

void TestKVLoopbackCloud::exportOfAnotherRootIsRefused_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("root");
    QTest::newRow("unknown category") << 61 << "none";
    // This id exists, but as a lesson. exportFile sends it as lessonId too, and the category call
    // still has to refuse it.
    QTest::newRow("a lesson's id as category") << 61 << "L1";
    QTest::newRow("unknown lesson") << 62 << "none";
}

void TestKVLoopbackCloud::exportOfAnotherRootIsRefused()
{
    QFETCH(int, functionType);
    QFETCH(QString, root);
    // The name "none" has no entry in m_ids, so 999999 is sent for it, while L1 sends its real id.
    QVERIFY(exportFile(functionType, m_ids.value(root, 999999)).isEmpty());
    QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("ENTITY_DOES_NOT_EXIST"));
}

void TestKVLoopbackCloud::importIntoACategoryOrLessonHangsTheTreeThere_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("parameter");
    QTest::newRow("into category B") << 65 << "B" << "categoryId";
    QTest::newRow("into lesson LB") << 66 << "LB" << "lessonId";
}

void TestKVLoopbackCloud::importIntoACategoryOrLessonHangsTheTreeThere()
{
    QFETCH(int, functionType);
    QFETCH(QString, target);
    QFETCH(QString, parameter);
    // L1 brings its child L2 along, so the reference between the two is tested as well as the one
    // to the target.
    const QByteArray file = exportFile(62, m_ids["L1"]);
    QVERIFY(import(functionType, file, {{parameter, QString::number(m_ids[target])}}));

    const QJsonObject top = importedLesson(QStringLiteral("L1"));
    const QJsonObject child = importedLesson(QStringLiteral("L2"));
    // Category B is right for both targets: it is either the target itself or the category that LB
    // lies in.
    QCOMPARE(top.value(QStringLiteral("category_ref")).toVariant().toLongLong(), m_ids["B"]);
    QCOMPARE(child.value(QStringLiteral("category_ref")).toVariant().toLongLong(), m_ids["B"]);
    // Directly in a category the top lesson must have no parent_ref member at all; below a lesson
    // it must name LB.
    if (target == QLatin1String("B"))
        QVERIFY(!top.contains(QStringLiteral("parent_ref")));
    else
        QCOMPARE(top.value(QStringLiteral("parent_ref")).toVariant().toLongLong(), m_ids["LB"]);
    const qint64 newTop = top.value(QStringLiteral("cloudID")).toVariant().toLongLong();
    const qint64 newChild = child.value(QStringLiteral("cloudID")).toVariant().toLongLong();
    QCOMPARE(child.value(QStringLiteral("parent_ref")).toVariant().toLongLong(), newTop);

    // The card, its user data, note and image follow their new parents.
    const QJsonArray cards = m_server.objects(m_email, QStringLiteral("FileCard"));
    // The seeded card and cardB plus the imported one make three. Taking last() as the import
    // relies on new objects being listed after older ones, here and for the user data, note and
    // image.
    QCOMPARE(cards.size(), 3);
    const QJsonObject card = KVLoopbackServerProcess::members(cards.last());
    QCOMPARE(card.value(QStringLiteral("lesson_ref")).toVariant().toLongLong(), newChild);
    const qint64 newCard = card.value(QStringLiteral("cloudID")).toVariant().toLongLong();
    const QJsonObject userdata = KVLoopbackServerProcess::members(m_server.objects(m_email, QStringLiteral("Userdata")).last());
    QCOMPARE(userdata.value(QStringLiteral("card_ref")).toVariant().toLongLong(), newCard);
    // The two are compared as JSON values, so they must agree in type as well as in number.
    QCOMPARE(KVLoopbackServerProcess::members(m_server.objects(m_email, QStringLiteral("Note")).last()).value(QStringLiteral("userdata_ref")),
             userdata.value(QStringLiteral("cloudID")));
    const QJsonObject image = KVLoopbackServerProcess::members(m_server.objects(m_email, QStringLiteral("Media")).last());
    QCOMPARE(image.value(QStringLiteral("card_ref")).toVariant().toLongLong(), newCard);
    int status = 0;
    QCOMPARE(m_server.control("GET", QStringLiteral("/control/media/%1").arg(image.value("cloudID").toVariant().toLongLong()),
                              {}, &status),
             ImageBytes);
}

void TestKVLoopbackCloud::reimportUpdatesAndCanRemoveTheRest_data()
{
    QTest::addColumn<bool>("deleteNotUpdated");
    QTest::addColumn<QString>("otherStatus");
    QTest::newRow("update only") << false << QString();
    QTest::newRow("update and remove the rest") << true << "REMOVED";
}

void TestKVLoopbackCloud::reimportUpdatesAndCanRemoveTheRest()
{
    QFETCH(bool, deleteNotUpdated);
    QFETCH(QString, otherStatus);
    // The file of category A holds L1 and L2 but not LB, which makes LB the lesson that is not
    // updated.
    const QByteArray file = exportFile(61, m_ids["A"]);
    QVERIFY(import(64, file,
                   {{QStringLiteral("reimport"), QStringLiteral("true")},
                    {QStringLiteral("deleteNonUpdated"), deleteNotUpdated ? QStringLiteral("true") : QStringLiteral("false")}}));
    const QJsonArray lessons = m_server.objects(m_email, QStringLiteral("Lesson"));
    // Three lessons in both rows: L1 and L2 are updated in place instead of being added again, and
    // a removed LB stays stored with a changed status.
    QCOMPARE(lessons.size(), 3);
    QHash<qint64, QString> states;
    for (const QJsonValue& stored : lessons)
        states.insert(stored.toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong(),
                      KVLoopbackServerProcess::members(stored).value(QStringLiteral("status")).toString());
    // The lessons were seeded without a status, so one that was not removed gives an empty string.
    QCOMPARE(states.value(m_ids["L1"]), QString());
    QCOMPARE(states.value(m_ids["LB"]), otherStatus);
}

void TestKVLoopbackCloud::brokenFileStoresNothing()
{
    QByteArray file = exportFile(60, 0);
    // Without its last 40 bytes the XML lacks its proper end, so the damage comes after objects
    // that can still be read.
    file.chop(40);
    QVERIFY(!import(64, file, {{QStringLiteral("reimport"), QStringLiteral("false")},
                               {QStringLiteral("deleteNonUpdated"), QStringLiteral("false")}}));
    QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("ENTITY_NOT_VALID"));
    // These are the seeded L1, L2 and LB; nothing from the readable part of the file may have been
    // added.
    QCOMPARE(m_server.objects(m_email, QStringLiteral("Lesson")).size(), 3);
}

KV_TEST_MAIN(TestKVLoopbackCloud)
#include "tst_kvloopbackcloud.moc"
