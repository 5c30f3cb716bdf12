#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

#include "KVServerObjectLists.h"

class QObject;

// The request bodies of the REST client that are more than one object.
class KVRequestBody
{
public:
    // "[a,b]" of the objects' JSON, each leaving out the names leftOutFor(record)
    // gives; "[]" for none.
    template <typename Record, typename LeftOut>
    static QByteArray listLeavingOut(const QList<Record*>& records, LeftOut leftOutFor)
    {
        QByteArrayList texts;
        for (Record* record : records)
            texts.append(object(record, leftOutFor(record)));
        return '[' + texts.join(',') + ']';
    }
    template <typename Record>
    static QByteArray list(const QList<Record*>& records, const QStringList& ignoredProperties)
    {
        return listLeavingOut(records, [&ignoredProperties](Record*) { return ignoredProperties; });
    }
    static QByteArray object(QObject* record, const QStringList& ignoredProperties);
    // The pre-delete announcement, as the server reads it byte for byte.
    static QByteArray deletedObjects(const KVDeletedSyncObjectsMap& deleted);
};
