/*
 * Drives the application's REST client against a server program running on the loopback interface
 * and checks both ends of the exchange. The tests are table-driven: a row carries an operation as
 * a function object plus the signal that must answer it, and the test body runs the operation,
 * waits, then compares the signal's arguments, the logged request or the objects the server holds.
 * Client, error service and server process are shared by the whole run, so init() gives a row a
 * new account, a new database, a new error recorder and an empty request log. Further tests set
 * refusals, limits or transport faults on the server first and then expect a recorded error, a
 * blacklist entry or a time-out.
 */
#include <functional>
#include <memory>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "KVAnswerStatistics.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVConfig.h"
#include "KVDatabase.h"
#include "KVDeviceEntity.h"
#include "KVErrorService.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLanguageText.h"
#include "KVLogCapture.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerAccountData.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "texts/network-settings.h"

using Operation = std::function<void(KVRestfulCommunicationService*)>;
using Check = std::function<void(const QList<QVariant>& arguments)>;
// QTest::addColumn and QFETCH carry values through the meta type system, so a std::function type
// must be declared to it before it can be a table column.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Check)

namespace {
// Contains two characters outside ASCII, so the password comparison in the "account record" row
// also fails if text encoding is damaged on the way.
const QString Password = QStringLiteral("pass\u00A7w\u00F6rd");
// Given to the account at sign-in and expected back unchanged by the "registration id" row.
const QString RegistrationId = QStringLiteral("registration-rest");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// What the operations hand to the client lives until the test ends.
QObject* owner()
{
    // Created on first use and kept for the rest of the run, so records made by different rows all
    // hang on the same parent.
    static QObject* objects = nullptr;
    if (!objects)
        objects = new QObject;
    return objects;
}

// Creates a record as a child of owner() instead of as a local. The operations return as soon as
// the request is started, and the client may go on using the pointer or reference it was given.
// Record needs a constructor that takes the parent object.
template <typename Record> Record* record()
{
    return new Record(owner());
}

// Asks the service anew on each call, because the id changes during a row: "user id by name"
// empties it and waits for the client to fill it again.
QString userId()
{
    return KVCommunicationUserService::getInstance()->getUserCloudID();
}

// For rows where the arrival of the signal and the logged request are all there is to compare.
const Check NoCheck = [](const QList<QVariant>&) {};

// The running program and the row's account, for the operations that reserve ids first.
KVLoopbackServerProcess* g_server = nullptr;
// Set by init(). Qt Test calls a _data function before init() runs for its first row, so the
// address is unknown while the table is built. The operations therefore read it from here when
// they run, not when they are created.
QString g_email;

// Creates an object of the type without content on the server and returns its cloud id. An upload
// that carries this id fills the reserved object, which is why the upload test still expects
// exactly one stored object afterwards.
qint64 reserved(const QString& type)
{
    return g_server->seedObject(g_email, type);
}

// The list holds the same pointer, not a copy, so comparing two such lists compares object
// identity.
template <typename Record> QList<Record*> one(Record* object)
{
    return QList<Record*>{object};
}
}

// Records the error objects the error service dispatches, as handled, so
// that no message box waits for a user.
class KVRestErrorRecorder : public QObject
{
    Q_OBJECT

public:
    // The connection belongs to this object and ends with it, so a recorder that has been reset
    // hears nothing of later rows. The SIGNAL and SLOT texts are matched at run time: renaming the
    // slot or changing its parameter would still compile, but nothing would be recorded.
    KVRestErrorRecorder()
    {
        connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
                SLOT(record(ErrorObject*)));
    }
    // The three lists grow together in record(), so the same index in each describes the same
    // error. Tests compare whole lists, which also catches a second, unexpected error.
    QStringList messages;
    QList<int> codes;
    QList<int> sources;

public slots:
    // Copies the values out, so the tests don't need the error object after the slot returns.
    // Marking it as handled comes last but still inside the slot, before an emitter on the same
    // thread continues.
    void record(ErrorObject* error)
    {
        messages.append(error->getMessage());
        codes.append(error->getErrorCode());
        sources.append(error->getSource());
        error->setHandledBy(QStringLiteral("test"), QStringLiteral("record"), true);
    }
};

// The REST client's operations against the loopback program, bodies
// encrypted as in use: the request as the server logged it and the signal
// with its arguments.
class TestKVRestAgainstServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void accountOperation_data();
    void accountOperation();
    void downloadReadsWhatTheServerHolds_data();
    void downloadReadsWhatTheServerHolds();
    void uploadReachesTheServer_data();
    void uploadReachesTheServer();
    void refusedCardIsBlacklistedAndStillReported();
    void limitsStopUploads_data();
    void limitsStopUploads();
    void refusedValidationIsAnError();
    void registrationTokenConfirmsTheAddress();
    void stalledServerEndsTheRequest_data();
    void stalledServerEndsTheRequest();

private:
    // Runs the operation and waits for the signal; its arguments.
    QList<QVariant> run(const Operation& operation, const QByteArray& signal);
    QJsonObject firstRequest();
    qint64 seed(const QString& type, const QString& wrapper, const QJsonObject& members);

    // One process serves the whole run. Settings made without an account, such as the refusal
    // list, therefore outlast a row, while settings made for an address end with that row's
    // account.
    KVLoopbackServerProcess m_server;
    // Created anew in init(). Operations that store a record locally reach it through the static
    // KVTestDatabase::facade(), not through this pointer.
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    // Replaced in init(), so the recorded lists start out empty and a test can demand that they
    // stay so.
    std::unique_ptr<KVRestErrorRecorder> m_pErrors;
    QString m_email;
};

