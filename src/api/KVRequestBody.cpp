/*
 * Builds a single record's body through the parser, and the list of deleted objects by hand, since
 * its spacing must stay fixed.
 */
#include "KVRequestBody.h"

#include "KVJsonParser.h"

QByteArray KVRequestBody::object(QObject* record, const QStringList& ignoredProperties)
{
    return KVJsonParser::getInstance()->convertObjectToJson(record, ignoredProperties);
}

// An entry holds the cloud id, then the modification time; a missing number counts as 0. An empty
// map gives {}.
QByteArray KVRequestBody::deletedObjects(const KVDeletedSyncObjectsMap& deleted)
{
    QByteArrayList members;
    for (auto type = deleted.constBegin(); type != deleted.constEnd(); ++type) {
        QByteArrayList entries;
        for (const QList<qlonglong>& entry : type.value()) {
            const qlonglong cloudId = entry.value(0, 0);
            const qlonglong lastModified = entry.value(1, 0);
            entries.append("{\"cloudID\": " + QByteArray::number(cloudId) + ",\"lastModified\": "
                           + QByteArray::number(lastModified) + '}');
        }
        members.append('"' + type.key().toUtf8() + "\":[" + entries.join(',') + ']');
    }
    return '{' + members.join(',') + '}';
}
