#pragma once

#include <QByteArray>

#include "KVServerModule.h"

// The sharing service: a share token for a lesson of the account, the
// server's refusal for any other lesson. Tests switch the reply to a fixed
// text through the control interface.
class KVServerSharingModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply lessonSharingToken(KVServerCall& call);
    KVLoopbackReply switchReply(KVServerCall& call);

    bool m_bFixedReply = false;
    QByteArray m_fixedReply;
};
