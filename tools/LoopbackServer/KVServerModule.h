#pragma once

#include <QByteArray>
#include <QJsonDocument>

#include "KVLoopbackReply.h"
#include "KVServerCallTable.h"

class KVServerApplication;

// One service of the server over the shared store: it adds its calls to
// the table.
class KVServerModule
{
public:
    explicit KVServerModule(KVServerApplication& server);
    virtual ~KVServerModule();

    virtual void registerCalls(KVServerCallTable& table) = 0;

protected:
    static KVLoopbackReply json(const QJsonDocument& document, int status = 200);
    static KVLoopbackReply text(const QByteArray& text, int status = 200);

    KVServerApplication& m_server;
};
