/*
 * Runs the REST client singleton against a loopback HTTP server and checks both ends of the
 * exchange: the method, path, query, headers and body that went out, and the signals, database
 * rows, account values or errors that the reply caused. A test scripts a route on m_pServer,
 * attaches a QSignalSpy, calls the client and then spins the event loop until a signal, an error
 * or a request turns up. The route and the spy have to be in place before the loop runs, or the
 * reply is missed. init() rebuilds server, database, error recorder and dialog presenter before
 * each test and data row, and resets the account values in the singletons that outlive them.
 */
#include <functional>
#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "KVCardSideForm.h"
#include "KVCheckServerURLService.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVDatabase.h"
#include "KVErrorService.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLanguageText.h"
#include "KVLearningHistory.h"
#include "KVLegalDocumentService.h"
#include "KVLesson.h"
#include "KVLoopbackServer.h"
#include "KVMedia.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRestfulCommunicationService.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerAccountData.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/rest-client.h"

using Operation = std::function<void(KVRestfulCommunicationService*)>;
// Qt Test stores column values by meta type, so a callable can only be a table column once its
// type is declared here. The rows then carry the client call itself, and QFETCH hands it back
// ready to run.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(KVLoopbackReply)

namespace {

// The account name init() sets up. The tests for malformed replies expect to find it unchanged
// afterwards.
const QString Anna = QStringLiteral("anna@example.org");
// userPath() spells out the same 17, so the two have to change together.
const QString UserId = QStringLiteral("17");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

KVDatabase* db()
{
    return KVTestDatabase::facade();
}

// Builds a path below the user that init() logs in: userPath("Config") gives "/User/17/Config".
QByteArray userPath(const QByteArray& rest)
{
    return "/User/17/" + rest;
}

} // namespace

// Records the error objects the error service dispatches, as handled, so
// that no message box waits for a user.
class KVErrorRecorder : public QObject
{
    Q_OBJECT

public:
    // The string form of connect() matches the signature by its text at run time, so
    // "ErrorObject*" must be spelled as in the signal's declaration. The connection ends with the
    // recorder, which is why resetting the pointer in cleanup() is enough to stop recording.
    KVErrorRecorder()
    {
        connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
                SLOT(record(ErrorObject*)));
    }
    // The three lists grow by one entry per error in the same step, so equal indexes describe the
    // same error.
    QList<int> codes;
    QList<int> sources;
    QStringList userTexts;

public slots:
    void record(ErrorObject* error)
    {
        codes.append(error->getErrorCode());
        sources.append(error->getSource());
        userTexts.append(error->getErrorUserMessage());
        // The values are copied out before this, because the error object is not kept beyond the
        // slot.
        error->setHandledBy(QStringLiteral("test"), QStringLiteral("record"), true);
    }
};

// Qt Test runs the private slots as tests. It calls a slot ending in "_data" first to fill the
// table of the test with the same name, and it treats initTestCase, init and cleanup as hooks, so
// renaming one of a pair breaks the link without a compile error.
class TestKVRestfulCommunicationService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void requestLine_data();
    void requestLine();
    void preDeleteBodyBytes();
    void createReply_data();
    void createReply();
    void childLessonTakesItsNewParentsId();
    void lessonWithUnknownParentIsAnError();
    void unexpectedPostAndPutStatusesAreErrors_data();
    void unexpectedPostAndPutStatusesAreErrors();
    void downloadReply_data();
    void downloadReply();
    void malformedReplyChangesNothing_data();
    void malformedReplyChangesNothing();
    void cardConflictsGoOnTheBlacklist();
    void historyWithoutExamGoesWithoutExamRef();
    void serverUserMessageIsShownAsText();
    void mediaUpdateReply_data();
    void mediaUpdateReply();
    void mediaDataDownload_data();
    void mediaDataDownload();
    void cloudExportPassesTheLastBytesOn();
    void imageUploadSendsItsBytes();
    void uploadOfAMissingFileIsRefused_data();
    void uploadOfAMissingFileIsRefused();
    void waitForSignalTimesOut();
    void latestLegalDocumentsReachTheLegalService();
    void serverAddressCheck_data();
    void serverAddressCheck();

private:
    // The default body is an empty JSON object, for replies whose content the test does not look
    // at.
    void routeOk(const QByteArray& method, const QByteArray& path, const QByteArray& body = "{}");
    bool waitForRequests(int count);
    KVLoopbackRequest lastRequest() const;
    int storeLesson(const QString& title, int parentId);

    // Held by pointer so that init() can build a new object for each row and cleanup() can choose
    // the order in which they go.
    std::unique_ptr<KVLoopbackServer> m_pServer;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVErrorRecorder> m_pErrors;
    std::unique_ptr<KVScriptedDialogPresenter> m_pDialogs;
};

void TestKVRestfulCommunicationService::initTestCase()
{
    // Installed before reloadSysId(), so that a reload asking for the platform identity gets the
    // fixed one and not that of the machine running the test.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QString()));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVCardSideForm::setConversionEnabled(false);
}

