/*
 * Runs the controllers of the sign-in steps against a loopback server process and checks what each
 * one leaves behind: signals, requests sent, the stored user, the settings, and the key that opens
 * the local database. Most tests are driven by rows holding a setup word, a fault to inject and an
 * Outcome. addFrameRows adds the three rows the tables have in common; a test handles the happy
 * path itself and hands its other rows to runAndCheck, which prepares the server, runs the step
 * and compares it with the Outcome. The services are process-wide singletons and the server
 * outlives the rows, so init resets both before each row and cleanup puts the wait times back.
 */
#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookieJar>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include "KVCommunicationUserService.h"
#include "KVCryptoService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDatabasePageSize.h"
#include "KVErrorService.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLegalsNotConfirmedController.h"
#include "KVLoginUtilsController.h"
#include "KVLoopbackFaults.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRestfulCommunicationService.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserNotConfirmedController.h"
#include "KVUserNotFoundController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "KVWrongPasswordController.h"
#include "texts/rest-client.h"
#include "texts/account-signin.h"
#include "texts/app-users.h"
#include "texts/app.h"
#include "texts/network-settings.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("Anna-Pass-1");
// The server hands this id out for Anna. The key of her local database is derived from it, so a
// finished sign-in shows both in the settings and in the key that opens the file.
const QString AnnaRegistrationId = QStringLiteral("reg-anna-server");
// Differs from the password the server knows, so it serves both as an outdated local password and
// as a wrong one to enter.
const QString OldPassword = QStringLiteral("old-local-pass");
// An account whose registration id is empty: a reply that cannot key a database.
const QString Bert = QStringLiteral("bert@example.org");
const QString BertPassword = QStringLiteral("Bert-Pass-1");

// Function numbers pick the request a fault applies to, and requestsOf finds them again as text in
// the header of the recorded requests.
const int UserIdFunction = 3;
const int DeviceFunction = 10;
const int LegalCheckFunction = 35;
const int MaintenanceFunction = 51;

using KVLoopbackFaults::errorFault;
using KVLoopbackFaults::fault;

// Asks for a bare HTTP status without a body, so the step has only the number to go by, while
// errorFault rows give it a named error.
QJsonObject statusFault(int functionType, int status)
{
    return fault(functionType, QStringLiteral("status"),
                 {{QStringLiteral("status"), status}, {QStringLiteral("withBody"), false}});
}

// A dropped kept connection is retried once on a fresh one.
QJsonObject dropFault(int functionType)
{
    // Three drops outnumber the two attempts, the first and its retry, so the request fails for
    // good. What is left over is removed by clearFaults in init.
    return fault(functionType, QStringLiteral("drop"), {{QStringLiteral("times"), 3}});
}

// The key depends on the registration id and on the machine's identifier. Within one run the
// machine stays the same, so two registration ids stand for two keys, and a test can tell from the
// key which id the file was last keyed to.
QString databaseKey(const QString& registrationId)
{
    return QString::fromLatin1(KVCryptoService::instance()->getEncryptionKey(
        registrationId, KVSystemInformation::instance()->getUniqueSystemIdentifierAsString()));
}

// The sqlcipher tool's count of users in the file under that key, or its error text.
QString usersUnderKey(const QString& path, const QString& key)
{
    // The file is opened by a separate program, so the answer depends on what is on disk and not
    // on a connection or key this process still holds.
    QProcess tool;
    tool.start(QStringLiteral("sqlcipher"), {path});
    // The order matters: sqlcipher needs the key first and the page size before anything is read
    // from the file. With either one wrong the SELECT cannot read the table and an error text
    // comes back in place of the count.
    tool.write(QStringLiteral("PRAGMA key = '%1';\nPRAGMA cipher_page_size = %2;\nSELECT count(*) FROM users;\n")
                   .arg(key)
                   .arg(KVDatabasePageSize::OfNewFiles)
                   .toUtf8());
    // The end of input is what makes the tool quit. Without it the wait below would use up its 30
    // seconds.
    tool.closeWriteChannel();
    tool.waitForFinished(30000);
    // Both channels are joined, so one right user gives exactly "1" after trimming, and any error
    // text makes a comparison with "1" fail.
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).trimmed();
}

// Counts the saves of the settings file from now on: each links a new file
// in its place, or renames one over it. The kernel queues the events, so
// none is missed.
class SettingsFileSaves
{
public:
    // Counting begins with construction, so the object has to be made after the set-up whose saves
    // should not count and before the step under test.
    SettingsFileSaves()
        : m_file(QSettings().fileName())
        , m_watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A watch can only be placed on a path that exists, and after a cleared start the folder
        // may not be there yet.
        QDir().mkpath(m_file.absolutePath());
        // The folder is watched, not the file: a save puts a new file under the old name, and a
        // watch on the file would stay with the replaced one. IN_CREATE reports a newly linked
        // file, IN_MOVED_TO one renamed into place.
        m_watched = m_watch >= 0
                    && inotify_add_watch(m_watch, QFile::encodeName(m_file.absolutePath()).constData(),
                                                   IN_CREATE | IN_MOVED_TO)
                          >= 0;
    }
    ~SettingsFileSaves()
    {
        if (m_watch >= 0)
            close(m_watch);
    }
    // The object owns the descriptor; a copy would close it a second time.
    SettingsFileSaves(const SettingsFileSaves&) = delete;
    SettingsFileSaves& operator=(const SettingsFileSaves&) = delete;

    // To be checked before count() is relied on: without a watch the reads bring nothing and the
    // count is 0, just as if nothing had been saved.
    bool isWatching() const { return m_watched; }
    // Reading takes the events out of the queue, so a second call counts only the saves made since
    // the first.
    int count() const
    {
        int saves = 0;
        // The buffer is aligned for inotify_event because the events are read in place through a
        // cast pointer.
        alignas(inotify_event) char buffer[16384];
        ssize_t length = 0;
        // One read can return several whole events. The descriptor does not block, so an empty
        // queue gives -1 and ends the loop instead of waiting for the next save.
        while ((length = read(m_watch, buffer, sizeof buffer)) > 0) {
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Other files in the same folder raise events too, for instance temporary ones, so
                // only those carrying the settings file's own name count.
                if (event->len > 0 && QFile::decodeName(event->name) == m_file.fileName())
                    ++saves;
                // Events vary in length: the fixed part is followed by len bytes of padded name.
                // With a fixed part of 16 bytes and a len of 16, the next event starts 32 bytes
                // further on.
                offset += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return saves;
    }

private:
    QFileInfo m_file;
    int m_watch;
    bool m_watched = false;
};

