#pragma once

#include <QByteArray>

#include "KVServerModule.h"

// The update feed: its one entry is the program's own version, so that the
// program finds no newer one and nothing is fetched from outside.
class KVServerUpdateModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    static QByteArray feed();
};