// Runs before each test and again before each data row. The client and the services are
// singletons, so whatever an earlier row changed in them has to be set back here.
void TestKVRestfulCommunicationService::init()
{
    // Comes first, because it would wipe anything the calls below write to the settings.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVUserSettingsService::setRegId(Anna, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(Anna);
    // Rows such as "user download: well formed" replace the name and the cloud id of the account,
    // so both are set again for the next row.
    KVCommunicationUserService::getInstance()->setAccountData(Anna, QStringLiteral("geheim"));
    KVCommunicationUserService::getInstance()->setUserCloudID(UserId);
    // malformedReplyChangesNothing() counts on this empty value: after a bad reply the
    // registration id must still be empty.
    KVCommunicationUserService::getInstance()->setRegistrationID(QString());
    m_pServer = std::make_unique<KVLoopbackServer>();
    // QVERIFY returns from init() on failure, so the client is not given the address of a server
    // that did not start.
    QVERIFY(m_pServer->start());
    // The address is asked for after start() and handed over for each row, since each row has a
    // server of its own.
    client()->setBaseUrl(m_pServer->url(QStringLiteral("/")).toString());
    // Bodies travel plain here, so the server can read them; encryption has
    // tests of its own.
    client()->setSecurityEnabled(false);
    // Drops what an earlier test may have left in the client's lists before the new database comes
    // into use.
    client()->clearAllLists();
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // Connected after the set-up above, so errors raised there do not count in the tests that
    // expect an exact number.
    m_pErrors = std::make_unique<KVErrorRecorder>();
    m_pDialogs = std::make_unique<KVScriptedDialogPresenter>();
}

// Takes the fixtures down in the reverse order of init(), so the server outlives the objects that
// watch the client.
void TestKVRestfulCommunicationService::cleanup()
{
    // Waits until no request is pending, because a late reply would otherwise reach a database or
    // recorder that is already gone. If the count does not drop to 0 in time, the macro returns,
    // and the fixtures stay until the next init() replaces them.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    m_pDialogs.reset();
    m_pErrors.reset();
    m_pDatabase.reset();
    m_pServer.reset();
}

void TestKVRestfulCommunicationService::routeOk(const QByteArray& method, const QByteArray& path,
                                                const QByteArray& body)
{
    m_pServer->route(method, path, KVLoopbackReply::ok(body, "application/json"));
}

// Spins the event loop for at most five seconds and returns as soon as enough requests have
// arrived. More than count also passes, so a test that forbids further requests compares
// requests().size() itself.
bool TestKVRestfulCommunicationService::waitForRequests(int count)
{
    return QTest::qWaitFor([&] { return m_pServer->requests().size() >= count; }, 5000);
}

// last() must not be called on an empty list, so without a request the result is a default one.
// The caller's comparison then fails with a readable message instead of a crash.
KVLoopbackRequest TestKVRestfulCommunicationService::lastRequest() const
{
    return m_pServer->requests().isEmpty() ? KVLoopbackRequest() : m_pServer->requests().last();
}

// Returns the local database id, or 0 when storing fails. The callers pass 0 as parentId for a
// top-level lesson. The lesson object ends here, so tests that need one create another and give it
// this id.
int TestKVRestfulCommunicationService::storeLesson(const QString& title, int parentId)
{
    KVLesson lesson;
    lesson.setTitle(title);
    return db()->storeLesson(&lesson, 1, parentId) ? lesson.getID() : 0;
}

// Each row pairs a client call with the request it must produce. In "query" an entry with an
// equals sign demands that value, so "mandant=" asks for a parameter that is present but empty,
// while a bare name would only ask for its presence. "noQuery" lists names that must be missing.
void TestKVRestfulCommunicationService::requestLine_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QStringList>("query");
    QTest::addColumn<QStringList>("noQuery");
    QTest::addColumn<QByteArray>("body");
    const QStringList none;
    QTest::newRow("ping") << Operation([](auto* c) { c->ping(); }) << QByteArray("GET") << QByteArray("/Ping")
                          << none << QStringList{"userID"} << QByteArray();
    // The plus sign has to arrive as a plus. Left unescaped in a query, it can be read as a blank.
    QTest::newRow("user id by name")
        << Operation([](auto* c) { c->loadUserIDByName(QStringLiteral("a+b@example.org")); }) << QByteArray("GET")
        << QByteArray("/User/UserID") << QStringList{"username=a+b@example.org"}
        << QStringList{"userID"} << QByteArray();
    QTest::newRow("log out") << Operation([](auto* c) { c->logOut(); }) << QByteArray("GET") << QByteArray("/logout")
                             << none << none << QByteArray();
    // These documents are asked for without naming a user or a device, which is why both ids must
    // be missing from the query.
    QTest::newRow("legal documents") << Operation([](auto* c) { c->getLatestLegalDocuments(); })
                                     << QByteArray("GET") << QByteArray("/User/LegalDocuments")
                                     << QStringList{"mandant="} << QStringList{"userID", "hardwareID"}
                                     << QByteArray();
    QTest::newRow("legal state") << Operation([](auto* c) { c->checkCurrentLegalConfirmation(3); })
                                 << QByteArray("GET") << userPath("Legal") << QStringList{"legalVersion=3"} << none
                                 << QByteArray();
    // The euro sign does not exist in Latin-1 and takes three bytes in UTF-8, the o umlaut takes
    // two. The expected body is thus 3 + 3 + 2 = 8 bytes long, and a conversion by another
    // encoding would show.
    QTest::newRow("password as UTF-8")
        << Operation([](auto* c) { c->updateUserpassword(QString::fromUtf8("neu€ö")); }) << QByteArray("PUT")
        << userPath("Password") << none << none << QString::fromUtf8("neu€ö").toUtf8();
    // The categories are static because the client gets pointers and the reply is handled after
    // the lambda has returned. Locals would be gone by then. The expected body is empty: this
    // request sends only how many ids are wanted.
    QTest::newRow("create three categories") << Operation([](auto* c) {
        static KVCategory a, b, d;
        c->createCategories({&a, &b, &d});
    }) << QByteArray("POST") << userPath("Category/create")
                                             << QStringList{"number=3"} << none << QByteArray();
    // An empty list still makes a request, with an empty JSON array as its body.
    QTest::newRow("empty update") << Operation([](auto* c) { c->updateCategoryList({}); }) << QByteArray("POST")
                                  << userPath("Category") << none << none << QByteArray("[]");
    QTest::newRow("config list") << Operation([](auto* c) { c->downloadConfigList(); }) << QByteArray("GET")
                                 << userPath("Config") << none << none << QByteArray();
    QTest::newRow("quota") << Operation([](auto* c) { c->getUserQuotaStatistic(); }) << QByteArray("GET")
                           << userPath("quota") << none << none << QByteArray();
}

