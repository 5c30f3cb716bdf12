#pragma once

#include "KVServerModule.h"

// The account quota: its reply, and the limits per account through the
// control interface.
class KVServerQuotaModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply quota(KVServerCall& call);
    KVLoopbackReply setLimits(KVServerCall& call);
};
