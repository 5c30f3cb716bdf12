#include "KVPrivateFiles.h"

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "KVLogger.h"

namespace {

const QFileDevice::Permissions PrivateFolder = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void tightenEntry(const QFileInfo& entry)
{
    if (entry.isSymLink())
        return;
    const QFileDevice::Permissions wanted = entry.isDir() ? PrivateFolder : PrivateFile;
    const QFileDevice::Permissions all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                         | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                         | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if ((entry.permissions() & all) == wanted)
        return;
    if (!QFile::setPermissions(entry.filePath(), wanted))
        KVLogger::instance()->logWarning(QStringLiteral("Could not make %1 private").arg(entry.filePath()));
}

}

void KVPrivateFiles::restrictNewFiles()
{
    ::umask(S_IRWXG | S_IRWXO);
}

bool KVPrivateFiles::makeFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path) && QFile::setPermissions(path, PrivateFolder);
}

bool KVPrivateFiles::copy(const QString& source, const QString& destination)
{
    if (!QFile::copy(source, destination))
        return false;
    if (QFile::setPermissions(destination, PrivateFile))
        return true;
    QFile::remove(destination);
    return false;
}

void KVPrivateFiles::tighten(const QString& path)
{
    const QFileInfo root(path);
    if (!root.exists() || root.isSymLink())
        return;
    tightenEntry(root);
    if (!root.isDir())
        return;
    QDirIterator entries(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        tightenEntry(entries.fileInfo());
    }
}
