/*
 * Drives a login window through whole sign-ins against a loopback server in a process of its own,
 * and checks the dialogs shown, the signals sent and what stays stored. Before a test, init()
 * empties the local state, opens a portal session in a fresh cookie jar and builds a window with a
 * scripted dialog presenter. The test then shapes the local account, injects server faults or
 * shortens time-outs, and calls the window directly. The server and the static time-outs outlive a
 * test, so cleanup() puts them back. Started as a child, the same executable plays the case that
 * must end the program.
 */
#include <cstdio>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkCookieJar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QProcess>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "KVCommunicationUserService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogMessages.h"
#include "KVLoginBaseController.h"
#include "KVLoginMainView.h"
#include "KVLoopbackFaults.h"
#include "KVLoopbackServer.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVPortalSession.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSyncClient.h"
#include "KVSyncService.h"
#include "KVSystemRegistryDAO.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"
#include "KVWrongPasswordController.h"
#include "KvSSOLoginWebEngineView.h"
#include "texts/account-login.h"
#include "texts/account-signin.h"
#include "texts/app.h"
#include "texts/network-settings.h"
#include "texts/rest-client.h"

namespace {
// The name is used on both sides: initTestCase() creates the server account under it, and the
// tests create their local accounts under it, so that the name the portal reports finds the local
// one.
const QString Anna = QStringLiteral("anna@example.org");
// The password on the server, needed to create the account and to open the portal session. Local
// accounts never get it; they are created with Placeholder or, for a mismatch, with "alt".
const QString AnnaPassword = QStringLiteral("Anna-Pass-1");
// Must equal what KVLoginMainView::singleSignOnPassword() returns while no setting overrides it. A
// local account created with it signs in without the wrong-password step.
const QString Placeholder = QStringLiteral("fixed-pwd");
// These numbers go into the functionType field of an injected fault and so choose which request
// the fault hits.
const int UserNameFunction = 59;
const int MaintenanceFunction = 51;
const int LegalCheckFunction = 35;
const int UserIdFunction = 3;
const int RegistrationIdFunction = 5;
const int DeviceFunction = 10;

using KVLoopbackFaults::errorFault;
using KVLoopbackFaults::fault;

// A 200 whose body is no JSON.
QJsonObject unreadable(int functionType)
{
    // The first "status" is the kind of fault, the second the name of the field that carries the
    // reply's code.
    return fault(functionType, QStringLiteral("status"), {{QStringLiteral("status"), 200}});
}

// Creates the local account of the name with the placeholder password,
// confirmed, and with the server's registration id when one is given.
void createLocalAccount(const QString& name, const QString& cloudId, const QString& registrationId = QString())
{
    // setUserConfirmed() below takes no name: it works on the database that createUser() leaves
    // open, so nothing may close or switch the connection in between.
    KVUserService::createUser(name, Placeholder, cloudId);
    KVDatabase* database = KVDAOService::getDatabase();
    // A failed QVERIFY returns from this helper only. The calling test is marked as failed but
    // runs on, with the account unconfirmed.
    QVERIFY(database->setUserConfirmed(true));
    if (!registrationId.isEmpty())
        KVUserService::adoptRegistrationId(name, registrationId);
    // Closed so that the sign-in under test opens the file itself, and so that a test can first
    // change its version or delete it.
    database->closeDatabaseConnection();
}

// Stores the version in SQLite's user_version, where the sign-in finds it. The tests use two
// values: 0 for a file on which no update script ran, and the build's own version plus one for a
// file of a newer build.
void setSchemaVersion(const QString& name, int version)
{
    KVDAOService::getDatabase()->initDatabaseConnection(name);
    QSqlQuery(QSqlDatabase::database(KVDAOService::getDatabase()->connectionName()))
        .exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    KVDAOService::getDatabase()->closeDatabaseConnection();
}

// Answers the legal-documents dialog by ticking both boxes and pressing "ok" or "cancel".
void answerLegalDialog(KVScriptedDialogPresenter& presenter, const QString& button)
{
    // The boxes are ticked for "cancel" as well, so a declined sign-in comes from the button alone
    // and not from a missing tick.
    presenter.answer(button, [](QDialog& dialog) {
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            box->setChecked(true);
    });
}

// The child of the too-new-database test: a local account whose database a
// newer build wrote, and an automatic sign-in, which must end the process
// with status 1 after its message. The message's title and text go to the
// standard output, each on a line of its own after "title: " and "text: ".
int signInWithTooNewDatabase(int argc, char* argv[])
{
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    KVTestAccount::installFixedMachine();
    KVScriptedDialogPresenter presenter;
    // Printed while the message is being answered, because the process ends after it and
    // loginUser() is not expected to return. The dialog on show is the last one the presenter has
    // noted.
    presenter.answer(QStringLiteral("yes"), [&presenter](QDialog&) {
        const KVScriptedDialogPresenter::PresentedDialog shown = presenter.presented().last();
        std::printf("title: %s\ntext: %s\n", qPrintable(shown.title), qPrintable(shown.text));
        // The parent reads through a pipe, where the standard output is buffered in blocks.
        // Flushing here delivers the two lines however the process ends afterwards.
        std::fflush(stdout);
    });
    createLocalAccount(Anna, QStringLiteral("1"));
    // One above the version this build knows is the smallest that counts as too new.
    setSchemaVersion(Anna, KVSystemInformation::instance()->getDatabaseUserVersion() + 1);
    KVSettingsService::setAutologin(true);
    // With a second window on show the login window is not the last one, so Qt's quitting after
    // the last window closed cannot be taken for the end that the test wants.
    QWidget otherWindow;
    otherWindow.show();
    KVLoginMainView window;
    window.show();
    window.loginUser(Anna, QString(), true);
    // Reached only if the sign-in returned. The parent expects status 1, so this 0 makes its test
    // fail.
    return 0;
}
}

