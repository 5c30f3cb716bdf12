#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include "KVServerModule.h"
#include "KVServerStore.h"

// The synchronised object types: reservations of cloud ids, uploads, the
// downloads of what arrived since a time, the pre-delete and the answer log.
// Types without a cloud id are matched by their natural key. Through the
// control interface named objects can be refused.
class KVServerContentModule : public KVServerModule
{
public:
    struct ContentType
    {
        QString type;
        // Empty for a type the program only uploads.
        QString downloadPath;
        QString uploadPath;
        // Whether the program uploads it encrypted; its downloads then go out encrypted too.
        bool encrypted = false;
        bool reservable = false;
        // The members that name an object of a type without a cloud id.
        QStringList keyMembers;
    };

    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    struct UploadResult
    {
        QJsonArray accepted;
        QJsonArray refused;
    };

    KVLoopbackReply download(KVServerCall& call, const ContentType& content);
    // Objects kept per device go only to the device they belong to.
    static bool belongsToCaller(const ContentType& content, const KVServerStore::StoredObject& object,
                                const KVServerCall& call);
    KVLoopbackReply upload(KVServerCall& call, const ContentType& content);
    bool roomForNewCards(const KVServerCall& call, const QJsonArray& elements);
    bool storeElement(KVServerCall& call, const ContentType& content, const QJsonValue& element,
                      UploadResult& result);
    KVLoopbackReply reserve(KVServerCall& call, const QString& type);
    KVLoopbackReply preDelete(KVServerCall& call);
    KVLoopbackReply refuse(KVServerCall& call);
    static QString naturalKey(const ContentType& content, const QJsonObject& object, const KVServerCall& call);
    static KVLoopbackReply uploadReply(const ContentType& content, const UploadResult& result);

    // Per type the cloud ids the next uploads refuse.
    QHash<QString, QSet<qint64>> m_refused;
};
