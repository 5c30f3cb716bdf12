// The sign-in against the loopback server program with its demo account, two
// figures, each beside a raw baseline measured in the same run:
// - program start to the login window shown, the program pointed at the
//   server and its portal (median of five starts), against the bare
//   one-window program plus the server requests that the starts sent, sent
//   raw (per start);
// - the portal's cookie to signalUserSignedIn, for the account's first
//   sign-in on this computer and for a later one (means), against the same
//   server requests sent raw plus, through the SQLCipher C API with the same
//   key (its page key derived as the program derives it and handed over raw),
//   creating the same database (schema and rows) for the first and opening it
//   for a later one. Goal: within 300 ms of that raw sum.
#include <cstdio>
#include <cstring>
#include <functional>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QSettings>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include "KVBenchProgramStart.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchRequestReplay.h"
#include "KVCommunicationUserService.h"
#include "KVCryptoService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLoginMainView.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVPortalSession.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVStartup.h"
#include "KVTestAccount.h"
#include "KVTestEnvironment.h"
#include "KVUser.h"
#include "KVUserController.h"

namespace {
constexpr int Starts = 5;
constexpr int SignIns = 10;
const QString DemoEmail = QStringLiteral("demo@loopback.test");
const QString DemoPassword = QStringLiteral("demo");

void announceLoginWindow()
{
    KVBenchProgramStart::announceLoginWindow();
}

// The program's own start, pointed at the server given after "--child".
int runProgram(char* argv[])
{
    KVBenchProgramStart::childReportsLoginWindow() = true;
    char* programArguments[] = {argv[0], argv[2], nullptr};
    int programArgc = 2;
    return KVStartup::run(programArgc, programArguments);
}

// As the run command does: the portal setting in the public settings store of the home.
bool pointAtPortal(const QTemporaryDir& home, const QString& portal)
{
    const QString folder = home.filePath(QStringLiteral(".config/Oskerra-Raduzereri Project"));
    QFile settings(folder + QStringLiteral("/Oskerra-Raduzereri.conf"));
    if (!QDir().mkpath(folder) || !settings.open(QIODevice::WriteOnly))
        return false;
    return settings.write("[General]\nSSOPortalBaseUrl=" + portal.toUtf8() + "\n") > 0;
}

class Bench
{
public:
    bool setUp();
    bool startToLoginWindow();
    bool cookieToSignedIn();

private:
    // The mean of the runs in ms; prepare runs untimed before each.
    double timeSignIns(KVLoginMainView& window, int runs, const std::function<void()>& prepare, bool* allSignedIn);
    // databaseWork is the raw database part of one sign-in.
    double rawSignIn(const QList<KVBenchRequestReplay::LoggedRequest>& requests, int runs,
                     const std::function<void(const QString& path, const QString& key)>& databaseWork,
                     double* requestsPart);
    void printSignIn(const char* label, double ours, double raw, double requestsPart, int requests);

    KVLoopbackServerProcess m_server;
    QNetworkAccessManager m_plainManager;
};

bool Bench::setUp()
{
    // The baseline sends the logged requests again, credentials and all.
    if (!m_server.start({QStringLiteral("--demo-account"), QStringLiteral("--log-credentials")})) {
        std::fprintf(stderr, "The loopback server did not start: %s\n", qPrintable(m_server.errorText()));
        return false;
    }
    int status = 0;
    m_server.control("POST", QStringLiteral("/control/legal"),
                     QJsonDocument(QJsonObject{{QStringLiteral("email"), DemoEmail},
                                               {QStringLiteral("confirmedVersion"), 1}})
                         .toJson(),
                     &status);
    return status == 200;
}

bool Bench::startToLoginWindow()
{
    QTemporaryDir home;
    const QString program = KVBenchProgramStart::programBesideInstaller(home);
    if (program.isEmpty() || !pointAtPortal(home, m_server.baseUrl() + QStringLiteral("portal/"))) {
        std::fprintf(stderr, "Cannot set up the program's home\n");
        return false;
    }
    m_server.clearRequests();
    const double ours =
        KVBenchProgramStart::medianMilliseconds(program, {QStringLiteral("--child"), m_server.baseUrl()}, home, Starts);
    const QList<KVBenchRequestReplay::LoggedRequest> requests = KVBenchRequestReplay::loggedRequests(m_server);
    const double bare = KVBenchProgramStart::medianMilliseconds(
        QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_bare"), {}, home, Starts);
    if (ours < 0 || bare < 0 || KVBenchProgramStart::userInterfaceStarts(home) != Starts) {
        std::fprintf(stderr, "Not every start reached the windows\n");
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!KVBenchRequestReplay::replayAll(m_plainManager, requests))
        std::fprintf(stderr, "start: a raw request failed\n");
    const double requestsPart = timer.nsecsElapsed() / 1e6 / Starts;
    const double raw = bare + requestsPart;
    std::printf("start to login window        program %8.1f ms   raw %8.1f ms (bare one-window program %.1f + %.1f "
                "requests %.1f)   ratio %.2f\n",
                ours, raw, bare, double(requests.size()) / Starts, requestsPart, ours / raw);
    return true;
}

// Each run starts from a fresh portal session in a fresh jar, with the
// database closed as after a program start.
double Bench::timeSignIns(KVLoginMainView& window, int runs, const std::function<void()>& prepare, bool* allSignedIn)
{
    double total = 0;
    *allSignedIn = true;
    for (int run = 0; run < runs; ++run) {
        prepare();
        KVDAOService::getDatabase()->closeDatabaseConnection();
        KVCommunicationUserService::getInstance()->clear();
        KVSettingsService::setAutologin(false);
        KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
        *allSignedIn = KVPortalSession::open(m_server, DemoEmail, DemoPassword) && *allSignedIn;
        m_server.clearRequests();
        double signedInAfter = -1;
        QElapsedTimer timer;
        const QMetaObject::Connection watch =
            QObject::connect(&window, &KVLoginMainView::signalUserSignedIn, [&signedInAfter, &timer] {
                if (signedInAfter < 0)
                    signedInAfter = timer.nsecsElapsed() / 1e6;
            });
        timer.start();
        window.slotOnPushButtonLoginClicked();
        QObject::disconnect(watch);
        *allSignedIn = signedInAfter >= 0 && *allSignedIn;
        total += signedInAfter;
    }
    return total / runs;
}

// The requests of the last run of ours, and the database it made or opened.
double Bench::rawSignIn(const QList<KVBenchRequestReplay::LoggedRequest>& requests, int runs,
                        const std::function<void(const QString& path, const QString& key)>& databaseWork,
                        double* requestsPart)
{
    const QString path = KVSettingsService::getUserPath(DemoEmail);
    const QString key = QString::fromLatin1(KVCryptoService::instance()->getEncryptionKey(DemoEmail));
    KVDAOService::getDatabase()->closeDatabaseConnection();
    double total = 0;
    *requestsPart = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!KVBenchRequestReplay::replayAll(m_plainManager, requests))
            std::fprintf(stderr, "sign-in: a raw request failed\n");
        *requestsPart += timer.nsecsElapsed() / 1e6;
        databaseWork(path, key);
        total += timer.nsecsElapsed() / 1e6;
    }
    *requestsPart /= runs;
    return total / runs;
}