// What a row expects after its step has returned false. The defaults describe a silent failure: no
// message, account data kept, no logout, no database version signal, and the server not marked as
// unavailable.
struct Outcome
{
    // 0 means that no failure signal may be sent at all; bodyId is then not looked at.
    qint64 titleId = 0;
    qint64 bodyId = 0;
    // True when the step is to forget the account data, seen by the communication service's e-mail
    // being empty afterwards.
    bool cleared = false;
    bool logout = false;
    bool databaseVersionSignal = false;
    bool unavailable = false;
};
}
// QTest::addColumn and QFETCH need the type known to Qt's meta system. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Outcome)

class TestKVLoginSteps : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the private slots by itself: a slot ending in _data fills the table of its
    // namesake, and init and cleanup run around every row, not just around every function. The
    // helpers below are not slots and so are not run as tests.
    void initTestCase();
    void init();
    void cleanup();
    void userNotFound_data();
    void userNotFound();
    void userNotFoundReplacesAProfileOfTheSameAddress();
    void userNotFoundStopsWhenTheAccountCannotBeCreated();
    void userNotFoundOnAFullDiskNamesTheFolderToFree();
    void localAccountReachesTheSettingsFileTogether_data();
    void localAccountReachesTheSettingsFileTogether();
    void userNotConfirmed_data();
    void userNotConfirmed();
    void wrongPassword_data();
    void wrongPassword();
    void wrongPasswordStoreFails();
    void legalsNotConfirmed_data();
    void legalsNotConfirmed();
    void legalsConfirmationIsRecordedOrDeclined();
    void loginUtilities_data();
    void loginUtilities();
    void updateCloudIdWithAStoredIdSendsNothing();
    void waitEndsOnAQuitSignal();
    void storedPasswordAndZeroWait();
    void requestGivenUpOnIsAborted();

private:
    // The rows of the frame every step shares, and of the errors of its table.
    void addFrameRows(int firstFunction, bool logsOutFirst = false);
    // A check that fails inside a helper marks the row as failed but returns only from the helper;
    // the calling test goes on.
    void prepare(const QString& setup);
    void injectStall(const QJsonObject& stall);
    // A request the step gave up on is gone at once: no late reply or error
    // of it can reach whoever listens next.
    static void checkNoRequestLeft();
    void runAndCheck(KVLoginBaseController& step, const std::function<bool()>& run);
    void createLocalAccount(const QString& email, const QString& password, bool confirmed,
                            const QString& cloudId = QString());
    void signInLocally(const QString& email, const QString& password, const QString& cloudId = QString());
    void keyLocalAccountTo(const QString& registrationId);
    static void refuseUserUpdates();
    bool logoutWasSent();
    int requestsOf(int functionType);
    QString localDatabaseUnderKeyOf(const QString& email, const QString& registrationId);
    void setLegalVersions(int current, int confirmedByAnna);

    KVLoopbackServerProcess m_server;
    // The id the server gave Anna's account. Its decimal text is what the local database keeps as
    // her cloud id.
    qint64 m_annaId = 0;
    // Made anew for each row in init, so its record of presented dialogs starts empty and
    // runAndCheck can demand that none was shown.
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
};

void TestKVLoginSteps::initTestCase()
{
    // Registered by name so that a spy or a queued connection can carry the type as a signal
    // argument.
    qRegisterMetaType<KVErrorObj>("KVErrorObj");
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // The address is taken from the running server, so it can only be set once start() has
    // succeeded.
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_annaId = m_server.createAccount(Anna, AnnaPassword, AnnaRegistrationId);
    QVERIFY(m_annaId > 0);
    QVERIFY(m_server.createAccount(Bert, BertPassword, QString()) > 0);
}

void TestKVLoginSteps::init()
{
    // The last row may have left its database open. It is closed before the settings that list its
    // profile are wiped.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    // Removes the profiles, registration ids and last user of the row before; tests rely on
    // getUserNames() being empty at the start.
    QSettings().clear();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    KVCommunicationUserService::getInstance()->clear();
    KVUserController::instance()->getCurrentUser()->clear();
    // A new jar drops the cookies of the previous row, so no session carries over. The access
    // manager takes ownership of it and deletes the jar it replaces.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    // Takes back what the "maintenance" and "locked" rows switch on. Legal versions are not
    // touched here; the tests that need them set them through setLegalVersions.
    QVERIFY(m_server.setMaintenance(false));
    QVERIFY(m_server.setAccountState(Anna, false, false));
    // Tests count requests and even pick one by its position, so the record has to start empty for
    // each row.
    QVERIFY(m_server.clearRequests());
    // A request on a fresh connection is not sent again: a drop that allows
    // for retries may outlive its row.
    QVERIFY(m_server.clearFaults());
    m_pPresenter = new KVScriptedDialogPresenter;
}

void TestKVLoginSteps::cleanup()
{
    delete m_pPresenter;
    m_pPresenter = nullptr;
    // The waits are static members that rows shorten to 300 or 0. They are put back here and not
    // in the tests because a failed check leaves a test early, while cleanup still runs.
    KVLoginBaseController::ServerAnswerTimeout = 6000;
    KVLoginBaseController::LegalCheckTimeout = 2500;
}

// Has to come first in a _data function, since it declares the columns the other rows are streamed
// into, in the order setup, fault, outcome. firstFunction is the request that the time-out row
// stalls.
void TestKVLoginSteps::addFrameRows(int firstFunction, bool logsOutFirst)
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("happy path") << "" << QJsonObject() << Outcome();
    // No logout is expected here even from a step that logs out first: the maintenance check has
    // to stop it before that.
    Outcome maintenance;
    maintenance.titleId = KVTextId::SignInMaintenanceTitle;
    maintenance.bodyId = KVTextId::SignInMaintenanceBody;
    maintenance.unavailable = true;
    QTest::newRow("maintenance") << "maintenance" << QJsonObject() << maintenance;
    // Without a title, so the step must stay silent and report the missing answer through
    // serverUnavailable() only. A step that logs out first has already sent that request when its
    // wait runs out.
    Outcome timeout;
    timeout.unavailable = true;
    timeout.logout = logsOutFirst;
    QTest::newRow("time-out") << "short waits" << fault(firstFunction, QStringLiteral("stall")) << timeout;
}

void TestKVLoginSteps::prepare(const QString& setup)
{
    // Only these three words change the server or the waits. Others, such as "wrong password" or
    // "another id", are read by the tests themselves, and prepare passes over them.
    if (setup == QLatin1String("maintenance"))
        QVERIFY(m_server.setMaintenance(true));
    else if (setup == QLatin1String("locked"))
        QVERIFY(m_server.setAccountState(Anna, true, false));
    else if (setup == QLatin1String("short waits"))
        KVLoginBaseController::ServerAnswerTimeout = KVLoginBaseController::LegalCheckTimeout = 300;
}

// The server would end the stalled request within a second: the step gives up first.
void TestKVLoginSteps::injectStall(const QJsonObject& stall)
{
    QVERIFY(m_server.injectFault(stall));
    // The 1000 lies above the 300 of the "short waits" setup, so the step's own wait runs out
    // first and the step has to get rid of the request itself.
    KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
        KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), 1000);
}

