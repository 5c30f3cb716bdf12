/*
 * Compares the driver's count of full-disk errors with the one taken at construction, so a watch
 * must exist before the statements it covers.
 */
#include "KVDiskFullWatch.h"

#include "KVDiskFull.h"
#include "KVSqlCipherDriver.h"

KVDiskFullWatch::KVDiskFullWatch()
    : m_countBefore(KVSqlCipherDriver::diskFullCount())
{
}

bool KVDiskFullWatch::diskFilled() const
{
    return KVSqlCipherDriver::diskFullCount() != m_countBefore;
}

QString KVDiskFullWatch::messageOr(const QString& otherText, const QString& connectionName) const
{
    return diskFilled() ? KVDiskFull::message(KVDiskFull::databaseFolder(connectionName)) : otherText;
}
