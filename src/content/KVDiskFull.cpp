#include "KVDiskFull.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>

#include "KVLanguageText.h"
#include "texts/media.h"

QString KVDiskFull::message(const QString& folder)
{
    return KVLanguageText::ui(KVTextId::DiskFullInFolder).arg(QDir::toNativeSeparators(folder));
}

QString KVDiskFull::databaseFolder(const QString& connectionName)
{
    return QFileInfo(QSqlDatabase::database(connectionName, false).databaseName()).absolutePath();
}