void TestKVLoginSteps::checkNoRequestLeft()
{
    // Objects released with deleteLater live until the event loop gets to them. Their deletion is
    // forced here, so that an accessor already given up is not counted as live.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
}

// Runs a row whose step fails and checks what the row expects of it.
void TestKVLoginSteps::runAndCheck(KVLoginBaseController& step, const std::function<bool()>& run)
{
    QFETCH(QString, setup);
    QFETCH(QJsonObject, fault);
    QFETCH(Outcome, outcome);
    // Server state, waits and faults are all in place before the spies are made, so the spies
    // record nothing but the run itself.
    prepare(setup);
    if (fault.value(QStringLiteral("kind")) == QLatin1String("stall"))
        injectStall(fault);
    else if (!fault.isEmpty())
        QVERIFY(m_server.injectFault(fault));
    QSignalSpy failed(&step, &KVLoginBaseController::signalLoginControllerFailed);
    QSignalSpy finished(&step, &KVLoginBaseController::signalLoginControllerFinished);
    QSignalSpy databaseVersion(&step, &KVLoginBaseController::signalDatabaseVersionInvalid);

    // The step comes in as a callable because the entry points differ: most tests call execute(),
    // loginUtilities calls updateCloudIDAndRegID().
    QVERIFY(!run());
    // Checked straight after the run, before the polling further down processes events and gives a
    // left-over request time to finish.
    if (fault.value(QStringLiteral("kind")) == QLatin1String("stall"))
        checkNoRequestLeft();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(databaseVersion.count(), outcome.databaseVersionSignal ? 1 : 0);
    QCOMPARE(step.serverUnavailable(), outcome.unavailable);
    // Exactly one message when the row names a title, none otherwise. A second signal for the same
    // failure would fail the row too.
    QCOMPARE(failed.count(), outcome.titleId ? 1 : 0);
    if (outcome.titleId) {
        QCOMPARE(failed.first().at(0).toString(), KVLanguageText::ui(outcome.titleId));
        QString body = KVLanguageText::ui(outcome.bodyId);
        // Only some texts have a place for the name. QString::arg on a text without a marker would
        // print a warning, hence the test first.
        if (body.contains(QLatin1String("%1")))
            body = body.arg(QStringLiteral("Oskerra-Raduzereri"));
        QCOMPARE(failed.first().at(1).toString(), body);
        QCOMPARE(failed.first().at(2).toString(), KVLanguageText::ui(KVTextId::SignInMessageButton));
    }
    // Compared in both directions: a row that does not expect clearing also fails if the step
    // throws the account data away.
    QCOMPARE(KVCommunicationUserService::getInstance()->getEmail().isEmpty(), outcome.cleared);
    // The request is recorded by another process and may show up there only after the step has
    // returned, so it is polled for.
    if (outcome.logout)
        QTRY_VERIFY(logoutWasSent());
    else
        QVERIFY(!logoutWasSent());
    // These steps tell of failures by signal and leave the display to whoever listens, so no
    // dialog may have been opened.
    QCOMPARE(m_pPresenter->presented().size(), 0);
}

// The confirmed flag is written separately, through the database that belongs to the new user, so
// that database is still open when this returns. Tests that need it closed do so themselves.
void TestKVLoginSteps::createLocalAccount(const QString& email, const QString& password, bool confirmed,
                                          const QString& cloudId)
{
    KVUserService::createUser(email, password, cloudId);
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(confirmed));
}

// Goes one step beyond createLocalAccount: the account is confirmed and also logged in, so the
// current user is set as the later steps need it.
void TestKVLoginSteps::signInLocally(const QString& email, const QString& password, const QString& cloudId)
{
    createLocalAccount(email, password, true, cloudId);
    // loginUser is given local variables, so nothing it does to its arguments can reach the
    // caller's constants.
    QString name = email;
    QString typed = password;
    bool autologin = false;
    KVUserController::instance()->loginUser(name, typed, autologin);
}

// As if an earlier sign-in had stored that registration id.
void TestKVLoginSteps::keyLocalAccountTo(const QString& registrationId)
{
    // File and setting are changed together, because a stored id that does not match the key would
    // leave the database unreadable. The id is stored under Anna, so hers must be the open
    // database.
    QVERIFY(KVDAOService::getDatabase()->rekeyDatabase(databaseKey(registrationId)));
    KVUserSettingsService::setRegId(Anna, registrationId);
}

