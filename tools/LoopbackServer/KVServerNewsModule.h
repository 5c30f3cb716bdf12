#pragma once

#include <QJsonArray>

#include "KVServerModule.h"

// The news service: every news item, or the latest ones of a language. The
// items are set through the control interface.
class KVServerNewsModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

    // The demo account's news in the three languages, when none are stored.
    static void storeDemoNews(KVServerStore& store);

private:
    static QJsonArray storedNews(KVServerStore& store);
    KVLoopbackReply latestNews(KVServerCall& call);
};