// If the server doesn't start, the check fails here and Qt Test runs none of the test functions,
// so they needn't test for a running server themselves.
void TestKVRestAgainstServer::initTestCase()
{
    KVTestAccount::installFixedMachine();
    KVCardSideForm::setConversionEnabled(false);
    // QSignalSpy can store an argument only if its type is known under the name used in the
    // normalised signal signature. That form has no space after the comma, so the text must be
    // written exactly like this. The "quota" row depends on it.
    qRegisterMetaType<QMap<KVConnection::KVQuotaStatistic, qlonglong>>(
        "QMap<KVConnection::KVQuotaStatistic,qlonglong>");
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Set once the start has succeeded. The operations are lambdas without access to the test
    // object and reach the server through this pointer.
    g_server = &m_server;
}

// Every row has an empty account of its own.
void TestKVRestAgainstServer::init()
{
    // The address comes back from the helper, and both the member and the global copy must be set:
    // the test bodies use m_email, the operations g_email.
    m_email = KVTestAccount::signInNewAccount(m_server, Password, RegistrationId);
    QVERIFY(!m_email.isEmpty());
    g_email = m_email;
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
    client()->clearAllLists();
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    m_pErrors = std::make_unique<KVRestErrorRecorder>();
    // Has to stay the last step. Requests sent while signing in are dropped from the log, so that
    // the first entry a test finds is that of its own operation.
    QVERIFY(m_server.clearRequests());
}

// Qt Test calls this after a failed row too, so what a row changed in shared state is put back
// here rather than at the end of the test body.
void TestKVRestAgainstServer::cleanup()
{
    // Takes back the short time-out that stalledServerEndsTheRequest() writes. It is a registry
    // entry, not part of the row's account, and would otherwise apply to the requests of later
    // rows as well.
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->removeKey(
        KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting));
    // Waits until the client has no request open before the recorder and the database go. An error
    // reported after the recorder is gone would no longer be marked as handled, and a late reply
    // could reach for a database that has been closed.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    qDeleteAll(owner()->children());
    m_pErrors.reset();
    m_pDatabase.reset();
}

// Returns the arguments of the signal's first emission. Without a signal within 15 seconds it
// returns a single string that begins with "no signal" and lists the recorded errors, so callers
// must look at argument 0 before they trust the result.
QList<QVariant> TestKVRestAgainstServer::run(const Operation& operation, const QByteArray& signal)
{
    // Created before the operation starts, so a signal emitted while the operation is still
    // running is recorded too.
    QSignalSpy spy(client(), signal.constData());
    operation(client());
    // wait() reports only emissions that arrive while it waits. If the signal came during the
    // operation itself, wait() returns false although the spy has an entry, hence the second
    // condition.
    if (!spy.wait(15000) && spy.isEmpty())
        return {QStringLiteral("no signal; errors: ") + m_pErrors->messages.join(QLatin1Char(','))};
    return spy.first();
}

// The oldest request logged since the last clearRequests(), or an empty object if there was none.
// Some operations seed objects before they call the client, so the rows rely on the server's
// control calls not appearing in this log.
QJsonObject TestKVRestAgainstServer::firstRequest()
{
    const QJsonArray requests = m_server.requests();
    return requests.isEmpty() ? QJsonObject() : requests.first().toObject();
}

// Puts the members under the wrapper key, as the server stores them. Type "Lesson" with wrapper
// "lesson" and title "Verben" becomes {"lesson":{"title":"Verben"}}. Returns the new object's
// cloud id.
qint64 TestKVRestAgainstServer::seed(const QString& type, const QString& wrapper, const QJsonObject& members)
{
    return m_server.seedObject(m_email, type, QJsonObject{{wrapper, members}});
}

