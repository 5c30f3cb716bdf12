/*
 * Gives the modules their common ground: it holds the reference to the one server and builds JSON
 * and plain-text replies, setting the Content-Type header once the status reply exists.
 */
#include "KVServerModule.h"

KVServerModule::KVServerModule(KVServerApplication& server)
    : m_server(server)
{
}

KVServerModule::~KVServerModule() = default;

KVLoopbackReply KVServerModule::json(const QJsonDocument& document, int status)
{
    KVLoopbackReply reply = KVLoopbackReply::status(status, document.toJson(QJsonDocument::Compact));
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

KVLoopbackReply KVServerModule::text(const QByteArray& text, int status)
{
    KVLoopbackReply reply = KVLoopbackReply::status(status, text);
    reply.addHeader("Content-Type", "text/plain; charset=utf-8");
    return reply;
}
