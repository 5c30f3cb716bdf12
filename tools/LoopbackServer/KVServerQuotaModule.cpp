/*
 * Reports an account's limits and use to its owner, and lets the control interface set the limits
 * of an account named by e-mail address. Both calls work through a short-lived KVServerQuota over
 * the shared store, so new limits show in the next quota reply.
 */
#include "KVServerQuotaModule.h"

#include <QJsonObject>

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerQuota.h"

void KVServerQuotaModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/User/(\\d+)/quota"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return quota(call); });
    table.add("POST", QStringLiteral("/control/limits"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return setLimits(call); });
}

KVLoopbackReply KVServerQuotaModule::quota(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    KVServerQuota quota(m_server.store(), call.account.id);
    return json(QJsonDocument(QJsonObject{{QStringLiteral("quota"), quota.quota()},
                                          {QStringLiteral("quotaUsed"), quota.quotaUsed()},
                                          {QStringLiteral("filecards"), quota.filecards()},
                                          {QStringLiteral("filecardsUsed"), quota.filecardsUsed()}}));
}

// {"email":..., "quota": bytes, "filecards": n}
KVLoopbackReply KVServerQuotaModule::setLimits(KVServerCall& call)
{
    // A body that is no JSON object becomes an empty one, and the lookup then runs with an empty
    // address.
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    const KVServerStore::Account account =
        m_server.store().accountByEmail(body.value(QStringLiteral("email")).toString());
    if (!account.isValid())
        return KVLoopbackReply::status(404);
    // Both limits are written each time: a key left out is stored as 0, not as the default. The
    // way through QVariant takes values beyond 32 bits, such as 8589934592 for 8 GiB, which
    // toInt() would not.
    KVServerQuota(m_server.store(), account.id)
        .setLimits(body.value(QStringLiteral("quota")).toVariant().toLongLong(),
                   body.value(QStringLiteral("filecards")).toVariant().toLongLong());
    return KVLoopbackReply::status(200);
}
