#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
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
#include "KVStartup.h"
#include "KVTestMain.h"

namespace {
const char* const MainWindowShown = "main window shown";
const char* const LegalDocumentsConfirmed = "legal documents confirmed";
const int DriverIntervalMilliseconds = 300;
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

QWidget* visibleWindow(const char* className)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->inherits(className))
            return window;
    }
    return nullptr;
}

// Presses the single-sign-on button, fills the portal's form as a newcomer
// would, and ends the program once the main window shows.
void driveTheDemo()
{
    static bool portalFilled = false;
    if (visibleWindow("KVMainView")) {
        say(MainWindowShown);
        QCoreApplication::exit(0);
        return;
    }
    if (QWidget* login = visibleWindow("KVLoginMainView")) {
        auto* button = login->findChild<QPushButton*>(QStringLiteral("pushButtonSSOLogin"));
        if (button && button->isEnabled())
            button->click();
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* view = window->isVisible() ? window->findChild<QWebEngineView*>() : nullptr;
        if (!view || portalFilled || !view->url().path().endsWith(QLatin1String("/portal/")))
            continue;
        view->page()->runJavaScript(QStringLiteral(
            "(function() { var form = document.forms[0]; if (!form) return false;"
            " form.email.value = 'demo@loopback.test'; form.password.value = 'demo'; form.submit(); return true; })()"),
                                    [](const QVariant& submitted) { portalFilled = submitted.toBool(); });
    }
}

// The child: the program as tools/run starts it, driven like a newcomer.
int runProgram(int argc, char* argv[])
{
    KVDemoUserPresenter presenter;
    std::vector<char*> programArguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        programArguments.push_back(argv[i]);
    programArguments.push_back(nullptr);
    int programArgc = static_cast<int>(programArguments.size()) - 1;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &driveTheDemo);
    QTimer::singleShot(0, [&driver]() { driver.start(DriverIntervalMilliseconds); });
    return KVStartup::run(programArgc, programArguments.data());
}
}

// tools/run's set-up under Xvfb: the loopback server with its demo account,
// a demo profile of its own, and the program pointed at both.
class TestKVDemoRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void demoAccountSignsInThroughThePortal();

private:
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

void TestKVDemoRun::demoAccountSignsInThroughThePortal()
{
    const QString runScript = QCoreApplication::applicationDirPath() + QStringLiteral("/../../tools/run");
    QVERIFY(QFile::exists(runScript));
    QTemporaryDir profile;
    QVERIFY(profile.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV_RUN_SKIP_BUILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KV_RUN_PROFILE"), profile.path());
    environment.insert(QStringLiteral("KV_RUN_PROGRAM"),
                       QCoreApplication::applicationFilePath() + QStringLiteral(" --child"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), m_displayName);
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start(QStringLiteral("bash"), {runScript});
    // tools/run stops the program and the server when it is ended.
    if (!run.waitForFinished(RunMilliseconds)) {
        run.terminate();
        run.waitForFinished(20000);
    }
    const QString output = QString::fromUtf8(run.readAllStandardOutput());
    QVERIFY2(output.contains(QLatin1String(MainWindowShown)),
             qPrintable(output + QString::fromUtf8(run.readAllStandardError())));
    QCOMPARE(run.exitCode(), 0);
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

KV_TEST_MAIN_WITH_CHILD(TestKVDemoRun, runProgram)
#include "tst_kvdemorun.moc"