void TestKVRestfulCommunicationService::requestLine()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QStringList, query);
    QFETCH(QStringList, noQuery);
    // A POST is answered with an array and the other methods with an object. Only the request
    // matters here, so the test does not look at what the client makes of the reply.
    routeOk(method, path, method == "POST" ? "[]" : "{}");
    operation(client());
    QVERIFY(waitForRequests(1));
    const KVLoopbackRequest request = lastRequest();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, path);
    for (const QString& pair : query) {
        // Splits at the first equals sign only: "legalVersion=3" gives the name "legalVersion" and
        // the value "3", and a value with a further equals sign would stay whole.
        const QString name = pair.section(QLatin1Char('='), 0, 0);
        // Presence is checked apart from the value, because a missing parameter and an empty one
        // could look alike in the comparison below.
        QVERIFY2(request.hasQueryValue(name), qPrintable(name));
        if (pair.contains(QLatin1Char('=')))
            QCOMPARE(request.queryValue(name), pair.section(QLatin1Char('='), 1));
    }
    for (const QString& name : noQuery)
        QVERIFY2(!request.hasQueryValue(name), qPrintable(name));
    QTEST(request.body, "body");
    // Checks both directions at once: the header must be missing in the "legal documents" row and
    // present in the others. Wrapping the tag in QByteArray makes this a comparison of text and
    // not of pointers.
    QCOMPARE(request.headers.value("hardwareid").isEmpty(), QTest::currentDataTag() == QByteArray("legal documents"));
}

// Compares the body byte by byte, blanks included, so a change in how the JSON is put together
// fails here even if it would parse to the same value.
void TestKVRestfulCommunicationService::preDeleteBodyBytes()
{
    routeOk("POST", userPath("SyncPreDelete/"));
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalObjectsSuccessfullyPreDeleted);
    KVDeletedSyncObjectsMap deleted;
    // Inserted before the categories, yet expected after them in the body: the order follows the
    // keys and not the insertion. The empty list has to stay in as "lessons":[].
    deleted.insert(QStringLiteral("lessons"), {});
    // The second entry gives no modification time and must go out with "lastModified": 0.
    deleted.insert(QStringLiteral("categories"), {{5, 1000}, {6}});
    client()->predeleteObjectsOnServer(deleted);
    QVERIFY(done.wait());
    QCOMPARE(lastRequest().body, QByteArray(R"({"categories":[{"cloudID": 5,"lastModified": 1000},)"
                                            R"({"cloudID": 6,"lastModified": 0}],"lessons":[]})"));
}

// Ids are taken all or none. In "[5,0,7]" the first and third would be usable, but the zero spoils
// the reply and the three categories stay at 0. A surplus is harmless: of "[10, 11, 12, 13]" the
// first three are used and 13 is dropped.
void TestKVRestfulCommunicationService::createReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<qint64>>("cloudIds");
    QTest::addColumn<bool>("updated");
    QTest::newRow("one id each") << QByteArray("[10,11,12]") << QList<qint64>{10, 11, 12} << true;
    QTest::newRow("surplus ids ignored") << QByteArray("[10, 11, 12, 13]") << QList<qint64>{10, 11, 12} << true;
    QTest::newRow("fewer ids") << QByteArray("[5,6]") << QList<qint64>{0, 0, 0} << false;
    QTest::newRow("no ids") << QByteArray("[]") << QList<qint64>{0, 0, 0} << false;
    QTest::newRow("not a number") << QByteArray(R"([5,"x",7])") << QList<qint64>{0, 0, 0} << false;
    QTest::newRow("zero") << QByteArray("[5,0,7]") << QList<qint64>{0, 0, 0} << false;
    QTest::newRow("no array") << QByteArray("5,6,7") << QList<qint64>{0, 0, 0} << false;
}

// Creating takes two requests. The first only fetches ids, answered with 201, and once these are
// assigned the client posts the categories themselves to "Category". An unusable id list must stop
// it after the first.
void TestKVRestfulCommunicationService::createReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<qint64>, cloudIds);
    QFETCH(bool, updated);
    m_pServer->route("POST", userPath("Category/create"), KVLoopbackReply::status(201, reply));
    routeOk("POST", userPath("Category"), "");
    // Owns the categories, since the list passed to the client holds plain pointers. They are
    // freed even when a failing check leaves the test early.
    QList<std::shared_ptr<KVCategory>> owned;
    KVCategoryList categories;
    for (const QString& title : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        owned.append(std::make_shared<KVCategory>());
        owned.last()->setTitle(title);
        // Stored first so that each category has a local id, which the SELECT at the end uses to
        // find its row.
        QVERIFY(db()->storeCategory(owned.last().get(), 1));
        categories.append(owned.last().get());
    }
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalCategoriesCreatedOrUpdated);
    client()->createCategories(categories);
    if (updated) {
        QVERIFY(done.wait());
        // The signal must hand back the same pointers in the same order, not copies.
        QCOMPARE(done.first().first().value<KVCategoryList>(), categories);
        const KVLoopbackRequest update = lastRequest();
        QCOMPARE(update.path, userPath("Category"));
        // objectName is a property that QObject brings along. It must not slip into the JSON when
        // properties are written out.
        QVERIFY(!update.body.contains("objectName"));
        QVERIFY(update.body.contains("\"cloudID\": 10"));
    } else {
        QTRY_COMPARE(m_pErrors->codes.size(), 1);
        // The recorded code is the HTTP status of the reply, so it reads 201 although the body was
        // the cause.
        QCOMPARE(m_pErrors->codes.first(), 201);
        // Only the create request was sent, so no category reached the server with a missing id.
        QCOMPARE(m_pServer->requests().size(), 1);
        QCOMPARE(done.count(), 0);
    }
    // Object and database row must agree, in success and in failure. A NULL column reads as 0
    // here, so a category that got no id matches whether the column is NULL or 0.
    for (int index = 0; index < categories.size(); ++index) {
        QCOMPARE(categories.at(index)->getCategoryCloudID(), cloudIds.at(index));
        const QVariant stored = m_pDatabase->scalar(
            QStringLiteral("SELECT cloudID FROM KVCategory WHERE id = %1").arg(categories.at(index)->getID()));
        QCOMPARE(stored.toLongLong(), cloudIds.at(index));
    }
}

