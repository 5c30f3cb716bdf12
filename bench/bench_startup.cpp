// Time from process start to the login window: the program's whole start-up
// (checks, singletons, login and main window) against the bare one-window
// program bench_startup_bare, its own executable linked with the same Qt
// modules. Each is started five times as a child of this program in a
// temporary home; prints the medians and their ratio.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "KVBenchProgramStart.h"
#include "KVStartup.h"

namespace {
constexpr int Runs = 5;

void announceLoginWindow()
{
    KVBenchProgramStart::announceLoginWindow();
}
}

Q_COREAPP_STARTUP_FUNCTION(announceLoginWindow)

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--child") == 0) {
        KVBenchProgramStart::childReportsLoginWindow() = true;
        int programArgc = 1;
        return KVStartup::run(programArgc, argv);
    }
    QCoreApplication application(argc, argv);
    QTemporaryDir home;
    const QString copy = KVBenchProgramStart::programBesideInstaller(home);
    if (copy.isEmpty()) {
        std::fprintf(stderr, "Cannot place the program beside the installer\n");
        return 1;
    }
    const QString bareProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_startup_bare");
    const double program = KVBenchProgramStart::medianMilliseconds(copy, {QStringLiteral("--child")}, home, Runs);
    const double bare = KVBenchProgramStart::medianMilliseconds(bareProgram, {}, home, Runs);
    // Every program start must have got past its checks to the windows.
    if (program < 0 || bare < 0 || KVBenchProgramStart::userInterfaceStarts(home) != Runs) {
        std::fprintf(stderr, "Not every start reached the windows\n");
        return 1;
    }
    std::printf("start to login window   program %8.1f ms   bare one-window program (same Qt modules) %8.1f ms   "
                "ratio %.2f\n",
                program, bare, program / bare);
    return 0;
}