// Runs every dialog as the program does and notes, once it shows, whether it
// stands in front: kept above the login window, modal, and the active window.
// Then it is closed as by its close button.
class FrontCheckingPresenter : public KVDialogPresenter
{
public:
    // What was seen of one dialog. The flags start as false, so a check that was not reached
    // counts as failed.
    struct Shown
    {
        QString className;
        bool aboveTheWindow = false;
        bool modal = false;
        bool active = false;
    };

    // install() hands back the presenter that was in place, and the destructor puts it back. Such
    // presenters therefore have to be destroyed in the reverse order of their creation, and the
    // remembered one must live longer than this one.
    explicit FrontCheckingPresenter(QWidget& window) : m_window(window), m_pPrevious(install(this)) {}
    ~FrontCheckingPresenter() override { install(m_pPrevious); }

    int present(QDialog& dialog) override
    {
        // The timer fires once the dialog's own event loop runs, which is after it was shown.
        // Since the dialog is the timer's context, nothing is called if it is destroyed before
        // that.
        QTimer::singleShot(0, &dialog, [this, &dialog] {
            Shown shown;
            shown.className = QString::fromLatin1(dialog.metaObject()->className());
            QWindow* window = dialog.windowHandle();
            // The transient parent is what tells the window system to keep the dialog above the
            // login window. A dialog with no parent, or with another one, could open beneath it.
            shown.aboveTheWindow = window && window->transientParent() == m_window.windowHandle();
            shown.modal = QApplication::activeModalWidget() == &dialog;
            // The window system grants activation some time after the dialog appears, so it gets
            // up to 5000 ms. The result of the wait is not used, because the next line reads the
            // state again.
            QTest::qWaitFor([&dialog] { return QApplication::activeWindow() == &dialog; }, 5000);
            shown.active = QApplication::activeWindow() == &dialog && dialog.isActiveWindow();
            m_shown.append(shown);
            KVScreenshot::saveScreen(QStringLiteral("signin-%1").arg(QString::fromLatin1(QTest::currentDataTag())));
            // Without this the dialog's event loop would never end, and present() and the sign-in
            // above it would hang.
            dialog.reject();
        });
        // Blocks until the timer's function has closed the dialog, so m_shown holds the entry by
        // the time the sign-in goes on.
        return KVDialogPresenter::present(dialog);
    }

    QList<Shown> shown() const { return m_shown; }

private:
    QWidget& m_window;
    KVDialogPresenter* m_pPrevious;
    QList<Shown> m_shown;
};

// The login window's sign-in against the loopback server: the portal's
// cookie in the shared jar, as the single-sign-on controller leaves it.
class TestKVLoginSignIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstSignInOnThisComputerThenAgain();
    void localFailuresGoThroughTheirStep_data();
    void localFailuresGoThroughTheirStep();
    void placeholderReplacesAnyPassword();
    void lateNameAnswerShowsOneMessage();
    void malformedNameEndsTheSignInAtOnce();
    void tickedAutomaticSignInSurvivesTheFirstSignIn_data();
    void tickedAutomaticSignInSurvivesTheFirstSignIn();
    void returnSignsInOnlyWhileInputsAreEnabled();
    void newPasswordRequest_data();
    void newPasswordRequest();
    void localFailureReactions_data();
    void localFailureReactions();
    void tooNewDatabaseEndsTheProgram();
    void userWithoutServerId_data();
    void userWithoutServerId();
    void legalDocuments_data();
    void legalDocuments();
    void stepNeededAgainEndsTheAttempt();
    void failedStepLeavesAUsableWindow_data();
    void failedStepLeavesAUsableWindow();
    void signInDialogsOpenInFrontOfTheWindow_data();
    void signInDialogsOpenInFrontOfTheWindow();
    void quietSignInSyncsAndSignOutLogNoFault();
    void signInOnAFullDiskNamesTheFolderToFree();
    void sessionLostOnAFullDiskNamesTheCookieFolder_data();
    void sessionLostOnAFullDiskNamesTheCookieFolder();

private:
    void confirmLegalDocuments(const QString& email, int version = 1);
    void checkInputsEnabled();

    // Started once for all tests. What a test changes on it, such as the confirmed legal version
    // or the maintenance state, lasts until something sets it back.
    KVLoopbackServerProcess m_server;
    // Owned by the fixture, like the window: init() creates both and cleanup() deletes both. A
    // test that needs another presenter may delete this one, but must then set the pointer to
    // null.
    KVScriptedDialogPresenter* m_pPresenter = nullptr;
    KVLoginMainView* m_pWindow = nullptr;
    // The id the server gave the account, as decimal text. A local account created with it already
    // knows its server account; one created without it has to look the id up.
    QString m_annaCloudId;
};

void TestKVLoginSignIn::initTestCase()
{
    // Registered under its name so that signals carrying this type can be queued and recorded by a
    // spy.
    qRegisterMetaType<KVErrorObj>("KVErrorObj");
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    // Comes after start(), since the address to use is asked from the running server.
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    const qint64 annaId = m_server.createAccount(Anna, AnnaPassword, QStringLiteral("reg-anna"));
    QVERIFY(annaId > 0);
    m_annaCloudId = QString::number(annaId);
    // With the documents confirmed, a sign-in asks no legal question. Tests that want the dialog
    // set the version to 0 themselves.
    confirmLegalDocuments(Anna);
}

void TestKVLoginSignIn::init()
{
    // The connection is closed before the profiles folder is removed, so that no open database is
    // left pointing at a deleted file.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QSettings().clear();
    QDir(KVSettingsService::getDefaultProfilesDir()).removeRecursively();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // This object and the user controller live as long as the process. Unless they are cleared,
    // the address and the current user of the previous test would still be there and could pass
    // for a result of the next one.
    KVCommunicationUserService::getInstance()->clear();
    KVUserController::instance()->getCurrentUser()->clear();
    // The access manager takes ownership of the new jar and deletes its old one, and with it the
    // cookies of the previous test. This has to happen before the portal session is opened below,
    // or the new session's cookie would be lost.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    QVERIFY(m_server.clearRequests());
    m_pPresenter = new KVScriptedDialogPresenter;
    m_pWindow = new KVLoginMainView(nullptr);
    m_pWindow->show();
    // Leaves the window as it is after a finished portal login: the session exists, and the
    // sign-in can ask the server for the user's name.
    QVERIFY(KVPortalSession::open(m_server, Anna, AnnaPassword));
}