// Path and query may hold placeholders in braces, because user id, object ids and address exist
// only once the row runs. accountOperation() fills them in after the operation. The query column
// lists the pairs that must be present; further parameters in the request are not compared.
void TestKVRestAgainstServer::accountOperation_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<Check>("check");

    QTest::newRow("ping") << Operation([](auto* c) { c->ping(); })
                          << QByteArray(SIGNAL(signalServerTimeUTCReceived(QDateTime))) << QByteArray("GET")
                          << "/Ping" << QString() << Check([](const QList<QVariant>& arguments) {
                                 // The absolute difference between the received time and the local
                                 // clock in milliseconds. Up to one minute is accepted, which
                                 // leaves room for transfer time but not for a wrong time zone.
                                 const qint64 skew = qAbs(arguments.value(0).toDateTime().msecsTo(
                                     QDateTime::currentDateTimeUtc()));
                                 QVERIFY2(skew < 60000, qPrintable(QString::number(skew)));
                             });
    QTest::newRow("user id by name") << Operation([](auto* c) {
        const QString email = KVCommunicationUserService::getInstance()->getEmail();
        // Emptied before the request, so the positive id checked below can come only from the
        // answer. An id that is still empty converts to 0 and fails that check.
        KVCommunicationUserService::getInstance()->setUserCloudID(QString());
        c->loadUserIDByName(email);
    }) << QByteArray(SIGNAL(signalUserIDDownloaded())) << QByteArray("GET")
                                     << "/User/UserID" << "username={email}" << Check([](const QList<QVariant>&) {
                                            QVERIFY(userId().toLongLong() > 0);
                                        });
    QTest::newRow("account record") << Operation([](auto* c) { c->downloadUser(); })
                                    << QByteArray(SIGNAL(signalUserDownloaded())) << QByteArray("GET")
                                    << "/User/{u}" << QString() << Check([](const QList<QVariant>&) {
                                           QCOMPARE(KVCommunicationUserService::getInstance()->getPassword(), Password);
                                       });
    QTest::newRow("registration id") << Operation([](auto* c) { c->downloadUserRegistrationID(); })
                                     << QByteArray(SIGNAL(signalUserRegistrationIDDownloaded())) << QByteArray("GET")
                                     << "/User/{u}/RegID" << QString() << Check([](const QList<QVariant>&) {
                                            QCOMPARE(KVCommunicationUserService::getInstance()->getRegistrationID(),
                                                     RegistrationId);
                                        });
    QTest::newRow("password recovery") << Operation([](auto* c) { c->resendUserpassword(QStringLiteral("x@y.z")); })
                                       << QByteArray(SIGNAL(signalUserpasswordSuccessfullyResend()))
                                       << QByteArray("GET") << "/User/PassRecovery" << "username=x@y.z" << NoCheck;
    QTest::newRow("device record") << Operation([](auto* c) {
        // The client receives a reference, so the device has to outlive this lambda; a local
        // variable would be gone while the request is still on its way.
        auto* device = record<KVDeviceEntity>();
        // The same identifier replaces {hardware} in the expected path, so the device must be sent
        // under this machine's own id.
        device->setHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
        device->setName(QStringLiteral("Schreibtisch"));
        c->createOrUpdateDevice(*device);
    }) << QByteArray(SIGNAL(signalDeviceCreatedOrUpdated())) << QByteArray("PUT")
                                   << "/User/{u}/Hardware/{hardware}" << QString() << NoCheck;
    QTest::newRow("log out") << Operation([](auto* c) { c->logOut(); }) << QByteArray(SIGNAL(signalUserLoggedOut()))
                             << QByteArray("GET") << "/logout" << QString() << NoCheck;
    QTest::newRow("maintenance state") << Operation([](auto* c) { c->isServerInMaintenanceMode(); })
                                       << QByteArray(SIGNAL(signalMaintenanceModeReceived(bool))) << QByteArray("GET")
                                       << "/User/PreCall" << QString() << Check([](const QList<QVariant>& arguments) {
                                              QCOMPARE(arguments.value(0), QVariant(false));
                                          });
    QTest::newRow("validation") << Operation([](auto* c) { c->validateUser(); })
                                << QByteArray(SIGNAL(signalValidateUserResult(KVHttpAttribute))) << QByteArray("GET")
                                << "/User/{u}/ValidateUserAndCourses" << QString()
                                << Check([](const QList<QVariant>& arguments) {
                                       // 200 is the HTTP status for success; the signal passes the
                                       // status on as its argument.
                                       QCOMPARE(arguments.value(0).toInt(), 200);
                                   });
    QTest::newRow("legal confirmation") << Operation([](auto* c) { c->confirmUserForLegals(); })
                                        << QByteArray(SIGNAL(signalLegalsSuccessfullyConfirmed(int)))
                                        << QByteArray("PUT") << "/User/{u}/LegalConfirmation" << QString()
                                        << Check([](const QList<QVariant>& arguments) {
                                               QCOMPARE(arguments.value(0).toInt(), 1);
                                           });
    // Version 0 goes out as legalVersion=0. The answer must then be false together with 1, the
    // same number the "legal confirmation" row expects.
    QTest::newRow("legal state, not confirmed") << Operation([](auto* c) { c->checkCurrentLegalConfirmation(0); })
                                                << QByteArray(SIGNAL(signalUserHasConfirmedLatestLegalVersion(bool, int)))
                                                << QByteArray("GET") << "/User/{u}/Legal" << "legalVersion=0"
                                                << Check([](const QList<QVariant>& arguments) {
                                                       QCOMPARE(arguments.value(0), QVariant(false));
                                                       QCOMPARE(arguments.value(1).toInt(), 1);
                                                   });
    QTest::newRow("legal documents") << Operation([](auto* c) { c->getLatestLegalDocuments(); })
                                     << QByteArray(SIGNAL(signalLatestLegalDocumentsLoaded())) << QByteArray("GET")
                                     << "/User/LegalDocuments" << "mandant=" << NoCheck;
    QTest::newRow("quota") << Operation([](auto* c) { c->getUserQuotaStatistic(); })
                           << QByteArray(SIGNAL(signalQuotaStatisticReceived(QMap<KVConnection::KVQuotaStatistic, qlonglong>)))
                           << QByteArray("GET") << "/User/{u}/quota" << QString()
                           << Check([](const QList<QVariant>& arguments) {
                                  const auto quota =
                                      arguments.value(0).value<QMap<KVConnection::KVQuotaStatistic, qlonglong>>();
                                  // value() returns 0 for a missing key. Keys 0 and 2 must
                                  // therefore really be in the map with a positive number, while 1
                                  // and 3 must be zero or absent for an account without content.
                                  QVERIFY(quota.value(KVConnection::KVQuotaStatistic(0)) > 0);
                                  QCOMPARE(quota.value(KVConnection::KVQuotaStatistic(1)), 0);
                                  QVERIFY(quota.value(KVConnection::KVQuotaStatistic(2)) > 0);
                                  QCOMPARE(quota.value(KVConnection::KVQuotaStatistic(3)), 0);
                              });
    QTest::newRow("streaming address") << Operation([](auto* c) {
        // The record and its bytes have to be on the server before the client asks for the
        // address, because the check fetches those bytes through it.
        const qint64 video = g_server->seedObject(g_email, QStringLiteral("Media"),
                                                  QJsonObject{{"media", QJsonObject{{"type", "STREAMINGVIDEO"}}}});
        g_server->control("PUT", QStringLiteral("/control/media/%1").arg(video), "video");
        c->getVideostreamingUrl(video);
    }) << QByteArray(SIGNAL(signalVideostreamingUrlLoaded(QString))) << QByteArray("GET")
                                       << "/User/{u}/Media/{media}/stream" << QString()
                                       << Check([](const QList<QVariant>& arguments) {
                                              // Follows the received address instead of comparing
                                              // its text: its path, requested from the loopback
                                              // server, must deliver the bytes stored above. Host
                                              // and port of the address play no part.
                                              const QUrl address(arguments.value(0).toString());
                                              QCOMPARE(g_server->control("GET", address.path()), QByteArray("video"));
                                          });
    QTest::newRow("cloud export of a lesson") << Operation([](auto* c) {
        // The lesson is seeded when the operation runs, and accountOperation() finds its id again
        // for {lesson}. The block size 16384 must reappear in the query.
        c->cloudExportLesson(g_server->seedObject(g_email, QStringLiteral("Lesson"),
                                                  QJsonObject{{"lesson", QJsonObject{{"title", "Export"}}}}),
                             16384);
    }) << QByteArray(SIGNAL(signalCloudExportDone())) << QByteArray("GET") << "/User/Export/byLessonId/{lesson}"
                                              << "writeblocksize=16384" << NoCheck;
    QTest::newRow("cloud import into a category") << Operation([](auto* c) {
        const QString path = KVSettingsService::getDefaultMediaDir() + QStringLiteral("/import.xml");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"(<kvexport version="1"><object type="Lesson" cloudID="1">{"lesson":{"title":"I"}}</object>)"
                   "</kvexport>");
        // Closed before the import is started, so that buffered content is on disk when the client
        // reads the file.
        file.close();
        // This seeded category is the import target and supplies the id for {category}.
        c->cloudImportCategory(g_server->seedObject(g_email, QStringLiteral("Category"),
                                                    QJsonObject{{"category", QJsonObject{{"title", "C"}}}}),
                               path, 16384);
    }) << QByteArray(SIGNAL(signalCloudImportDone(bool))) << QByteArray("POST")
                                                  << "/User/Import/XML/targetCategoryId/{category}"
                                                  << "readblocksize=16384" << Check([](const QList<QVariant>& arguments) {
                                                         QCOMPARE(arguments.value(0), QVariant(true));
                                                     });
    QTest::newRow("pre-delete") << Operation([](auto* c) {
        KVDeletedSyncObjectsMap deleted;
        // No lesson was seeded under this id. The row checks that the request is sent and
        // acknowledged, not that an object disappears.
        deleted.insert(QStringLiteral("lessons"), {{12345, 1000}});
        c->predeleteObjectsOnServer(deleted);
    }) << QByteArray(SIGNAL(signalObjectsSuccessfullyPreDeleted())) << QByteArray("POST")
                                << "/User/{u}/SyncPreDelete/" << QString() << NoCheck;
    QTest::newRow("registration") << Operation([](auto* c) {
        auto* account = record<KVServerAccountData>();
        // The current time in milliseconds gives an address that differs from one run to the next,
        // so the registration doesn't meet an existing account.
        account->setEmail(QStringLiteral("new-%1@example.org").arg(QDateTime::currentMSecsSinceEpoch()));
        account->setPassword(QStringLiteral("neu"));
        c->registerUser(*account);
    }) << QByteArray(SIGNAL(signalRegistrationSuccessful())) << QByteArray("POST") << "/User/" << QString()
                                  << Check([](const QList<QVariant>&) { QVERIFY(userId().toLongLong() > 0); });
}

