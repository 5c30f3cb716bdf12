// Stand-in for the platform's package installer. A macOS package cannot be
// installed here, and nothing downloaded is ever run: it records what it was
// handed (size and SHA-256) in its own log beside the package and removes the
// package, since every start hands a present package over again.

#include <cstdio>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {
const QString DataFolder = QStringLiteral("/.Oskerra-Raduzereri");

QString describePackage(const QString& package)
{
    QFile file(package);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("handed %1, which cannot be read").arg(package);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QStringLiteral("handed %1 (%2 bytes, SHA-256 %3); packages of this kind cannot be installed here")
        .arg(package)
        .arg(file.size())
        .arg(QString::fromLatin1(hash.result().toHex()));
}

bool appendRecord(const QString& logPath, const QString& line)
{
    QByteArray content;
    QFile previous(logPath);
    if (previous.open(QIODevice::ReadOnly))
        content = previous.readAll();
    content += QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + ' ' + line.toUtf8() + '\n';
    QSaveFile log(logPath);
    return log.open(QIODevice::WriteOnly) && log.write(content) == content.size() && log.commit();
}
}

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QString folder = QDir::homePath() + DataFolder;
    const QString package = folder + QStringLiteral("/Update.pkg");
    const QString record = QFile::exists(package) ? describePackage(package)
                                                  : QStringLiteral("found no package at %1").arg(package);
    std::fprintf(stdout, "UpdateInstaller: %s\n", qPrintable(record));
    if (!appendRecord(folder + QStringLiteral("/UpdateInstaller.log"), record))
        std::fprintf(stderr, "UpdateInstaller: could not write its log\n");
    if (QFile::exists(package) && !QFile::remove(package)) {
        std::fprintf(stderr, "UpdateInstaller: could not remove %s\n", qPrintable(package));
        return 1;
    }
    return 0;
}
