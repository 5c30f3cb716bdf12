/*
 * Turns HTTP calls into direct changes and readings of the server's state. registerCalls binds
 * each route to a lambda, which either does a small job on the spot or passes the call to a
 * method. Calls with a JSON body read it through bodyOf and then act on m_server or its store, the
 * same objects the whole server works with. The one piece of state kept in the module itself is
 * m_rawBytes, shared by the raw routes.
 */
#include "KVServerControlModule.h"

#include <QJsonArray>
#include <QJsonObject>

#include "KVServerApplication.h"

// The lambdas capture this, so the module must live as long as the table can still call them.
void KVServerControlModule::registerCalls(KVServerCallTable& table)
{
    const auto control = KVServerCallTable::Control;
    table.add("POST", QStringLiteral("/control/accounts"), control,
              [this](KVServerCall& call) { return createAccount(call); });
    table.add("POST", QStringLiteral("/control/accounts/state"), control,
              [this](KVServerCall& call) { return setAccountState(call); });
    // A body without a true "on" reads as false, so an empty body switches maintenance off.
    table.add("POST", QStringLiteral("/control/maintenance"), control, [this](KVServerCall& call) {
        m_server.setMaintenance(bodyOf(call).value(QStringLiteral("on")).toBool());
        return KVLoopbackReply::status(200);
    });
    table.add("POST", QStringLiteral("/control/database-version"), control, [this](KVServerCall& call) {
        m_server.setDatabaseVersion(bodyOf(call).value(QStringLiteral("version")).toString());
        return KVLoopbackReply::status(200);
    });
    table.add("POST", QStringLiteral("/control/objects"), control,
              [this](KVServerCall& call) { return seedObject(call); });
    table.add("GET", QStringLiteral("/control/objects"), control,
              [this](KVServerCall& call) { return readObjects(call); });
    // The media id in the path is the only key: no account is named, and the body goes to the
    // store as it came, without decryption or a quota check here.
    table.add("PUT", QStringLiteral("/control/media/(\\d+)"), control, [this](KVServerCall& call) {
        return m_server.store().writeMediaData(call.pathId(1), call.body) ? KVLoopbackReply::status(200)
                                                                          : KVLoopbackReply::status(500);
    });
    table.add("GET", QStringLiteral("/control/media/(\\d+)"), control, [this](KVServerCall& call) {
        return KVLoopbackReply::file(m_server.store().mediaDataPath(call.pathId(1)), "application/octet-stream");
    });
    table.add("POST", QStringLiteral("/control/fault"), control,
              [this](KVServerCall& call) { return injectFault(call); });
    table.add("DELETE", QStringLiteral("/control/fault"), control, [this](KVServerCall&) {
        m_server.clearFaults();
        return KVLoopbackReply::status(200);
    });
    table.add("GET", QStringLiteral("/control/requests"), control,
              [this](KVServerCall&) { return json(QJsonDocument(m_server.requestLog())); });
    table.add("DELETE", QStringLiteral("/control/requests"), control, [this](KVServerCall&) {
        m_server.clearRequestLog();
        return KVLoopbackReply::status(200);
    });
    // The benchmarks' baselines: the same transport without any of the server's work.
    table.add("PUT", QStringLiteral("/raw/bytes"), control, [this](KVServerCall& call) {
        // Held in memory and replaced by each PUT; a GET before the first PUT answers with an
        // empty body.
        m_rawBytes = call.body;
        return KVLoopbackReply::status(200);
    });
    // The uploaded bytes are dropped, so m_rawBytes stays as the last PUT left it.
    table.add("POST", QStringLiteral("/raw/bytes"), control, [](KVServerCall&) { return KVLoopbackReply::status(200); });
    table.add("GET", QStringLiteral("/raw/bytes"), control,
              [this](KVServerCall&) { return KVLoopbackReply::ok(m_rawBytes); });
}

// Yields an empty object for a body that is not JSON or whose top level is an array. Callers then
// meet missing members, which read as an empty string, false or 0 unless they name another
// default.
QJsonObject KVServerControlModule::bodyOf(const KVServerCall& call)
{
    return QJsonDocument::fromJson(call.body).object();
}

