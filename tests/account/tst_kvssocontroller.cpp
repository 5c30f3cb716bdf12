// kv-test: allow-warnings (the offscreen platform cannot pass on the size hints of the windows it shows)
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVLoginMainView.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSSOController.h"
#include "KVSSOPortalUrl.h"
#include "KVSSOWindow.h"
#include "KVScreenPlacement.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestEnvironment.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "KvSSOLoginWebEnginePage.h"
#include "texts/account-login.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Goes into a single-quoted JavaScript string in signInOnPortal() without escaping, so neither
// this nor the address may contain a quote or a backslash.
const QString AnnaPassword = QStringLiteral("Anna-Pass-1");
// The function whose answer lateNameAnswerHidesThePortalAroundItsMessage() holds back. The
// stored-session test expects the same number as text in a request header.
const int UserNameFunction = 59;

// Asks the jar as a request to the URL would, so domain, path and the secure flag decide. A secure
// cookie is not found for an http address, and no match gives a cookie with an empty value.
QNetworkCookie jarCookie(const QUrl& url)
{
    for (const QNetworkCookie& cookie :
         KVNetworkSettingsService::instance()->getAccessManager().cookieJar()->cookiesForUrl(url)) {
        if (cookie.name() == KVSSOController::CookieName)
            return cookie;
    }
    return QNetworkCookie();
}

// Finds the controller's window by object name among the top-level widgets, hidden ones included,
// so a result does not mean that the portal is visible. Null when no controller has made one.
QWidget* portalWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("webview_sso"))
            return widget;
    }
    return nullptr;
}

QWebEngineView* portalView()
{
    QWidget* window = portalWindow();
    return window ? window->findChild<QWebEngineView*>() : nullptr;
}

// Notes, from its construction on, whether the portal view has finished
// loading the portal's start page (other pages, such as the empty one that
// starts the web profile, load before it).
class KVPortalStartWatch
{
public:
    // Has to be built after the controller has created the view and before the load in question
    // starts, since a load that finished earlier is not noticed.
    explicit KVPortalStartWatch(const QString& portal)
    {
        QWebEngineView* view = portalView();
        QObject::connect(view, &QWebEngineView::loadFinished, &m_context, [this, view, portal](bool ok) {
            // Once set, the flag stays set: a later failed load or another page does not take it
            // back. The address has to equal the start page exactly.
            m_loaded = m_loaded || (ok && view->url() == QUrl(portal));
        });
    }

    bool wait()
    {
        // Runs the event loop for up to 60 seconds and returns at once if the page has already
        // loaded.
        return QTest::qWaitFor([this] { return m_loaded; }, 60000);
    }

private:
    // Receiver of the connection made in the constructor. It is destroyed with the watch, which
    // ends the connection before the lambda could reach a dead object.
    QObject m_context;
    bool m_loaded = false;
};

// Types the account into the portal's form and sends it, as a user would;
// true when the controller took a session cookie.
bool signInOnPortal(KVSSOController& controller)
{
    // Set up before the script runs, so that no cookie signal can slip by unseen.
    QSignalSpy added(&controller, &KVSSOController::signalCookieKVSSOAdded);
    // The script is handed to the page and runs asynchronously: this call returns before the form
    // is sent, and the wait below lets it happen.
    portalView()->page()->runJavaScript(
        QStringLiteral("document.querySelector('input[name=email]').value = '%1';"
                       "document.querySelector('input[name=password]').value = '%2';"
                       "document.querySelector('form').submit();")
            .arg(Anna, AnnaPassword));
    return added.wait(60000);
}

// Below the profile's own delay of about 30 s before it writes a new
// cookie, far above the moment a write asked for takes.
const int SessionWriteBound = 20000;

// The profile keeps its cookie file locked while it runs; the session's row
// still shows in the file's bytes: the cookie's name, then its value. The
// write is done once its journal is emptied too, read after the file: a
// journal left behind would take the row back at the next start.
bool sessionIsOnDisk(const KVSSOController& controller)
{
    const QString cookies = KVLogger::instance()->logPath() + QStringLiteral("cookies/Cookies");
    QFile file(cookies);
    // Name and value without a separator, as they lie next to each other in the file: a session
    // "abc" is searched as "KVSSOabc". Call this only after a sign-in, because with an empty
    // session the name alone would match.
    const QByteArray row = KVSSOController::CookieName + controller.getCurrentCookie().toLatin1();
    // The operands run from left to right, which keeps the journal check after the read of the
    // file. A journal that does not exist has size 0 and counts as emptied.
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(row)
           && QFileInfo(cookies + QStringLiteral("-journal")).size() == 0;
}

enum class PortalPhase { SignIn, SignInThenKilled, AutoLogin };

