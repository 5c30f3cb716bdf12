#include "KVPipeOrDevice.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Fifo = QStringLiteral("fifo");
const QString Device = QStringLiteral("/dev/zero");
const QString LinkToDevice = QStringLiteral("link to /dev/zero");
const QString DevicesFolder = QStringLiteral("/dev");

bool isBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}

QStringList KVPipeOrDevice::targets()
{
    return {Fifo, Device, LinkToDevice};
}

QString KVPipeOrDevice::make(const QString& target, const QString& path)
{
    if (target == Device)
        return Device;
    if (liesUnderDevices(path))
        return QString();
    // Removing a link removes the link, never what it names.
    QFile::remove(path);
    const bool made = target == Fifo ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                                     : target == LinkToDevice && QFile::link(Device, path);
    return made ? path : QString();
}

void KVPipeOrDevice::remove(const QString& path)
{
    if (!liesUnderDevices(path))
        QFile::remove(path);
}

// By its own name and by its folder's real place, so that no link to /dev leads there.
bool KVPipeOrDevice::liesUnderDevices(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return path.isEmpty() || isBelow(QDir::cleanPath(file.absoluteFilePath()), DevicesFolder)
        || folder.isEmpty() || isBelow(folder, DevicesFolder);
}
