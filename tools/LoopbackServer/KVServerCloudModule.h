#pragma once

#include "KVServerCloudExport.h"
#include "KVServerCloudImport.h"
#include "KVServerModule.h"

// The cloud exchange: exports of the whole account, a category or a lesson
// in the server's own format, streamed from a temporary file, and imports
// of such files into the root, a category or a lesson.
class KVServerCloudModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

private:
    KVLoopbackReply exportContent(KVServerCall& call, KVServerCloudExport::Scope scope);
    KVLoopbackReply importContent(KVServerCall& call, KVServerCloudImport::Target target);
};
