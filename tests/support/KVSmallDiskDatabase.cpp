/*
 * Copies a test database onto a small mounted disk and connects the program's facade to the copy,
 * so that database writes can be made to meet a full disk. If the mount fails, the given database
 * is left open as it was.
 */
#include "KVSmallDiskDatabase.h"

#include <QDir>
#include <QFile>

#include "KVDatabase.h"
#include "KVTestDatabase.h"

namespace {

QString preparedFolder(const QTemporaryDir& mountPoint)
{
    const QString folder = mountPoint.filePath(QStringLiteral("profile"));
    QDir().mkpath(folder);
    return folder;
}

}

// The members build on each other: the temporary folder must exist before m_folder, and m_folder
// before the disk is mounted over it.
KVSmallDiskDatabase::KVSmallDiskDatabase(KVTestDatabase& database)
    : m_folder(preparedFolder(m_mountPoint))
    , m_disk(m_folder, QStringLiteral("8m"))
{
    if (!m_disk.isMounted())
        return;
    // Closed first, so that the file is not in use while it is copied.
    database.close();
    if (QFile::copy(database.path(), path()))
        reopen();
}

KVSmallDiskDatabase::~KVSmallDiskDatabase()
{
    // Runs before the members are destroyed: a database file still open would keep the disk busy
    // and make umount fail.
    KVTestDatabase::facade()->closeDatabaseConnection();
}

bool KVSmallDiskDatabase::isMounted() const
{
    return m_disk.isMounted();
}

QString KVSmallDiskDatabase::folder() const
{
    return m_folder;
}

bool KVSmallDiskDatabase::fill()
{
    QFile filler(m_folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    // flush() pushes each block out of QFile's buffer, so the full disk ends the loop.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    return true;
}

bool KVSmallDiskDatabase::free()
{
    return QFile::remove(m_folder + QStringLiteral("/filler"));
}

void KVSmallDiskDatabase::reopen()
{
    KVTestDatabase::facade()->initDatabaseConnectionPrivate(path(), QString::fromLatin1(KVTestDatabase::Key));
}

QString KVSmallDiskDatabase::path() const
{
    return m_folder + QStringLiteral("/user.bdb");
}