// Checks the client's side first and the server's log second. The placeholders can be replaced
// only after run(), when the ids are known.
void TestKVRestAgainstServer::accountOperation()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, signal);
    QFETCH(Check, check);
    const QList<QVariant> arguments = run(operation, signal);
    // Tested before the missing signal, since a recorded error message tells more about the cause
    // than the absence of a signal.
    QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
    // "no signal" is nine characters long; this is the marker run() returns when its wait ended
    // without a result.
    QVERIFY2(arguments.value(0).toString().left(9) != QLatin1String("no signal"),
             qPrintable(arguments.value(0).toString()));
    // A failed QVERIFY or QCOMPARE inside the check returns from the lambda only. The row is
    // marked as failed, but the comparisons below still run.
    check(arguments);

    const QJsonObject request = firstRequest();
    const QUrl target(request.value(QStringLiteral("target")).toString());
    QTEST(request.value(QStringLiteral("method")).toString().toLatin1(), "method");
    QFETCH(QString, path);
    path.replace(QStringLiteral("{u}"), userId());
    path.replace(QStringLiteral("{hardware}"), KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    // The objects the operation named, by the ids the server gave them.
    for (const QString& type : {QStringLiteral("media"), QStringLiteral("lesson"), QStringLiteral("category")}) {
        // The placeholder is the type name with a small first letter: "media" asks the server for
        // "Media" and replaces {media}. Taking the first object is enough, because the account
        // started empty and an operation seeds at most one object of a type.
        const QJsonArray objects = m_server.objects(m_email, type.left(1).toUpper() + type.mid(1));
        if (!objects.isEmpty())
            path.replace(QLatin1Char('{') + type + QLatin1Char('}'),
                         objects.first().toObject().value(QStringLiteral("cloudID")).toVariant().toString());
    }
    QCOMPARE(target.path(), path);
    QFETCH(QString, query);
    query.replace(QStringLiteral("{email}"), m_email);
    const QUrlQuery sent(target);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
        QCOMPARE(sent.queryItemValue(pair.section(QLatin1Char('='), 0, 0), QUrl::FullyDecoded),
                 pair.section(QLatin1Char('='), 1));
}