void Bench::printSignIn(const char* label, double ours, double raw, double requestsPart, int requests)
{
    std::printf("%-28s ours %8.1f ms   raw %8.1f ms (%d requests %.1f + database %.1f)   difference %6.1f ms   "
                "ratio %.2f\n",
                label, ours, raw, requests, requestsPart, raw - requestsPart, ours - raw, ours / raw);
}

bool Bench::cookieToSignedIn()
{
    KVTestAccount::installFixedMachine();
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    KVScriptedDialogPresenter presenter;
    KVLoginMainView window;
    window.show();
    // In the program the single-sign-on controller has started the web engine
    // before any sign-in; this window starts no controller.
    QWebEngineProfile::defaultProfile();
    const auto freshComputer = [] {
        KVDAOService::getDatabase()->closeDatabaseConnection();
        QSettings().clear();
        QDir(KVSettingsService::getDefaultProfilesDir()).removeRecursively();
        KVUserController::instance()->getCurrentUser()->clear();
    };
    bool firstSignedIn = false;
    const double first = timeSignIns(window, Starts, freshComputer, &firstSignedIn);
    const QList<KVBenchRequestReplay::LoggedRequest> firstRequests = KVBenchRequestReplay::loggedRequests(m_server);
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QString firstPath = KVSettingsService::getUserPath(DemoEmail);
    const QString firstKey = QString::fromLatin1(KVCryptoService::instance()->getEncryptionKey(DemoEmail));
    sqlite3* made = KVBenchRawDatabase::open(firstPath, firstKey);
    KVBenchRawDatabase::Image image = KVBenchRawDatabase::imageOf(made);
    sqlite3_close(made);
    double firstRequestsPart = 0;
    const double firstRaw = rawSignIn(
        firstRequests, Starts,
        [&image](const QString& path, const QString& key) { KVBenchRawDatabase::create(path, key, image); },
        &firstRequestsPart);
    KVBenchRawDatabase::freeImage(image);

    bool againSignedIn = false;
    const double again = timeSignIns(window, SignIns, [] {}, &againSignedIn);
    const QList<KVBenchRequestReplay::LoggedRequest> againRequests = KVBenchRequestReplay::loggedRequests(m_server);
    double againRequestsPart = 0;
    const double againRaw = rawSignIn(
        againRequests, SignIns,
        [](const QString& path, const QString& key) { sqlite3_close(KVBenchRawDatabase::open(path, key)); },
        &againRequestsPart);
    if (!firstSignedIn || !againSignedIn || !presenter.presented().isEmpty()) {
        std::fprintf(stderr, "Not every sign-in reached signalUserSignedIn without a message (%d messages)\n",
                     int(presenter.presented().size()));
        return false;
    }
    printSignIn("cookie to signed in, first", first, firstRaw, firstRequestsPart, firstRequests.size());
    printSignIn("cookie to signed in, again", again, againRaw, againRequestsPart, againRequests.size());
    return true;
}
}

Q_COREAPP_STARTUP_FUNCTION(announceLoginWindow)

int main(int argc, char* argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "--child") == 0)
        return runProgram(argv);
    KVTestEnvironment environment;
    // The web engine refuses to start as root with its sandbox; the program it starts inherits this.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVTestEnvironment::enableStandardPathsTestMode();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Bench bench;
    if (!bench.setUp() || !bench.startToLoginWindow() || !bench.cookieToSignedIn())
        return 1;
    return 0;
}
