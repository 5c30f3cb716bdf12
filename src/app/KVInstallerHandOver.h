#pragma once

#include <QString>

// Hands a downloaded "Update.pkg" in the per-user data folder to the
// installer program that lies beside the executable. The installer finds the
// package itself and removes it; until then every start hands it over again.
class KVInstallerHandOver
{
public:
    // True when the installer was started; the caller then ends the program.
    // A failed start is logged when logFailure is set.
    static bool handOverPendingPackage(const QString& firstNotice, bool logFailure);
    static QString installerPath();

    static const QString InstallerProgramName;
};