// One portal run of the child below, its windows gone when it returns.
int runPortalSteps(PortalPhase phase, const char* portalUrl)
{
    // The result becomes the child's exit code and tells where the run stopped: 3 no start page, 4
    // no session cookie, 7 session not on disk in time, 5 automatic sign-in failed, 6 portal shown
    // after all, 0 success.
    const bool autoLogin = phase == PortalPhase::AutoLogin;
    KVLoginMainView loginWindow;
    // A child of the login window, which is a local object, so both are gone on each normal
    // return.
    auto* controller = new KVSSOController(&loginWindow);
    controller->setAutoLogin(autoLogin);
    controller->initController();
    if (!autoLogin) {
        // Built between initController() and execute(), when the view exists and has not yet begun
        // to load the start page.
        KVPortalStartWatch portalStart(QString::fromUtf8(portalUrl));
        controller->execute();
        if (!portalStart.wait())
            return 3;
        if (!signInOnPortal(*controller))
            return 4;
        // Polls the files until the session appears, so the run does not rely on the writing done
        // at an orderly end.
        if (!QTest::qWaitFor([controller] { return sessionIsOnDisk(*controller); }, SessionWriteBound))
            return 7;
        // As a killed program: nothing of the web engine's own end runs.
        if (phase == PortalPhase::SignInThenKilled)
            std::_Exit(0);
        return 0;
    }
    // The program's own bound for the stored session holds on a loaded machine.
    if (!controller->execute())
        return 5;
    // A successful execute() is not enough: the portal window has to have stayed hidden too.
    return portalWindow()->isVisible() ? 6 : 0;
}

// A program run of its own, with the web profile's cookies on disk:
// "sign-in" signs in on the portal and ends once the session is stored,
// "sign-in-killed" the same but ends as if killed, "auto-login" starts with
// automatic sign-in and succeeds when it was asked for without the portal.
int runPortalChild(int argc, char* argv[])
{
    // Five arguments are needed: the program's name, "--child", the phase, the server's base URL
    // and the portal's address, in the order in which runChild() passes them.
    if (argc < 5)
        return 2;
    const QByteArray phaseName(argv[2]);
    // A phase name that matches neither of the two compared counts as a plain sign-in.
    const PortalPhase phase = phaseName == "auto-login"       ? PortalPhase::AutoLogin
                              : phaseName == "sign-in-killed" ? PortalPhase::SignInThenKilled
                                                              : PortalPhase::SignIn;
    // Qt WebEngine needs shared OpenGL contexts, and the attribute only takes effect when set
    // before the application object is made.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    // The automatic sign-in that the controller asks for answers its own messages.
    KVScriptedDialogPresenter presenter;
    KVTestAccount::installFixedMachine();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    KVServerUrlProvider::instance()->setBaseUrl(QString::fromUtf8(argv[3]));
    KVSSOPortalUrl::set(QString::fromUtf8(argv[4]));
    // Kept in a variable because the deferred deletions below have to run before the function
    // returns and the application object goes.
    const int result = runPortalSteps(phase, argv[4]);
    // As the program ends: the pages handed to deleteLater go before the
    // application object, so that the web engine writes its cookies to disk.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

// The portal's page, noting how it decided on each navigation.
class KVDecisionRecordingPage : public KvSSOLoginWebEnginePage
{
public:
    // Undecided means that the page has not been asked about the address yet, which lets a test
    // wait for the decision before judging it.
    enum Decision { Undecided, Accepted, Refused };

    using KvSSOLoginWebEnginePage::KvSSOLoginWebEnginePage;

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // The real filter decides and its answer is passed on unchanged, so recording does not
        // alter how the page navigates.
        const bool accepted = KvSSOLoginWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        m_decisions.append({url, accepted});
        return accepted;
    }

    Decision decisionOn(const QUrl& target) const
    {
        for (const auto& decision : m_decisions) {
            // The query is dropped from the recorded address only, so the target has to be given
            // without one. The first match counts: a later decision on the same address is not
            // reported.
            if (decision.first.adjusted(QUrl::RemoveQuery) == target)
                return decision.second ? Accepted : Refused;
        }
        return Undecided;
    }

private:
    QList<QPair<QUrl, bool>> m_decisions;
};

QNetworkCookie sessionCookie(const QString& domain, const QByteArray& value)
{
    // No expiry date is set, which makes it a session cookie, and it is not marked secure, so it
    // fits the http address of the loopback server.
    QNetworkCookie cookie(KVSSOController::CookieName, value);
    cookie.setDomain(domain);
    cookie.setPath(QStringLiteral("/"));
    return cookie;
}
}

class TestKVSSOController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void signingInOnThePortalFillsTheJarFirst();
    void renewedForeignAndDeletionTimeCookies();
    void closingThePortalWindowResetsIt();
    void reauthenticationRequestsOneSync();
    void signOutStartsAControllerWithoutAutoLogin();
    void lateNameAnswerHidesThePortalAroundItsMessage();
    void autoLoginWithAStoredCookie_data();
    void autoLoginWithAStoredCookie();
    void autoLoginWithoutACookieShowsThePortal();
    void autoLoginTakesASessionThatCameUpWhileTheProfileStarted();
    void autoLoginKeepsTheChoiceWhenTheStoreDoesNotAnswerInTime();
    void jarCookieIsSecureForHttps();
    void navigationFilter_data();
    void navigationFilter();
    void portalPagesCannotLeaveThePortal_data();
    void portalPagesCannotLeaveThePortal();
    void newWindowOpensOutsideAndLoadsNothing();
    void onlyPortalAddressesAreAccepted_data();
    void onlyPortalAddressesAreAccepted();

