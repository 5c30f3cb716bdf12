// kv-test: reads-checkout (tools/run)
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "KVDialogPresenter.h"
#include "KVLoginMainView.h"
#include "KVMainView.h"
#include "KVUpdateLoader.h"
#include "KVUpdaterUi.h"
#include "KVStartup.h"
#include "KVTestMain.h"

namespace {
const char* const MainWindowShown = "main window shown";
const char* const LegalDocumentsConfirmed = "legal documents confirmed";
const char* const SignInAsked = "sign-in asked";
const char* const LoginWindowOnly = "login window only";
// How the child drives the program: "sign-in" (as a newcomer does, the
// default), "sign-in-automatically" (the same with the automatic sign-in
// ticked) or "watch" (no input at all).
const char* const DriveVariable = "KV_DEMO_DRIVE";
const int DriverIntervalMilliseconds = 300;
// How long a watched start may take to sign in once the portal is there.
const int WatchTicksAfterPortal = 20;
// How long the shown main window waits for the update check's answer (60 s).
const int FeedTicksAfterMainWindow = 200;
const int RunMilliseconds = 180000;

void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The user of the demo: accepts changed legal documents and closes messages.
class KVDemoUserPresenter : public KVDialogPresenter
{
public:
    KVDemoUserPresenter()
        : m_pPrevious(KVDialogPresenter::install(this))
    {
    }

    ~KVDemoUserPresenter() override
    {
        KVDialogPresenter::install(m_pPrevious);
    }

    int present(QDialog& dialog) override
    {
        auto* terms = dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxGTC"));
        auto* privacy = dialog.findChild<QCheckBox*>(QStringLiteral("checkBoxPrivacyPolicy"));
        if (terms && privacy) {
            terms->setChecked(true);
            privacy->setChecked(true);
            say(LegalDocumentsConfirmed);
            dialog.accept();
        } else {
            say("dialog " + QByteArray(dialog.metaObject()->className()));
            dialog.reject();
        }
        return dialog.result();
    }

private:
    KVDialogPresenter* m_pPrevious;
};

QWidget* topLevelWindow(const char* className, bool visibleOnly)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if ((window->isVisible() || !visibleOnly) && window->inherits(className))
            return window;
    }
    return nullptr;
}

QWidget* visibleWindow(const char* className)
{
    return topLevelWindow(className, true);
}

// The portal's view, shown or not.
QWebEngineView* portalView()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("webview_sso"))
            return window->findChild<QWebEngineView*>();
    }
    return nullptr;
}

bool showsPortalStart(const QWebEngineView* view)
{
    return view && view->url().path().endsWith(QLatin1String("/portal/"));
}

// Drives the program as its user would and ends it once the main window
// shows. Signing in, it presses the single-sign-on button and fills the
// portal's form; watching, it touches nothing and ends the program a while
// after the portal has loaded, telling whether a sign-in was asked for.
class KVDemoDriver
{
public:
    explicit KVDemoDriver(const QByteArray& mode)
        : m_mode(mode.isEmpty() ? QByteArray("sign-in") : mode)
    {
    }

    void drive()
    {
        if (auto* mainWindow = qobject_cast<KVMainView*>(visibleWindow("KVMainView"))) {
            if (!feedAnswered(*mainWindow) && ++m_ticksOnMainWindow <= FeedTicksAfterMainWindow)
                return;
            say(MainWindowShown);
            QCoreApplication::exit(0);
            return;
        }
        if (m_mode == "watch")
            watch();
        else
            signIn();
    }

private:
    // The update check asks the feed as the windows start; on a loaded
    // machine its answer may come after the sign-in.
    static bool feedAnswered(KVMainView& mainWindow)
    {
        KVUpdateLoader& loader = mainWindow.updaterUi().updateLoader();
        return !loader.getFoundUpdates()->isEmpty() || !loader.latestError().isEmpty();
    }

