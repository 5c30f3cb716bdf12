#pragma once

#include "KVServerModule.h"

// What signing in needs besides the account calls: the device record of a
// computer, the legal check and the confirmation of the current legal
// version, and a control route that publishes a new legal version.
class KVServerSignInModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply storeDevice(KVServerCall& call);
    KVLoopbackReply checkLegalConfirmation(KVServerCall& call);
    KVLoopbackReply confirmLegals(KVServerCall& call);
    KVLoopbackReply setLegalVersions(KVServerCall& call);
    int currentLegalVersion();
    int confirmedLegalVersion(qint64 accountId);
};
