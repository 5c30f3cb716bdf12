/*
 * Gathers local-to-cloud id pairs by database file and table until one file's pairs are taken.
 */
#include "KVPendingCloudIds.h"

void KVPendingCloudIds::keep(const QString& databaseFile, const QString& tableName,
                             const QMap<qlonglong, qlonglong>& localToCloudIDs)
{
    QMap<qlonglong, qlonglong>& kept = m_byFile[databaseFile][tableName];
    // A local id kept before gets the newer cloud id; other entries stay.
    for (auto entry = localToCloudIDs.constBegin(); entry != localToCloudIDs.constEnd(); ++entry)
        kept.insert(entry.key(), entry.value());
}

KVPendingCloudIds::TableIds KVPendingCloudIds::take(const QString& databaseFile)
{
    return m_byFile.take(databaseFile);
}