// A row names the object to seed, the download that should fetch it, and one property of the
// received object with its value. The wrapper can't be derived from the type: a "FileCard" is
// wrapped in "textCard" and a "Note" in "filecarduserdatanote".
void TestKVRestAgainstServer::downloadReadsWhatTheServerHolds_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QJsonObject>("members");
    // The first received object's property and the value it must have.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    // An invalid date, so the "only modified" downloads get no point in time to filter by, and the
    // seeded object must be returned. It is captured by value because the lambdas run after this
    // function has returned.
    const QDateTime all;
    QTest::newRow("categories") << Operation([all](auto* c) { c->downloadCategoryListOnlyModified(all); })
                                << QByteArray(SIGNAL(signalCategoriesModifiedDownloaded(KVCategoryList)))
                                << "Category" << "category" << QJsonObject{{"title", "Sprachen"}} << QByteArray("title")
                                << QVariant(QStringLiteral("Sprachen"));
    QTest::newRow("lessons") << Operation([all](auto* c) { c->downloadLessonListOnlyModified(all); })
                             << QByteArray(SIGNAL(signalLessonListModifiedDownloaded(KVLessonList))) << "Lesson"
                             << "lesson" << QJsonObject{{"title", "Verben"}} << QByteArray("title")
                             << QVariant(QStringLiteral("Verben"));
    QTest::newRow("cards") << Operation([all](auto* c) { c->downloadFilecardListOnlyModified(all); })
                           << QByteArray(SIGNAL(signalFilecardListOnlyModifiedDownloaded(KVFilecardList)))
                           << "FileCard" << "textCard" << QJsonObject{{"orderID", 7}} << QByteArray("orderID")
                           << QVariant(7);
    QTest::newRow("card user data")
        << Operation([all](auto* c) { c->downloadFilecardUserdataListOnlyModified(all); })
        << QByteArray(SIGNAL(signalFilecardUserdataListOnlyModifiedDownloaded(KVFilecardUserdataList))) << "Userdata"
        << "filecarduserdata" << QJsonObject{{"card_ref", 44}} << QByteArray("card_ref") << QVariant(44);
    QTest::newRow("notes")
        << Operation([all](auto* c) { c->downloadFilecardUserdataNoteListOnlyModified(all); })
        << QByteArray(SIGNAL(signalFilecardUserdataNoteListOnlyModifiedDownloaded(KVFilecardUserdataNoteList)))
        << "Note" << "filecarduserdatanote" << QJsonObject{{"text", "merken"}} << QByteArray("text")
        << QVariant(QStringLiteral("merken"));
    QTest::newRow("media records") << Operation([all](auto* c) { c->downloadMediaListOnlyModified(all); })
                                   << QByteArray(SIGNAL(signalMediaListModifiedDownloaded(KVMediaList))) << "Media"
                                   << "media" << QJsonObject{{"mediaName", "a.mp3"}, {"type", "AUDIO"}}
                                   << QByteArray("mediaName") << QVariant(QStringLiteral("a.mp3"));
    QTest::newRow("learn selections")
        << Operation([all](auto* c) { c->downloadLearnselectionListOnlyModified(all); })
        << QByteArray(SIGNAL(signalLearnselectionListModifiedDownloaded(KVLearnselectionList))) << "Selection"
        << "selection" << QJsonObject{{"category_ref", 3}, {"method_ref", 2}} << QByteArray("method_ref")
        << QVariant(2);
    QTest::newRow("learning states")
        << Operation([all](auto* c) { c->downloadFilecardLearningMethodsOnlyModified(all); })
        << QByteArray(SIGNAL(signalFilecardLearningMethodListDownloadedOnlyModified(KVFilecardLearningMethodList)))
        << "MethodInfo" << "methodInfo" << QJsonObject{{"card_ref", 8}, {"currentBox", 4}}
        << QByteArray("currentBox") << QVariant(4);
    QTest::newRow("histories") << Operation([all](auto* c) { c->downloadLearningHistoryListOnlyModified(all); })
                               << QByteArray(SIGNAL(signalLearningHistoryListDownloadedModified(KVLearningHistoryList)))
                               << "History" << "history" << QJsonObject{{"rightAnswerCount", 12}}
                               << QByteArray("rightAnswerCount") << QVariant(12);
    QTest::newRow("statistics") << Operation([all](auto* c) { c->downloadStatisticsListOnlyModified(all); })
                                << QByteArray(SIGNAL(signalStatisticsDownloadedModified(KVFilecardStatisticList)))
                                << "Statistics" << "statistics" << QJsonObject{{"wrongAnswerCount", 5}}
                                << QByteArray("wrongAnswerCount") << QVariant(5);
    // This download takes no date, so the lambda captures nothing.
    QTest::newRow("options") << Operation([](auto* c) { c->downloadConfigList(); })
                             << QByteArray(SIGNAL(signalConfigListDownloaded(KVConfigList))) << "Config" << "config"
                             << QJsonObject{{"key", "k"}, {"value", "v"}} << QByteArray("value")
                             << QVariant(QStringLiteral("v"));
}

void TestKVRestAgainstServer::downloadReadsWhatTheServerHolds()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, signal);
    QFETCH(QString, type);
    QFETCH(QString, wrapper);
    QFETCH(QJsonObject, members);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    // The object must be on the server before the download starts; a positive id shows that
    // seeding worked.
    QVERIFY(seed(type, wrapper, members) > 0);
    const QList<QVariant> arguments = run(operation, signal);
    QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
    // The iterable points into the variant: keep it alive while iterating.
    const QVariant list = arguments.value(0);
    QVariantList received;
    for (const QVariant& element : list.value<QSequentialIterable>())
        received.append(element);
    // The account was empty, so exactly the seeded object may arrive. If run() returned its "no
    // signal" text instead of a list, this check or the one for the object pointer fails.
    QCOMPARE(received.size(), 1);
    // The element types differ from row to row, but they all derive from QObject, so one test body
    // can read them through the base class.
    const QObject* object = received.first().value<QObject*>();
    QVERIFY(object);
    // Read by property name and compared as text, so the integer type of the property doesn't
    // matter: 7 matches "7". An unknown property name gives an empty text and fails.
    QCOMPARE(object->property(property.constData()).toString(), value.toString());
}