// Makes every later write to the users table fail, to test a step whose server part succeeds and
// whose local part does not. Call it after the account is created, as that insert would be refused
// too.
void TestKVLoginSteps::refuseUserUpdates()
{
    // Uses the application's own open connection, which already has the key; a new one would have
    // to be unlocked first.
    QSqlQuery query(QSqlDatabase::database(KVDAOService::getDatabase()->connectionName()));
    // arg() fills both places of %1, giving for example "refuse_UPDATE BEFORE UPDATE". ABORT
    // undoes the refused statement, so the stored row keeps its old values.
    for (const char* event : {"UPDATE", "INSERT"})
        QVERIFY(query.exec(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON users "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                               .arg(QLatin1String(event))));
}

bool TestKVLoginSteps::logoutWasSent()
{
    // 2 is the function number under which a logout request is recorded.
    return requestsOf(2) > 0;
}

int TestKVLoginSteps::requestsOf(int functionType)
{
    // Counts since init emptied the record, over the whole row. The header holds the number as
    // text, so 3 is compared as "3".
    int count = 0;
    for (const QJsonValue& request : m_server.requests()) {
        const QJsonObject headers = request.toObject().value(QStringLiteral("headers")).toObject();
        if (headers.value(QStringLiteral("requestfunctionidentifier")).toString() == QString::number(functionType))
            ++count;
    }
    return count;
}

QString TestKVLoginSteps::localDatabaseUnderKeyOf(const QString& email, const QString& registrationId)
{
    // Closing comes before the tool reads the file, so it sees a file this process no longer works
    // on. Since the connection is gone afterwards, callers do this after their own database
    // checks.
    const QString path = KVSettingsService::getUserPath(email);
    KVDAOService::getDatabase()->closeDatabaseConnection();
    return usersUnderKey(path, databaseKey(registrationId));
}

// Equal numbers mean that Anna has confirmed the current documents; with 3 and 2, or 5 and 4, a
// confirmation is outstanding.
void TestKVLoginSteps::setLegalVersions(int current, int confirmedByAnna)
{
    const QJsonObject versions{{QStringLiteral("version"), current},
                               {QStringLiteral("email"), Anna},
                               {QStringLiteral("confirmedVersion"), confirmedByAnna}};
    int status = 0;
    m_server.control("POST", QStringLiteral("/control/legal"), QJsonDocument(versions).toJson(), &status);
    QCOMPARE(status, 200);
}

void TestKVLoginSteps::userNotFound_data()
{
    addFrameRows(UserIdFunction);
    // One variable serves several rows: it is set back with Outcome() where a row starts afresh,
    // and otherwise carries its values on. The 401 row thus expects just what "bad credentials"
    // does.
    Outcome outcome;
    outcome.databaseVersionSignal = true;
    QTest::newRow("database version") << "" << errorFault(UserIdFunction, "DB_VERSION_INCOMPATIBLE") << outcome;
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInAccountLockedTitle;
    outcome.bodyId = KVTextId::SignInAccountLockedBody;
    QTest::newRow("locked") << "locked" << QJsonObject() << outcome;
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInRefusedTitle;
    outcome.bodyId = KVTextId::SignInBadCredentialsBody;
    outcome.cleared = true;
    QTest::newRow("bad credentials") << "wrong password" << QJsonObject() << outcome;
    QTest::newRow("401") << "" << statusFault(UserIdFunction, 401) << outcome;
    // Title and clearing are kept from the rows above; refused access differs in the body and in
    // the logout that has to follow.
    outcome.bodyId = KVTextId::SignInAccessDeniedBody;
    outcome.logout = true;
    QTest::newRow("masked error") << "" << errorFault(UserIdFunction, "DEFAULT_MASKED_ERROR_MESSAGE") << outcome;
    QTest::newRow("403") << "" << statusFault(UserIdFunction, 403) << outcome;
    outcome = Outcome();
    // The two network rows differ only in the request that is dropped. Failing before the server's
    // id is known gives another message than failing later, at the device request.
    outcome.titleId = KVTextId::SignInNoServerIdNetworkTitle;
    outcome.bodyId = KVTextId::SignInNoServerIdNetworkBody;
    QTest::newRow("network before the server id") << "" << dropFault(UserIdFunction) << outcome;
    outcome.titleId = KVTextId::SignInOfflineTitle;
    outcome.bodyId = KVTextId::SignInOfflineBody;
    QTest::newRow("network after the server id") << "" << dropFault(DeviceFunction) << outcome;
    // An error no row names is told too.
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInRefusedTitle;
    outcome.bodyId = KVTextId::SignInUnexpectedAnswerBody;
    QTest::newRow("unhandled error") << "" << errorFault(DeviceFunction, "ENTITY_NOT_VALID") << outcome;
}

void TestKVLoginSteps::userNotFound()
{
    QFETCH(QString, setup);
    KVUserNotFoundController step;
    // For "wrong password" no fault is needed: the server itself turns down the old password.
    const QString password = setup == QLatin1String("wrong password") ? OldPassword : AnnaPassword;
    // With false the password given here is used. With true the stored autologin password takes
    // its place, as storedPasswordAndZeroWait shows.
    step.setServerAccountData(Anna, password, false);
    if (QTest::currentDataTag() != QLatin1String("happy path")) {
        runAndCheck(step, [&step] { return step.execute(); });
        // Whatever went wrong, a failed step may not leave a profile behind, or the next attempt
        // would meet a half-made account.
        QVERIFY(KVSettingsService::getUserNames().isEmpty());
        return;
    }
    QSignalSpy finished(&step, &KVLoginBaseController::signalLoginControllerFinished);
    QVERIFY(step.execute());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(KVSettingsService::getUserNames(), QStringList{Anna});
    QCOMPARE(KVUserSettingsService::getRegId(Anna), AnnaRegistrationId);
    QVERIFY(KVUserSettingsService::getIsFirsttime(Anna));
    KVUser user;
    // The database is new and holds one user, who therefore has the local id 1.
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, user));
    QVERIFY(user.isConfirmed());
    QCOMPARE(user.getUserCloudID(), QString::number(m_annaId));
    QVERIFY(user.checkPasswordPlainText(AnnaPassword));
    QCOMPARE(requestsOf(DeviceFunction), 1);
    // Comes last because it closes the database. "1" proves both that the file is keyed to the
    // server's id and that it holds exactly one user.
    QCOMPARE(localDatabaseUnderKeyOf(Anna, AnnaRegistrationId), QStringLiteral("1"));
}

void TestKVLoginSteps::userNotFoundReplacesAProfileOfTheSameAddress()
{
    createLocalAccount(Anna, OldPassword, true);
    // The path is noted while the old profile still exists; it is compared below to tell a new
    // profile from an updated one.
    const QString oldPath = KVSettingsService::getUserPath(Anna);
    KVDAOService::getDatabase()->closeDatabaseConnection();
    KVUserNotFoundController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QVERIFY(step.execute());
    QCOMPARE(KVSettingsService::getUserNames(), QStringList{Anna});
    // A different path shows that the old database was not reused, so nothing encrypted for the
    // earlier account is carried into the new one.
    QVERIFY(KVSettingsService::getUserPath(Anna) != oldPath);
    KVUser user;
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, user));
    QVERIFY(user.checkPasswordPlainText(AnnaPassword));
}

// A profile whose address differs only in case stays, so the new one cannot be made.
void TestKVLoginSteps::userNotFoundStopsWhenTheAccountCannotBeCreated()
{
    const QString otherCase = QStringLiteral("Anna@Example.org");
    // The profile exists in the settings only; no database is made for it. Its registration id is
    // there to show afterwards that the entry was left alone.
    KVSettingsService::addUser(otherCase, QUuid::createUuid());
    KVUserSettingsService::setRegId(otherCase, QStringLiteral("reg-other"));
    KVUserNotFoundController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QSignalSpy failed(&step, &KVLoginBaseController::signalLoginControllerFailed);
    QSignalSpy finished(&step, &KVLoginBaseController::signalLoginControllerFinished);
    QVERIFY(!step.execute());
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), KVLanguageText::ui(KVTextId::SignInLocalSetupFailedTitle));
    // The reason's sentences follow each other without a stray mark between them.
    QCOMPARE(failed.first().at(1).toString(),
             KVLanguageText::ui(KVTextId::SignInAccountNotCreatedBody)
                 .arg(KVException::getMessage(KVException::UserAlreadyExists) + QLatin1Char(' ')
                      + KVLanguageText::ui(KVTextId::UserAlreadyRegistered).arg(Anna)));
    // The refusal must not cost the existing profile: its name keeps its spelling and its
    // registration id is the same as before.
    QCOMPARE(KVSettingsService::getUserNames(), QStringList{otherCase});
    QCOMPARE(KVUserSettingsService::getRegId(otherCase), QStringLiteral("reg-other"));
}

