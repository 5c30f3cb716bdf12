#pragma once

#include <QMap>
#include <QString>

// Cloud ids the server gave to new objects whose write into a database
// failed (a full disk), per database file and table, kept until they are
// written: the server has reserved them, and a second create would reserve
// others for the same objects.
class KVPendingCloudIds
{
public:
    using TableIds = QMap<QString, QMap<qlonglong, qlonglong>>;

    void keep(const QString& databaseFile, const QString& tableName, const QMap<qlonglong, qlonglong>& localToCloudIDs);
    // The ids kept for that file, taken out; those of other files stay.
    TableIds take(const QString& databaseFile);

private:
    QMap<QString, TableIds> m_byFile;
};
