/*
 * Recognises a full disk by the text of a file error and words a message that names the folder.
 */
#include "KVDiskFull.h"

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

#include "KVLanguageText.h"
#include "texts/media.h"

QString KVDiskFull::message(const QString& folder)
{
    return KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder));
}

bool KVDiskFull::isDiskFullError(const QString& fileError)
{
    // Qt words system errors with this same function, so the texts match exactly.
    return fileError == qt_error_string(ENOSPC);
}

QString KVDiskFull::messageOr(const QString& fileError, const QString& path, const QString& otherwise)
{
    return isDiskFullError(fileError) ? message(QFileInfo(path).absolutePath()) : otherwise;
}

QString KVDiskFull::databaseFolder(const QString& connectionName)
{
    // The false keeps Qt from opening the connection.
    return QFileInfo(QSqlDatabase::database(connectionName, false).databaseName()).absolutePath();
}