// Parent and child are created in one call, so the parent's cloud id is unknown until the reply
// arrives. "[40,41]" is assigned in list order, 40 to the parent and 41 to the child, and the
// child's reference must then be filled with 40 before the update goes out.
void TestKVRestfulCommunicationService::childLessonTakesItsNewParentsId()
{
    const int parentId = storeLesson(QStringLiteral("Eltern"), 0);
    const int childId = storeLesson(QStringLiteral("Kind"), parentId);
    KVLesson parent;
    parent.setID(parentId);
    KVLesson child;
    child.setID(childId);
    // Links the child by the parent's local id. The cloud id is what the client has to find out.
    child.setParentlessonForeignkey(parentId);
    m_pServer->route("POST", userPath("Lesson/create"), KVLoopbackReply::status(201, "[40,41]"));
    routeOk("POST", userPath("Lesson"), "");
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalLessonsCreatedOrUpdated);
    client()->createLessons({&parent, &child});
    QVERIFY(done.wait());
    QCOMPARE(child.getParentLessonCloudID(), 40);
    // The array follows the order of the list, so index 0 is the parent and index 1 the child. An
    // unreadable body would pass the check for the missing "parent_ref", but it fails the
    // comparison with 40 that follows.
    const QJsonDocument update = QJsonDocument::fromJson(lastRequest().body);
    // A top-level lesson goes without "parent_ref".
    QVERIFY(!update[0].toObject()["lesson"].toObject().contains("parent_ref"));
    QCOMPARE(update[1].toObject()["lesson"].toObject()["parent_ref"].toInt(), 40);
    QCOMPARE(m_pDatabase->scalar(QStringLiteral("SELECT cloudID FROM KVLesson WHERE id = %1").arg(childId)).toInt(),
             41);
}

void TestKVRestfulCommunicationService::lessonWithUnknownParentIsAnError()
{
    // The parent was never uploaded: it has no cloud id the server knows.
    const int parentId = storeLesson(QStringLiteral("Eltern ohne Server"), 0);
    const int childId = storeLesson(QStringLiteral("Kind"), parentId);
    KVLesson child;
    child.setID(childId);
    child.setParentlessonForeignkey(parentId);
    // The reply is well formed and has the one id asked for, so the error can only come from the
    // parent.
    m_pServer->route("POST", userPath("Lesson/create"), KVLoopbackReply::status(201, "[41]"));
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalLessonsCreatedOrUpdated);
    client()->createLessons({&child});
    QTRY_COMPARE(m_pErrors->codes.size(), 1);
    QCOMPARE(done.count(), 0);
    // No update follows, so the server never gets a lesson whose parent it cannot resolve.
    QCOMPARE(m_pServer->requests().size(), 1);
    // The new id must not be kept either. A NULL column reads as 0 and passes.
    QVERIFY(m_pDatabase->scalar(QStringLiteral("SELECT cloudID FROM KVLesson WHERE id = %1").arg(childId)).toLongLong()
            != 41);
}

// The statuses all lie in the 2xx range, so a client that only looked for failure codes would take
// them for success.
void TestKVRestfulCommunicationService::unexpectedPostAndPutStatusesAreErrors_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("POST 204") << Operation([](auto* c) { c->updateConfigValuesOfKey({}); }) << QByteArray("POST")
                              << userPath("Config") << 204;
    QTest::newRow("POST 202") << Operation([](auto* c) { c->updateStatisticsList({}); }) << QByteArray("POST")
                              << userPath("FileCard/Statistics") << 202;
    QTest::newRow("PUT 204") << Operation([](auto* c) { c->confirmUserForLegals(); }) << QByteArray("PUT")
                             << userPath("LegalConfirmation") << 204;
    QTest::newRow("PUT 201") << Operation([](auto* c) { c->updateUserpassword(QStringLiteral("x")); })
                             << QByteArray("PUT") << userPath("Password") << 201;
}

void TestKVRestfulCommunicationService::unexpectedPostAndPutStatusesAreErrors()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    m_pServer->route(method, path, KVLoopbackReply::status(status));
    operation(client());
    // Compares the whole list, so there must be exactly one error and it must carry the status the
    // server sent.
    QTRY_COMPARE(m_pErrors->codes, QList<int>{status});
}