void TestKVLoginSignIn::cleanup()
{
    // The window goes first, while the presenter that answers its dialogs still exists.
    delete m_pWindow;
    m_pWindow = nullptr;
    delete m_pPresenter;
    m_pPresenter = nullptr;
    // The time-outs are static, so a value lowered by one test, usually to 300, would make the
    // next one give up on answers that are merely slow.
    KVLoginMainView::UserNameTimeout = 6000;
    KVLoginBaseController::LegalCheckTimeout = 2500;
    KVLoginBaseController::ServerAnswerTimeout = 6000;
    confirmLegalDocuments(Anna);
}

// Tells the server which version of the legal documents the account has confirmed. With 0 the next
// sign-in has to show the dialog; with the default of 1 it does not.
void TestKVLoginSignIn::confirmLegalDocuments(const QString& email, int version)
{
    int status = 0;
    // The reply's body is of no interest; the HTTP status comes back through the last argument and
    // is checked below.
    m_server.control("POST", QStringLiteral("/control/legal"),
                     QJsonDocument(QJsonObject{{QStringLiteral("email"), email},
                                               {QStringLiteral("confirmedVersion"), version}})
                         .toJson(),
                     &status);
    QCOMPARE(status, 200);
}

// Two widgets stand for the whole window: the busy bar must be gone and the proxy button usable.
// The tests call it after successes and failures alike, because each way out of a sign-in has to
// undo the disabling done at its start.
void TestKVLoginSignIn::checkInputsEnabled()
{
    QVERIFY(!m_pWindow->findChild<QProgressBar*>(QStringLiteral("progressBarInfiniteProgress"))->isVisible());
    QVERIFY(m_pWindow->findChild<QPushButton*>(QStringLiteral("pushButtonProxyConfig"))->isEnabled());
}

void TestKVLoginSignIn::firstSignInOnThisComputerThenAgain()
{
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QSignalSpy firstSync(m_pWindow, SIGNAL(signalDoFirstimeSync()));
    m_pWindow->slotOnPushButtonLoginClicked();
    // The signal may come more than once here, since a step that sets up the local account is
    // followed by a nested sign-in, so only a lower bound is checked. The first synchronisation,
    // in contrast, must be asked for exactly once.
    QVERIFY(signedIn.count() >= 1);
    QCOMPARE(firstSync.count(), 1);
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
    QVERIFY(!KVUserSettingsService::getIsFirsttime(Anna));
    checkInputsEnabled();

    // The second sign-in finds the local account and the cleared first-time flag. No step is
    // needed, so exactly one signal and no first synchronisation are expected.
    signedIn.clear();
    firstSync.clear();
    KVSettingsService::setAutologin(false);
    QVERIFY(m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(firstSync.count(), 0);
    checkInputsEnabled();
}

void TestKVLoginSignIn::localFailuresGoThroughTheirStep_data()
{
    // Each state makes the local sign-in fail for a different reason, and each reason has its own
    // step. The test is the same for all: the step repairs the state and the sign-in still
    // succeeds.
    QTest::addColumn<QString>("localState");
    QTest::newRow("15 no local profile") << "none";
    QTest::newRow("2 database file missing") << "file missing";
    QTest::newRow("17 not confirmed") << "unconfirmed";
    QTest::newRow("30 another local password") << "other password";
}

void TestKVLoginSignIn::localFailuresGoThroughTheirStep()
{
    QFETCH(QString, localState);
    // Each state differs from a working account in one point: "unconfirmed" lacks the flag, "other
    // password" was created with "alt", and "file missing" loses its file. With "none" nothing is
    // created at all.
    if (localState != QLatin1String("none")) {
        const QString localPassword = localState == QLatin1String("other password") ? QStringLiteral("alt") : Placeholder;
        KVUserService::createUser(Anna, localPassword);
        KVDatabase* database = KVDAOService::getDatabase();
        if (localState != QLatin1String("unconfirmed"))
            QVERIFY(database->setUserConfirmed(true));
        database->closeDatabaseConnection();
        // Only the file goes, after the connection to it is closed. Whatever else createUser()
        // stored about the name stays, which sets this state apart from having no local profile.
        if (localState == QLatin1String("file missing"))
            QVERIFY(QFile::remove(KVSettingsService::getUserPath(Anna)));
    }
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    // If the sign-in failed, the text of the last dialog says why. The list is checked first
    // because last() must not be called on an empty one.
    QVERIFY2(signedIn.count() >= 1, qPrintable(m_pPresenter->presented().isEmpty()
                                                   ? QString()
                                                   : m_pPresenter->presented().last().text));
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
    checkInputsEnabled();
}

void TestKVLoginSignIn::placeholderReplacesAnyPassword()
{
    // A stored setting takes precedence over the built-in password, and removing it brings the
    // built-in one back. The sign-in below runs with the built-in one.
    QSettings().setValue(KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordKey), QStringLiteral("other-pwd"));
    QCOMPARE(KVLoginMainView::singleSignOnPassword(), QStringLiteral("other-pwd"));
    QSettings().remove(KVLanguageText::sys(KVTextId::LoginSingleSignOnPasswordKey));
    QCOMPARE(KVLoginMainView::singleSignOnPassword(), Placeholder);
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    // No local account exists, so the outer call needs a step and may return false although the
    // nested attempt signed the user in. Either sign of success is accepted.
    QVERIFY(m_pWindow->loginUser(QStringLiteral("whoever"), QStringLiteral("typed"), false) || signedIn.count() > 0);
    // Neither argument survives: the password field shows the placeholder instead of "typed", and
    // the name is the one the portal reported instead of "whoever".
    QCOMPARE(m_pWindow->findChild<QLineEdit*>(QStringLiteral("lineEditPassword"))->text(), Placeholder);
    QCOMPARE(m_pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxUserName"))->currentText(), Anna);
}

void TestKVLoginSignIn::lateNameAnswerShowsOneMessage()
{
    KVLoginMainView::UserNameTimeout = 300;
    // An address is left over as if from an earlier sign-in. When the portal's answer does not
    // come, the window must not take this old address for the answer and go on with it.
    KVCommunicationUserService::getInstance()->setEmail(QStringLiteral("previous@example.org"));
    // A stalled reply outlasts the 300 set above, so the window's own time-out ends the wait.
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UserNameFunction},
                                  {QStringLiteral("kind"), QStringLiteral("stall")}}));
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(!m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(signedIn.count(), 0);
    // Exactly one message: an answer or an error that arrives after the time-out must not add a
    // second.
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle));
    QVERIFY(!KVSettingsService::getAutologin());
    // The attempt ended before any name was known, so no local account may have been created.
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
}

