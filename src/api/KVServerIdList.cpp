/*
 * Parses a JSON array into ids and hands them over only when each element has passed.
 */
#include "KVServerIdList.h"

#include <QJsonArray>
#include <QJsonDocument>

bool KVServerIdList::read(const QByteArray& body, QList<qint64>& ids)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    QList<qint64> read;
    for (const QJsonValue& value : document.array()) {
        // A non-number becomes -1 and fails id < 1. A fraction fails the round trip: 3.5 becomes
        // 3, and 3.0 differs from 3.5.
        const double number = value.toDouble(-1);
        const auto id = qint64(number);
        if (!value.isDouble() || id < 1 || double(id) != number)
            return false;
        read.append(id);
    }
    ids = read;
    return true;
}