private:
    void startController(bool autoLogin);
    // Runs the controller's start and waits until the portal page is there.
    void startPortal();
    void signInOnPortal();
    // Returns the child's exit code, or -1 when it does not finish in time, which none of the
    // child's own codes equals.
    int runChild(const QString& phase, const QString& home);
    QJsonArray portalRequests();
    static QStringList requestedTargets(KVLoopbackServerProcess& site);
    QUrl restUrl() const;

    KVLoopbackServerProcess m_server;
    // A second site on the same host, which the portal's pages must not reach.
    KVLoopbackServerProcess m_otherSite;
    // Owns the controller as its child, so deleting the window deletes both and m_pController must
    // never be deleted by itself.
    KVLoginMainView* m_pLoginWindow = nullptr;
    KVSSOController* m_pController = nullptr;
    QString m_portal;
};

void TestKVSSOController::initTestCase()
{
    KVTestAccount::installFixedMachine();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    QVERIFY2(m_server.start({QStringLiteral("--sso-password"), QStringLiteral("fixed-pwd")}),
             qPrintable(m_server.errorText()));
    QVERIFY(m_server.createAccount(Anna, AnnaPassword, QStringLiteral("reg-anna")) > 0);
    // A server of its own on another port of the same host, which the page filter has to treat as
    // foreign.
    QVERIFY2(m_otherSite.start(), qPrintable(m_otherSite.errorText()));
    // Has to end with a slash: the tests append page names to it, and
    // onlyPortalAddressesAreAccepted() shows that an address without one is not taken.
    m_portal = m_server.baseUrl() + QStringLiteral("portal/");
}

void TestKVSSOController::init()
{
    QSettings().clear();
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // Set again for each test, because jarCookieIsSecureForHttps() changes the base URL and
    // onlyPortalAddressesAreAccepted() the portal's address.
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    KVSSOPortalUrl::set(m_portal);
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    m_pLoginWindow = new KVLoginMainView;
}

void TestKVSSOController::cleanup()
{
    if (m_pController) {
        // The default web profile serves all tests of the process, so a session left in it would
        // sign the next test in. The outcome of the wait is ignored, since there may be no session
        // to remove.
        QSignalSpy removed(m_pController, &KVSSOController::signalCookieKVSSORemoved);
        m_pController->deleteAllCookies();
        removed.wait(2000);
    }
    // Takes the controller along as its child, so the pointer to it is only reset.
    delete m_pLoginWindow;
    m_pLoginWindow = nullptr;
    m_pController = nullptr;
    // The three bounds are static and outlive a test. They are restored here and not in the tests
    // that shorten them, so that a failed check cannot carry 300 ms over into the next test.
    KVLoginBaseController::ServerAnswerTimeout = 6000;
    KVSSOController::StoredSessionTimeout = 30000;
    KVLoginMainView::UserNameTimeout = 6000;
}

// As the login window's start does it: the controller is its child.
void TestKVSSOController::startController(bool autoLogin)
{
    m_pController = new KVSSOController(m_pLoginWindow);
    // Chosen before initController(), the order that the other callers here keep as well.
    m_pController->setAutoLogin(autoLogin);
    m_pController->initController();
}

void TestKVSSOController::startPortal()
{
    startController(false);
    // Needs the view that startController() has made, and has to be in place before execute()
    // starts the load.
    KVPortalStartWatch portalStart(m_portal);
    QVERIFY(m_pController->execute());
    QVERIFY(portalStart.wait());
}

void TestKVSSOController::signInOnPortal()
{
    // The leading :: picks the free function, which this member of the same name would otherwise
    // hide.
    QVERIFY(::signInOnPortal(*m_pController));
}

int TestKVSSOController::runChild(const QString& phase, const QString& home)
{
    // Starts from the parent's environment and moves only the home and XDG folders. Two runs with
    // the same home thus share their stored cookies and leave the user's own folders alone.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // A runtime folder has to belong to its user alone; Qt warns about one with wider permissions.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    QProcess child;
    child.setProcessEnvironment(environment);
    // The child's error output goes straight to that of the test, so a failing run can be read
    // there.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same program again; "--child" leads it to runPortalChild() and not to the tests.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), phase, m_server.baseUrl(), m_portal});
    if (!child.waitForFinished(120000))
        return -1;
    return child.exitCode();
}

// The portal's pages have a log of their own under this control address, read apart from the REST
// requests that requests() returns.
QJsonArray TestKVSSOController::portalRequests()
{
    return QJsonDocument::fromJson(m_server.control("GET", QStringLiteral("/control/portal-requests"))).array();
}

// Takes the site as a parameter so that both servers can be asked. Only paths are kept, so
// "/portal/browse?page=2" is listed as "/portal/browse".
QStringList TestKVSSOController::requestedTargets(KVLoopbackServerProcess& site)
{
    QStringList targets;
    for (const QJsonValue& request :
         QJsonDocument::fromJson(site.control("GET", QStringLiteral("/control/portal-requests"))).array())
        targets << QUrl(request.toObject().value(QStringLiteral("target")).toString()).path();
    return targets;
}

// An address below the REST base, so that a jar cookie bound to that base path is found for it.
QUrl TestKVSSOController::restUrl() const
{
    return QUrl(m_server.baseUrl() + QStringLiteral("User/username"));
}

