/*
 * Builds JSON error replies from a name. One table gives both numbers, and reply asks codeOf for
 * the one in the body and statusOf for the one on the HTTP status line, so a new error needs just
 * a new row.
 */
#include "KVServerErrors.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {
// The two differ where the client expects a code that is not sent as the status:
// ENTITY_DOES_NOT_BELONG_TO_USER goes out as HTTP 403 with code 401 in its body.
struct ErrorRow
{
    int code;
    int status;
};

// Codes as the program's known-error table expects them; a name the table
// matches by any code carries the status as its code.
const QHash<QString, ErrorRow>& errorRows()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QHash<QString, ErrorRow> rows{
        {QStringLiteral("ACCOUNT_LOCKED"), {423, 423}},
        {QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE"), {500, 500}},
        {QStringLiteral("HARDWARE_ID_MISSING"), {400, 400}},
        {QStringLiteral("DB_VERSION_INCOMPATIBLE"), {406, 406}},
        {QStringLiteral("ENCRYPTION_FAILED"), {400, 400}},
        {QStringLiteral("ENTITY_NOT_VALID"), {400, 400}},
        {QStringLiteral("ENTITY_HAS_NO_CLOUD_ID"), {400, 400}},
        {QStringLiteral("ENTITY_DOES_NOT_EXIST"), {404, 404}},
        {QStringLiteral("ENTITY_DOES_NOT_BELONG_TO_USER"), {401, 403}},
        // Never HTTP 304: that status carries no body.
        {QStringLiteral("ENTITY_NOT_MODIFIED_SINCE"), {304, 412}},
        {QStringLiteral("USER_NAME_NOT_FOUND"), {404, 404}},
        {QStringLiteral("USER_ID_NOT_FOUND"), {404, 404}},
        {QStringLiteral("USER_DEACIVATED"), {410, 410}},
        {QStringLiteral("BAD_CREDENTIALS"), {401, 401}},
        {QStringLiteral("USER_ALREADY_EXISTS"), {409, 409}},
        {QStringLiteral("QUOTA_EXCEEDED"), {500, 500}},
        {QStringLiteral("FILECARDS_EXCEEDED"), {500, 500}},
    };
    return rows;
}
}

KVLoopbackReply KVServerErrors::reply(const QString& name)
{
    // The message is the bare name, even one the table does not hold.
    const QJsonObject error{{QStringLiteral("message"), name},
                            {QStringLiteral("reference"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                            {QStringLiteral("code"), codeOf(name)},
                            {QStringLiteral("user_message"), QString()}};
    KVLoopbackReply reply = KVLoopbackReply::status(
        statusOf(name), QJsonDocument(QJsonObject{{QStringLiteral("error"), error}}).toJson(QJsonDocument::Compact));
    reply.addHeader("Content-Type", "application/json");
    return reply;
}

int KVServerErrors::codeOf(const QString& name)
{
    // A name without a row gives 500 here and in statusOf, so a misspelt name still makes a
    // well-formed reply.
    return errorRows().value(name, {500, 500}).code;
}

int KVServerErrors::statusOf(const QString& name)
{
    return errorRows().value(name, {500, 500}).status;
}