// A portal of its own whose name reply is no e-mail address.
void TestKVLoginSignIn::malformedNameEndsTheSignInAtOnce()
{
    // This server runs inside the test's own process and can answer because loginUser() turns the
    // event loop while it waits.
    KVLoopbackServer portal;
    QVERIFY(portal.start());
    portal.route("GET", "/User/username", KVLoopbackReply::ok("kein Name", "text/plain"));
    KVServerUrlProvider::instance()->setBaseUrl(portal.url(QStringLiteral("/")).toString());
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QElapsedTimer clock;
    clock.start();
    const bool result = m_pWindow->loginUser(QString(), QString(), false);
    const qint64 elapsed = clock.elapsed();
    // Put back before the first check, since a failed check returns at once and would leave the
    // later tests with the address of a server that is gone.
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    QVERIFY(!result);
    // With the usual limit of 6000 the attempt has to end within 3000. That shows that the
    // malformed reply itself ended the wait and not the time-out.
    QVERIFY2(elapsed < KVLoginMainView::UserNameTimeout / 2, qPrintable(QString::number(elapsed)));
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle));
    QCOMPARE(m_pPresenter->presented().first().text, KVLanguageText::ui(KVTextId::UnreadableReply));
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
    checkInputsEnabled();
}

void TestKVLoginSignIn::tickedAutomaticSignInSurvivesTheFirstSignIn_data()
{
    QTest::addColumn<QString>("localState");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("15 no local profile") << "none" << true;
    QTest::newRow("2 database file missing") << "file missing" << true;
    QTest::newRow("step fails") << "server refuses" << false;
}

// The box is ticked on the portal's first sign-in on this computer: the
// step's retry keeps it, a failed step clears it.
void TestKVLoginSignIn::tickedAutomaticSignInSurvivesTheFirstSignIn()
{
    QFETCH(QString, localState);
    QFETCH(bool, signsIn);
    if (localState == QLatin1String("file missing")) {
        createLocalAccount(Anna, m_annaCloudId);
        QVERIFY(QFile::remove(KVSettingsService::getUserPath(Anna)));
    } else if (localState == QLatin1String("server refuses")) {
        // No local account exists in this case, so the sign-in enters the step for a missing
        // profile, and the step fails when the server refuses the look-up of the id.
        QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UserIdFunction},
                                      {QStringLiteral("kind"), QStringLiteral("error")},
                                      {QStringLiteral("error"), QStringLiteral("ACCOUNT_LOCKED")}}));
    }
    m_pWindow->findChild<QCheckBox*>(QStringLiteral("autologinCheck"))->setChecked(true);
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QCOMPARE(signedIn.count() >= 1, signsIn);
    // One expected value serves both outcomes: the automatic sign-in stays on exactly when the
    // user got in.
    QCOMPARE(KVSettingsService::getAutologin(), signsIn);
    checkInputsEnabled();
    if (!signsIn)
        return;
    // The next start signs in with what the first one stored.
    KVUserController::instance()->getCurrentUser()->clear();
    // A newly started program has neither a current user nor an open database. Without these
    // resets the second sign-in could succeed on what the first left in memory.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    signedIn.clear();
    QVERIFY(m_pWindow->loginUser(KVSettingsService::getLastUser(), KVSettingsService::getPasswordMd5(), true));
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
}

void TestKVLoginSignIn::returnSignsInOnlyWhileInputsAreEnabled()
{
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(QTest::qWaitForWindowExposed(m_pWindow));
    m_pWindow->disableInputComponents(true, true);
    // keyClick() delivers the key before it returns, so the count can be checked at once, with no
    // wait for a signal that should not come.
    QTest::keyClick(m_pWindow, Qt::Key_Return);
    QCOMPARE(signedIn.count(), 0);
    m_pWindow->disableInputComponents(false, false);
    QTest::keyClick(m_pWindow, Qt::Key_Return);
    QVERIFY(signedIn.count() >= 1);
}

void TestKVLoginSignIn::newPasswordRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("maintenance");
    QTest::addColumn<QString>("faultName");
    // Holds either a dialog's title or its class name; the test accepts a match with either. The
    // resend dialog is named by its class, the messages by their titles.
    QTest::addColumn<QString>("presented");
    QTest::newRow("maintenance") << Anna << true << QString() << KVLanguageText::ui(KVTextId::LoginMaintenanceTitle);
    QTest::newRow("no address") << QString() << false << QString()
                                << KVLanguageText::ui(KVTextId::LoginPasswordRequestTitle);
    QTest::newRow("address") << Anna << false << QString() << QStringLiteral("KVResendPasswordRequestDialog");
    QTest::newRow("error of no listed kind") << Anna << false << QStringLiteral("ENTITY_NOT_VALID")
                                             << KVLanguageText::ui(KVTextId::LoginErrorTitle);
}

