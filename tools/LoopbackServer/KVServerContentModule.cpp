/*
 * Serves the sync calls for an account's content: downloads, uploads, id reservation and
 * pre-deletion, driven by one table of content types. registerCalls() turns each table entry into
 * routes, and the handlers use the entry to know how its objects are stored and found. Types with
 * key members are stored under a natural key built from the upload, the others under a cloud id.
 * Each account handler first asks ownsPath() and returns its refusal if that fails. Refusals set
 * through the control call are kept in m_refused and consulted by later uploads.
 */
#include "KVServerContentModule.h"

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerErrors.h"
#include "KVServerQuota.h"

namespace {
const qint64 MillisecondsPerDay = 24 * 60 * 60 * 1000;
// Joins the parts of a natural key; no JSON text holds it.
const QChar KeySeparator(0x1f);
// The program asks for as many ids as it has new objects of a type in one
// sync, and users keep up to 500,000 cards. Twice that leaves a margin and
// keeps one call within a few seconds.
const int MaxReservedIds = 1000000;

const QList<KVServerContentModule::ContentType>& contentTypes()
{
    using Type = KVServerContentModule::ContentType;
    // An entry with an empty download path gets no GET route, and one with key members is stored
    // by natural key instead of cloud id. The order of the key members is the order of the parts
    // in stored keys, so changing it would make new uploads miss the entries already there.
    static const QList<Type> types{
        {QStringLiteral("Category"), QStringLiteral("Category"), QStringLiteral("Category"), true, true, {}},
        {QStringLiteral("Lesson"), QStringLiteral("Lesson"), QStringLiteral("Lesson"), true, true, {}},
        {QStringLiteral("FileCard"), QStringLiteral("FileCard"), QStringLiteral("FileCard"), true, true, {}},
        {QStringLiteral("Userdata"), QStringLiteral("FileCard/Userdata"), QStringLiteral("FileCard/Userdata"), true,
         true, {}},
        {QStringLiteral("Note"), QStringLiteral("FileCard/Userdata/Note"), QStringLiteral("FileCard/Userdata/Note"),
         true, true, {}},
        {QStringLiteral("Media"), QStringLiteral("Media"), QStringLiteral("Media"), true, true, {}},
        {QStringLiteral("Selection"), QStringLiteral("Selection"), QStringLiteral("Selection"), false, false,
         {QStringLiteral("category_ref"), QStringLiteral("method_ref")}},
        {QStringLiteral("MethodInfo"), QStringLiteral("FileCard/MethodInfo/"), QStringLiteral("FileCard/MethodInfo/"),
         false, false, {QStringLiteral("card_ref"), QStringLiteral("method_ref")}},
        // The statistics of a card are kept per device.
        {QStringLiteral("Statistics"), QStringLiteral("FileCard/Statistics"), QStringLiteral("FileCard/Statistics"),
         false, false, {QStringLiteral("card_ref"), QStringLiteral("hardwareID")}},
        // A learning history is one per day, method, device and exam.
        {QStringLiteral("History"), QStringLiteral("History/all"), QStringLiteral("History/"), false, false,
         {QStringLiteral("day"), QStringLiteral("method_ref"), QStringLiteral("device_ref"),
          QStringLiteral("exam_ref")}},
        {QStringLiteral("Config"), QStringLiteral("Config"), QStringLiteral("Config"), false, false,
         {QStringLiteral("key")}},
        // The answer log: kept, never downloaded; a repeated upload replaces its entry.
        {QStringLiteral("AnswerStatistic"), QString(), QStringLiteral("KvAnswerStatistic/save-statistic"), true, false,
         {QStringLiteral("uuID")}},
    };
    return types;
}

// The pre-delete body's names of the types it lists.
const QHash<QString, QString>& preDeleteTypes()
{
    static const QHash<QString, QString> types{{QStringLiteral("categories"), QStringLiteral("Category")},
                                               {QStringLiteral("lessons"), QStringLiteral("Lesson")},
                                               {QStringLiteral("filecards"), QStringLiteral("FileCard")},
                                               {QStringLiteral("medias"), QStringLiteral("Media")}};
    return types;
}

// The object of a one-member wrapper {"category":{...}}.
QJsonObject wrappedObject(const QJsonValue& element)
{
    const QJsonObject wrapper = element.toObject();
    // Anything but exactly one member gives an empty object, in which a cloud id reads as 0.
    return wrapper.size() == 1 ? wrapper.begin().value().toObject() : QJsonObject();
}

QString keyPart(const QJsonValue& value)
{
    // Numbers become whole-number text, so 5 and "5" make the same part; a missing member makes an
    // empty one.
    if (value.isDouble())
        return QString::number(value.toVariant().toLongLong());
    return value.toVariant().toString();
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
}

void KVServerContentModule::registerCalls(KVServerCallTable& table)
{
    const QString user = QStringLiteral("/User/(\\d+)/");
    for (const ContentType& content : contentTypes()) {
        const QString type = content.type;
        if (!content.downloadPath.isEmpty()) {
            table.add("GET", user + content.downloadPath, KVServerCallTable::ForAccount,
                      [this, content](KVServerCall& call) { return download(call, content); }, content.encrypted);
        }
        table.add("POST", user + content.uploadPath, KVServerCallTable::ForAccount,
                  [this, content](KVServerCall& call) { return upload(call, content); });
        // For cards this adds a path such as /User/7/FileCard/create.
        if (content.reservable) {
            table.add("POST", user + content.uploadPath + QStringLiteral("/create"), KVServerCallTable::ForAccount,
                      [this, type](KVServerCall& call) { return reserve(call, type); });
        }
    }
    table.add("POST", user + QStringLiteral("SyncPreDelete/"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return preDelete(call); });
    table.add("POST", QStringLiteral("/control/refuse"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return refuse(call); });
}

// Objects received at or after If-Modified-Since, as their uploader sent them.
KVLoopbackReply KVServerContentModule::download(KVServerCall& call, const ContentType& content)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    // A request without the header gets since 0, and with it the full content.
    const qint64 since = call.request.headers.value("if-modified-since", "0").toLongLong();
    QList<QByteArray> bodies;
    for (const KVServerStore::StoredObject& object : m_server.store().objectsSince(call.account.id, content.type, since)) {
        if (belongsToCaller(content, object, call))
            bodies.append(object.body);
    }
    // Nothing new is answered with an error reply, not with an empty array.
    if (bodies.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_MODIFIED_SINCE"));
    // The stored bodies are already JSON text, so they are joined without parsing: two bodies a
    // and b become [a,b].
    KVLoopbackReply reply = KVLoopbackReply::status(200, '[' + bodies.join(',') + ']');
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

bool KVServerContentModule::belongsToCaller(const ContentType& content, const KVServerStore::StoredObject& object,
                                            const KVServerCall& call)
{
    // Objects seeded through the control routes carry no key and go to every device.
    const int devicePart = content.keyMembers.indexOf(QStringLiteral("hardwareID"));
    // Only Statistics has this member, at position 1. A key made of card 7 and device ABC splits
    // into those two parts, and the second must equal the caller's hardwareid header. Types
    // without the member go to every device.
    return devicePart < 0 || object.naturalKey.isEmpty()
           || object.naturalKey.split(KeySeparator).value(devicePart)
                  == QString::fromUtf8(call.request.headers.value("hardwareid"));
}

KVLoopbackReply KVServerContentModule::upload(KVServerCall& call, const ContentType& content)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const QJsonDocument document = QJsonDocument::fromJson(call.body);
    if (document.isNull())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    // A single object is treated as an array of one.
    const QJsonArray elements = document.isArray() ? document.array() : QJsonArray{document.object()};
    // Checked before anything is stored, so an upload over the quota is refused whole.
    if (content.type == QLatin1String("FileCard") && !roomForNewCards(call, elements))
        return KVServerErrors::reply(QStringLiteral("FILECARDS_EXCEEDED"));
    UploadResult result;
    for (const QJsonValue& element : elements) {
        if (!storeElement(call, content, element, result))
            return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_BELONG_TO_USER"));
    }
    return uploadReply(content, result);
}

// New cards are those without a cloud id and those whose reserved id gets its first body.
bool KVServerContentModule::roomForNewCards(const KVServerCall& call, const QJsonArray& elements)
{
    qint64 newCards = 0;
    for (const QJsonValue& element : elements) {
        const qint64 cloudId = wrappedObject(element).value(QStringLiteral("cloudID")).toVariant().toLongLong();
        if (cloudId <= 0 || m_server.store().objectBody(call.account.id, QStringLiteral("FileCard"), cloudId).isEmpty())
            ++newCards;
    }
    KVServerQuota quota(m_server.store(), call.account.id);
    // An upload of changes alone passes even when the account is at or over its quota. With 995 of
    // 1000 cards used, 5 new ones fit and 6 do not.
    return newCards == 0 || quota.filecardsUsed() + newCards <= quota.filecards();
}

// False when the element names a cloud id that is not one of the user's objects.
bool KVServerContentModule::storeElement(KVServerCall& call, const ContentType& content, const QJsonValue& element,
                                         UploadResult& result)
{
    // The wrapper is stored along with the object, because download() returns the stored text as
    // it is.
    const QByteArray body = compact(element.toObject());
    const QJsonObject object = wrappedObject(element);
    KVServerStore& store = m_server.store();
    // Keyed types are settled here: a cloud id in the element is ignored, refusals do not apply,
    // and a repeated upload with the same key goes to the same entry.
    if (!content.keyMembers.isEmpty()) {
        result.accepted.append(
            store.storeByKey(call.account.id, content.type, naturalKey(content, object, call), body, call.receivedAt));
        return true;
    }
    const qint64 cloudId = object.value(QStringLiteral("cloudID")).toVariant().toLongLong();
    // Tested before the store is touched, so a refused object keeps its stored body. It is
    // reported in the result and does not end the upload.
    if (m_refused.value(content.type).contains(cloudId)) {
        result.refused.append(cloudId);
        return true;
    }
    // Without a cloud id the object is new, and the id the store gives it goes into the result.
    if (cloudId <= 0) {
        result.accepted.append(store.insert(call.account.id, content.type, body, call.receivedAt));
        return true;
    }
    // The id may be added before the outcome is known: if the update fails, upload() drops the
    // whole result and answers with an error.
    result.accepted.append(cloudId);
    return store.update(call.account.id, content.type, cloudId, body, call.receivedAt);
}

// Cards are answered with the update statistic, every other type with the accepted ids.
KVLoopbackReply KVServerContentModule::uploadReply(const ContentType& content, const UploadResult& result)
{
    if (content.type != QLatin1String("FileCard"))
        return json(QJsonDocument(result.accepted));
    // storeElement() knows only accepted and refused, so outdated is a fixed 0. Cards 5, 6 and 7
    // with 6 refused give updated 2, kv1conflict 1 and kv1conflictIds [6].
    const QJsonObject statistic{{QStringLiteral("updated"), result.accepted.size()},
                                {QStringLiteral("outdated"), 0},
                                {QStringLiteral("kv1conflict"), result.refused.size()},
                                {QStringLiteral("kv1conflictIds"), result.refused}};
    return json(QJsonDocument(statistic));
}

QString KVServerContentModule::naturalKey(const ContentType& content, const QJsonObject& object,
                                          const KVServerCall& call)
{
    QStringList parts;
    for (const QString& member : content.keyMembers) {
        // The device comes from the request header, not from the body, and the day from the
        // timestamp: 1700000000000 divided by 86400000 gives day 19675, so history uploads of one
        // day with the same method, device and exam share a key.
        if (member == QLatin1String("hardwareID"))
            parts.append(QString::fromUtf8(call.request.headers.value("hardwareid")));
        else if (member == QLatin1String("day"))
            parts.append(QString::number(
                object.value(QStringLiteral("timestamp")).toVariant().toLongLong() / MillisecondsPerDay));
        else
            parts.append(keyPart(object.value(member)));
    }
    return parts.join(KeySeparator);
}

KVLoopbackReply KVServerContentModule::reserve(KVServerCall& call, const QString& type)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    // Text that is no number reads as 0 and is caught by the lower bound.
    const int count = call.request.queryValue(QStringLiteral("number")).toInt();
    if (count < 1 || count > MaxReservedIds)
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    QJsonArray ids;
    // The reserved ids have no body yet; for cards, roomForNewCards() counts them as new when
    // their first upload comes.
    for (const qint64 id : m_server.store().reserve(call.account.id, type, count))
        ids.append(id);
    return json(QJsonDocument(ids), 201);
}

