#pragma once

#include <QJsonObject>

#include "KVServerModule.h"

// The legal documents in every language the program offers, the current
// legal version (set through the control interface) and each account's
// confirmation of it.
class KVServerLegalModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply confirm(KVServerCall& call);
    KVLoopbackReply confirmationState(KVServerCall& call);
    KVLoopbackReply setVersion(KVServerCall& call);
    int currentVersion();
    int confirmedVersion(qint64 accountId);
    static QJsonObject documents();
};
