#pragma once

#include <QString>

class KVServerStore;

// An account's limits, set through the control interface, and its use,
// counted from what the store holds: the bytes of its media data and the
// number of its cards.
class KVServerQuota
{
public:
    KVServerQuota(KVServerStore& store, qint64 accountId);

    qint64 quota();
    qint64 quotaUsed();
    qint64 filecards();
    qint64 filecardsUsed();
    void setLimits(qint64 quota, qint64 filecards);

private:
    qint64 limit(const QString& name, qint64 defaultValue);
    QString settingName(const QString& name) const;

    KVServerStore& m_store;
    qint64 m_accountId;
};