// Categories and lessons are stored in the local database and then created on the server. Cards,
// user data, notes and media records are sent under an id reserved beforehand. The remaining rows
// send a record without setting a cloud id. In all cases one object of the type must result.
void TestKVRestAgainstServer::uploadReachesTheServer_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("type");
    // A member of the stored object and its value.
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("value");

    QTest::newRow("created category") << Operation([](auto* c) {
        auto* category = record<KVCategory>();
        category->setTitle(QStringLiteral("Neu"));
        // A failure here leaves the lambda before the upload is started. The row is then already
        // marked as failed, and run() waits in vain for the signal until its time limit.
        QVERIFY(KVTestDatabase::facade()->storeCategory(category, 1));
        c->createCategories(one(category));
    }) << QByteArray(SIGNAL(signalCategoriesCreatedOrUpdated(KVCategoryList))) << "Category" << "title" << "Neu";
    QTest::newRow("created lesson") << Operation([](auto* c) {
        auto* lesson = record<KVLesson>();
        lesson->setTitle(QStringLiteral("L"));
        QVERIFY(KVTestDatabase::facade()->storeLesson(lesson, 1, 0));
        c->createLessons(one(lesson));
    }) << QByteArray(SIGNAL(signalLessonsCreatedOrUpdated(KVLessonList))) << "Lesson" << "title" << "L";
    QTest::newRow("card") << Operation([](auto* c) {
        auto* card = record<KVFileCard>();
        // Reserved when the row runs, because the id has to belong to this row's account.
        card->setFilecardCloudID(reserved(QStringLiteral("FileCard")));
        card->setOrderId(3);
        c->updateFilecardList(one(card));
    }) << QByteArray(SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList))) << "FileCard" << "orderID" << "3";
    QTest::newRow("card user data") << Operation([](auto* c) {
        auto* userdata = record<KVFilecardUserdata>();
        userdata->setCloudID(reserved(QStringLiteral("Userdata")));
        // No card with this id exists in the account. The row checks that the reference arrives
        // unchanged, not that it leads anywhere.
        userdata->setFilecardCloudID(77);
        c->updateFilecardUserdataList(one(userdata));
    }) << QByteArray(SIGNAL(signalFilecardUserdataCreatedOrUpdated(KVFilecardUserdataList))) << "Userdata"
                                    << "card_ref" << "77";
    QTest::newRow("note") << Operation([](auto* c) {
        auto* note = record<KVFilecardUserdataNote>();
        note->setCloudID(reserved(QStringLiteral("Note")));
        note->setNoteText(QStringLiteral("Merkhilfe"));
        c->updateFilecardUserdataNoteList(one(note));
    }) << QByteArray(SIGNAL(signalFilecardUserdataNoteCreatedOrUpdated(KVFilecardUserdataNoteList))) << "Note"
                          << "text" << "Merkhilfe";
    QTest::newRow("media record") << Operation([](auto* c) {
        auto* media = record<KVMedia>();
        media->setMediaCloudID(reserved(QStringLiteral("Media")));
        media->setMedianame(QStringLiteral("b.png"));
        c->updateMediaList(one(media));
    }) << QByteArray(SIGNAL(signalMediaUpdatedOrCreated(KVMediaList))) << "Media" << "mediaName" << "b.png";
    QTest::newRow("learn selection") << Operation([](auto* c) {
        auto* selection = record<KVLearnSelection>();
        selection->setCategoryCloudID(5);
        selection->setLearningMethodId(2);
        c->updateLearnselectionList(one(selection));
    }) << QByteArray(SIGNAL(signalLearnselectionListUpdated(KVLearnselectionList))) << "Selection" << "category_ref"
                                     << "5";
    QTest::newRow("learning state") << Operation([](auto* c) {
        auto* method = record<KVFilecardLearningMethod>();
        method->setFilecardCloudID(6);
        method->setCurrentBox(4);
        c->updateFilecardLearningMethodList(one(method));
    }) << QByteArray(SIGNAL(signalFilecardLearningMethodListUpdated(KVFilecardLearningMethodList))) << "MethodInfo"
                                    << "currentBox" << "4";
    QTest::newRow("history") << Operation([](auto* c) {
        auto* history = record<KVLearningHistory>();
        history->setRightAnswerCount(9);
        c->updateLearningHistoryList(one(history));
    }) << QByteArray(SIGNAL(signalLearningHistoryListUpdated(KVLearningHistoryList))) << "History"
                             << "rightAnswerCount" << "9";
    QTest::newRow("statistics") << Operation([](auto* c) {
        auto* statistics = record<KVFilecardStatistics>();
        statistics->setFilecardCloudID(8);
        statistics->setWrongAnswerCount(2);
        c->updateStatisticsList(one(statistics));
    }) << QByteArray(SIGNAL(signalStatisticListUpdated(KVFilecardStatisticList))) << "Statistics"
                                << "wrongAnswerCount" << "2";
    QTest::newRow("option") << Operation([](auto* c) {
        auto* option = record<KVConfig>();
        option->setKey(QStringLiteral("activation_buffer_size"));
        option->setValue(QStringLiteral("7"));
        c->updateConfigValuesOfKey(one(option));
    }) << QByteArray(SIGNAL(signalConfigValuesOfKeyUpdated(KVConfigList))) << "Config" << "value" << "7";
    QTest::newRow("answer log") << Operation([](auto* c) {
        auto* answer = record<KVAnswerStatistics>();
        answer->setFilecardCloudID(31);
        c->updateAllAnswerStatisticsList(one(answer));
    }) << QByteArray(SIGNAL(signalAnswerStatisticsListUpdated(KVAnswerStatisticsList))) << "AnswerStatistic"
                                << "card_ref" << "31";
}

void TestKVRestAgainstServer::uploadReachesTheServer()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, signal);
    QFETCH(QString, type);
    QFETCH(QString, member);
    QFETCH(QString, value);
    const QList<QVariant> arguments = run(operation, signal);
    QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
    QVERIFY2(arguments.value(0).toString().left(9) != QLatin1String("no signal"),
             qPrintable(arguments.value(0).toString()));
    // Reads back what the server holds instead of trusting the signal, which shows only that the
    // client regards the upload as done.
    const QJsonArray stored = m_server.objects(m_email, type);
    QCOMPARE(stored.size(), 1);
    // Stored values are turned into text before the comparison, so a number such as 3 matches the
    // column value "3".
    QCOMPARE(KVLoopbackServerProcess::members(stored.first()).value(member).toVariant().toString(), value);
}

