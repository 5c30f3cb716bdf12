#include <functional>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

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
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVLoopbackServerProcess.h"
#include "KVMedia.h"
#include "KVRestfulCommunicationService.h"
#include "KVServerAccountData.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"

using Operation = std::function<void(KVRestfulCommunicationService*)>;
using Check = std::function<void(const QList<QVariant>& arguments)>;
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Check)

namespace {
const QString Password = QStringLiteral("pass\u20ACw\u00F6rd");
const QString RegistrationId = QStringLiteral("registration-rest");

KVRestfulCommunicationService* client()
{
    return KVRestfulCommunicationService::instance();
}

// What the operations hand to the client lives until the test ends.
QObject* owner()
{
    static QObject* objects = nullptr;
    if (!objects)
        objects = new QObject;
    return objects;
}

template <typename Record> Record* record()
{
    return new Record(owner());
}

QString userId()
{
    return KVCommunicationUserService::getInstance()->getUserCloudID();
}

const Check NoCheck = [](const QList<QVariant>&) {};
}

// Records the error objects the error service dispatches, as handled, so
// that no message box waits for a user.
class KVRestErrorRecorder : public QObject
{
    Q_OBJECT

public:
    KVRestErrorRecorder()
    {
        connect(KVErrorService::getInstance(), SIGNAL(signalErrorOccured(ErrorObject*)), this,
                SLOT(record(ErrorObject*)));
    }
    QStringList messages;

public slots:
    void record(ErrorObject* error)
    {
        messages.append(error->getMessage());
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

private:
    // Runs the operation and waits for the signal; its arguments.
    QList<QVariant> run(const Operation& operation, const QByteArray& signal);
    QJsonObject firstRequest();
    qint64 seed(const QString& type, const QString& wrapper, const QJsonObject& members);

    KVLoopbackServerProcess m_server;
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVRestErrorRecorder> m_pErrors;
    QString m_email;
    int m_accounts = 0;
};

void TestKVRestAgainstServer::initTestCase()
{
    KVTestAccount::installFixedMachine();
    KVCardSideForm::setConversionEnabled(false);
    qRegisterMetaType<QMap<KVConnection::KVQuotaStatistic, qlonglong>>(
        "QMap<KVConnection::KVQuotaStatistic,qlonglong>");
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
}

// Every row has an empty account of its own.
void TestKVRestAgainstServer::init()
{
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    m_email = QStringLiteral("rest%1@example.org").arg(++m_accounts);
    const qint64 id = m_server.createAccount(m_email, Password, RegistrationId);
    QVERIFY(id > 0);
    KVTestAccount::signIn(m_email, Password, RegistrationId, QString::number(id));
    client()->setBaseUrl(m_server.baseUrl());
    client()->setSecurityEnabled(true);
    client()->clearAllLists();
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    m_pErrors = std::make_unique<KVRestErrorRecorder>();
    QVERIFY(m_server.clearRequests());
}

void TestKVRestAgainstServer::cleanup()
{
    QTRY_COMPARE(client()->getSizeOfAccessoren(), 0);
    qDeleteAll(owner()->children());
    m_pErrors.reset();
    m_pDatabase.reset();
}

QList<QVariant> TestKVRestAgainstServer::run(const Operation& operation, const QByteArray& signal)
{
    QSignalSpy spy(client(), signal.constData());
    operation(client());
    if (!spy.wait(15000) && spy.isEmpty())
        return {QStringLiteral("no signal; errors: ") + m_pErrors->messages.join(QLatin1Char(','))};
    return spy.first();
}

QJsonObject TestKVRestAgainstServer::firstRequest()
{
    const QJsonArray requests = m_server.requests();
    return requests.isEmpty() ? QJsonObject() : requests.first().toObject();
}

qint64 TestKVRestAgainstServer::seed(const QString& type, const QString& wrapper, const QJsonObject& members)
{
    return m_server.seedObject(m_email, type, QJsonObject{{wrapper, members}});
}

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
                                 const qint64 skew = qAbs(arguments.value(0).toDateTime().msecsTo(
                                     QDateTime::currentDateTimeUtc()));
                                 QVERIFY2(skew < 60000, qPrintable(QString::number(skew)));
                             });
    QTest::newRow("user id by name") << Operation([](auto* c) {
        const QString email = KVCommunicationUserService::getInstance()->getEmail();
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
        auto* device = record<KVDeviceEntity>();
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
                                       QCOMPARE(arguments.value(0).toInt(), 200);
                                   });
    QTest::newRow("legal confirmation") << Operation([](auto* c) { c->confirmUserForLegals(); })
                                        << QByteArray(SIGNAL(signalLegalsSuccessfullyConfirmed(int)))
                                        << QByteArray("PUT") << "/User/{u}/LegalConfirmation" << QString()
                                        << Check([](const QList<QVariant>& arguments) {
                                               QCOMPARE(arguments.value(0).toInt(), 1);
                                           });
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
                                  QVERIFY(quota.value(KVConnection::KVQuotaStatistic(0)) > 0);
                                  QCOMPARE(quota.value(KVConnection::KVQuotaStatistic(1)), 0);
                                  QVERIFY(quota.value(KVConnection::KVQuotaStatistic(2)) > 0);
                                  QCOMPARE(quota.value(KVConnection::KVQuotaStatistic(3)), 0);
                              });
    QTest::newRow("pre-delete") << Operation([](auto* c) {
        KVDeletedSyncObjectsMap deleted;
        deleted.insert(QStringLiteral("lessons"), {{12345, 1000}});
        c->predeleteObjectsOnServer(deleted);
    }) << QByteArray(SIGNAL(signalObjectsSuccessfullyPreDeleted())) << QByteArray("POST")
                                << "/User/{u}/SyncPreDelete/" << QString() << NoCheck;
    QTest::newRow("registration") << Operation([](auto* c) {
        auto* account = record<KVServerAccountData>();
        account->setEmail(QStringLiteral("new-%1@example.org").arg(QDateTime::currentMSecsSinceEpoch()));
        account->setPassword(QStringLiteral("neu"));
        c->registerUser(*account);
    }) << QByteArray(SIGNAL(signalRegistrationSuccessful())) << QByteArray("POST") << "/User/" << QString()
                                  << Check([](const QList<QVariant>&) { QVERIFY(userId().toLongLong() > 0); });
}

