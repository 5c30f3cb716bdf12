/*
 * Gives access to the references inside a wrapped JSON object. The setters take a copy of the
 * inner object, change it and put it back through replaceObject(), because Qt hands out JSON
 * objects by value.
 */
#include "KVServerCloudItem.h"

#include <QJsonDocument>

#include "KVServerStore.h"

QJsonObject KVServerCloudItem::object() const
{
    return wrapper.size() == 1 ? wrapper.begin().value().toObject() : QJsonObject();
}

// A missing member, or a wrapper without exactly one member, reads as 0.
qint64 KVServerCloudItem::reference(const QString& member) const
{
    return object().value(member).toVariant().toLongLong();
}

void KVServerCloudItem::setReference(const QString& member, qint64 cloudId)
{
    QJsonObject inner = object();
    inner.insert(member, cloudId);
    replaceObject(inner);
}

void KVServerCloudItem::clearReference(const QString& member)
{
    QJsonObject inner = object();
    inner.remove(member);
    replaceObject(inner);
}

void KVServerCloudItem::replaceObject(const QJsonObject& inner)
{
    // The key is kept, so {"lesson":{...}} stays a lesson; a wrapper of another size is left
    // untouched, which makes the setters do nothing.
    if (wrapper.size() == 1)
        wrapper.insert(wrapper.begin().key(), inner);
}

const QStringList& KVServerCloudItem::types()
{
    static const QStringList types{QStringLiteral("Category"), QStringLiteral("Lesson"),   QStringLiteral("FileCard"),
                                   QStringLiteral("Userdata"), QStringLiteral("Note"), QStringLiteral("Media")};
    return types;
}

QList<KVServerCloudItem> KVServerCloudItem::allOf(KVServerStore& store, qint64 accountId)
{
    QList<KVServerCloudItem> items;
    for (const QString& type : types()) {
        for (const KVServerStore::StoredObject& stored : store.objectsSince(accountId, type, 0))
            items.append({type, stored.cloudId, QJsonDocument::fromJson(stored.body).object()});
    }
    return items;
}
