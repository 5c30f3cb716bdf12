#include "KVDiskFull.h"

#include <cerrno>

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QStorageInfo>

#include "KVLanguageText.h"
#include "texts/app.h"

namespace {
const qint64 LeastRoom = 64 * 1024;
}

QString KVDiskFull::message(const QString& folder)
{
    return KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder));
}

bool KVDiskFull::isDiskFullError(const QString& fileError)
{
    return fileError == qt_error_string(ENOSPC);
}

// A disk that takes part of a buffered write gives no reason: offered the
// rest once more, it refuses with its own error (a full disk names itself).
QString KVDiskFull::reasonOf(QFileDevice& file)
{
    if (file.errorString() == QIODevice::tr("Unknown error"))
        file.flush();
    return file.errorString();
}

bool KVDiskFull::flush(QFileDevice& file)
{
    if (!file.isOpen() || !file.isWritable() || file.flush())
        return true;
    reasonOf(file);
    return false;
}

QString KVDiskFull::messageOr(const QString& fileError, const QString& path, const QString& otherwise)
{
    return isDiskFullError(fileError) ? message(QFileInfo(path).absolutePath()) : otherwise;
}

QString KVDiskFull::databaseFolder(const QString& connectionName)
{
    return QFileInfo(QSqlDatabase::database(connectionName, false).databaseName()).absolutePath();
}

bool KVDiskFull::hasNoRoom(const QString& folder)
{
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() < LeastRoom;
}