// The last three columns are counts, and in each row exactly one of them is 1. An empty array is a
// valid answer and gives a list, while an empty body is no JSON and gives an error.
void TestKVRestfulCommunicationService::downloadReply_data()
{
    QTest::addColumn<KVLoopbackReply>("reply");
    QTest::addColumn<int>("lists");
    QTest::addColumn<int>("notModified");
    QTest::addColumn<int>("errors");
    QTest::newRow("two categories") << KVLoopbackReply::ok(R"([{"category":{"title":"A"}},{"category":{}}])")
                                    << 1 << 0 << 0;
    QTest::newRow("nothing changed") << KVLoopbackReply::ok("[]") << 1 << 0 << 0;
    // A 304 is not an error: it is reported through a signal of its own on the error service, and
    // no list follows.
    QTest::newRow("bare 304") << KVLoopbackReply::status(304) << 0 << 1 << 0;
    QTest::newRow("not JSON") << KVLoopbackReply::ok("<html>busy</html>") << 0 << 0 << 1;
    QTest::newRow("empty body") << KVLoopbackReply::ok("") << 0 << 0 << 1;
}

void TestKVRestfulCommunicationService::downloadReply()
{
    QFETCH(KVLoopbackReply, reply);
    m_pServer->route("GET", userPath("Category"), reply);
    QSignalSpy lists(client(), &KVRestfulCommunicationService::signalCategoriesModifiedDownloaded);
    QSignalSpy notModified(KVErrorService::getInstance(), &KVErrorService::signalContentNotModified);
    // The time goes out as plain milliseconds since the epoch, so 250 must appear as "250" in the
    // header and not as an HTTP date.
    client()->downloadCategoryListOnlyModified(QDateTime::fromMSecsSinceEpoch(250, Qt::UTC));
    QVERIFY(waitForRequests(1));
    // Waits for whichever of the three outcomes comes first. Waiting for the expected one alone
    // would turn a wrong outcome into a mere timeout.
    QTRY_VERIFY(lists.count() + notModified.count() + m_pErrors->codes.size() > 0);
    QTEST(int(lists.count()), "lists");
    QTEST(int(notModified.count()), "notModified");
    QTEST(int(m_pErrors->codes.size()), "errors");
    QCOMPARE(lastRequest().headers.value("if-modified-since"), QByteArray("250"));
    // The downloaded categories belong to the receiver of the signal, so the test has to delete
    // them.
    if (lists.count() == 1)
        qDeleteAll(lists.first().first().value<KVCategoryList>());
}

namespace {

// One operation whose reply the program keeps as a value, and the account
// after its well-formed reply.
struct ValueReply
{
    // Rows are written as brace lists in the order of these fields, so moving a field shifts the
    // values in all of them. Together with the kind of reply the name forms the row's tag.
    const char* name;
    Operation operation;
    QByteArray path;
    // Kept as the text made by SIGNAL(), because signals with different parameters then fit in one
    // list and can be given to QSignalSpy.
    const char* signal;
    QByteArray wellFormed;
    // Holds for the well-formed reply only. The malformed rows expect Anna and UserId instead.
    QString email;
    QString userId;
    // Malformed bodies of this reply's own kind.
    QList<QPair<const char*, QByteArray>> ownMalformed;
    // The defaults fit the downloads. Only the registration overrides them, with POST and 201.
    QByteArray method = "GET";
    int status = 200;
};

} // namespace

// Multiplies a short list of operations into many rows. Each gets a well-formed, a truncated and
// four commonly malformed replies plus those of its own: "ping" with two of its own makes 1 + 1 +
// 4 + 2 = 8 rows.
void TestKVRestfulCommunicationService::malformedReplyChangesNothing_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<KVLoopbackReply>("reply");
    QTest::addColumn<bool>("wellFormed");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("userId");
    const QString bert = QStringLiteral("bert@example.org");
    const QList<ValueReply> replies{
        {"ping", Operation([](auto* c) { c->ping(); }), "/Ping", SIGNAL(signalServerTimeUTCReceived(QDateTime)),
         R"({"current_time": 1734000000000})", Anna, UserId,
         {{"text where a number is due", R"({"current_time": "1734000000000"})"},
          {"negative time", R"({"current_time": -1})"}}},
        {"user id", Operation([](auto* c) { c->loadUserIDByName(Anna); }), "/User/UserID",
         SIGNAL(signalUserIDDownloaded()), R"({"userID": 42})", Anna, "42",
         {{"id that is no whole number", R"({"userID": 4.5})"},
          {"id with a path in it", R"({"userID": "../42"})"},
          {"empty id", R"({"userID": ""})"}}},
        {"user download", Operation([](auto* c) { c->downloadUser(); }), "/User/17",
         SIGNAL(signalUserDownloaded()), R"({"user": {"username": "bert@example.org", "userID": 42}})", bert, "42",
         {{"number where a text is due", R"({"user": {"username": 42, "userID": 42}})"},
          {"no user id", R"({"user": {"username": "bert@example.org"}})"}}},
        {"name by cookie", Operation([](auto* c) { c->loadUserNameByCookie(); }), "/User/username",
         SIGNAL(signalUserNameDownloaded()), "bert@example.org", bert, UserId,
         {{"number where a text is due", "42"},
          {"line feed at the end", "bert@example.org\n"},
          {"blank", "bert @example.org"},
          {"control character", "bert\x07@example.org"},
          {"no at sign", "bert.example.org"},
          {"domain without a dot", "bert@example"},
          {"quoted", "\"bert@example.org\""}}},
        {"registration", Operation([](auto* c) {
             // An account without data is enough, because the row is about the reply.
             KVServerAccountData account;
             c->registerUser(account);
         }),
         "/User/", SIGNAL(signalRegistrationSuccessful()), R"({"userID": 42, "token": "f00d-1"})", Anna, "42",
         {{"no token", R"({"userID": 42})"},
          {"token that is no text", R"({"userID": 42, "token": true})"},
          {"token with a path in it", R"({"userID": 42, "token": "../x"})"},
          {"no user id", R"({"token": "f00d-1"})"},
          {"id with a path in it", R"({"userID": "../42", "token": "f00d-1"})"}},
         "POST", 201},
        {"registration id", Operation([](auto* c) { c->downloadUserRegistrationID(); }), userPath("RegID"),
         SIGNAL(signalUserRegistrationIDDownloaded()), R"({"regID": "reg-1"})", Anna, UserId,
         {{"empty id", R"({"regID": ""})"},
          {"number where a text is due", R"({"regID": 7})"},
          {"id with a path in it", R"({"regID": "../reg"})"},
          {"blank in it", R"({"regID": "reg 1"})"}}},
    };
    for (const ValueReply& reply : replies) {
        // Takes the answer by value, since its status is replaced by the one the operation
        // expects. The error then comes from the body and not from the status. The tag reads like
        // "ping: truncated".
        const auto row = [&](const char* kind, KVLoopbackReply answer, bool wellFormed) {
            answer.statusCode = reply.status;
            QTest::addRow("%s: %s", reply.name, kind)
                << reply.operation << reply.method << reply.path << QByteArray(reply.signal) << answer << wellFormed
                << (wellFormed ? reply.email : Anna) << (wellFormed ? reply.userId : UserId);
        };
        const auto malformed = [&](const char* kind, const QByteArray& body) {
            row(kind, KVLoopbackReply::ok(body, "application/json"), false);
        };
        row("well formed", KVLoopbackReply::ok(reply.wellFormed, "application/json"), true);
        // Carries the well-formed body but breaks off while sending it, so the part received must
        // not be taken for the value.
        row("truncated", KVLoopbackReply::ok(reply.wellFormed, "application/json",
                                             KVLoopbackReply::TruncatedWithoutLength), false);
        malformed("empty", QByteArray());
        malformed("[]", "[]");
        malformed("{}", "{}");
        malformed("HTML", "<html><body><h1>Wartung</h1></body></html>");
        for (const auto& own : reply.ownMalformed)
            malformed(own.first, own.second);
    }
}

