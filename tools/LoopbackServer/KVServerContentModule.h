#pragma once

#include "KVServerModule.h"

// The synchronised object types: reservations of cloud ids, uploads and the
// downloads of what arrived since a time.
class KVServerContentModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply download(KVServerCall& call, const QString& type);
    KVLoopbackReply upload(KVServerCall& call, const QString& type);
    KVLoopbackReply reserve(KVServerCall& call, const QString& type);
};