// The account's database cannot be made on a full disk: the message names the
// folder to free after the failure's own sentence, and no half-made profile
// is left behind.
void TestKVLoginSteps::userNotFoundOnAFullDiskNamesTheFolderToFree()
{
    const QString folder = KVSettingsService::getDefaultProfilesDir();
    // Puts a 64k file system at the folder where new profiles go, so creating the database really
    // runs out of space.
    KVSmallDisk disk(folder, QStringLiteral("64k"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Declared after the disk and so destroyed before it: the database is closed while its file
    // system is still there. A guard does this on every way out, including a check that fails.
    const auto closedBeforeTheDiskGoes = qScopeGuard([] { KVDAOService::getDatabase()->closeDatabaseConnection(); });
    KVUserNotFoundController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QSignalSpy failed(&step, &KVLoginBaseController::signalLoginControllerFailed);
    QVERIFY(!step.execute());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), KVLanguageText::ui(KVTextId::SignInLocalSetupFailedTitle));
    QCOMPARE(failed.first().at(1).toString(),
             KVLanguageText::ui(KVTextId::SignInAccountNotCreatedBody)
                 .arg(KVException::getMessage(KVException::DatabaseQueryFailed) + QLatin1Char(' ')
                      + KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder))));
    // Both traces are looked for, the entry in the settings and any file in the folder, since
    // either one alone would be a half-made profile.
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
    QVERIFY(QDir(folder).isEmpty());
}

void TestKVLoginSteps::localAccountReachesTheSettingsFileTogether_data()
{
    QTest::addColumn<bool>("unconfirmedAccountExists");
    // How often the settings file may be replaced while the step runs. A higher count means that a
    // crash in between could leave a partly written account on disk.
    QTest::addColumn<int>("saves");
    QTest::newRow("user not found") << false << 1;
    // The new registration id is in the file before the database's re-key.
    QTest::newRow("user not confirmed") << true << 2;
}

void TestKVLoginSteps::localAccountReachesTheSettingsFileTogether()
{
    QFETCH(bool, unconfirmedAccountExists);
    QFETCH(int, saves);
    // Both controllers share this base, so the rest of the test is the same for the two ways of
    // getting a local account.
    std::unique_ptr<KVAccountIntroductionController> step;
    if (unconfirmedAccountExists) {
        createLocalAccount(Anna, AnnaPassword, false);
        step = std::make_unique<KVUserNotConfirmedController>();
    } else {
        step = std::make_unique<KVUserNotFoundController>();
    }
    step->setServerAccountData(Anna, AnnaPassword, false);
    // Made only now, so the saves of createLocalAccount and setServerAccountData are not counted.
    const SettingsFileSaves fileSaves;
    QVERIFY(fileSaves.isWatching());
    QVERIFY(step->execute());
    // Read before the settings objects below are made, as these might write the file themselves.
    QCOMPARE(fileSaves.count(), saves);

    // Read from a copy: a settings object on the file itself would share
    // what this process holds in memory.
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("saved.conf"));
    QVERIFY(QFile::copy(QSettings().fileName(), copy));
    QSettings saved(copy, QSettings::IniFormat);
    QSettings live;
    // The live object also knows values not yet written. Equal key lists, and equal values below,
    // show that the step left nothing in memory only.
    QCOMPARE(saved.allKeys(), live.allKeys());
    // Compared as text because an INI file holds text: a live bool true comes back from the copy
    // as "true".
    for (const QString& key : live.allKeys())
        QCOMPARE(saved.value(key).toString(), live.value(key).toString());
    const QString profile = QStringLiteral("Users/%1/").arg(KVSettingsService::getUserUuidByName(Anna));
    QCOMPARE(saved.value(profile + QStringLiteral("UserName")).toString(), Anna);
    QVERIFY(saved.value(profile + QStringLiteral("firsttime")).toBool());
    // Here it only has to be present in the file; its value is compared below through the service
    // that reads it.
    QVERIFY(!saved.value(profile + QStringLiteral("RegId")).toString().isEmpty());
    QCOMPARE(saved.value(QStringLiteral("Lastuser")).toString(), Anna);
    QCOMPARE(KVUserSettingsService::getRegId(Anna), AnnaRegistrationId);
}

void TestKVLoginSteps::userNotConfirmed_data()
{
    addFrameRows(UserIdFunction);
    Outcome outcome;
    outcome.titleId = KVTextId::SignInAccountLockedTitle;
    outcome.bodyId = KVTextId::SignInAccountLockedBody;
    QTest::newRow("locked") << "locked" << QJsonObject() << outcome;
    outcome = Outcome();
    outcome.databaseVersionSignal = true;
    QTest::newRow("database version") << "" << errorFault(UserIdFunction, "DB_VERSION_INCOMPATIBLE") << outcome;
    // This step keeps the account data on bad credentials.
    outcome = Outcome();
    // From here on outcome is carried along: 401 expects the same as bad credentials, and 403 adds
    // clearing and logout to the same title.
    outcome.titleId = KVTextId::SignInRefusedTitle;
    outcome.bodyId = KVTextId::SignInBadCredentialsBody;
    QTest::newRow("bad credentials") << "wrong password" << QJsonObject() << outcome;
    QTest::newRow("401") << "" << statusFault(UserIdFunction, 401) << outcome;
    outcome.bodyId = KVTextId::SignInAccessDeniedBody;
    outcome.cleared = true;
    outcome.logout = true;
    QTest::newRow("403") << "" << statusFault(UserIdFunction, 403) << outcome;
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInNoServerIdNetworkTitle;
    outcome.bodyId = KVTextId::SignInNoServerIdNetworkBody;
    QTest::newRow("network before the server id") << "" << dropFault(UserIdFunction) << outcome;
    outcome.titleId = KVTextId::SignInOfflineTitle;
    outcome.bodyId = KVTextId::SignInOfflineBody;
    QTest::newRow("network after the server id") << "" << dropFault(DeviceFunction) << outcome;
    // Kept apart from outcome because the empty registration id row starts from it too and changes
    // only the body.
    Outcome unnamed;
    unnamed.titleId = KVTextId::SignInRefusedTitle;
    unnamed.bodyId = KVTextId::SignInUnexpectedAnswerBody;
    QTest::newRow("masked error is told as unexpected")
        << "" << errorFault(UserIdFunction, "DEFAULT_MASKED_ERROR_MESSAGE") << unnamed;
    outcome = Outcome();
    // Server and credentials are in order in this row; it fails when the confirmed flag is
    // written, through the triggers of refuseUserUpdates.
    outcome.titleId = KVTextId::SignInLocalSetupFailedTitle;
    outcome.bodyId = KVTextId::SignInNotConfirmedLocallyBody;
    QTest::newRow("confirmed flag not stored") << "refuse user updates" << QJsonObject() << outcome;
    Outcome unreadable = unnamed;
    unreadable.bodyId = KVTextId::UnreadableReply;
    QTest::newRow("empty registration id") << "empty registration id" << QJsonObject() << unreadable;
}