// Marks each listed object of the user REMOVED with the given change time;
// ids that are none of the user's objects are passed over.
KVLoopbackReply KVServerContentModule::preDelete(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const QJsonDocument document = QJsonDocument::fromJson(call.body);
    if (!document.isObject())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    const QJsonObject lists = document.object();
    KVServerStore& store = m_server.store();
    for (auto list = lists.begin(); list != lists.end(); ++list) {
        const QString type = preDeleteTypes().value(list.key());
        for (const QJsonValue& entry : list.value().toArray()) {
            const qint64 cloudId = entry.toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong();
            // An id that is not found gives an empty body and with it an empty wrapper, which the
            // size test skips.
            QJsonObject wrapper = QJsonDocument::fromJson(store.objectBody(call.account.id, type, cloudId)).object();
            if (wrapper.size() != 1)
                continue;
            // The inner object is a copy, so it has to be put back under its key before the
            // wrapper is saved.
            QJsonObject object = wrapper.begin().value().toObject();
            object.insert(QStringLiteral("status"), QStringLiteral("REMOVED"));
            // lastModified is the client's time and only changes the body; the receive time passed
            // to update() is what download() goes by.
            object.insert(QStringLiteral("lastModified"), entry.toObject().value(QStringLiteral("lastModified")));
            wrapper.insert(wrapper.begin().key(), object);
            // The object is updated and not deleted, so that other devices find it with its
            // REMOVED status in a later download.
            store.update(call.account.id, type, cloudId, compact(wrapper), call.receivedAt);
        }
    }
    return KVLoopbackReply::status(200);
}

// {"type":"FileCard","cloudIDs":[5,6]}: those objects are refused from now
// on; an empty list lifts the refusals of the type.
KVLoopbackReply KVServerContentModule::refuse(KVServerCall& call)
{
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    QSet<qint64> ids;
    for (const QJsonValue& id : body.value(QStringLiteral("cloudIDs")).toArray())
        ids.insert(id.toVariant().toLongLong());
    // insert() replaces the type's earlier set: after 5 and 6, a call with only 7 leaves 5 and 6
    // accepted again. Types with key members are not affected, as storeElement() handles them
    // before it looks here.
    m_refused.insert(body.value(QStringLiteral("type")).toString(), ids);
    return KVLoopbackReply::status(200);
}