KVLoopbackReply KVServerControlModule::createAccount(KVServerCall& call)
{
    const QJsonObject body = bodyOf(call);
    const qint64 id = m_server.store().createAccount(body.value(QStringLiteral("email")).toString(),
                                                     body.value(QStringLiteral("password")).toString(),
                                                     body.value(QStringLiteral("registrationId")).toString());
    // The store signals failure by an id that is not positive, and every such case is answered as
    // a conflict.
    if (id <= 0)
        return KVLoopbackReply::status(409);
    return json(QJsonDocument(QJsonObject{{QStringLiteral("userID"), id}}), 201);
}

// Both flags are passed on in every call, an omitted one as false: a body with only "email" and
// "locked":true passes deactivated as false. To change one flag, send the other with its present
// value too.
KVLoopbackReply KVServerControlModule::setAccountState(KVServerCall& call)
{
    const QJsonObject body = bodyOf(call);
    return m_server.store().setAccountState(body.value(QStringLiteral("email")).toString(),
                                            body.value(QStringLiteral("locked")).toBool(),
                                            body.value(QStringLiteral("deactivated")).toBool())
               ? KVLoopbackReply::status(200)
               : KVLoopbackReply::status(404);
}

// {"email","type","object":{"category":{...}}} stores the object as uploaded now;
// without "object" it reserves one id.
KVLoopbackReply KVServerControlModule::seedObject(KVServerCall& call)
{
    const QJsonObject body = bodyOf(call);
    const KVServerStore::Account account =
        m_server.store().accountByEmail(body.value(QStringLiteral("email")).toString());
    // Without this stop an unknown email would lead to an object stored under no real account.
    if (!account.isValid())
        return KVLoopbackReply::status(404);
    const QString type = body.value(QStringLiteral("type")).toString();
    // The presence of the member decides, not its content: "object":null still inserts, as {},
    // because toObject() gives an empty object for anything else. The new cloud id goes into the
    // answer and is not added to the body here.
    const qint64 id = body.contains(QStringLiteral("object"))
                          ? m_server.store().insert(account.id, type,
                                                    QJsonDocument(body.value(QStringLiteral("object")).toObject())
                                                        .toJson(QJsonDocument::Compact),
                                                    KVServerApplication::now())
                          : m_server.store().reserve(account.id, type, 1).value(0);
    return json(QJsonDocument(QJsonObject{{QStringLiteral("cloudID"), id}}), 201);
}

KVLoopbackReply KVServerControlModule::readObjects(KVServerCall& call)
{
    const KVServerStore::Account account =
        m_server.store().accountByEmail(call.request.queryValue(QStringLiteral("email")));
    QJsonArray objects;
    // Asks from time 0, so that the time of an object's last change does not narrow the answer.
    for (const KVServerStore::StoredObject& object :
         m_server.store().objectsSince(account.id, call.request.queryValue(QStringLiteral("type")), 0)) {
        // The stored body is text; parsing it makes "object" a nested JSON object instead of a
        // quoted string. A body that does not parse comes out as {}.
        objects.append(QJsonObject{{QStringLiteral("cloudID"), object.cloudId},
                                   {QStringLiteral("object"), QJsonDocument::fromJson(object.body).object()}});
    }
    return json(QJsonDocument(objects));
}

// {"functionType":n,"kind":"status"|"error"|"cut"|"stall"|"undecryptable"|"drop"|"silent"|
//  "stallAfterHeaders"|"trickle"|"endless","status":n,"withBody":bool,"error":name,"times":n}
// "silent" takes the request and never answers; "stallAfterHeaders" sends the
// head with a length and nothing more; "trickle" sends the body in pieces with
// pauses; "endless" sends it in chunks over and over, without an end.
KVLoopbackReply KVServerControlModule::injectFault(KVServerCall& call)
{
    const QJsonObject body = bodyOf(call);
    KVServerApplication::Fault fault;
    fault.kind = body.value(QStringLiteral("kind")).toString();
    // The defaults here and below also apply to a member of the wrong type: "status":"503", a
    // string, gives 500.
    fault.status = body.value(QStringLiteral("status")).toInt(500);
    fault.withBody = body.value(QStringLiteral("withBody")).toBool(true);
    fault.errorName = body.value(QStringLiteral("error")).toString();
    fault.times = body.value(QStringLiteral("times")).toInt(1);
    // {"functionType":7,"kind":"status","status":503,"times":2} hands over a fault for function
    // type 7 with status 503, withBody true and times 2. The kind is not checked here, so a
    // misspelt one is answered with 200 as well.
    m_server.injectFault(body.value(QStringLiteral("functionType")).toInt(), fault);
    return KVLoopbackReply::status(200);
}