void TestKVLoginSteps::userNotConfirmed()
{
    QFETCH(QString, setup);
    const QString email = setup == QLatin1String("empty registration id") ? Bert : Anna;
    const QString password = email == Bert ? BertPassword : AnnaPassword;
    createLocalAccount(email, password, false);
    const QString placeholder = KVLoginUtilsController::DefaultRegistrationID();
    // The starting point the later checks build on: a new local account is stored under the
    // placeholder id, and its database is keyed to it.
    QCOMPARE(KVUserSettingsService::getRegId(email), placeholder);
    KVUserNotConfirmedController step;
    step.setServerAccountData(email, setup == QLatin1String("wrong password") ? OldPassword : password, false);
    // Only possible after createLocalAccount, which has to write the users table itself.
    if (setup == QLatin1String("refuse user updates"))
        refuseUserUpdates();
    if (QTest::currentDataTag() != QLatin1String("happy path")) {
        runAndCheck(step, [&step] { return step.execute(); });
        // After a failure at the server, id and key must both still be the placeholder's, so the
        // account stays usable. The row with refused updates gets as far as the local changes, so
        // this is not asked of it.
        if (setup != QLatin1String("refuse user updates")) {
            QCOMPARE(KVUserSettingsService::getRegId(email), placeholder);
            QCOMPARE(localDatabaseUnderKeyOf(email, placeholder), QStringLiteral("1"));
        }
        return;
    }
    QSignalSpy finished(&step, &KVLoginBaseController::signalLoginControllerFinished);
    QVERIFY(step.execute());
    QCOMPARE(finished.count(), 1);
    QCOMPARE(KVUserSettingsService::getRegId(Anna), AnnaRegistrationId);
    QVERIFY(KVUserSettingsService::getIsFirsttime(Anna));
    KVUser user;
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, user));
    QVERIFY(user.isConfirmed());
    // Takes the third recorded request as the device registration. The position holds because init
    // empties the record; if the step sends its requests in another order, the index has to
    // follow. The body is Base64 around JSON.
    const QJsonObject device =
        QJsonDocument::fromJson(QByteArray::fromBase64(
                                    m_server.requests().at(2).toObject().value(QStringLiteral("decryptedBody"))
                                        .toString().toLatin1()))
            .object()
            .value(QStringLiteral("device"))
            .toObject();
    QCOMPARE(device.value(QStringLiteral("name")).toString(), QStringLiteral("Kalvorin von ") + Anna);
    QCOMPARE(device.value(QStringLiteral("hardwareID")).toString(),
             KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    QVERIFY(device.value(QStringLiteral("enabled")).toBool());
    // objectName is a property every QObject has. It must not slip into the JSON when the device's
    // properties are written out.
    QVERIFY(!device.contains(QStringLiteral("objectName")));
    QCOMPARE(localDatabaseUnderKeyOf(Anna, AnnaRegistrationId), QStringLiteral("1"));
    // The counterpart of the line above: the new key opens the file and the old one no longer
    // does, so it was really re-keyed.
    QVERIFY(localDatabaseUnderKeyOf(Anna, placeholder) != QStringLiteral("1"));
}

void TestKVLoginSteps::wrongPassword_data()
{
    // With true the time-out row expects a logout, since this step sends one before the request
    // that is stalled.
    addFrameRows(UserIdFunction, true);
    // The step logs out before it tries the entered credentials.
    Outcome outcome;
    outcome.logout = true;
    outcome.titleId = KVTextId::SignInRefusedTitle;
    outcome.bodyId = KVTextId::SignInBadCredentialsBody;
    outcome.cleared = true;
    QTest::newRow("bad credentials") << "wrong password" << QJsonObject() << outcome;
    // Same message as for bad credentials, but the account data stays, because this error does not
    // say that the password was wrong.
    outcome.cleared = false;
    QTest::newRow("unhandled error shows bad credentials")
        << "" << errorFault(UserIdFunction, "DEFAULT_MASKED_ERROR_MESSAGE") << outcome;
    outcome = Outcome();
    outcome.logout = true;
    outcome.databaseVersionSignal = true;
    QTest::newRow("database version") << "" << errorFault(UserIdFunction, "DB_VERSION_INCOMPATIBLE") << outcome;
    outcome = Outcome();
    outcome.logout = true;
    outcome.titleId = KVTextId::SignInAccountLockedTitle;
    outcome.bodyId = KVTextId::SignInAccountLockedBody;
    QTest::newRow("locked") << "locked" << QJsonObject() << outcome;
    outcome = Outcome();
    outcome.logout = true;
    outcome.titleId = KVTextId::SignInOfflineTitle;
    outcome.bodyId = KVTextId::SignInOfflineBody;
    QTest::newRow("network") << "" << dropFault(UserIdFunction) << outcome;
}

void TestKVLoginSteps::wrongPassword()
{
    QFETCH(QString, setup);
    // Local and server passwords differ, as after a change made elsewhere: the step is to check
    // the entered one with the server and then store it locally.
    createLocalAccount(Anna, OldPassword, true);
    KVWrongPasswordController step;
    // "guessed" matches neither the server's password nor the local one.
    const QString entered = setup == QLatin1String("wrong password") ? QStringLiteral("guessed") : AnnaPassword;
    step.setServerAccountData(Anna, entered, false);
    KVUser stored;
    if (QTest::currentDataTag() != QLatin1String("happy path")) {
        runAndCheck(step, [&step] { return step.execute(); });
        // A failed attempt may not touch the local password, or the user would be locked out of an
        // account that worked before.
        QVERIFY(KVDAOService::getDatabase()->loadUser(1, stored));
        QVERIFY(stored.checkPasswordPlainText(OldPassword));
        return;
    }
    // With autologin on, the step also has to renew what is kept for it; otherwise the next start
    // would log in with the old password.
    KVSettingsService::setAutologin(true);
    QSignalSpy finished(&step, &KVLoginBaseController::signalLoginControllerFinished);
    QVERIFY(step.execute());
    QCOMPARE(finished.count(), 1);
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, stored));
    QVERIFY(stored.checkPasswordPlainText(AnnaPassword));
    // Two stored values go with the password, the digest here and the entry under TagLoginMask
    // below. Both must belong to the new one.
    QCOMPARE(KVSettingsService::getPasswordMd5(), KVUser::passwordDigest(AnnaPassword));
    QCOMPARE(KVRegistryDAOAccessor::instance()
                 ->getSystemRegistryDAO(PRIVATE_REGISTRY)
                 ->readFromSystemRegistry(KVUserController::TagLoginMask, QVariant())
                 .toByteArray(),
             AnnaPassword.toUtf8());
    QVERIFY(logoutWasSent());
}

