#pragma once

#include "KVServerModule.h"

class KVServerStore;

// What signing in needs besides the account calls: the legal check and the
// confirmation of the current legal version; control routes that publish a
// new legal version and show the portal's requests.
class KVServerSignInModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply checkLegalConfirmation(KVServerCall& call);
    KVLoopbackReply confirmLegals(KVServerCall& call);
    KVLoopbackReply setLegalVersions(KVServerCall& call);
    static int currentLegalVersion(KVServerStore& store);
    static void storeConfirmedLegalVersion(KVServerStore& store, qint64 accountId, int version);
    int confirmedLegalVersion(qint64 accountId);
};
