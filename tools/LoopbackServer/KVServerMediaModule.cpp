#include "KVServerMediaModule.h"

#include <QFileInfo>

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerErrors.h"

namespace {
const QString MediaType = QStringLiteral("Media");
}

void KVServerMediaModule::registerCalls(KVServerCallTable& table)
{
    const auto store = [this](KVServerCall& call) { return storeData(call); };
    table.add("PUT", QStringLiteral("/User/(\\d+)/Media/(\\d+)/data"), KVServerCallTable::ForAccount, store);
    table.add("PUT", QStringLiteral("/User/(\\d+)/Media/(\\d+)/unencrypted_data"), KVServerCallTable::ForAccount,
              store);
    table.add("GET", QStringLiteral("/User/(\\d+)/Media/(\\d+)/data"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return sendData(call); });
}

KVLoopbackReply KVServerMediaModule::storeData(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    if (!m_server.store().owns(call.account.id, MediaType, call.pathId(2)))
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    if (!m_server.store().writeMediaData(call.pathId(2), call.body))
        return KVServerErrors::reply(QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE"));
    return KVLoopbackReply::status(200);
}

KVLoopbackReply KVServerMediaModule::sendData(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const QString path = m_server.store().mediaDataPath(call.pathId(2));
    if (!m_server.store().owns(call.account.id, MediaType, call.pathId(2)) || !QFileInfo::exists(path))
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    const bool inPieces = call.request.hasQueryValue(QStringLiteral("writeblocksize"));
    return KVLoopbackReply::file(path, "application/octet-stream",
                                 inPieces ? KVLoopbackReply::Chunked : KVLoopbackReply::Whole);
}
