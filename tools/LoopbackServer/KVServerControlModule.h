#pragma once

#include <QByteArray>

#include "KVServerModule.h"

// The control interface for tests and the demo, refused without the token the
// server printed at start: accounts and their state, maintenance, objects
// and media data, faults, the request log, and raw byte routes.
class KVServerControlModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply createAccount(KVServerCall& call);
    KVLoopbackReply setAccountState(KVServerCall& call);
    KVLoopbackReply seedObject(KVServerCall& call);
    KVLoopbackReply readObjects(KVServerCall& call);
    KVLoopbackReply injectFault(KVServerCall& call);
    static QJsonObject bodyOf(const KVServerCall& call);

    QByteArray m_rawBytes;
};