void TestKVSSOController::signingInOnThePortalFillsTheJarFirst()
{
    // Starts the log afresh, so that the header check at the end covers this test's requests only.
    m_server.control("DELETE", QStringLiteral("/control/portal-requests"));
    startPortal();
    QSignalSpy login(m_pLoginWindow, &KVLoginMainView::signalDoLoginFromSSOController);
    QNetworkCookie jarAtSignIn;
    // Declared after the cookie that the lambda writes to and so destroyed before it, which ends
    // the connection while the reference is still valid.
    QObject guard;
    // Copies the jar's cookie at the very moment the login is signalled. Reading the jar after the
    // sign-in could not tell whether it was filled before or after the signal.
    connect(m_pLoginWindow, &KVLoginMainView::signalDoLoginFromSSOController, &guard,
            [this, &jarAtSignIn] { jarAtSignIn = jarCookie(restUrl()); });
    m_pController->showSSOWindow();
    QVERIFY(portalWindow()->isVisible());
    KVScreenPlacement::verifyOnItsScreen(*portalWindow(), QSize(1024, 768));
    // Gives the page time to be painted before the picture is taken.
    QTest::qWait(300);
    KVScreenshot::save(*portalWindow(), QStringLiteral("sso-portal-window"));

    signInOnPortal();
    QCOMPARE(login.count(), 1);
    // The portal's answer, a redirect to its home page, is followed.
    QTRY_COMPARE_WITH_TIMEOUT(portalView()->url(), QUrl(m_portal + QStringLiteral("home")), 20000);
    QVERIFY(!jarAtSignIn.value().isEmpty());
    QCOMPARE(QString::fromLatin1(jarAtSignIn.value()), m_pController->getCurrentCookie());
    // The server is reached over plain http, where a secure cookie would never be sent.
    // jarCookieIsSecureForHttps() covers the other case.
    QVERIFY(!jarAtSignIn.isSecure());
    QVERIFY(!portalWindow()->isVisible());

    const QJsonArray requests = portalRequests();
    // At least the start page and the sent form. The size is checked first because the loop would
    // pass on an empty log without comparing anything.
    QVERIFY(requests.size() >= 2);
    for (const QJsonValue& request : requests)
        QCOMPARE(request.toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("no_external_links"))
                     .toString(),
                 QStringLiteral("true"));
}

void TestKVSSOController::renewedForeignAndDeletionTimeCookies()
{
    startPortal();
    QSignalSpy login(m_pLoginWindow, &KVLoginMainView::signalDoLoginFromSSOController);
    signInOnPortal();
    QWebEngineCookieStore* store = QWebEngineProfile::defaultProfile()->cookieStore();

    // Placed directly in the web profile, as if the portal had renewed the session. The jar has to
    // follow, while the login count stays at the one from the sign-in.
    store->setCookie(sessionCookie(QStringLiteral("127.0.0.1"), "renewed-value"), QUrl(m_portal));
    QTRY_COMPARE(jarCookie(restUrl()).value(), QByteArray("renewed-value"));
    QCOMPARE(login.count(), 1);

    QSignalSpy added(m_pController, &KVSSOController::signalCookieKVSSOAdded);
    QSignalSpy storeAdded(store, &QWebEngineCookieStore::cookieAdded);
    store->setCookie(sessionCookie(QStringLiteral("other.example"), "foreign"), QUrl("http://other.example/"));
    // Waits until the store has reported the foreign cookie. Without this, the zero count below
    // could merely mean that nothing had arrived yet.
    QTRY_VERIFY(!storeAdded.isEmpty());
    QCOMPARE(added.count(), 0);
    QCOMPARE(jarCookie(restUrl()).value(), QByteArray("renewed-value"));

    // A session cookie that arrives while the controller deletes the cookies.
    bool offered = false;
    QObject guard;
    // Offers a session from inside the removal signal, when the deletion is still going on. The
    // flag limits this to the first removal and later proves that the signal came at all.
    connect(m_pController, &KVSSOController::signalCookieKVSSORemoved, &guard, [this, &offered] {
        if (!offered)
            m_pController->handleCookieAdded(sessionCookie(QStringLiteral("127.0.0.1"), "during-deletion"));
        offered = true;
    });
    // Hiding the window also deletes the portal's cookies, and the removal signal is raised before
    // the call returns.
    m_pController->hideSSOWindow();
    QVERIFY(offered);
    QCOMPARE(added.count(), 0);
    QCOMPARE(login.count(), 1);
    // Neither the cookie offered during the deletion nor the deletion itself reaches the jar,
    // which keeps the last good session.
    QCOMPARE(jarCookie(restUrl()).value(), QByteArray("renewed-value"));
}