void TestKVLoginSignIn::newPasswordRequest()
{
    QFETCH(QString, name);
    QFETCH(bool, maintenance);
    QFETCH(QString, faultName);
    QFETCH(QString, presented);
    QVERIFY(m_server.setMaintenance(maintenance));
    // The error hits the maintenance query, so the request for a new password meets it before the
    // address in the field is looked at.
    if (!faultName.isEmpty())
        QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), MaintenanceFunction},
                                      {QStringLiteral("kind"), QStringLiteral("error")},
                                      {QStringLiteral("error"), faultName}}));
    m_pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxUserName"))->setCurrentText(name);
    m_pWindow->slotRequestNewPasswordForm();
    // The slot returns before the server has answered, so the dialog is awaited and not expected
    // at once.
    QTRY_COMPARE(m_pPresenter->presented().size(), 1);
    // The server is shared, so maintenance is switched off before the remaining checks, which
    // could end the test early.
    QVERIFY(m_server.setMaintenance(false));
    const auto shown = m_pPresenter->presented().first();
    QVERIFY2(shown.title == presented || shown.className == presented, qPrintable(shown.className + shown.title));
    checkInputsEnabled();
}

// Codes 6, 21 and 36 come from nothing the local sign-in does today; they are
// raised from inside the sign-in, where the legal-documents dialog is asked.
// Code 18 is a real one: a database whose version says that none of the
// update scripts ran fails at the first.
void TestKVLoginSignIn::localFailureReactions_data()
{
    QTest::addColumn<int>("code");
    // An id of 0 means that the failure shows no message at all; the title and the text are then
    // not looked at.
    QTest::addColumn<qint64>("titleId");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<QString>("logLine");
    const QString general = KVLanguageText::ui(KVTextId::LoginGeneralError);
    QTest::newRow("6 query failed") << 6 << KVTextId::LoginErrorTitle << general
                                    << QStringLiteral("I18N DB Query Failed: ");
    // The text has a placeholder whose value the test does not know, so section() keeps the part
    // before the first percent sign. From "Update %1 failed" it would keep "Update ".
    QTest::newRow("18 update failed") << 18 << KVTextId::LoginErrorTitle
                                      << KVLanguageText::ui(KVTextId::LoginDatabaseUpdateFailed).section('%', 0, 0)
                                      << QString();
    QTest::newRow("21 server time-out") << 21 << KVTextId::LoginSignInTitle
                                        << KVLanguageText::ui(KVTextId::LoginServerTimeout)
                                        << QStringLiteral("KVException::ServerTimeout");
    QTest::newRow("36 stopped silently") << 36 << qint64(0) << QString() << QString();
}

void TestKVLoginSignIn::localFailureReactions()
{
    QFETCH(int, code);
    QFETCH(qint64, titleId);
    QFETCH(QString, textStart);
    QFETCH(QString, logLine);
    createLocalAccount(Anna, m_annaCloudId);
    if (code == KVException::DatabaseUpdateFailed) {
        setSchemaVersion(Anna, 0);
    } else {
        // With nothing confirmed the legal dialog is asked in the middle of the sign-in, and the
        // scripted answer throws from there. The exception passes through the same handlers as one
        // raised by the sign-in itself.
        confirmLegalDocuments(Anna, 0);
        m_pPresenter->answer(QStringLiteral("ok"), [code](QDialog&) {
            throw KVException(QStringLiteral("detail"), KVException::ErrorCode(code));
        });
    }
    KVLogMessages log;
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(!m_pWindow->loginUser(QString(), QString(), true));
    QCOMPARE(signedIn.count(), 0);
    QVERIFY(!KVSettingsService::getAutologin());
    checkInputsEnabled();
    const auto presented = m_pPresenter->presented();
    // Code 18 fails before the legal check, so it shows its message alone: 0 + 1 = 1 dialog. Code
    // 6 shows the legal dialog and a message, 1 + 1 = 2, and code 36 the legal dialog only, 1 + 0
    // = 1.
    const int legalDialogs = code == KVException::DatabaseUpdateFailed ? 0 : 1;
    QCOMPARE(presented.size(), legalDialogs + (titleId ? 1 : 0));
    if (titleId) {
        QCOMPARE(presented.last().title, KVLanguageText::ui(titleId));
        QVERIFY2(presented.last().text.startsWith(textStart), qPrintable(presented.last().text));
    }
    // Exactly one matching entry: a failure handled at two levels of the sign-in would be logged
    // twice.
    if (!logLine.isEmpty())
        QVERIFY2(log.messages().filter(logLine).size() == 1, qPrintable(log.text()));
    // Stopping silently covers the log too, so neither of the prefixes that the other failures
    // write may appear.
    if (code == KVException::SignInStoppedSilently) {
        QVERIFY2(log.messages().filter(QStringLiteral("I18N")).isEmpty(), qPrintable(log.text()));
        QVERIFY2(log.messages().filter(QStringLiteral("KVException::")).isEmpty(), qPrintable(log.text()));
    }
}

// The process ends at once, so the test watches a child process of its own home.
void TestKVLoginSignIn::tooNewDatabaseEndsTheProgram()
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The XDG variables are set as well because they take precedence over HOME where the
    // environment defines them. Otherwise the child would work in the folders of the user who runs
    // the tests.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/.cache"));
    // With this variable set, a mere Qt warning would abort the child, and the exit status would
    // say nothing about the database version.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's error output appears in the test's own, for reading after a failure, while its
    // standard output is kept for the comparison below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QVERIFY(child.waitForFinished(120000));
    // Checked before the code, because the exit code means something only if the process did not
    // crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 1);
    const QStringList output = QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'));
    // Other lines on the standard output are ignored. Since the whole list is compared, a second
    // message or a missing one fails the test too.
    QCOMPARE(output.filter(QRegularExpression(QStringLiteral("^(title|text): "))),
             (QStringList{QStringLiteral("title: ") + KVLanguageText::ui(KVTextId::LoginErrorTitle),
                          QStringLiteral("text: ")
                              + KVLanguageText::ui(KVTextId::LoginDatabaseTooNew).arg(QStringLiteral("Oskerra-Raduzereri"))}));
}

void TestKVLoginSignIn::userWithoutServerId_data()
{
    QTest::addColumn<bool>("firstTimeStored");
    // One request for a first synchronisation depends on the first-time flag, which the second row
    // stores as false beforehand. The other comes with the server account being settled, whatever
    // the flag says. Hence 2 and 1.
    QTest::addColumn<int>("firstSyncs");
    QTest::newRow("first time on this computer") << false << 2;
    QTest::newRow("known on this computer") << true << 1;
}