void TestKVLoginSteps::wrongPasswordStoreFails()
{
    createLocalAccount(Anna, OldPassword, true);
    // The server will accept the password, but storing it locally fails, so the user has to be
    // told that the two now differ.
    refuseUserUpdates();
    KVWrongPasswordController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QSignalSpy failed(&step, &KVLoginBaseController::signalLoginControllerFailed);
    QVERIFY(!step.execute());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("Password could not be changed"));
    // Only the beginning is compared, so the rest of the sentence can change without breaking the
    // test.
    QVERIFY(failed.first().at(1).toString().startsWith(QStringLiteral("The password, which has been changed on server")));
    KVUser stored;
    QVERIFY(KVDAOService::getDatabase()->loadUser(1, stored));
    QVERIFY(stored.checkPasswordPlainText(OldPassword));
}

void TestKVLoginSteps::legalsNotConfirmed_data()
{
    addFrameRows(LegalCheckFunction);
    // A silent false with the server available: the step has its answer, and the confirmation is
    // still missing.
    Outcome unconfirmed;
    QTest::newRow("changed documents") << "new legal version" << QJsonObject() << unconfirmed;
    // The error reply does not end the wait, so the row needs the short waits to finish quickly
    // and expects the same result as no answer at all.
    Outcome unanswered;
    unanswered.unavailable = true;
    QTest::newRow("error reply runs to the time-out")
        << "short waits" << errorFault(LegalCheckFunction, "ENTITY_NOT_VALID") << unanswered;
    Outcome refused;
    refused.unavailable = true;
    QTest::newRow("refused maintenance check") << "" << errorFault(MaintenanceFunction, "DB_VERSION_INCOMPATIBLE")
                                               << refused;
}

void TestKVLoginSteps::legalsNotConfirmed()
{
    QFETCH(QString, setup);
    signInLocally(Anna, AnnaPassword, QString::number(m_annaId));
    KVLegalsNotConfirmedController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    // With "new legal version" the server is at 3 and Anna at 2, so a confirmation is missing; in
    // the other rows both are at 3.
    setLegalVersions(3, setup == QLatin1String("new legal version") ? 2 : 3);
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    int recorded = -1;
    if (QTest::currentDataTag() != QLatin1String("happy path")) {
        runAndCheck(step, [&step] { return step.execute(); });
        // Returns false as long as no version is recorded, so a failed step must not have noted a
        // confirmation.
        QVERIFY(!KVDAOService::getDatabase()->getConfirmedLegalVersion(recorded));
        // The new text is stored although it is not confirmed yet, so that it can be shown to the
        // user for confirmation.
        if (setup == QLatin1String("new legal version")) {
            QString terms;
            KVDAOService::getDatabase()->getLatestLegalDocumentation(KVConnection::KVLanguageGerman,
                                                                      KVConnection::KVLegalDocumentTypeTermsAndConditions,
                                                                      terms);
            QCOMPARE(terms, QStringLiteral("Nutzungsbedingungen des Testservers."));
        }
        return;
    }
    QVERIFY(step.execute());
    QVERIFY(KVDAOService::getDatabase()->getConfirmedLegalVersion(recorded));
    QCOMPARE(recorded, 3);
    // The flag is reset after each reading: a run without answer reads false.
    QVERIFY(!rest->getCurrentLegalVersionConfirmed());
    QVERIFY(step.execute());
    // The third run gets no answer. It must fail although the two before succeeded, so an earlier
    // confirmation may not stand in for a missing reply.
    KVLoginBaseController::LegalCheckTimeout = 300;
    injectStall(fault(LegalCheckFunction, QStringLiteral("stall")));
    QVERIFY(!step.execute());
    QVERIFY(step.serverUnavailable());
    checkNoRequestLeft();
    QStringList sentVersions;
    for (const QJsonValue& request : m_server.requests()) {
        const QString target = request.toObject().value(QStringLiteral("target")).toString();
        // The version is the last parameter, so the text after the last '=' is taken: a target
        // ending in "=3" gives "3".
        if (target.contains(QLatin1String("/Legal?")))
            sentVersions.append(target.section(QLatin1Char('='), -1));
    }
    // The first check has nothing recorded and sends 0; the next two send the 3 recorded by it.
    // The stalled request counts as well, as it did reach the server.
    QCOMPARE(sentVersions, (QStringList{"0", "3", "3"}));
}

void TestKVLoginSteps::legalsConfirmationIsRecordedOrDeclined()
{
    signInLocally(Anna, AnnaPassword, QString::number(m_annaId));
    KVLegalsNotConfirmedController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    // The server is at 5 and Anna at 4, so a confirmation is outstanding until the call below.
    setLegalVersions(5, 4);
    QVERIFY(step.confirmUserForLatestLegals(true));
    // Recorded before it returns: a check right after finds the documents confirmed.
    int recorded = -1;
    QVERIFY(KVDAOService::getDatabase()->getConfirmedLegalVersion(recorded));
    QCOMPARE(recorded, 5);
    QVERIFY(step.execute());

    KVUser* user = KVUserController::instance()->getCurrentUser();
    // Gives the current user something in memory, so that the check after declining can tell
    // whether it was cleared.
    user->createCategory(QStringLiteral("Vokabeln"), 1);
    QVERIFY(!user->hasNoCategories());
    // Declining signs the user out locally: the current user's categories and the account data are
    // both gone afterwards.
    QVERIFY(!step.confirmUserForLatestLegals(false));
    QVERIFY(user->hasNoCategories());
    QVERIFY(KVCommunicationUserService::getInstance()->getEmail().isEmpty());
}

void TestKVLoginSteps::loginUtilities_data()
{
    addFrameRows(UserIdFunction);
    // The step returns false although the new id is adopted, and without a message, since
    // replacing the placeholder is no surprise to the user.
    QTest::newRow("placeholder replaced silently") << "placeholder" << QJsonObject() << Outcome();
    Outcome outcome;
    // The same change starting from a real id does get a message, because the account was tied to
    // another registration before.
    outcome.titleId = KVTextId::SignInRegistrationIdChangedTitle;
    outcome.bodyId = KVTextId::SignInRegistrationIdChangedBody;
    QTest::newRow("another registration id") << "another id" << QJsonObject() << outcome;
    QTest::newRow("empty registration id") << "empty registration id" << QJsonObject() << Outcome();
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInRefusedTitle;
    outcome.bodyId = KVTextId::SignInBadCredentialsBody;
    outcome.cleared = true;
    QTest::newRow("bad credentials") << "wrong password" << QJsonObject() << outcome;
    outcome = Outcome();
    outcome.titleId = KVTextId::SignInNoServerIdNetworkTitle;
    outcome.bodyId = KVTextId::SignInNoServerIdNetworkBody;
    QTest::newRow("network before the server id") << "" << dropFault(UserIdFunction) << outcome;
    outcome.titleId = KVTextId::SignInOfflineTitle;
    outcome.bodyId = KVTextId::SignInOfflineBody;
    QTest::newRow("network after the server id") << "" << dropFault(5) << outcome;
    // This utility has no message for a locked account: it returns false and leaves the telling to
    // others.
    QTest::newRow("locked is not handled") << "locked" << QJsonObject() << Outcome();
}