void TestKVSSOController::closingThePortalWindowResetsIt()
{
    startPortal();
    signInOnPortal();
    // One list for both signals, so that their order is checked along with their number.
    QStringList buttonStates;
    QObject guard;
    connect(m_pController, &KVSSOController::signalDisableButtonSSOLogin, &guard,
            [&buttonStates] { buttonStates << QStringLiteral("disabled"); });
    connect(m_pController, &KVSSOController::signalEnableButtonSSOLogin, &guard,
            [&buttonStates] { buttonStates << QStringLiteral("enabled"); });
    QSignalSpy removed(m_pController, &KVSSOController::signalCookieKVSSORemoved);
    // A new watch, although the start page was loaded before: only a load from here on counts, and
    // its end proves that closing the window loaded the portal again.
    KVPortalStartWatch portalStart(m_portal);
    m_pController->showSSOWindow();
    portalWindow()->close();

    // The window has to survive being closed, since it is only hidden and then used again.
    QVERIFY(portalWindow());
    QVERIFY(!portalWindow()->isVisible());
    QCOMPARE(buttonStates, (QStringList{"disabled", "enabled"}));
    QVERIFY(!removed.isEmpty());
    // Closing the portal ends the session, so the controller must not keep its value.
    QVERIFY(m_pController->getCurrentCookie().isEmpty());
    QVERIFY(portalStart.wait());
}

void TestKVSSOController::reauthenticationRequestsOneSync()
{
    startPortal();
    signInOnPortal();
    QSignalSpy sync(m_pLoginWindow, &KVLoginMainView::signalStartSyncFromSSOController);
    QSignalSpy login(m_pLoginWindow, &KVLoginMainView::signalDoLoginFromSSOController);
    QSignalSpy loaded(portalView(), &QWebEngineView::loadFinished);
    m_pController->reauthSSO();
    QVERIFY(m_pController->getCurrentCookie().isEmpty());
    // The first page loaded after reauthSSO() brings the sync request. The second load below must
    // add none, because one reauthentication asks for a single sync.
    QVERIFY(loaded.wait(20000));
    QCOMPARE(sync.count(), 1);
    portalView()->load(QUrl(m_portal));
    QVERIFY(loaded.wait(20000));
    QCOMPARE(sync.count(), 1);
    // The spy was set up after the sign-in, so this shows that the reauthentication itself starts
    // no login.
    QCOMPARE(login.count(), 0);
}

// The window's own controller: signing out shows the portal once more and
// starts the next controller without automatic sign-in, which deletes the
// portal's cookies.
void TestKVSSOController::signOutStartsAControllerWithoutAutoLogin()
{
    m_pLoginWindow->startSSO(false);
    // Becomes null when the controller is deleted, which is how the check after the sign-out sees
    // that the first one is gone.
    QPointer<KVSSOController> first = m_pLoginWindow->findChild<KVSSOController*>();
    QVERIFY(first);
    // If the start page is already there, no further load would finish and the wait would run out,
    // so the view is asked first.
    if (portalView()->url() != QUrl(m_portal)) {
        QSignalSpy loaded(portalView(), &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(20000));
    }
    // The free function is used because this controller was made by the window and is not held in
    // m_pController.
    QVERIFY(::signInOnPortal(*first));
    // Hidden on purpose, so that its being visible later shows that the sign-out brought it back.
    m_pLoginWindow->hide();
    QSignalSpy removed(QWebEngineProfile::defaultProfile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved);

    m_pLoginWindow->doLogout();
    QVERIFY(first.isNull());
    // Holding the next controller here lets cleanup() remove its cookies even if a check below
    // fails.
    m_pController = m_pLoginWindow->findChild<KVSSOController*>();
    QVERIFY(m_pController);
    QCOMPARE(m_pLoginWindow->findChildren<KVSSOController*>().size(), 1);
    QVERIFY(m_pLoginWindow->isVisible());
    QVERIFY(m_pLoginWindow->findChild<QPushButton*>(QStringLiteral("pushButtonSSOLogin"))->isEnabled());
    QVERIFY(m_pController->getCurrentCookie().isEmpty());
    // The store may report other cookies as well, so the whole list is searched for the session's
    // name.
    bool sessionRemoved = false;
    for (const QList<QVariant>& arguments : qAsConst(removed))
        sessionRemoved = sessionRemoved || arguments.first().value<QNetworkCookie>().name() == KVSSOController::CookieName;
    QVERIFY(sessionRemoved);
    QVERIFY(!portalWindow()->isVisible());

    // Closing the window deletes its controller; a sign-out then only shows the window.
    m_pController->deleteAllCookies();
    // Closing the window deletes the controller. Cleared beforehand, so that cleanup() does not
    // use a pointer to a dead object.
    m_pController = nullptr;
    m_pLoginWindow->close();
    QVERIFY(!m_pLoginWindow->findChild<KVSSOController*>());
    m_pLoginWindow->doLogout();
    QVERIFY(m_pLoginWindow->isVisible());
    QVERIFY(!m_pLoginWindow->findChild<KVSSOController*>());
}