void TestKVRestAgainstServer::accountOperation()
{
    QFETCH(Operation, operation);
    QFETCH(QByteArray, signal);
    QFETCH(Check, check);
    const QList<QVariant> arguments = run(operation, signal);
    QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
    QVERIFY2(arguments.value(0).toString().left(9) != QLatin1String("no signal"),
             qPrintable(arguments.value(0).toString()));
    check(arguments);

    const QJsonObject request = firstRequest();
    const QUrl target(request.value(QStringLiteral("target")).toString());
    QTEST(request.value(QStringLiteral("method")).toString().toLatin1(), "method");
    QFETCH(QString, path);
    path.replace(QStringLiteral("{u}"), userId());
    path.replace(QStringLiteral("{hardware}"), KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    QCOMPARE(target.path(), path);
    QFETCH(QString, query);
    query.replace(QStringLiteral("{email}"), m_email);
    const QUrlQuery sent(target);
    for (const QString& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts))
        QCOMPARE(sent.queryItemValue(pair.section(QLatin1Char('='), 0, 0), QUrl::FullyDecoded),
                 pair.section(QLatin1Char('='), 1));
}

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
    QVERIFY(seed(type, wrapper, members) > 0);
    const QList<QVariant> arguments = run(operation, signal);
    QVERIFY2(m_pErrors->messages.isEmpty(), qPrintable(m_pErrors->messages.join(QLatin1Char(','))));
    QVariantList received;
    for (const QVariant& element : arguments.value(0).value<QSequentialIterable>())
        received.append(element);
    QCOMPARE(received.size(), 1);
    const QObject* object = received.first().value<QObject*>();
    QVERIFY(object);
    QCOMPARE(object->property(property.constData()).toString(), value.toString());
}

KV_TEST_MAIN(TestKVRestAgainstServer)
#include "tst_kvrestagainstserver.moc"
