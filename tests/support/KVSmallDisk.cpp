#include "KVSmallDisk.h"

#include <QProcess>

KVSmallDisk::KVSmallDisk(const QString& folder, const QString& size)
    : m_folder(folder)
{
    QProcess mount;
    mount.start(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=") + size,
                 QStringLiteral("tmpfs"), folder});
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
    m_mounted = QProcess::execute(QStringLiteral("umount"), {m_folder}) != 0;
    return !m_mounted;
}