    void signIn()
    {
        if (QWidget* login = visibleWindow("KVLoginMainView")) {
            auto* button = login->findChild<QPushButton*>(QStringLiteral("pushButtonSSOLogin"));
            if (m_mode == "sign-in-automatically")
                login->findChild<QCheckBox*>(QStringLiteral("autologinCheck"))->setChecked(true);
            if (button && button->isEnabled())
                button->click();
        }
        QWebEngineView* view = portalView();
        if (m_portalFilled || !view || !view->window()->isVisible() || !showsPortalStart(view))
            return;
        view->page()->runJavaScript(QStringLiteral(
            "(function() { var form = document.forms[0]; if (!form) return false;"
            " form.email.value = 'demo@loopback.test'; form.password.value = 'demo'; form.submit(); return true; })()"),
                                    [this](const QVariant& submitted) { m_portalFilled = submitted.toBool(); });
    }

    void watch()
    {
        auto* login = qobject_cast<KVLoginMainView*>(topLevelWindow("KVLoginMainView", false));
        if (login && !m_signInWatched) {
            QObject::connect(login, &KVLoginMainView::signalDoLoginFromSSOController, login, [] { say(SignInAsked); });
            m_signInWatched = true;
        }
        if (showsPortalStart(portalView()))
            ++m_ticksOnPortal;
        if (m_ticksOnPortal > WatchTicksAfterPortal && login && login->isVisible()) {
            say(LoginWindowOnly);
            QCoreApplication::exit(0);
        }
    }

    QByteArray m_mode;
    bool m_portalFilled = false;
    bool m_signInWatched = false;
    int m_ticksOnPortal = 0;
    int m_ticksOnMainWindow = 0;
};

// The child: the program as tools/run starts it, driven like its user.
int runProgram(int argc, char* argv[])
{
    KVDemoUserPresenter presenter;
    std::vector<char*> programArguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        programArguments.push_back(argv[i]);
    programArguments.push_back(nullptr);
    int programArgc = static_cast<int>(programArguments.size()) - 1;
    KVDemoDriver demoDriver(qgetenv(DriveVariable));
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&demoDriver] { demoDriver.drive(); });
    QTimer::singleShot(0, [&driver]() { driver.start(DriverIntervalMilliseconds); });
    return KVStartup::run(programArgc, programArguments.data());
}
}

// tools/run's set-up: the loopback server with its demo account, a demo
// profile of its own, and the program pointed at both.
class TestKVDemoRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void demoAccountSignsInThroughThePortal();
    void profileIsForTheUserAlone();
    void serverComesFromTheGivenBuild();
    void portalSessionAfterARestart_data();
    void portalSessionAfterARestart();

private:
    // One run of tools/run on the profile, driven as the mode says; on the
    // Xvfb display when asked, else headless. The program's output goes to *output.
    int runDemo(const QString& profile, const QByteArray& mode, bool onDisplay, QString* output);
    static QString runScript();
    // tools/run without its install and build steps, on the profile and the
    // build of this test program.
    static QProcessEnvironment runEnvironment(const QString& profile);
    static int storedSessionCookies(const QString& profile);

    QProcess m_display;
    QString m_displayName;
};

void TestKVDemoRun::init()
{
    // A display of its own: the display number comes on the server's output.
    m_display.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1280x1024x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_display.waitForStarted(20000));
    QVERIFY(m_display.waitForReadyRead(20000));
    m_displayName = QLatin1Char(':') + QString::fromLatin1(m_display.readAllStandardOutput().trimmed());
}

void TestKVDemoRun::cleanup()
{
    m_display.terminate();
    m_display.waitForFinished(20000);
}

QString TestKVDemoRun::runScript()
{
    return QStringLiteral(KV_CHECKOUT_DIR "/tools/run");
}

QProcessEnvironment TestKVDemoRun::runEnvironment(const QString& profile)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV_RUN_SKIP_BUILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KV_RUN_PROFILE"), profile);
    environment.insert(QStringLiteral("KV_BUILD_DIR"), QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    return environment;
}