// No account name in time: the portal is reset out of sight while the
// message is up, and shown again after it.
void TestKVSSOController::lateNameAnswerHidesThePortalAroundItsMessage()
{
    m_pLoginWindow->startSSO(false);
    m_pController = m_pLoginWindow->findChild<KVSSOController*>();
    QVERIFY(m_pController);
    m_pController->showSSOWindow();
    QVERIFY(portalWindow()->isVisible());
    // Together with the stalled answer below, this makes the wait for the name run out after 300
    // ms and not after 6 seconds.
    KVLoginMainView::UserNameTimeout = 300;
    QVERIFY(m_server.injectFault({{QStringLiteral("functionType"), UserNameFunction},
                                  {QStringLiteral("kind"), QStringLiteral("stall")}}));
    KVScriptedDialogPresenter presenter;
    // Starts as true, the failing value, so the test also fails if the presenter never calls the
    // lambda.
    bool portalVisibleDuringMessage = true;
    // The callback runs while the message is up, the only moment at which the hidden portal can be
    // observed.
    presenter.answer(QStringLiteral("yes"),
                     [&portalVisibleDuringMessage](QDialog&) { portalVisibleDuringMessage = portalWindow()->isVisible(); });
    // Name and password are empty because the session has to supply the account. Without a name in
    // time, the login fails.
    QVERIFY(!m_pLoginWindow->loginUser(QString(), QString(), false));
    QCOMPARE(presenter.presented().size(), 1);
    QCOMPARE(presenter.presented().first().title, KVLanguageText::ui(KVTextId::LoginSingleSignOnTitle));
    QVERIFY(!portalVisibleDuringMessage);
    QVERIFY(portalWindow()->isVisible());
}

void TestKVSSOController::autoLoginWithAStoredCookie_data()
{
    // The two rows differ in how the first run ends: with its objects destroyed in order, or at
    // once through _Exit().
    QTest::addColumn<QString>("firstRun");
    QTest::newRow("ended") << QStringLiteral("sign-in");
    QTest::newRow("killed") << QStringLiteral("sign-in-killed");
}

