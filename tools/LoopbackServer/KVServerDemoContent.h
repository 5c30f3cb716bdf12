#pragma once

#include <QJsonObject>
#include <QString>

class KVServerStore;

// A small collection on the demo account, so that a newcomer's first
// synchronisation brings lessons to learn: one category with two lessons of
// text cards, German to English.
class KVServerDemoContent
{
public:
    static void store(KVServerStore& store, qint64 accountId);

private:
    static qint64 storeObject(KVServerStore& store, qint64 accountId, const QString& type, const QString& wrapper,
                              QJsonObject members);
};
