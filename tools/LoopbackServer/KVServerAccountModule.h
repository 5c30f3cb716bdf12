#pragma once

#include "KVServerModule.h"

// Accounts: registration, the user's id and registration id, password
// change and recovery, e-mail confirmation, the device records, validation
// (refused per account through the control interface) and the user name
// behind a portal session.
class KVServerAccountModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

    // The refusal of a call whose path names another user than the signed-in one.
    static bool ownsPath(const KVServerCall& call, KVLoopbackReply* refusal);

private:
    KVLoopbackReply registerUser(KVServerCall& call);
    KVLoopbackReply userNameByCookie(KVServerCall& call);
    KVLoopbackReply changePassword(KVServerCall& call);
    KVLoopbackReply storeDevice(KVServerCall& call);
    KVLoopbackReply validate(KVServerCall& call);
    KVLoopbackReply setValidation(KVServerCall& call);
    KVLoopbackReply confirmEmail(KVServerCall& call);
};