// Two runs of the program on one home folder: the cookie the first one got
// from the portal serves the second one's automatic sign-in. The session
// reaches the disk soon after the sign-in, not only as the program ends.
void TestKVSSOController::autoLoginWithAStoredCookie()
{
    QFETCH(QString, firstRun);
    // Shared by both runs and deleted with this object, so each row begins with an empty home.
    QTemporaryDir home;
    QCOMPARE(runChild(firstRun, home.path()), 0);
    // Removes what the first run sent, so that the first request in the log belongs to the
    // automatic sign-in.
    QVERIFY(m_server.clearRequests());
    // Zero also means that the portal stayed hidden, since the child returns 6 if it is visible.
    QCOMPARE(runChild(QStringLiteral("auto-login"), home.path()), 0);
    // The automatic sign-in's first request, for the user name, came with the stored session.
    const QJsonArray requests = m_server.requests();
    QVERIFY(!requests.isEmpty());
    const QJsonObject headers = requests.first().toObject().value(QStringLiteral("headers")).toObject();
    QCOMPARE(headers.value(QStringLiteral("requestfunctionidentifier")).toString(), QStringLiteral("59"));
    QVERIFY(headers.value(QStringLiteral("cookie")).toString().startsWith(QStringLiteral("KVSSO=")));
    const QFileInfo cookies(home.path() + QStringLiteral("/.Oskerra-Raduzereri/cookies"));
    QVERIFY(cookies.isDir());
    // None of these bits may be set: mode 0700 gives an empty result, while 0750 leaves ReadGroup
    // and fails.
    QCOMPARE(cookies.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
}

void TestKVSSOController::autoLoginWithoutACookieShowsThePortal()
{
    // Switched on first, so that the check below can see the controller turn it off once the
    // profile is found to hold no session.
    KVSettingsService::setAutologin(true);
    KVLoginBaseController::ServerAnswerTimeout = 300;
    QVERIFY(m_server.clearRequests());
    startController(true);
    QVERIFY(!m_pController->execute());
    QVERIFY(!KVSettingsService::getAutologin());
    QVERIFY(portalWindow()->isVisible());
    KVScreenPlacement::verifyOnItsScreen(*portalWindow(), QSize(1024, 768));
    QVERIFY(m_pLoginWindow->isVisible());
    // Without a session there is nothing to sign in with, so the server must not be asked at all.
    QCOMPARE(m_server.requests().size(), 0);
}

// The store reports the stored session while the profile's first, empty
// page loads, before the stored cookies are asked for.
void TestKVSSOController::autoLoginTakesASessionThatCameUpWhileTheProfileStarted()
{
    KVSettingsService::setAutologin(true);
    KVSSOController::StoredSessionTimeout = 300;
    // Answers the messages of the sign-in that execute() starts with the made-up session, so that
    // no dialog blocks the test.
    KVScriptedDialogPresenter presenter;
    startController(true);
    QObject guard;
    // loadStarted comes while the profile is still starting. The cookie is handed to the
    // controller directly, so no earlier run has to have stored one.
    connect(portalView(), &QWebEngineView::loadStarted, &guard, [this] {
        m_pController->handleCookieAdded(sessionCookie(QStringLiteral("127.0.0.1"), "stored-value"));
    });
    QVERIFY(m_pController->execute());
    QCOMPARE(m_pController->getCurrentCookie(), QStringLiteral("stored-value"));
    // A session taken this early serves as well as one asked for later, so the portal has no
    // reason to appear.
    QVERIFY(!portalWindow()->isVisible());
}

// A store that does not answer in time stands for a machine too slow for
// the bound: the portal is shown, and the user's choice stays for the next start.
void TestKVSSOController::autoLoginKeepsTheChoiceWhenTheStoreDoesNotAnswerInTime()
{
    KVSettingsService::setAutologin(true);
    KVSSOController::StoredSessionTimeout = 300;
    QWebEngineCookieStore* store = QWebEngineProfile::defaultProfile()->cookieStore();
    startController(true);
    // The store keeps working but its signals no longer reach the controller, which looks the same
    // as a store that is too slow.
    store->blockSignals(true);
    // Runs on a failed check too. The store belongs to the shared profile, and cleanup() as well
    // as later tests depend on its signals.
    const auto answering = qScopeGuard([store] { store->blockSignals(false); });
    QVERIFY(!m_pController->execute());
    // Unlike in autoLoginWithoutACookieShowsThePortal(), where the absence of a session was
    // established, silence is no proof that there is none.
    QVERIFY(KVSettingsService::getAutologin());
    QVERIFY(portalWindow()->isVisible());
    QVERIFY(m_pLoginWindow->isVisible());
}

void TestKVSSOController::jarCookieIsSecureForHttps()
{
    // A local object although it has a parent: it goes at the end of the test and leaves the
    // window's list of children before cleanup() deletes the window. m_pController stays null.
    KVSSOController controller(m_pLoginWindow);
    // The base URL is the source of the cookie's attributes: https makes it secure, and "/rest/"
    // becomes its path.
    KVServerUrlProvider::instance()->setBaseUrl(QStringLiteral("https://127.0.0.1:4443/rest/"));
    controller.setCookieKVSSOToNetworkAccessManager(QStringLiteral("value-1"));
    const QNetworkCookie cookie = jarCookie(QUrl(QStringLiteral("https://127.0.0.1:4443/rest/User/username")));
    QCOMPARE(cookie.value(), QByteArray("value-1"));
    QVERIFY(cookie.isSecure());
    QCOMPARE(cookie.path(), QStringLiteral("/rest/"));
    QVERIFY(cookie.expirationDate().isNull());
    // The same host, port and path over http: only the secure flag keeps the cookie back.
    QVERIFY(jarCookie(QUrl(QStringLiteral("http://127.0.0.1:4443/rest/User/username"))).value().isEmpty());
}

void TestKVSSOController::navigationFilter_data()
{
    // The number of a QWebEnginePage::NavigationType, which each row's name repeats at its start.
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("openedOutside");
    const QString other = QStringLiteral("http://127.0.0.1:1/other");
    // Links to the start page, browse and home are dropped entirely, neither followed in the view
    // nor opened outside. Other http links, even to another page of the portal, go to the outside.
    QTest::newRow("0 link to the start page") << 0 << m_portal << false << false;
    QTest::newRow("0 link to browse") << 0 << m_portal + "browse?page=2" << false << false;
    QTest::newRow("0 link to home") << 0 << m_portal + "home" << false << false;
    QTest::newRow("0 link to another page") << 0 << other << false << true;
    QTest::newRow("0 link to another portal page") << 0 << m_portal + "logout" << false << true;
    QTest::newRow("0 mail link") << 0 << "mailto:support@example.org" << false << true;
    // Unlike web and mail links, a file link is not even handed to the desktop.
    QTest::newRow("0 file link") << 0 << "file:///etc/passwd" << false << false;
    // Differs from the portal in the port alone, for example 8081 for 8080, so a filter that
    // compared only the host would let it through.
    QUrl otherPort(m_portal);
    otherPort.setPort(otherPort.port() + 1);
    QUrl otherScheme(m_portal);
    otherScheme.setScheme(QStringLiteral("https"));
    // A load started by the program itself counts as typed, so this kind is let through for any
    // address.
    QTest::newRow("1 typed") << 1 << other << true << false;
    QTest::newRow("2 form submitted in the portal") << 2 << m_portal + "login" << true << false;
    QTest::newRow("2 form submitted elsewhere") << 2 << other << false << false;
    QTest::newRow("2 form submitted to another port") << 2 << otherPort.toString() << false << false;
    QTest::newRow("3 back or forward") << 3 << other << false << false;
    QTest::newRow("4 reload") << 4 << other << false << false;
    QTest::newRow("5 other") << 5 << other << false << false;
    QTest::newRow("6 redirect in the portal") << 6 << m_portal + "home" << true << false;
    // Redirects are bound to the portal's server and not to its folder: the root lies outside
    // "portal/" and is still accepted.
    QTest::newRow("6 redirect to the server's root") << 6 << m_server.baseUrl() << true << false;
    QTest::newRow("6 redirect elsewhere") << 6 << other << false << false;
    QTest::newRow("6 redirect to another port") << 6 << otherPort.toString() << false << false;
    QTest::newRow("6 redirect to another scheme") << 6 << otherScheme.toString() << false << false;
    QTest::newRow("6 redirect to a script") << 6 << "javascript:alert(1)" << false << false;
    QTest::newRow("6 redirect to a file") << 6 << "file:///etc/passwd" << false << false;
}

void TestKVSSOController::navigationFilter()
{
    QFETCH(int, type);
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QFETCH(bool, openedOutside);
    // Notes the addresses that are opened outside. The file scheme is listed too, so that a file
    // link handed on by mistake would show up.
    KVUrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                            QStringLiteral("file")});
    KvSSOLoginWebEnginePage page;
    // The filter is asked directly with the row's type, so even kinds that are hard to provoke in
    // a page can be tested without loading one.
    QCOMPARE(page.acceptNavigationRequest(QUrl(url), QWebEnginePage::NavigationType(type), true), accepted);
    QCOMPARE(recorder.urls, openedOutside ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
}

