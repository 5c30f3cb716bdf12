#include "KVPipeOrDevice.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString Fifo = QStringLiteral("fifo");
const QString Device = QStringLiteral("/dev/zero");
const QString LinkToDevice = QStringLiteral("link to /dev/zero");
const QString Socket = QStringLiteral("socket");
const QString LinkToFifo = QStringLiteral("link to a fifo");
const QString LinkToDeviceNode = QStringLiteral("link to a device node");
// What a link made at a path names lies beside it.
const QString LinkTargetSuffix = QStringLiteral(".target");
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
    remove(path);
    const QString linked = path + LinkTargetSuffix;
    const bool made = target == Fifo               ? makeFifo(path)
                      : target == LinkToDevice     ? QFile::link(Device, path)
                      : target == LinkToFifo       ? makeFifo(linked) && QFile::link(linked, path)
                      : target == LinkToDeviceNode ? makeDeviceNode(linked) && QFile::link(linked, path)
                                                   : target == Socket && makeSocket(path);
    return made ? path : QString();
}

void KVPipeOrDevice::remove(const QString& path)
{
    if (liesUnderDevices(path))
        return;
    QFile::remove(path);
    QFile::remove(path + LinkTargetSuffix);
}

bool KVPipeOrDevice::makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A node of the null device of the test's own: one wrongly replaced harms nothing.
bool KVPipeOrDevice::makeDeviceNode(const QString& path)
{
    return ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
}

// By its own name and by its folder's real place, so that no link to /dev leads there.
bool KVPipeOrDevice::liesUnderDevices(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return path.isEmpty() || isBelow(QDir::cleanPath(file.absoluteFilePath()), DevicesFolder)
        || folder.isEmpty() || isBelow(folder, DevicesFolder);
}

// The socket's file stays when its descriptor closes; nobody listens on it.
bool KVPipeOrDevice::makeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address = {};
    if (name.size() >= int(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), name.size());
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool bound
        = descriptor >= 0 && ::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return bound;
}
