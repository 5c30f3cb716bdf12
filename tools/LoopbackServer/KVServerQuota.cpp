/*
 * Answers what an account may use and what it does use. Limits are settings in the store with
 * defaults behind them, and use is asked of the store at each call, so an object can be made per
 * request.
 */
#include "KVServerQuota.h"

#include "KVServerStore.h"

namespace {
// Room for the large media of the round-trip tests and benchmarks.
const qint64 DefaultQuota = 8LL * 1024 * 1024 * 1024;
const qint64 DefaultFilecards = 1000000;
}

KVServerQuota::KVServerQuota(KVServerStore& store, qint64 accountId)
    : m_store(store)
    , m_accountId(accountId)
{
}

qint64 KVServerQuota::quota()
{
    return limit(QStringLiteral("quota"), DefaultQuota);
}

qint64 KVServerQuota::quotaUsed()
{
    return m_store.mediaDataSize(m_accountId);
}

qint64 KVServerQuota::filecards()
{
    return limit(QStringLiteral("filecards"), DefaultFilecards);
}

qint64 KVServerQuota::filecardsUsed()
{
    return m_store.countObjectsInUse(m_accountId, QStringLiteral("FileCard"));
}

void KVServerQuota::setLimits(qint64 quota, qint64 filecards)
{
    m_store.setSetting(settingName(QStringLiteral("quota")), QString::number(quota));
    m_store.setSetting(settingName(QStringLiteral("filecards")), QString::number(filecards));
}

// The default passes through text like a stored value, so one conversion serves both.
qint64 KVServerQuota::limit(const QString& name, qint64 defaultValue)
{
    return m_store.setting(settingName(name), QString::number(defaultValue)).toLongLong();
}

// Keeps the accounts apart within the shared settings: the quota of account 7 is "quota.7".
QString KVServerQuota::settingName(const QString& name) const
{
    return QStringLiteral("%1.%2").arg(name).arg(m_accountId);
}
