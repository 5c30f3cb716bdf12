#include "KVServerAccountModule.h"

#include <QJsonObject>
#include <QUuid>

#include "KVServerApplication.h"
#include "KVServerErrors.h"

void KVServerAccountModule::registerCalls(KVServerCallTable& table)
{
    table.add("POST", QStringLiteral("/User/"), KVServerCallTable::Unchecked,
              [this](KVServerCall& call) { return registerUser(call); });
    table.add("GET", QStringLiteral("/User/UserID"), KVServerCallTable::ForAccount, [this](KVServerCall& call) {
        const KVServerStore::Account account =
            m_server.store().accountByEmail(call.request.queryValue(QStringLiteral("username")));
        if (!account.isValid())
            return KVServerErrors::reply(QStringLiteral("USER_NAME_NOT_FOUND"));
        return json(QJsonDocument(QJsonObject{{QStringLiteral("userID"), account.id}}));
    });
    table.add("GET", QStringLiteral("/User/(\\d+)"), KVServerCallTable::ForAccount, [](KVServerCall& call) {
        KVLoopbackReply refusal;
        if (!ownsPath(call, &refusal))
            return refusal;
        const QJsonObject user{{QStringLiteral("username"), call.account.email},
                               {QStringLiteral("userID"), call.account.id}};
        return json(QJsonDocument(QJsonObject{{QStringLiteral("user"), user}}));
    });
    table.add("GET", QStringLiteral("/User/(\\d+)/RegID"), KVServerCallTable::ForAccount, [](KVServerCall& call) {
        KVLoopbackReply refusal;
        if (!ownsPath(call, &refusal))
            return refusal;
        return json(QJsonDocument(QJsonObject{{QStringLiteral("regID"), call.account.registrationId}}));
    });
    table.add("GET", QStringLiteral("/User/(\\d+)/ValidateUserAndCourses"), KVServerCallTable::ForAccount,
              [](KVServerCall& call) {
                  return call.pathId(1) == call.account.id ? KVLoopbackReply::status(200)
                                                           : KVLoopbackReply::status(403);
              });
    table.add("GET", QStringLiteral("/User/PassRecovery"), KVServerCallTable::Unchecked,
              [](KVServerCall&) { return KVLoopbackReply::status(200); });
    table.add("GET", QStringLiteral("/User/Confirm/([^/]+)/([^/]+)"), KVServerCallTable::Unchecked,
              [](KVServerCall&) { return KVLoopbackReply::status(200); });
    table.add("GET", QStringLiteral("/User/username"), KVServerCallTable::Unchecked,
              [this](KVServerCall& call) { return userNameByCookie(call); });
}

bool KVServerAccountModule::ownsPath(const KVServerCall& call, KVLoopbackReply* refusal)
{
    if (call.pathId(1) == call.account.id)
        return true;
    *refusal = KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_BELONG_TO_USER"));
    return false;
}

KVLoopbackReply KVServerAccountModule::registerUser(KVServerCall& call)
{
    const QJsonObject user = QJsonDocument::fromJson(call.body).object().value(QStringLiteral("user")).toObject();
    const QString email = user.value(QStringLiteral("username")).toString();
    const QString password = user.value(QStringLiteral("password")).toString();
    if (email.isEmpty() || password.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    if (m_server.store().accountByEmail(email).isValid())
        return KVServerErrors::reply(QStringLiteral("USER_ALREADY_EXISTS"));
    const QString registrationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 id = m_server.store().createAccount(email, password, registrationId);
    const QJsonObject reply{{QStringLiteral("userID"), id},
                            {QStringLiteral("token"), QUuid::createUuid().toString(QUuid::Id128)}};
    return json(QJsonDocument(reply), 201);
}

KVLoopbackReply KVServerAccountModule::userNameByCookie(KVServerCall& call)
{
    const KVServerStore::Account account = m_server.store().accountById(m_server.sessionAccount(call.request));
    if (!account.isValid())
        return KVServerErrors::reply(QStringLiteral("BAD_CREDENTIALS"));
    return text(account.email.toUtf8());
}