// Portal pages that send the view on by themselves, to the other site or
// within the portal.
void TestKVSSOController::portalPagesCannotLeaveThePortal_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("towardsOther");
    // Four ways of moving on, each towards both sites, make eight rows. The inner direction shows
    // that the filter does not simply block everything.
    for (const char* how : {"meta", "script", "redirect", "form"}) {
        QTest::addRow("%s to the other site", how) << QString::fromLatin1(how) << true;
        QTest::addRow("%s within the portal", how) << QString::fromLatin1(how) << false;
    }
}

void TestKVSSOController::portalPagesCannotLeaveThePortal()
{
    QFETCH(QString, how);
    QFETCH(bool, towardsOther);
    const QString site = towardsOther ? m_otherSite.baseUrl() : m_server.baseUrl();
    // A form is sent to the login page, the other three ways lead to browse. The address has no
    // query, as decisionOn() requires.
    const QUrl target(site + (how == QLatin1String("form") ? "portal/login" : "portal/browse"));
    QUrl leavingPage(m_portal + QStringLiteral("leave"));
    // The leave page learns from its query how it is to move on and where to.
    leavingPage.setQuery(QUrlQuery{{QStringLiteral("how"), how}, {QStringLiteral("to"), target.toString()}});
    // Both logs are emptied before any page loads, so requests of an earlier row cannot pass for
    // this one's.
    m_server.control("DELETE", QStringLiteral("/control/portal-requests"));
    m_otherSite.control("DELETE", QStringLiteral("/control/portal-requests"));
    KVUrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https")});
    QWebEngineView view;
    auto* page = new KVDecisionRecordingPage(&view);
    view.setPage(page);
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    // Ends before the leaving page is asked for, so the view is already on the portal when that
    // page sends it on.
    view.load(QUrl(m_portal));
    QVERIFY(loaded.wait(20000));
    view.load(leavingPage);

    // The page moves on by itself at some later time, so the test waits for the filter to be asked
    // and not for a load.
    QTRY_VERIFY_WITH_TIMEOUT(page->decisionOn(target) != KVDecisionRecordingPage::Undecided, 20000);
    QCOMPARE(page->decisionOn(target) == KVDecisionRecordingPage::Accepted, !towardsOther);
    if (towardsOther) {
        // Host and scheme are the same for both sites, so the port shows where the view stayed.
        QCOMPARE(view.url().port(), int(m_server.port()));
        QCOMPARE(requestedTargets(m_otherSite), QStringList());
    } else {
        // An accepted navigation is only on its way at this point, so the log is polled until the
        // request arrives.
        QTRY_VERIFY_WITH_TIMEOUT(requestedTargets(m_server).contains(target.path()), 20000);
    }
    // These moves come from the page and not from a user's click, so even a refused one must not
    // open anything outside.
    QVERIFY(recorder.urls.isEmpty());
}

void TestKVSSOController::newWindowOpensOutsideAndLoadsNothing()
{
    startPortal();
    KVUrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https")});
    m_server.control("DELETE", QStringLiteral("/control/portal-requests"));
    // The query marks this address, so the log can be searched for it among the other portal
    // requests.
    const QString target = m_portal + QStringLiteral("browse?window=new");
    portalView()->page()->runJavaScript(QStringLiteral("window.open('%1');").arg(target));
    QTRY_COMPARE(recorder.urls.size(), 1);
    QCOMPARE(recorder.urls.first(), QUrl(target));
    // A load of the portal afterwards: had the new window loaded, its request came first.
    QSignalSpy loaded(portalView(), &QWebEngineView::loadFinished);
    portalView()->load(QUrl(m_portal));
    QVERIFY(loaded.wait(20000));
    for (const QJsonValue& request : portalRequests())
        QVERIFY(!request.toObject().value(QStringLiteral("target")).toString().contains(QLatin1String("window=new")));
    // Checked again after the load, because a second opening could have followed the first one
    // late.
    QCOMPARE(recorder.urls.size(), 1);
}

void TestKVSSOController::onlyPortalAddressesAreAccepted_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << "https://sso.example.org/portal/" << true;
    // With the row below it this shows that plain http is taken for the loopback address and
    // refused for another host.
    QTest::newRow("plain http elsewhere") << "http://sso.example.org/portal/" << false;
    QTest::newRow("plain http on the loopback") << "http://127.0.0.1:8080/portal/" << true;
    QTest::newRow("without the closing slash") << "https://sso.example.org/portal" << false;
    QTest::newRow("relative") << "portal/" << false;
}

void TestKVSSOController::onlyPortalAddressesAreAccepted()
{
    QFETCH(QString, stored);
    QFETCH(bool, taken);
    KVSSOPortalUrl::set(stored);
    // A refused address gives the built-in one, not the address that init() had set before it.
    QCOMPARE(KVSSOPortalUrl::get(), taken ? stored : QStringLiteral("https://oskerra-raduzereri.example/portal/"));
}

// Serves two kinds of run: the tests, and the child runs that runChild() starts with this same
// program.
KV_TEST_MAIN_WITH_CHILD(TestKVSSOController, runPortalChild)
#include "tst_kvssocontroller.moc"
