#pragma once

#include "KVServerModule.h"

// The base service: ping with the server time, the maintenance pre-call and logout.
class KVServerBaseModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;
};