void TestKVLoginSteps::loginUtilities()
{
    QFETCH(QString, setup);
    const QString email = setup == QLatin1String("empty registration id") ? Bert : Anna;
    const QString password = email == Bert ? BertPassword : AnnaPassword;
    // Signed in without a cloud id, so the step cannot take it from the database and has to ask
    // the server.
    signInLocally(email, password);
    const QString placeholder = KVLoginUtilsController::DefaultRegistrationID();
    const QString serverId = email == Bert ? QString() : AnnaRegistrationId;
    // The id the account starts with: the placeholder for Bert and for the "placeholder" row,
    // "reg-anna-old" for "another id", and the server's own id in the remaining rows, where
    // nothing should change.
    QString storedBefore = placeholder;
    if (email == Anna && setup != QLatin1String("placeholder")) {
        storedBefore = setup == QLatin1String("another id") ? QStringLiteral("reg-anna-old") : AnnaRegistrationId;
        keyLocalAccountTo(storedBefore);
    }
    KVLoginUtilsController step;
    step.setServerAccountData(email, setup == QLatin1String("wrong password") ? OldPassword : password, false);
    if (QTest::currentDataTag() == QLatin1String("happy path")) {
        QVERIFY(step.updateCloudIDAndRegID(email));
        QCOMPARE(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1), QString::number(m_annaId));
        QCOMPARE(localDatabaseUnderKeyOf(Anna, AnnaRegistrationId), QStringLiteral("1"));
        return;
    }
    runAndCheck(step, [&step, &email] { return step.updateCloudIDAndRegID(email); });
    // Only these two rows take over the server's id. For "another id" the setting goes from
    // "reg-anna-old" to "reg-anna-server", and the file must open under the new key; in the other
    // rows both stay as they were.
    const bool adopted = setup == QLatin1String("placeholder") || setup == QLatin1String("another id");
    const QString storedAfter = adopted ? serverId : storedBefore;
    QCOMPARE(KVUserSettingsService::getRegId(email), storedAfter);
    QCOMPARE(localDatabaseUnderKeyOf(email, storedAfter), QStringLiteral("1"));
}

void TestKVLoginSteps::updateCloudIdWithAStoredIdSendsNothing()
{
    KVUserService::createUser(Anna, AnnaPassword, QString::number(m_annaId));
    KVLoginUtilsController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QVERIFY(step.updateCloudID(Anna));
    // A cloud id already stored is answer enough, so not a single request may go out.
    QCOMPARE(m_server.requests().size(), 0);

    // Emptying the stored id makes the same call ask the server, which shows that the silence
    // above came from the stored id.
    QVERIFY(KVDAOService::getDatabase()->updateCloudIDForUser(QString()));
    QVERIFY(step.updateCloudID(Anna));
    QCOMPARE(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1), QString::number(m_annaId));
    // updateCloudID skips the maintenance check and sends just the one request for the id.
    QCOMPARE(requestsOf(51), 0);
    QCOMPARE(requestsOf(UserIdFunction), 1);
}

void TestKVLoginSteps::waitEndsOnAQuitSignal()
{
    KVLoginUtilsController step;
    // Its destroyed() signal comes only when the test ends, so it can never be what ends a wait.
    QObject neverSends;
    QTimer quitSender;
    quitSender.setSingleShot(true);
    QMultiMap<const char*, QObject*> quitSignals;
    quitSignals.insert(SIGNAL(timeout()), &quitSender);
    quitSender.start(0);
    // Ten minutes of waiting allowed, and the awaited signal never comes: only the quit signal,
    // sent as soon as events are processed, can end this in time. Ending that way counts as
    // success.
    QVERIFY(step.waitForSignal(&neverSends, SIGNAL(destroyed()), 600000, &step, SLOT(slotTimertimeout()),
                               quitSignals));
    QVERIFY(!step.serverUnavailable());

    KVLoginBaseController::ServerAnswerTimeout = 0;
    // Without quit signals and with no time to wait, the call fails and marks the server as
    // unavailable.
    QVERIFY(!step.waitForSignal(&neverSends, SIGNAL(destroyed()), 0, &step, SLOT(slotTimertimeout()), {}));
    QVERIFY(step.serverUnavailable());
}

void TestKVLoginSteps::storedPasswordAndZeroWait()
{
    KVLoginUtilsController step;
    // With true the given password is ignored in favour of the stored one. None is stored yet, so
    // the password must be empty and not AnnaPassword.
    step.setServerAccountData(Anna, AnnaPassword, true);
    QCOMPARE(KVCommunicationUserService::getInstance()->getPassword(), QString());
    // The umlaut shows that characters outside ASCII survive storing and reading back.
    KVUserController::instance()->storeAutologinPasswordPlainText(QStringLiteral("gespeichert-\u00e4"));
    step.setServerAccountData(Anna, AnnaPassword, true);
    QCOMPARE(KVCommunicationUserService::getInstance()->getPassword(), QStringLiteral("gespeichert-\u00e4"));
    QCOMPARE(KVCommunicationUserService::getInstance()->getEmail(), Anna);

    QSignalSpy never(&step, &KVLoginBaseController::signalLoginControllerFinished);
    // The timer can fire only if events are processed. As the spy stays at 0, a wait of zero or
    // less has to return without running the event loop.
    QTimer::singleShot(0, &step, &KVLoginBaseController::signalLoginControllerFinished);
    step.wait(0);
    step.wait(-5);
    QCOMPARE(never.count(), 0);
}

// A zero wait always ends before the loopback answer can arrive.
// With no time to wait the step gives up at once, before any answer.
void TestKVLoginSteps::requestGivenUpOnIsAborted()
{
    createLocalAccount(Anna, AnnaPassword, true);
    KVLoginUtilsController step;
    step.setServerAccountData(Anna, AnnaPassword, false);
    QSignalSpy failed(&step, &KVLoginBaseController::signalLoginControllerFailed);
    // The spies sit on the shared services, not on the step, because a late reply or error would
    // arrive there and reach the next listener.
    QSignalSpy answered(KVRestfulCommunicationService::instance(), &KVRestfulCommunicationService::signalUserIDDownloaded);
    QSignalSpy errors(KVErrorService::getInstance(), &KVErrorService::signalErrorOccured);
    KVLoginBaseController::ServerAnswerTimeout = 0;
    QVERIFY(!step.updateCloudID(Anna));
    QVERIFY(step.serverUnavailable());
    checkNoRequestLeft();
    // Runs the event loop for half a second, time enough for a loopback reply to arrive if the
    // request were still alive.
    QVERIFY(!answered.wait(500));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(failed.count(), 0);
    // Giving up leaves the local account as it was, without a cloud id.
    QCOMPARE(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1), QString());
}

KV_TEST_MAIN(TestKVLoginSteps)
#include "tst_kvloginsteps.moc"