// A reply that is not the value it should be is an error of its own kind, and
// the value it would have set stays as it was.
void TestKVRestfulCommunicationService::malformedReplyChangesNothing()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, signal);
    QFETCH(KVLoopbackReply, reply);
    QFETCH(bool, wellFormed);
    m_pServer->route(method, path, reply);
    // The spy takes the signal as text here, since it comes from the table and differs from row to
    // row.
    QSignalSpy value(client(), signal.constData());
    operation(client());
    QTRY_VERIFY(value.count() + m_pErrors->codes.size() > 0);
    QCOMPARE(value.count(), wellFormed ? 1 : 0);
    // Exactly one error with the source for malformed replies, or none at all. Any other source,
    // such as one for a network failure, does not pass.
    QCOMPARE(m_pErrors->sources, wellFormed ? QList<int>() : QList<int>{KVErrorObj::SourceMalformedReply});
    // The user sees a general text and nothing of the reply's content. first() is valid here
    // because the comparison above proved that there is an error.
    if (!wellFormed)
        QCOMPARE(m_pErrors->userTexts.first(), KVLanguageText::ui(KVTextId::UnreadableReply));
    // The time stays in UTC milliseconds from the JSON to the signal, so the number from the body
    // must come back unchanged.
    if (wellFormed && signal.contains("signalServerTimeUTCReceived"))
        QCOMPARE(value.first().first().toDateTime().toMSecsSinceEpoch(), 1734000000000LL);
    KVCommunicationUserService* account = KVCommunicationUserService::getInstance();
    QTEST(account->getEmail(), "email");
    QTEST(account->getUserCloudID(), "userId");
    // Only one operation sets this value, so it has no column. The empty text expected after a
    // malformed reply is what init() put there.
    if (signal.contains("signalUserRegistrationIDDownloaded"))
        QCOMPARE(account->getRegistrationID(), wellFormed ? QStringLiteral("reg-1") : QString());
}

void TestKVRestfulCommunicationService::cardConflictsGoOnTheBlacklist()
{
    const int lessonId = storeLesson(QStringLiteral("Karten"), 0);
    KVFileCard first;
    first.setFilecardCloudID(11);
    KVFileCard second;
    second.setFilecardCloudID(12);
    QVERIFY(db()->storeFilecard(&first, lessonId));
    QVERIFY(db()->storeFilecard(&second, lessonId));
    // The server took one card and refused the one with cloud id 12, which belongs to the second
    // card.
    routeOk("POST", userPath("FileCard"), R"({"updated": 1, "kv1conflict": 1, "kv1conflictIds": [12]})");
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalFilecardsCreatedOrUpdated);
    client()->updateFilecardList({&first, &second});
    QVERIFY(done.wait());
    // A conflict does not fail the request: the signal still carries both cards, the refused one
    // included.
    QCOMPARE(done.first().first().value<KVFilecardList>(), (KVFilecardList{&first, &second}));
    // The refused card and its details go on the blacklist.
    QVERIFY(m_pDatabase->scalar(QStringLiteral("SELECT COUNT(*) FROM KVSyncBlacklist")).toInt() > 0);
}

// A missing exam must leave the key out altogether, where a 0 would point to an exam. Entry 0 has
// none and goes without "exam_ref", entry 1 sends 44.
void TestKVRestfulCommunicationService::historyWithoutExamGoesWithoutExamRef()
{
    KVLearningHistory plain;
    KVLearningHistory exam;
    exam.setExam(44);
    routeOk("POST", userPath("History/"), "");
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalLearningHistoryListUpdated);
    client()->updateLearningHistoryList({&plain, &exam});
    QVERIFY(done.wait());
    const QJsonDocument body = QJsonDocument::fromJson(lastRequest().body);
    QVERIFY(!body[0].toObject()["history"].toObject().contains("exam_ref"));
    QCOMPARE(body[1].toObject()["history"].toObject()["exam_ref"].toInt(), 44);
}