// The server refuses one particular card. The client must still end the upload with its normal
// signal, and must note the refusal in the local database.
void TestKVRestAgainstServer::refusedCardIsBlacklistedAndStillReported()
{
    const qint64 refused = reserved(QStringLiteral("FileCard"));
    int status = 0;
    // The refusal has to be in place before the upload. It names the type and the id reserved
    // above, and it applies to the server process, not to an account.
    m_server.control("POST", QStringLiteral("/control/refuse"),
                     QStringLiteral("{\"type\":\"FileCard\",\"cloudIDs\":[%1]}").arg(refused).toUtf8(), &status);
    QCOMPARE(status, 200);
    auto* lesson = record<KVLesson>();
    // The lesson is stored first, because storing it provides the local id under which the card is
    // stored next.
    QVERIFY(KVTestDatabase::facade()->storeLesson(lesson, 1, 0));
    auto* card = record<KVFileCard>();
    card->setFilecardCloudID(refused);
    QVERIFY(KVTestDatabase::facade()->storeFilecard(card, lesson->getID()));
    const QList<QVariant> arguments = run([card](auto* c) { c->updateFilecardList(one(card)); },
                                          SIGNAL(signalFilecardsCreatedOrUpdated(KVFilecardList)));
    // The lists hold pointers, so this demands the very same card object back in the signal,
    // although the server did not accept it.
    QCOMPARE(arguments.value(0).value<KVFilecardList>(), one(card));
    // The reserved id alone doesn't count as a stored object; the list would have an entry only if
    // the card's content had been accepted.
    QVERIFY(m_server.objects(m_email, QStringLiteral("FileCard")).isEmpty());
    // The card and its details.
    QVERIFY(m_pDatabase->scalar(QStringLiteral("SELECT COUNT(*) FROM KVSyncBlacklist")).toInt() > 0);
    // An empty id list lifts the refusal again, since the tests that follow use the same server
    // process.
    m_server.control("POST", QStringLiteral("/control/refuse"), "{\"type\":\"FileCard\",\"cloudIDs\":[]}", &status);
}

void TestKVRestAgainstServer::limitsStopUploads_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("error");
    QTest::newRow("a new card past the card limit") << Operation([](auto* c) {
        // limitsStopUploads() sets the account's card limit to 0, so a single card is already one
        // too many.
        auto* card = record<KVFileCard>();
        card->setFilecardCloudID(reserved(QStringLiteral("FileCard")));
        c->updateFilecardList(one(card));
    }) << "FILECARDS_EXCEEDED";
    QTest::newRow("media data past the quota") << Operation([](auto* c) {
        auto* media = record<KVMedia>();
        media->setMediaCloudID(reserved(QStringLiteral("Media")));
        media->setType(KVConnection::KVMediaTypeImage);
        // 2000 bytes against a quota of 1000, so the upload exceeds it without any other data in
        // the account.
        media->setData(QByteArray(2000, 'i'));
        c->updateMediaEntityAsOctet(media);
    }) << "QUOTA_EXCEEDED";
}

void TestKVRestAgainstServer::limitsStopUploads()
{
    QFETCH(Operation, operation);
    QFETCH(QString, error);
    int status = 0;
    // The limits are tied to this row's address. The next row signs in with another account, so
    // nothing has to be reset.
    m_server.control("POST", QStringLiteral("/control/limits"),
                     QStringLiteral("{\"email\":\"%1\",\"quota\":1000,\"filecards\":0}").arg(m_email).toUtf8(),
                     &status);
    QCOMPARE(status, 200);
    operation(client());
    // Compares the complete list, so the expected error must be the only one recorded at that
    // moment. The comparison is repeated while events are processed, because the error arrives
    // after the operation has returned.
    QTRY_COMPARE(m_pErrors->messages, QStringList{error});
}

void TestKVRestAgainstServer::refusedValidationIsAnError()
{
    int status = 0;
    // Makes the server refuse this account alone; other rows validate with accounts of their own.
    m_server.control("POST", QStringLiteral("/control/validation"),
                     QStringLiteral("{\"email\":\"%1\",\"refused\":true}").arg(m_email).toUtf8(), &status);
    QCOMPARE(status, 200);
    QSignalSpy result(client(), &KVRestfulCommunicationService::signalValidateUserResult);
    client()->validateUser();
    // Waiting for the error also fixes the moment for the next check: once the refusal has been
    // reported, no result signal may have been emitted for the same request.
    QTRY_COMPARE(m_pErrors->messages.size(), 1);
    QCOMPARE(result.count(), 0);
}

// The address is confirmed only by the token its registration handed out.
void TestKVRestAgainstServer::registrationTokenConfirmsTheAddress()
{
    // Watches both attempts: the count must still be 0 after the invented token, and must rise
    // with the real one.
    QSignalSpy confirmed(client(), &KVRestfulCommunicationService::signalEmailVerificated);
    // Has the form of a token, but no registration in this test handed it out, so the server can't
    // find an entry for it.
    client()->confirmUser(QStringLiteral("0123456789abcdef0123456789abcdef"));
    QTRY_COMPARE(m_pErrors->messages, QStringList{"ENTITY_DOES_NOT_EXIST"});
    QCOMPARE(confirmed.count(), 0);

    // A local variable is enough here, because the function waits for the registration to finish
    // before it goes on.
    KVServerAccountData account;
    // The prefix makes an address that differs from the account signed in by init(), so this is a
    // new registration.
    account.setEmail(QStringLiteral("confirm-") + m_email);
    account.setPassword(QStringLiteral("neu"));
    QSignalSpy registered(client(), &KVRestfulCommunicationService::signalRegistrationSuccessful);
    client()->registerUser(account);
    QVERIFY(registered.wait());
    QVERIFY(m_server.clearRequests());
    // The token is read only now, because the client's account data must first have been filled by
    // the finished registration.
    client()->confirmUser(KVCommunicationUserService::getInstance()->getAccountData().getEmailVerificationToken());
    QVERIFY(confirmed.wait());
}

