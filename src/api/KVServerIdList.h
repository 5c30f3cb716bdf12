#pragma once

#include <QByteArray>
#include <QList>

// The ids a create or media update reply lists: a JSON array of positive
// integers. Anything else is no such reply, so nothing is taken from it.
class KVServerIdList
{
public:
    static bool read(const QByteArray& body, QList<qint64>& ids);
};