// The message comes from the server and may contain markup. It has to be escaped before it is
// shown, so "<b>" turns into "&lt;b&gt;" and the dialog displays the tag as text.
void TestKVRestfulCommunicationService::serverUserMessageIsShownAsText()
{
    m_pServer->route("GET", userPath("quota"),
                     KVLoopbackReply::status(500, R"({"error":{"message":"QUOTA_EXCEEDED","reference":"r",)"
                                                  R"("code":500,"user_message":"<b>Voll</b> & mehr"}})"));
    client()->getUserQuotaStatistic();
    QTRY_VERIFY(!m_pDialogs->presented().isEmpty());
    const auto shown = m_pDialogs->presented().first();
    QVERIFY2(shown.text.contains(QStringLiteral("&lt;b&gt;Voll&lt;/b&gt; &amp; mehr")), qPrintable(shown.text));
}

// The reply lists the cloud ids the server confirms. An empty array is a valid answer that
// confirms none, whereas "1,2" without brackets is an error.
void TestKVRestfulCommunicationService::mediaUpdateReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("confirmed");
    QTest::addColumn<int>("errors");
    QTest::newRow("both, with blanks") << QByteArray("[1, 2]") << 2 << 0;
    QTest::newRow("first only") << QByteArray("[1]") << 1 << 0;
    QTest::newRow("none") << QByteArray("[]") << 0 << 0;
    QTest::newRow("unreadable") << QByteArray("1,2") << 0 << 1;
}

void TestKVRestfulCommunicationService::mediaUpdateReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, confirmed);
    routeOk("POST", userPath("Media"), reply);
    // Created with new because the client deletes the media that are not confirmed. An object on
    // the stack would be freed twice.
    auto* first = new KVMedia;
    first->setMediaCloudID(1);
    // Only the first medium belongs to a card, so the two cover both cases of the references
    // checked below.
    first->setFKFilecard(5);
    auto* second = new KVMedia;
    second->setMediaCloudID(2);
    // Turns null when the medium is deleted, so its fate can be checked without touching freed
    // memory.
    QPointer<KVMedia> secondAlive(second);
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalMediaUpdatedOrCreated);
    client()->updateMediaList({first, second});
    QVERIFY(waitForRequests(1));
    QTRY_VERIFY(done.count() + m_pErrors->codes.size() > 0);
    QTEST(int(m_pErrors->codes.size()), "errors");
    const QJsonDocument body = QJsonDocument::fromJson(lastRequest().body);
    // A medium of a card but no lesson goes without "lesson_ref", one of no card without "card_ref".
    QVERIFY(!body[0].toObject()["media"].toObject().contains("lesson_ref"));
    QVERIFY(body[0].toObject()["media"].toObject().contains("card_ref"));
    QVERIFY(!body[1].toObject()["media"].toObject().contains("card_ref"));
    // The media the server did not confirm are gone.
    QCOMPARE(bool(secondAlive), confirmed == 2);
    // The media in the signal are still alive and belong to the test, which deletes them after
    // counting.
    if (done.count() == 1) {
        const KVMediaList list = done.first().first().value<KVMediaList>();
        QTEST(int(list.size()), "confirmed");
        qDeleteAll(list);
    }
}

// A block size of 0 asks for the medium in one piece, any parts then being wrong.
void TestKVRestfulCommunicationService::mediaDataDownload_data()
{
    QTest::addColumn<qlonglong>("blockSize");
    QTest::addColumn<bool>("inChunks");
    QTest::newRow("whole") << 0LL << false;
    QTest::newRow("in blocks") << 16384LL << true;
}

void TestKVRestfulCommunicationService::mediaDataDownload()
{
    QFETCH(qlonglong, blockSize);
    QFETCH(bool, inChunks);
    QByteArray medium(100000, Qt::Uninitialized);
    // Since 7 and 256 have no common factor, the pattern runs through all 256 byte values, zero
    // included, before it repeats. Handling the data as text or stopping at a zero byte would
    // show.
    for (int index = 0; index < medium.size(); ++index)
        medium[index] = char(index * 7);
    m_pServer->route("GET", userPath("Media/9/data"),
                     KVLoopbackReply::ok(medium, "application/octet-stream", KVLoopbackReply::Chunked));
    QSignalSpy parts(client(), &KVRestfulCommunicationService::signalMediaPartDownloaded);
    QSignalSpy end(client(), &KVRestfulCommunicationService::signalSingleMediaDownloadedAsOctet);
    client()->downloadMediaEntityAsOctet(9, blockSize);
    QVERIFY(end.wait());
    QByteArray received;
    // In blocks, the parts come first and the closing signal brings the remaining bytes, so
    // joining them in this order must give the medium. As a whole, there are no parts and the
    // closing signal has everything.
    for (const QList<QVariant>& part : qAsConst(parts))
        received += part.first().toByteArray();
    received += end.first().first().toByteArray();
    QCOMPARE(received, medium);
    QCOMPARE(parts.isEmpty(), !inChunks);
    // The parameter is left out altogether for a whole download, not sent as 0.
    QCOMPARE(lastRequest().hasQueryValue(QStringLiteral("writeblocksize")), inChunks);
}

