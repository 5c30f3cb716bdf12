// Stand-in for the platform's package installer: a macOS package cannot be
// installed here, so it reports what it was handed and removes the package, since
// every start hands a present package over again.

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString package = QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Update.pkg");
    if (!QFile::exists(package)) {
        std::fprintf(stdout, "UpdateInstaller: no package at %s\n", qPrintable(package));
        return 0;
    }
    std::fprintf(stdout, "UpdateInstaller: handed %s (%lld bytes); packages of this kind cannot be installed here\n",
                 qPrintable(package), static_cast<long long>(QFile(package).size()));
    if (!QFile::remove(package)) {
        std::fprintf(stderr, "UpdateInstaller: could not remove %s\n", qPrintable(package));
        return 1;
    }
    return 0;
}
