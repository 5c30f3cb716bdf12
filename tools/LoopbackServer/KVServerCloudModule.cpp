/*
 * Connects the export and import calls to the classes that do the work. Each route is registered
 * with the scope or target it stands for, so two handlers serve all six routes. Exporter and
 * importer live for one call, and their failures are turned into error replies.
 */
#include "KVServerCloudModule.h"

#include "KVServerApplication.h"
#include "KVServerErrors.h"

void KVServerCloudModule::registerCalls(KVServerCallTable& table)
{
    // The outer lambda fixes the scope and returns the handler that the table gets. The scope is
    // captured by value, so the handler does not depend on this method's locals, but the module
    // has to outlive it.
    const auto exporting = [this](KVServerCloudExport::Scope scope) {
        return [this, scope](KVServerCall& call) { return exportContent(call, scope); };
    };
    table.add("GET", QStringLiteral("/User/Export/all"), KVServerCallTable::ForAccount,
              exporting(KVServerCloudExport::All));
    table.add("GET", QStringLiteral("/User/Export/byCategoryId/(\\d+)"), KVServerCallTable::ForAccount,
              exporting(KVServerCloudExport::Category));
    table.add("GET", QStringLiteral("/User/Export/byLessonId/(\\d+)"), KVServerCallTable::ForAccount,
              exporting(KVServerCloudExport::Lesson));
    const auto importing = [this](KVServerCloudImport::Target target) {
        return [this, target](KVServerCall& call) { return importContent(call, target); };
    };
    table.add("POST", QStringLiteral("/User/Import/XML"), KVServerCallTable::ForAccount,
              importing(KVServerCloudImport::Root));
    table.add("POST", QStringLiteral("/User/Import/XML/targetCategoryId/(\\d+)"), KVServerCallTable::ForAccount,
              importing(KVServerCloudImport::IntoCategory));
    table.add("POST", QStringLiteral("/User/Import/XML/targetLessonId/(\\d+)"), KVServerCallTable::ForAccount,
              importing(KVServerCloudImport::IntoLesson));
}

KVLoopbackReply KVServerCloudModule::exportContent(KVServerCall& call, KVServerCloudExport::Scope scope)
{
    KVServerCloudExport exported(m_server.store(), call.account.id, m_server.store().folder());
    // The path of a whole-account export holds no id, so pathId() is asked only for the other
    // scopes.
    if (!exported.build(scope, scope == KVServerCloudExport::All ? 0 : call.pathId(1)))
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    // The block size only selects chunked sending; its amount is not used here.
    const bool inBlocks = call.request.queryValue(QStringLiteral("writeblocksize")).toLongLong() > 0;
    return KVLoopbackReply::device(exported.file(), "application/xml",
                                   inBlocks ? KVLoopbackReply::Chunked : KVLoopbackReply::Whole);
}

KVLoopbackReply KVServerCloudModule::importContent(KVServerCall& call, KVServerCloudImport::Target target)
{
    KVServerCloudImport imported(m_server.store(), call.account.id, call.receivedAt);
    if (!imported.read(call.body))
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    const auto flag = [&call](const char* name) {
        // Only the exact text true switches a flag on.
        return call.request.queryValue(QString::fromLatin1(name)) == QLatin1String("true");
    };
    // updateContent applies to any target, while store() heeds the second flag only at the root.
    if (!imported.store(target, target == KVServerCloudImport::Root ? 0 : call.pathId(1), flag("updateContent"),
                        flag("deleteNotUpdatedContent")))
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    return KVLoopbackReply::status(200);
}