// Unlike the media download, the closing signal is not read for data here, so the bytes left at
// the end have to come as a part before it.
void TestKVRestfulCommunicationService::cloudExportPassesTheLastBytesOn()
{
    const QByteArray file(50000, 'x');
    m_pServer->route("GET", "/User/Export/byLessonId/8", KVLoopbackReply::ok(file));
    QSignalSpy parts(client(), &KVRestfulCommunicationService::signalCloudExportPartDownloaded);
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalCloudExportDone);
    client()->cloudExportLesson(8, 0);
    QVERIFY(done.wait());
    QByteArray received;
    for (const QList<QVariant>& part : qAsConst(parts))
        received += part.first().toByteArray();
    // Comparing sizes is enough to find lost bytes, because the content is a single repeated
    // character.
    QCOMPARE(received.size(), file.size());
    // Here the parameter must be present but empty. The value alone could not show this, since a
    // null and an empty QString compare equal.
    QVERIFY(lastRequest().hasQueryValue(QStringLiteral("writeblocksize")));
    QCOMPARE(lastRequest().queryValue(QStringLiteral("writeblocksize")), QString());
}

void TestKVRestfulCommunicationService::imageUploadSendsItsBytes()
{
    m_pServer->route("PUT", userPath("Media/9/data"), KVLoopbackReply::ok(QByteArray()));
    // A local object will do, because it lives until the wait below has ended and the client hands
    // back the same pointer.
    KVMedia image;
    image.setMediaCloudID(9);
    image.setType(KVConnection::KVMediaTypeImage);
    // An image is sent from the bytes held in the object, so no file is needed.
    image.setData(QByteArray("PNG bytes"));
    QSignalSpy done(client(), &KVRestfulCommunicationService::signalSingleMediaUpdated);
    client()->updateMediaEntityAsOctet(&image);
    QVERIFY(done.wait());
    QCOMPARE(done.first().first().value<KVMedia*>(), &image);
    QCOMPARE(lastRequest().body, QByteArray("PNG bytes"));
    QCOMPARE(lastRequest().headers.value("requestfunctionidentifier"), QByteArray("31"));
}

// Both types take their bytes from a file and not from the object. The column is an int, which
// needs no meta type declaration, and the test casts it back.
void TestKVRestfulCommunicationService::uploadOfAMissingFileIsRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("attachment") << int(KVConnection::KVMediaTypeAttachment);
    QTest::newRow("audio") << int(KVConnection::KVMediaTypeAudio);
}

// Nothing half-sent: the request does not go out without its file.
void TestKVRestfulCommunicationService::uploadOfAMissingFileIsRefused()
{
    // No route is scripted and the medium names no file, so the error has to arise before anything
    // is sent. The request count of 0 proves that it did.
    QFETCH(int, type);
    KVMedia medium;
    medium.setMediaCloudID(9);
    medium.setType(KVConnection::KVMediaType(type));
    client()->updateMediaEntityAsOctet(&medium);
    QTRY_COMPARE(m_pErrors->codes.size(), 1);
    QCOMPARE(m_pServer->requests().size(), 0);
}

// The limit is far from the timer in both cases: 20 ms against a signal after 200 ms gives false,
// and 2000 ms against one after 10 ms gives true. The wide gaps keep a slow machine from turning
// the result round. A timer cannot fire before the wait listens, because no event loop runs in
// between.
void TestKVRestfulCommunicationService::waitForSignalTimesOut()
{
    QTimer late;
    late.setSingleShot(true);
    late.start(200);
    QVERIFY(!KVRestfulCommunicationService::waitForSignal(&late, SIGNAL(timeout()), 20));
    QTimer soon;
    soon.setSingleShot(true);
    soon.start(10);
    QVERIFY(KVRestfulCommunicationService::waitForSignal(&soon, SIGNAL(timeout()), 2000));
}

// The three states differ in what the server does: "running" has a route for the request,
// "refusing" listens but has none, and "stopped" no longer listens.
void TestKVRestfulCommunicationService::serverAddressCheck_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("answered");
    QTest::newRow("running") << "running" << true;
    QTest::newRow("refusing") << "refusing" << false;
    QTest::newRow("stopped") << "stopped" << false;
}

void TestKVRestfulCommunicationService::serverAddressCheck()
{
    QFETCH(QString, server);
    if (server == QLatin1String("running"))
        routeOk("GET", "/User/UserID", R"({"userID": 17})");
    // Closed only now, after init() gave its address to the client, so the request goes to a port
    // where nobody answers.
    if (server == QLatin1String("stopped"))
        m_pServer->close();
    KVCheckServerURLService check;
    QTEST(check.check(Anna, 5000), "answered");
    // The check leaves no connection behind: a later answer changes nothing.
    QVERIFY(!QObject::disconnect(client(), SIGNAL(signalUserIDDownloaded()), &check, SLOT(slotUserIDDownloaded())));
    m_pErrors->codes.clear();
}

// Follows the documents past the client: by the time its signal has been seen, the legal service
// must already hold the text. The reply has only a "de" entry, which fits the program language
// "DE" set in init().
void TestKVRestfulCommunicationService::latestLegalDocumentsReachTheLegalService()
{
    routeOk("GET", "/User/LegalDocuments", R"({"terms_and_conditions": {"de": "AGB neu"}})");
    QSignalSpy loaded(client(), &KVRestfulCommunicationService::signalLatestLegalDocumentsLoaded);
    client()->getLatestLegalDocuments();
    QVERIFY(loaded.wait());
    QCOMPARE(KVLegalDocumentService::instance()->getLegalDocumentFromInternalStorage(
                 KVConnection::KVLegalDocumentTypeTermsAndConditions),
             QStringLiteral("AGB neu"));
}

// The .moc include after this is needed because classes with Q_OBJECT are defined in this source
// file itself. Without it their meta objects would be missing at link time.
KV_TEST_MAIN(TestKVRestfulCommunicationService)
#include "tst_kvrestfulcommunicationservice.moc"
