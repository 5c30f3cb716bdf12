#include "KVHelperProgram.h"

#include <QCoreApplication>
#include <QProcess>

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
