/*
 * Looks up the update package that the settings service names and, when that file exists, starts
 * the installer program as a detached process. The result steers the caller: false means carry on
 * with the normal start, whether the package is missing or the installer could not be launched.
 */
#include "KVInstallerHandOver.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "KVLogger.h"
#include "KVSettingsService.h"

const QString KVInstallerHandOver::InstallerProgramName = QStringLiteral("UpdateInstaller");

bool KVInstallerHandOver::handOverPendingPackage(const QString& firstNotice, bool logFailure)
{
    KVLogger* logger = KVLogger::instance();
    const QString package = KVSettingsService::getProgramUpdateFilePath();
    logger->logNotice(firstNotice + package);
    if (package.isEmpty() || !QFile::exists(package)) {
        logger->logNotice(QStringLiteral("No Update found at %1").arg(package));
        return false;
    }
    const QString installer = installerPath();
    logger->logNotice(QStringLiteral("Starting updater at: ") + installer);
    // No arguments: the installer finds the package itself.
    if (!QProcess::startDetached(installer, QStringList())) {
        // logFailure silences this error only; the notices go to the logger either way, and the
        // caller gets false in both cases.
        if (logFailure)
            logger->logError(QStringLiteral("Could not start Updater. Resuming with Kalvorin."));
        return false;
    }
    logger->logNotice(QStringLiteral("Updater started, exiting Kalvorin Application."));
    return true;
}

QString KVInstallerHandOver::installerPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + InstallerProgramName;
}