int TestKVDemoRun::runDemo(const QString& profile, const QByteArray& mode, bool onDisplay, QString* output)
{
    QProcessEnvironment environment = runEnvironment(profile);
    environment.insert(QStringLiteral("KV_RUN_PROGRAM"),
                       QCoreApplication::applicationFilePath() + QStringLiteral(" --child"));
    environment.insert(QString::fromLatin1(DriveVariable), QString::fromLatin1(mode));
    if (onDisplay) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    }
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("bash"), {runScript()});
    // tools/run stops the program and the server when it is ended.
    if (!run.waitForFinished(RunMilliseconds)) {
        run.terminate();
        run.waitForFinished(20000);
    }
    *output = QString::fromUtf8(run.readAllStandardOutput()) + QString::fromUtf8(run.readAllStandardError());
    return run.exitCode();
}

// The portal's session cookies that the web profile keeps on disk.
int TestKVDemoRun::storedSessionCookies(const QString& profile)
{
    QProcess query;
    query.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-readonly"), profile + QStringLiteral("/home/.Oskerra-Raduzereri/cookies/Cookies"),
                 QStringLiteral("SELECT count(*) FROM cookies WHERE name = 'KVSSO';")});
    if (!query.waitForFinished(20000) || query.exitCode() != 0)
        return -1;
    return query.readAllStandardOutput().trimmed().toInt();
}

void TestKVDemoRun::demoAccountSignsInThroughThePortal()
{
    QVERIFY(QFile::exists(runScript()));
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QString output;
    const int exitCode = runDemo(profile.path(), QByteArray(), true, &output);
    QVERIFY2(output.contains(QLatin1String(MainWindowShown)), qPrintable(output));
    QCOMPARE(exitCode, 0);
    // The demo account's sign-in asks for the legal documents, once. (The
    // program ends as soon as its main window shows, which cuts short the
    // first synchronisation's own legal check, so that one is not counted.)
    const QString signIn = output.left(output.indexOf(QLatin1String(MainWindowShown)));
    QCOMPARE(signIn.count(QLatin1String(LegalDocumentsConfirmed)), 1);
    QVERIFY(QFile::exists(profile.path() + QStringLiteral("/home/.Oskerra-Raduzereri")));
    // The update check asked the loopback server's feed.
    QFile serverLog(profile.path() + QStringLiteral("/server/server.log"));
    QVERIFY(serverLog.open(QIODevice::ReadOnly));
    const QString requests = QString::fromUtf8(serverLog.readAll());
    QVERIFY2(requests.contains(QRegularExpression(QStringLiteral("GET /updates/feed.xml .*status=200"))),
             qPrintable(requests));
    QFile serverOutput(profile.path() + QStringLiteral("/server.out"));
    QVERIFY(serverOutput.open(QIODevice::ReadOnly));
    const quint16 port = static_cast<quint16>(serverOutput.readLine().trimmed().toUInt());
    QTcpSocket probe;
    probe.connectToHost(QStringLiteral("127.0.0.1"), port);
    QVERIFY2(!probe.waitForConnected(2000), "the server still runs after the program ended");
}

// The profile holds the control token and the server's data: under a lax
// umask, and over a profile left open by an older run, they are the user's alone.
void TestKVDemoRun::profileIsForTheUserAlone()
{
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QVERIFY(QFile::setPermissions(profile.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                      | QFile::ExeOther));
    QFile oldOutput(profile.path() + QStringLiteral("/server.out"));
    QVERIFY(oldOutput.open(QIODevice::WriteOnly));
    oldOutput.close();
    QVERIFY(oldOutput.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    QProcessEnvironment environment = runEnvironment(profile.path());
    // In the program's place: the modes, then the base URL it is given, which stat does not find.
    const QStringList paths{profile.path(), profile.path() + QStringLiteral("/server.out"),
                            profile.path() + QStringLiteral("/server"),
                            profile.path() + QStringLiteral("/server/server.sqlite")};
    environment.insert(QStringLiteral("KV_RUN_PROGRAM"), QStringLiteral("stat -c %a ") + paths.join(QLatin1Char(' ')));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("umask 022; exec bash \"$0\""), runScript()});
    QVERIFY(run.waitForFinished(60000));
    const QStringList modes = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n')).filter(QRegularExpression(QStringLiteral("^[0-7]{3}$")));
    QCOMPARE(modes, (QStringList{"700", "600", "700", "600"}));
}

