// Time from process start to the login window: the program's whole start-up
// (checks, singletons, login and main window) against the bare one-window
// program bench_startup_bare, its own executable linked with the same Qt
// modules. Each is started five times as a child of this program in a
// temporary home; prints the medians and their ratio.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "KVLoginMainView.h"
#include "KVStartup.h"

namespace {
constexpr int Runs = 5;
bool g_reportLoginWindow = false;

bool loginWindowShown()
{
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* window) {
        return qobject_cast<KVLoginMainView*>(window) && window->isVisible();
    });
}

// Runs as soon as the application object exists; the timer fires once the
// event loop runs, when the login window has been shown.
void announceLoginWindow()
{
    if (!g_reportLoginWindow)
        return;
    QTimer::singleShot(0, [] {
        std::printf(loginWindowShown() ? "window shown\n" : "window hidden\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
}

// The program's start-up insists on the installer beside the executable.
QString programBesideInstaller(const QTemporaryDir& home)
{
    const QString folder = home.filePath(QStringLiteral("bin"));
    const QString program = folder + QStringLiteral("/bench_startup");
    const QString installer = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/UpdateInstaller");
    if (!QDir().mkpath(folder) || !QFile::copy(QCoreApplication::applicationFilePath(), program)
        || !QFile::copy(installer, folder + QStringLiteral("/UpdateInstaller")))
        return QString();
    return program;
}

int userInterfaceStarts(const QTemporaryDir& home)
{
    QFile log(home.filePath(QStringLiteral(".Oskerra-Raduzereri/Oskerra-Raduzereri.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll().count("Initializing User Interface") : 0;
}

double medianMilliseconds(const QString& program, const QStringList& arguments, const QTemporaryDir& home)
{
    QList<double> times;
    for (int run = 0; run < Runs; ++run) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        environment.insert(QStringLiteral("TMPDIR"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        child.start(program, arguments);
        while (!child.canReadLine() && child.waitForReadyRead(60000)) {
        }
        const double milliseconds = timer.nsecsElapsed() / 1e6;
        if (child.readLine().trimmed() != "window shown") {
            std::fprintf(stderr, "%s did not show its window\n", qPrintable(program));
            return -1;
        }
        child.waitForFinished(60000);
        times << milliseconds;
    }
    std::sort(times.begin(), times.end());
    return times.at(Runs / 2);
}
}

Q_COREAPP_STARTUP_FUNCTION(announceLoginWindow)

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        g_reportLoginWindow = true;
        int programArgc = 1;
        return KVStartup::run(programArgc, argv);
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    const QString copy = programBesideInstaller(home);
    if (copy.isEmpty()) {
        std::fprintf(stderr, "Cannot place the program beside the installer\n");
        return 1;
    }
    const QString bareProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_bare");
    const double program = medianMilliseconds(copy, {QStringLiteral("--child")}, home);
    const double bare = medianMilliseconds(bareProgram, {}, home);
    // Every program start must have got past its checks to the windows.
    if (program < 0 || bare < 0 || userInterfaceStarts(home) != Runs) {
        std::fprintf(stderr, "Not every start reached the windows\n");
        return 1;
    }
    std::printf("start to login window   program %8.1f ms   bare one-window program (same Qt modules) %8.1f ms   "
                "ratio %.2f\n",
                program, bare, program / bare);
    return 0;
}
