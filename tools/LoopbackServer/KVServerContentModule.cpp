#include "KVServerContentModule.h"

#include <QJsonArray>
#include <QJsonObject>

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerErrors.h"

namespace {
struct ContentType
{
    QString type;
    QString downloadPath;
    QString uploadPath;
    // Whether the program uploads it encrypted; its downloads then go out encrypted too.
    bool encrypted;
    bool reservable;
};

const QList<ContentType>& contentTypes()
{
    static const QList<ContentType> types{
        {QStringLiteral("Category"), QStringLiteral("Category"), QStringLiteral("Category"), true, true},
        {QStringLiteral("Lesson"), QStringLiteral("Lesson"), QStringLiteral("Lesson"), true, true},
        {QStringLiteral("FileCard"), QStringLiteral("FileCard"), QStringLiteral("FileCard"), true, true},
        {QStringLiteral("Userdata"), QStringLiteral("FileCard/Userdata"), QStringLiteral("FileCard/Userdata"), true,
         true},
        {QStringLiteral("Note"), QStringLiteral("FileCard/Userdata/Note"), QStringLiteral("FileCard/Userdata/Note"),
         true, true},
        {QStringLiteral("Media"), QStringLiteral("Media"), QStringLiteral("Media"), true, true},
        {QStringLiteral("Selection"), QStringLiteral("Selection"), QStringLiteral("Selection"), false, false},
        {QStringLiteral("MethodInfo"), QStringLiteral("FileCard/MethodInfo/"), QStringLiteral("FileCard/MethodInfo/"),
         false, false},
        {QStringLiteral("Statistics"), QStringLiteral("FileCard/Statistics"), QStringLiteral("FileCard/Statistics"),
         false, false},
        {QStringLiteral("History"), QStringLiteral("History/all"), QStringLiteral("History/"), false, false},
        {QStringLiteral("Config"), QStringLiteral("Config"), QStringLiteral("Config"), false, false},
    };
    return types;
}

// The object of a one-member wrapper {"category":{...}}.
QJsonObject wrappedObject(const QJsonValue& element)
{
    const QJsonObject wrapper = element.toObject();
    return wrapper.size() == 1 ? wrapper.begin().value().toObject() : QJsonObject();
}
}

void KVServerContentModule::registerCalls(KVServerCallTable& table)
{
    for (const ContentType& content : contentTypes()) {
        const QString type = content.type;
        table.add("GET", QStringLiteral("/User/(\\d+)/") + content.downloadPath, KVServerCallTable::ForAccount,
                  [this, type](KVServerCall& call) { return download(call, type); }, content.encrypted);
        table.add("POST", QStringLiteral("/User/(\\d+)/") + content.uploadPath, KVServerCallTable::ForAccount,
                  [this, type](KVServerCall& call) { return upload(call, type); });
        if (content.reservable) {
            table.add("POST", QStringLiteral("/User/(\\d+)/") + content.uploadPath + QStringLiteral("/create"),
                      KVServerCallTable::ForAccount, [this, type](KVServerCall& call) { return reserve(call, type); });
        }
    }
}

// Objects received at or after If-Modified-Since, as their uploader sent them.
KVLoopbackReply KVServerContentModule::download(KVServerCall& call, const QString& type)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const qint64 since = call.request.headers.value("if-modified-since", "0").toLongLong();
    const QList<KVServerStore::StoredObject> objects = m_server.store().objectsSince(call.account.id, type, since);
    if (objects.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_MODIFIED_SINCE"));
    QList<QByteArray> bodies;
    for (const KVServerStore::StoredObject& object : objects)
        bodies.append(object.body);
    KVLoopbackReply reply = KVLoopbackReply::status(200, '[' + bodies.join(',') + ']');
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

KVLoopbackReply KVServerContentModule::upload(KVServerCall& call, const QString& type)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const QJsonDocument document = QJsonDocument::fromJson(call.body);
    const QJsonArray elements = document.isArray() ? document.array() : QJsonArray{document.object()};
    if (document.isNull())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    QJsonArray stored;
    for (const QJsonValue& element : elements) {
        const QByteArray body = QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact);
        const qint64 cloudId = wrappedObject(element).value(QStringLiteral("cloudID")).toVariant().toLongLong();
        if (cloudId <= 0) {
            stored.append(m_server.store().insert(call.account.id, type, body, call.receivedAt));
        } else if (m_server.store().update(call.account.id, type, cloudId, body, call.receivedAt)) {
            stored.append(cloudId);
        } else {
            return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_BELONG_TO_USER"));
        }
    }
    return json(QJsonDocument(stored));
}

KVLoopbackReply KVServerContentModule::reserve(KVServerCall& call, const QString& type)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const int count = call.request.queryValue(QStringLiteral("number")).toInt();
    if (count < 1)
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    QJsonArray ids;
    for (const qint64 id : m_server.store().reserve(call.account.id, type, count))
        ids.append(id);
    return json(QJsonDocument(ids), 201);
}
