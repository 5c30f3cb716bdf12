#pragma once

#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include "KVBenchFirstPaintAnnouncer.h"
#include "KVLoginMainView.h"

// Program starts timed from outside: the benchmark starts a copy of itself as
// a child that runs the program's start-up and prints "window shown" once the
// login window has painted.
namespace KVBenchProgramStart {

inline bool& childReportsLoginWindow()
{
    static bool reports = false;
    return reports;
}

// For Q_COREAPP_STARTUP_FUNCTION: runs as soon as the application object
// exists, before any window.
inline void announceLoginWindow()
{
    if (!childReportsLoginWindow())
        return;
    new KVBenchFirstPaintAnnouncer([](QWidget& window) { return qobject_cast<KVLoginMainView*>(&window) != nullptr; });
}

// The program's start-up insists on the installer beside the executable.
inline QString programBesideInstaller(const QTemporaryDir& home)
{
    const QString folder = home.filePath(QStringLiteral("bin"));
    const QString program = folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString installer = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/UpdateInstaller");
    if (!QDir().mkpath(folder) || !QFile::copy(QCoreApplication::applicationFilePath(), program)
        || !QFile::copy(installer, folder + QStringLiteral("/UpdateInstaller")))
        return QString();
    return program;
}

// How many starts got past their checks to the windows.
inline int userInterfaceStarts(const QTemporaryDir& home)
{
    QFile log(home.filePath(QStringLiteral(".Oskerra-Raduzereri/Oskerra-Raduzereri.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll().count("Initializing User Interface") : 0;
}

// The median of the runs, from the start to the child's "window shown"; -1
// when a run did not show its window.
inline double medianMilliseconds(const QString& program, const QStringList& arguments, const QTemporaryDir& home,
                                 int runs)
{
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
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
        const bool shown = child.readLine().trimmed() == "window shown";
        // What the child does after its window was shown is not measured.
        child.kill();
        child.waitForFinished(60000);
        if (!shown) {
            std::fprintf(stderr, "%s did not show its window\n", qPrintable(program));
            return -1;
        }
        times << milliseconds;
    }
    std::sort(times.begin(), times.end());
    return times.at(runs / 2);
}

} // namespace KVBenchProgramStart
