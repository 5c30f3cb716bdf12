/*
 * Mounts a tmpfs of the given size over a folder and unmounts it at the latest in the destructor.
 * One flag records whether the mount stands, and filling and unmounting do nothing without it.
 */
#include "KVSmallDisk.h"

#include <QFile>
#include <QProcess>
#include <QStorageInfo>

KVSmallDisk::KVSmallDisk(const QString& folder, const QString& size)
    : m_folder(folder)
{
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=") + size,
                 QStringLiteral("tmpfs"), folder});
    // waitForFinished() is also false when mount could not be started.
    m_mounted = mount.waitForFinished() && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
}

KVSmallDisk::~KVSmallDisk()
{
    unmount();
}

bool KVSmallDisk::isMounted() const
{
    return m_mounted;
}

bool KVSmallDisk::unmount()
{
    if (!m_mounted)
        return false;
    // A failed umount leaves the flag set, so the destructor tries again.
    m_mounted = QProcess::execute(QStringLiteral("umount"), {m_folder}) != 0;
    return !m_mounted;
}

// Unbuffered, so that each write meets the full disk itself, not only the close.
bool KVSmallDisk::fill(qint64 bytesLeftFree)
{
    QFile filler(fillerPath());
    // Append lets a second call go on from an existing filler.
    if (!m_mounted || !filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'x');
    // From 12288 free bytes and a limit of 5000, two blocks are written and 4096 bytes stay free.
    while (freeBytes() > bytesLeftFree && filler.write(block) == block.size()) {
    }
    return freeBytes() <= bytesLeftFree;
}

bool KVSmallDisk::removeFiller()
{
    return QFile::remove(fillerPath());
}

qint64 KVSmallDisk::freeBytes() const
{
    return QStorageInfo(m_folder).bytesAvailable();
}

QString KVSmallDisk::fillerPath() const
{
    return m_folder + QStringLiteral("/filler");
}
