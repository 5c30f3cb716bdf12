/*
 * Starts helper programs from the application's folder and ends them in one of two ways: letGo()
 * hands the process object over to the event loop and returns, awaitEnd() stays until the helper
 * has ended.
 */
#include "KVHelperProgram.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include "KVLogger.h"

QString KVHelperProgram::path(const QString& name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

bool KVHelperProgram::start(QProcess& process, const QString& name, const QStringList& arguments,
                            QIODevice::OpenMode mode)
{
    process.start(path(name), QStringList{QString::number(QCoreApplication::applicationPid())} + arguments, mode);
    if (process.waitForStarted())
        return true;
    KVLogger::instance()->logError(
        QStringLiteral("The helper %1 did not start: %2").arg(path(name), process.errorString()));
    return false;
}

void KVHelperProgram::letGo(std::unique_ptr<QProcess> helper, int graceMilliseconds)
{
    // A helper that has already ended would send no finished signal; here the unique_ptr deletes
    // it.
    if (!helper || helper->state() == QProcess::NotRunning)
        return;
    // From here the process object owns itself and is deleted after finished. As it is also the
    // timer's context, a helper that ends within the grace time takes the pending kill with it.
    QProcess* process = helper.release();
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     &QObject::deleteLater);
    // What it still writes is dropped.
    process->closeReadChannel(QProcess::StandardOutput);
    process->closeWriteChannel();
    if (graceMilliseconds <= 0)
        process->kill();
    else
        QTimer::singleShot(graceMilliseconds, process, &QProcess::kill);
}

void KVHelperProgram::awaitEnd(QProcess& process)
{
    QEventLoop loop;
    QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    // Entered only while the helper runs: after its end no signal would come to quit the loop.
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // While the program quits no event loop runs.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // A wait without limit is possible here because the helper has just been killed.
        process.waitForFinished(-1);
    }
}