void TestKVLoginSignIn::userWithoutServerId()
{
    QFETCH(bool, firstTimeStored);
    QFETCH(int, firstSyncs);
    // The server id is missing, but the registration id is the one the server has, so the local
    // account still belongs to the server account.
    createLocalAccount(Anna, QString(), QStringLiteral("reg-anna"));
    // The sign-in's first look-up of the server id fails, so the account is
    // still without one when the sign-in settles the server account; the
    // legal check, which needs the id, cannot be answered either.
    KVLoginBaseController::LegalCheckTimeout = 300;
    // The fault is used up by the first look-up. The later one gets its answer, and that is how
    // the id checked at the end comes into the database.
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UserIdFunction},
                                  {QStringLiteral("kind"), QStringLiteral("error")},
                                  {QStringLiteral("error"), QStringLiteral("ENTITY_NOT_VALID")}}));
    if (firstTimeStored)
        KVUserSettingsService::setIsFirsttime(Anna, false);
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QSignalSpy firstSync(m_pWindow, SIGNAL(signalDoFirstimeSync()));
    QVERIFY(m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginFirstSignInTitle));
    // The first signal comes from the sign-in itself, the second once the server account is
    // settled.
    QCOMPARE(signedIn.count(), 2);
    QCOMPARE(firstSync.count(), firstSyncs);
    QCOMPARE(KVDAOService::getDatabase()->getUserCloudIDForLocalID(1), m_annaCloudId);
    QVERIFY(!KVUserSettingsService::getIsFirsttime(Anna));
    checkInputsEnabled();
}

// The legal-documents dialog holds a QWebEngineView, which it shows the documents in.
void TestKVLoginSignIn::legalDocuments_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("accepted") << "accept" << true << true;
    QTest::newRow("declined") << "decline" << true << false;
    // A check that gets no answer does not keep the user out: no dialog appears and the sign-in
    // goes through.
    QTest::newRow("server unavailable") << "unavailable" << false << true;
}

void TestKVLoginSignIn::legalDocuments()
{
    QFETCH(QString, situation);
    QFETCH(bool, asked);
    QFETCH(bool, signsIn);
    createLocalAccount(Anna, m_annaCloudId);
    confirmLegalDocuments(Anna, 0);
    if (situation == QLatin1String("unavailable")) {
        KVLoginBaseController::LegalCheckTimeout = 300;
        // The stalled reply outlasts the limit of 300, so the sign-in takes the path for a server
        // that cannot be asked.
        QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), LegalCheckFunction},
                                      {QStringLiteral("kind"), QStringLiteral("stall")}}));
    } else {
        answerLegalDialog(*m_pPresenter, situation == QLatin1String("accept") ? QStringLiteral("ok")
                                                                              : QStringLiteral("cancel"));
    }
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QCOMPARE(m_pWindow->loginUser(QString(), QString(), false), signsIn);
    QCOMPARE(signedIn.count(), signsIn ? 1 : 0);
    QCOMPARE(m_pPresenter->presented().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(m_pPresenter->presented().first().className, QStringLiteral("KVLegalsChangedDialog"));
    // Declining has to undo what the attempt had already stored: the address was set from the
    // portal's answer before the question came up.
    if (!signsIn)
        QVERIFY(KVCommunicationUserService::getInstance()->getEmail().isEmpty());
    checkInputsEnabled();
}

// A wrong-password step that reports success while the local password still
// differs: the nested attempt would need the step again.
void TestKVLoginSignIn::stepNeededAgainEndsTheAttempt()
{
    KVUserService::createUser(Anna, QStringLiteral("alt"));
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(true));
    KVDAOService::getDatabase()->closeDatabaseConnection();
    auto* step = m_pWindow->findChild<KVWrongPasswordController*>();
    QVERIFY(step);
    // Qt calls directly connected slots in the order of their connection. The window's slot is
    // taken off and connected again after the function below, so the password is wrong again by
    // the time the window starts its nested attempt. The check also fails if the window no longer
    // makes this connection, without which the test would prove nothing.
    QVERIFY(disconnect(step, SIGNAL(signalLoginControllerFinished()), m_pWindow,
                       SLOT(slotWrongPasswordCtrlFinished())));
    // The step has just brought the local password into line; this sets it back to "alt", so the
    // nested attempt meets the same mismatch as the first.
    connect(step, &KVLoginBaseController::signalLoginControllerFinished, this,
            [] { KVUserController::instance()->overrideLocalLoginPasswordPlainText(QStringLiteral("alt")); });
    connect(step, SIGNAL(signalLoginControllerFinished()), m_pWindow, SLOT(slotWrongPasswordCtrlFinished()));
    QSignalSpy stepFinished(step, SIGNAL(signalLoginControllerFinished()));
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    QVERIFY(!m_pWindow->loginUser(QString(), QString(), false));
    // One run of the step is the limit. If the nested attempt started it again, the two would call
    // each other without end.
    QCOMPARE(stepFinished.count(), 1);
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginErrorTitle));
    QCOMPARE(m_pPresenter->presented().first().text, KVLanguageText::ui(KVTextId::LoginGeneralError));
    checkInputsEnabled();
}

