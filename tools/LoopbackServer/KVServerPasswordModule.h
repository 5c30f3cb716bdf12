#pragma once

#include "KVServerModule.h"

// The password change: the body is the new password, the request
// authenticates with the old one.
class KVServerPasswordModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply changePassword(KVServerCall& call);
};