// A build in a folder of its own (a sanitizer build, say) runs its own
// server, not the one of build/.
void TestKVDemoRun::serverComesFromTheGivenBuild()
{
    QTemporaryDir profile;
    QTemporaryDir build;
    QVERIFY(profile.isValid() && build.isValid());
    QVERIFY(QDir(build.path()).mkdir(QStringLiteral("bin")));
    const QString server = build.path() + QStringLiteral("/bin/kvloopbackserver");
    QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/kvloopbackserver"), server));
    // In the program's place: the command lines of the servers running, this run's among them.
    const QString listServers = profile.path() + QStringLiteral("/list-servers");
    QFile script(listServers);
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec ps ww -o args= -C kvloopbackserver\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = runEnvironment(profile.path());
    environment.insert(QStringLiteral("KV_BUILD_DIR"), build.path());
    environment.insert(QStringLiteral("KV_RUN_PROGRAM"), listServers);
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("bash"), {runScript()});
    QVERIFY(run.waitForFinished(60000));
    const QString output = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    const QStringList servers = output.split(QLatin1Char('\n')).filter(profile.path() + QStringLiteral("/server "));
    QVERIFY2(servers.size() == 1, qPrintable(output));
    QVERIFY2(servers.first().startsWith(server + QLatin1Char(' ')), qPrintable(output));
}

// Signed in through the portal, the main window closed without signing
// out, the program started again: only a user who chose the automatic
// sign-in is signed in without input; otherwise the stored session is gone.
// The first sign-in on a computer creates the local account, which leaves
// the automatic sign-in off, so the box counts from the second on.
void TestKVDemoRun::portalSessionAfterARestart_data()
{
    QTest::addColumn<QByteArrayList>("signIns");
    QTest::addColumn<QString>("nextStart");
    QTest::addColumn<int>("sessionsStoredAfter");
    QTest::newRow("without automatic sign-in")
        << QByteArrayList{"sign-in"} << QString::fromLatin1(LoginWindowOnly) << 0;
    QTest::newRow("without automatic sign-in, not the first time")
        << QByteArrayList{"sign-in", "sign-in"} << QString::fromLatin1(LoginWindowOnly) << 0;
    QTest::newRow("with automatic sign-in")
        << QByteArrayList{"sign-in", "sign-in-automatically"} << QString::fromLatin1(MainWindowShown) << 1;
}

void TestKVDemoRun::portalSessionAfterARestart()
{
    QFETCH(QByteArrayList, signIns);
    QFETCH(QString, nextStart);
    QFETCH(int, sessionsStoredAfter);
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QString output;
    for (const QByteArray& signIn : qAsConst(signIns)) {
        QCOMPARE(runDemo(profile.path(), signIn, false, &output), 0);
        QVERIFY2(output.contains(QLatin1String(MainWindowShown)), qPrintable(output));
        QCOMPARE(storedSessionCookies(profile.path()), 1);
    }

    QCOMPARE(runDemo(profile.path(), "watch", false, &output), 0);
    QVERIFY2(output.contains(nextStart), qPrintable(output));
    QVERIFY2(!output.contains(QLatin1String(SignInAsked)), qPrintable(output));
    QCOMPARE(storedSessionCookies(profile.path()), sessionsStoredAfter);
}

KV_TEST_MAIN_WITH_CHILD(TestKVDemoRun, runProgram)
#include "tst_kvdemorun.moc"