void TestKVLoginSignIn::failedStepLeavesAUsableWindow_data()
{
    QTest::addColumn<QString>("localState");
    QTest::addColumn<QJsonObject>("fault");
    // Here 0 means that the title is not checked, and an empty text likewise. One dialog is still
    // expected in every row, unlike in localFailureReactions_data(), where 0 stands for no
    // message.
    QTest::addColumn<qint64>("titleId");
    QTest::addColumn<QString>("text");
    const QString unreadableText = KVLanguageText::ui(KVTextId::UnreadableReply);
    QTest::newRow("not found: unreadable registration id")
        << "none" << unreadable(RegistrationIdFunction) << KVTextId::SignInRefusedTitle << unreadableText;
    QTest::newRow("not found: undecryptable registration id")
        << "none" << fault(RegistrationIdFunction, QStringLiteral("undecryptable")) << qint64(0) << QString();
    QTest::newRow("not found: error of no listed kind")
        << "none" << errorFault(DeviceFunction, QStringLiteral("ENTITY_NOT_VALID")) << KVTextId::SignInRefusedTitle
        << QString();
    QTest::newRow("not found: locked") << "none" << errorFault(UserIdFunction, QStringLiteral("ACCOUNT_LOCKED"))
                                       << KVTextId::SignInAccountLockedTitle << QString();
    QTest::newRow("not found: time-out") << "none" << fault(UserIdFunction, QStringLiteral("stall"))
                                         << KVTextId::LoginSignInTitle
                                         << KVLanguageText::ui(KVTextId::LoginServerTimeout);
    QTest::newRow("not confirmed: unreadable registration id")
        << "unconfirmed" << unreadable(RegistrationIdFunction) << KVTextId::SignInRefusedTitle << unreadableText;
    QTest::newRow("not confirmed: masked error")
        << "unconfirmed" << errorFault(UserIdFunction, QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE")) << qint64(0)
        << QString();
    QTest::newRow("wrong password: time-out") << "other password" << fault(UserIdFunction, QStringLiteral("stall"))
                                              << KVTextId::LoginSignInTitle
                                              << KVLanguageText::ui(KVTextId::LoginServerTimeout);
}

// The portal's sign-in greyed the button; whatever the step met, the window
// says so once and takes the next sign-in.
void TestKVLoginSignIn::failedStepLeavesAUsableWindow()
{
    QFETCH(QString, localState);
    // Within this method the fetched object hides the function fault() of the same name.
    QFETCH(QJsonObject, fault);
    QFETCH(qint64, titleId);
    QFETCH(QString, text);
    if (localState != QLatin1String("none")) {
        const bool otherPassword = localState == QLatin1String("other password");
        KVUserService::createUser(Anna, otherPassword ? QStringLiteral("alt") : Placeholder);
        // The account with the other password is confirmed, so the password is its only obstacle.
        // The other one keeps the right password and lacks only the confirmation.
        if (otherPassword)
            QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(true));
        KVDAOService::getDatabase()->closeDatabaseConnection();
    }
    // Both limits are lowered so that a stalled request ends soon. The wait for the answer, at
    // 300, is shorter than the transfer limit of 1000, so it runs out first and leads to the
    // time-out message.
    if (fault.value(QStringLiteral("kind")) == QLatin1String("stall")) {
        KVLoginBaseController::ServerAnswerTimeout = 300;
        KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY)->writeToSystemRegistry(
            KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), 1000);
    }
    QVERIFY(m_server.injectFault(fault));
    auto* button = m_pWindow->findChild<QPushButton*>(QStringLiteral("pushButtonSSOLogin"));
    m_pWindow->slotButtonSSOLoginClicked();
    // Establishes the starting point: only because the button is greyed here does the check at the
    // end show that the failed step enabled it again.
    QVERIFY(!button->isEnabled());
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QCOMPARE(signedIn.count(), 0);
    QCOMPARE(m_pPresenter->presented().size(), 1);
    if (titleId)
        QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(titleId));
    if (!text.isEmpty())
        QCOMPARE(m_pPresenter->presented().first().text, text);
    QVERIFY(button->isEnabled());
    QVERIFY(m_pWindow->findChild<QComboBox*>(QStringLiteral("comboBoxUserName"))->isEnabled());
    checkInputsEnabled();
}

void TestKVLoginSignIn::signInDialogsOpenInFrontOfTheWindow_data()
{
    QTest::addColumn<QString>("situation");
    // The class expected of the first dialog. The three plain messages share one class, so the
    // row's situation, not the class, tells which message is meant.
    QTest::addColumn<QString>("className");
    QTest::newRow("changed legal documents") << "legal" << "KVLegalsChangedDialog";
    QTest::newRow("a step's message") << "step" << "KVInputDialog";
    QTest::newRow("the first sign-in's message") << "first" << "KVInputDialog";
    QTest::newRow("a local failure's message") << "local" << "KVInputDialog";
}

// Whatever the sign-in shows, the user sees it in front of the login window
// and can answer it at once: none opens beneath, behind the busy bar.
void TestKVLoginSignIn::signInDialogsOpenInFrontOfTheWindow()
{
    QFETCH(QString, situation);
    QFETCH(QString, className);
    // Dialogs have to be shown for real here, so the scripted presenter is taken away. It goes
    // before the other one is installed, which would otherwise remember it and put it back later.
    // The null keeps cleanup() from deleting it twice.
    delete m_pPresenter;
    m_pPresenter = nullptr;
    if (situation == QLatin1String("legal")) {
        createLocalAccount(Anna, m_annaCloudId);
        confirmLegalDocuments(Anna, 0);
    } else if (situation == QLatin1String("step")) {
        QVERIFY(m_server.injectFault(errorFault(UserIdFunction, QStringLiteral("ACCOUNT_LOCKED"))));
    } else if (situation == QLatin1String("first")) {
        // As in userWithoutServerId(): the id is missing and its first look-up fails, so the
        // message of the first sign-in appears.
        createLocalAccount(Anna, QString(), QStringLiteral("reg-anna"));
        KVLoginBaseController::LegalCheckTimeout = 300;
        QVERIFY(m_server.injectFault(errorFault(UserIdFunction, QStringLiteral("ENTITY_NOT_VALID"))));
    } else {
        createLocalAccount(Anna, m_annaCloudId);
        setSchemaVersion(Anna, 0);
    }
    m_pWindow->activateWindow();
    // The login window has to be active first. Only then does an active dialog show that it took
    // the front from this window.
    QTRY_VERIFY(m_pWindow->isActiveWindow());
    FrontCheckingPresenter presenter(*m_pWindow);
    m_pWindow->slotOnPushButtonLoginClicked();
    QVERIFY(!presenter.shown().isEmpty());
    // The first dialog is the one the situation provokes. Any that follow are closed in the same
    // way but not judged.
    const FrontCheckingPresenter::Shown shown = presenter.shown().first();
    QCOMPARE(shown.className, className);
    QVERIFY(shown.aboveTheWindow);
    QVERIFY(shown.modal);
    QVERIFY(shown.active);
}

