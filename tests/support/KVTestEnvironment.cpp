/*
 * Redirects the home and XDG variables of the process into a temporary folder, and ends the
 * process with code 2 if there is none, so no test runs in the real home. It must run before other
 * code reads these variables.
 */
#include "KVTestEnvironment.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

KVTestEnvironment::KVTestEnvironment()
{
    if (!m_home.isValid()) {
        std::fprintf(stderr, "Cannot create a temporary home folder\n");
        std::exit(2);
    }
    const QString home = m_home.path();
    const QString runtime = home + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    // The XDG specification demands a runtime folder that only its owner can access, which
    // mkpath() does not ensure.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
}

QString KVTestEnvironment::homePath() const
{
    return m_home.path();
}

void KVTestEnvironment::enableStandardPathsTestMode()
{
    QStandardPaths::setTestModeEnabled(true);
}
