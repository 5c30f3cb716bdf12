#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class KVServerStore;

// One stored content object as the cloud exchange moves it: its type, its
// cloud id and its wrapped JSON.
struct KVServerCloudItem
{
    QString type;
    qint64 cloudId = 0;
    QJsonObject wrapper;

    // The object inside the wrapper.
    QJsonObject object() const;
    qint64 reference(const QString& member) const;
    void setReference(const QString& member, qint64 cloudId);
    void clearReference(const QString& member);
    void replaceObject(const QJsonObject& inner);

    // Every filled content object of the account, parents before children.
    static QList<KVServerCloudItem> allOf(KVServerStore& store, qint64 accountId);
    static const QStringList& types();
};