// Plain-text and empty replies are no failures, and "nothing changed since"
// is an answer: a sign-in, a first and a quiet second synchronisation and a
// sign-out write no error and no warning.
void TestKVLoginSignIn::quietSignInSyncsAndSignOutLogNoFault()
{
    KVLogMessages log;
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QVERIFY(signedIn.count() >= 1);
    QString message;
    // The calls before and after the first run mark it as the first synchronisation. The second
    // run goes without them and finds nothing changed since.
    KVSyncService::getInstance()->prepareForFirsttimeSync();
    QVERIFY2(KVSyncClient::runSync(nullptr, &message) == KVSyncClient::Succeeded, qPrintable(message));
    KVSyncService::getInstance()->unprepareForFirsttimeSync();
    QVERIFY2(KVSyncClient::runSync(nullptr, &message) == KVSyncClient::Succeeded, qPrintable(message));
    KVRestfulCommunicationService* rest = KVRestfulCommunicationService::instance();
    // The spy exists before logOut() is called, so the signal cannot be missed. wait() then turns
    // the event loop until the server's answer has come, for 5 seconds at most.
    QSignalSpy signedOut(rest, SIGNAL(signalUserLoggedOut()));
    rest->logOut();
    QVERIFY(signedOut.wait());
    QStringList faults;
    for (const QString& line : log.text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // The level is matched with its brackets and its padding to six characters, so a message
        // that merely contains the word does not count.
        if (line.contains(QStringLiteral("][ERROR ]")) || line.contains(QStringLiteral("][WARN  ]")))
            faults << line;
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The account's file does not open on a full disk: the user reads which
// folder to free in sentences, the log keeps the exception's text, and once
// there is room the sign-in goes through with nothing lost.
void TestKVLoginSignIn::signInOnAFullDiskNamesTheFolderToFree()
{
    const QString folder = KVSettingsService::getDefaultProfilesDir();
    QVERIFY(QDir().mkpath(folder));
    // The small file system is laid over the profiles folder, so the account's database lands on
    // it and can run out of room without touching the real disk.
    KVSmallDisk disk(folder, QStringLiteral("2m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Declared after the disk and therefore run before the disk's destructor, also when a check
    // returns early. A database still open would keep the file system in use when it has to go.
    const auto closedBeforeTheDiskGoes = qScopeGuard([] { KVDAOService::getDatabase()->closeDatabaseConnection(); });
    // Created while there is still room. The disk is filled afterwards, so it is the opening of an
    // existing file that fails.
    createLocalAccount(Anna, m_annaCloudId);
    QVERIFY(disk.fill());
    KVLogMessages log;
    QSignalSpy signedIn(m_pWindow, SIGNAL(signalUserSignedIn()));
    m_pWindow->slotOnPushButtonLoginClicked();
    QCOMPARE(signedIn.count(), 0);
    const QString connectionFailed = KVException::getMessage(KVException::DatabaseConnectionFailed);
    const QString diskFull = KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder));
    QVERIFY(!m_pPresenter->presented().isEmpty());
    // The user reads two sentences joined by a space, while the log entry below joins the same two
    // texts with a colon, as the exception does.
    QCOMPARE(m_pPresenter->presented().last().text, connectionFailed + QLatin1Char(' ') + diskFull);
    QVERIFY2(log.messages().contains(QStringLiteral("I18N A general error during login has happened: \n")
                                     + connectionFailed + QStringLiteral(": ") + diskFull),
             qPrintable(log.messages().join(QLatin1Char('\n'))));
    // Nothing takes the file for one of an older format.
    QVERIFY(!log.text().contains(QStringLiteral("migrat"), Qt::CaseInsensitive));
    checkInputsEnabled();

    // The same window and the same database file are used again, so success shows that the failed
    // attempt damaged neither.
    QVERIFY(disk.removeFiller());
    m_pWindow->slotOnPushButtonLoginClicked();
    QVERIFY(signedIn.count() >= 1);
    QCOMPARE(KVUserController::instance()->getCurrentUser()->getName(), Anna);
}

void TestKVLoginSignIn::sessionLostOnAFullDiskNamesTheCookieFolder_data()
{
    QTest::addColumn<bool>("diskFull");
    QTest::newRow("cookie folder's disk full") << true;
    QTest::newRow("room on that disk") << false;
}

// A web profile that cannot write its cookies keeps no portal session, and
// the server answers the request for the user's name without one.
void TestKVLoginSignIn::sessionLostOnAFullDiskNamesTheCookieFolder()
{
    QFETCH(bool, diskFull);
    const QString folder = KvSSOLoginWebEngineView::cookieFolder();
    QVERIFY(QDir().mkpath(folder));
    KVSmallDisk disk(folder, QStringLiteral("2m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    if (diskFull)
        QVERIFY(disk.fill());
    // Replaces the jar in which init() left the session, as if the cookie had never been kept. The
    // sign-in therefore fails in both rows, and the state of the disk decides only what the
    // message says.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    KVLogMessages log;
    QVERIFY(!m_pWindow->loginUser(QString(), QString(), false));
    QCOMPARE(m_pPresenter->presented().size(), 1);
    QCOMPARE(m_pPresenter->presented().first().title, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle));
    const QString diskFullText = KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder));
    QCOMPARE(m_pPresenter->presented().first().text,
             diskFull ? diskFullText : KVLanguageText::ui(KVTextId::LoginSingleSignOnFailed));
    // The log names the folder exactly when its disk is full. With room left, pointing at the
    // folder would mislead the reader.
    QCOMPARE(log.text().contains(folder), diskFull);
    checkInputsEnabled();
}

// Supplies main(): a normal start runs the tests, and a start with "--child" runs the given
// function instead, as tooNewDatabaseEndsTheProgram() needs. The moc file is included after it
// because the test class is declared in this source file and not in a header.
KV_TEST_MAIN_WITH_CHILD(TestKVLoginSignIn, signInWithTooNewDatabase)
#include "tst_kvloginsignin.moc"
