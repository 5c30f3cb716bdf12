/*
 * Takes the cipher driver's count of full-disk failures at construction and compares it again at
 * each question, so a watch must be created before the statements it is to cover; messageOr() and
 * rethrow() choose by that comparison.
 */
#include "KVDiskFullWatch.h"

#include "KVDiskFull.h"
#include "KVException.h"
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

void KVDiskFullWatch::rethrow(const KVException& failure, const QString& folder) const
{
    if (diskFilled())
        throw KVException(KVDiskFull::message(folder), failure.getErrorCode());
    throw failure;
}
