#pragma once

#include "KVServerModule.h"

// Media data: the bytes of a media object, stored as a file named by its id,
// uploaded whole (decrypted when it came encrypted) and downloaded whole or
// in pieces.
class KVServerMediaModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply storeData(KVServerCall& call);
    KVLoopbackReply sendData(KVServerCall& call);
};