// Four operations with two kinds of fault each give eight rows that must time out. The ninth row
// receives its data slowly and must succeed.
void TestKVRestAgainstServer::stalledServerEndsTheRequest_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("timesOut");

    const Operation nameRequest = [](auto* c) { c->loadUserNameByCookie(); };
    const Operation categoryDownload = [](auto* c) { c->downloadCategoryListOnlyModified(QDateTime()); };
    const Operation mediaDownload = [](auto* c) {
        const qint64 media = g_server->seedObject(g_email, QStringLiteral("Media"),
                                                  QJsonObject{{"media", QJsonObject{{"type", "IMAGE"}}}});
        // The media needs real content, so that the server has a body to hold back or, in the
        // trickle row, to send bit by bit.
        g_server->control("PUT", QStringLiteral("/control/media/%1").arg(media), QByteArray(3000, 'm'));
        c->downloadMediaEntityAsOctet(media, 16384);
    };
    const Operation mediaUpload = [](auto* c) {
        auto* media = record<KVMedia>();
        media->setMediaCloudID(reserved(QStringLiteral("Media")));
        media->setType(KVConnection::KVMediaTypeImage);
        media->setData(QByteArray(3000, 'i'));
        c->updateMediaEntityAsOctet(media);
    };
    // The function type ties an operation to its fault: the test hands it to injectFault() and
    // looks for the same number in the log. The trickle row takes the entry with index 2, the
    // media download, so a change in the order of the entries must be carried over there.
    const struct
    {
        const char* name;
        Operation operation;
        QByteArray signal;
        int functionType;
    } operations[] = {
        {"name request", nameRequest, SIGNAL(signalUserNameDownloaded()),
         KVConnection::KVFunctionTypeLoadUserNameByCookie},
        {"category download", categoryDownload, SIGNAL(signalCategoriesModifiedDownloaded(KVCategoryList)),
         KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified},
        {"media download", mediaDownload, SIGNAL(signalSingleMediaDownloadedAsOctet(QByteArray)),
         KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet},
        {"media upload", mediaUpload, SIGNAL(signalSingleMediaUpdated(KVMedia*)),
         KVConnection::KVFunctionTypeUpdateMediaEntityAsOctet},
    };
    for (const auto& row : operations) {
        for (const char* fault : {"silent", "stallAfterHeaders"})
            QTest::addRow("%s, %s", row.name, fault)
                << row.operation << row.signal << row.functionType << QString::fromLatin1(fault) << true;
    }
    // Slower in all than the time-out, but never still for as long.
    QTest::newRow("media download, trickle") << mediaDownload << operations[2].signal << operations[2].functionType
                                             << QStringLiteral("trickle") << false;
}

// A server that stops sending ends the request with a time-out error; one
// that keeps sending, however slowly, does not.
void TestKVRestAgainstServer::stalledServerEndsTheRequest()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, signal);
    QFETCH(int, functionType);
    QFETCH(QString, fault);
    QFETCH(bool, timesOut);
    // In milliseconds. It has to stay well below the 10 seconds that the test later waits for the
    // error.
    const int timeout = 1000;
    // Must be written before the operation starts, so that the request already runs under it.
    // cleanup() removes the entry.
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
        KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), timeout);
    // The fault is bound to the function type. Control calls made inside the operation, such as
    // seeding the media, are not meant to be hit by it.
    QVERIFY(m_server.injectFault({{"functionType", functionType}, {"kind", fault}}));
    KVLogCapture log;
    QStringList userTexts;
    QObject observer;
    // Asks the error service for its text while the error is being dispatched, as a message box
    // would. The observer is declared after the list, so it is destroyed first and ends the
    // connection before the list that the lambda writes to goes away.
    connect(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured, &observer, [&userTexts] {
        KVErrorService* errors = KVErrorService::getInstance();
        if (errors->isKnownNetworkError(QNetworkReply::TimeoutError))
            userTexts.append(errors->knownNetworkErrorUserText(QNetworkReply::TimeoutError));
    });
    QSignalSpy done(client(), signal.constData());
    operation(client());
    // The trickle row ends here: the download must finish with its normal signal and without a
    // recorded error, even though it takes longer than the time-out.
    if (!timesOut) {
        QVERIFY2(done.wait(15000), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
        QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
        return;
    }
    // The list must hold exactly one code, so a second error for the same stalled request would
    // fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(m_pErrors->codes, QList<int>{QNetworkReply::TimeoutError}, 10000);
    QCOMPARE(m_pErrors->sources, QList<int>{KVErrorObj::SourceNetwork});
    // A request that timed out must not also be reported as completed.
    QCOMPARE(done.count(), 0);
    // One entry means one dispatched error with a known text. The wording is compared in German,
    // so the test depends on the texts being loaded in that language.
    QCOMPARE(userTexts, QStringList{QStringLiteral("Der Server hat nicht rechtzeitig geantwortet.")});
    // The message is expected once, with the number of the stalled operation in it. This shows
    // that the time-out hit that request and not another one.
    QCOMPARE(log.count(QStringLiteral("The request of function type %1 timed out").arg(functionType)), 1);
    // The error may be reported before the request has been cleaned up, so the count is polled
    // until the client has released it.
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
}

// The classes with Q_OBJECT are defined in this .cpp file, so their moc code has to be included
// after them, as the next line does; otherwise the program would not link.
KV_TEST_MAIN(TestKVRestAgainstServer)
#include "tst_kvrestagainstserver.moc"
