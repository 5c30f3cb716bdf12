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
    // gives; "[]" for none. A record that cannot be written (a card whose side
    // could not be converted) stays out of the list, which would not read
    // with an empty element; the ones that went in are added to *written.
    template <typename Record, typename LeftOut>
    static QByteArray listLeavingOut(const QList<Record*>& records, LeftOut leftOutFor,
                                     QList<Record*>* written = nullptr)
    {
        QByteArrayList texts;
        for (Record* record : records) {
            const QByteArray text = object(record, leftOutFor(record));
            if (text.isEmpty())
                continue;
            texts.append(text);
            if (written)
                written->append(record);
        }
        return '[' + texts.join(',') + ']';
    }
    template <typename Record>
    static QByteArray list(const QList<Record*>& records, const QStringList& ignoredProperties,
                           QList<Record*>* written = nullptr)
    {
        return listLeavingOut(records, [&ignoredProperties](Record*) { return ignoredProperties; }, written);
    }
    static QByteArray object(QObject* record, const QStringList& ignoredProperties);
    // The pre-delete announcement, as the server reads it byte for byte.
    static QByteArray deletedObjects(const KVDeletedSyncObjectsMap& deleted);
};
