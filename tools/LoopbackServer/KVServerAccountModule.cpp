/*
 * Answers the account calls of the loopback server: registration, ids, password change, device
 * records, validation and e-mail confirmation. registerCalls() ties each method and path pattern
 * to a handler and an access mode, and the handlers keep their state in the server's store instead
 * of in the module. Registration creates the account and files a token under it, which the
 * confirmation call later looks up. A control call sets a refusal flag per account, and the
 * validation call reads it. Most handlers with an account id in the path first compare it with the
 * signed-in account through ownsPath().
 */
#include "KVServerAccountModule.h"

#include <QJsonObject>
#include <QUuid>

#include "KVServerApplication.h"
#include "KVServerErrors.h"

namespace {
// Followed by the token; the value is the id of the account it was issued for.
const QString ConfirmationTokenSetting = QStringLiteral("confirmation-token.");
// Followed by the account id; "1" refuses validation, and any other value, or none, lets it pass.
const QString ValidationRefusedSetting = QStringLiteral("validation-refused.");
}

void KVServerAccountModule::registerCalls(KVServerCallTable& table)
{
    // Unchecked because the caller has no account yet. The flag is set on the entry that add()
    // returns, marking that this body holds a password.
    table.add("POST", QStringLiteral("/User/"), KVServerCallTable::Unchecked,
              [this](KVServerCall& call) { return registerUser(call); })
        .bodyCarriesPassword = true;
    // The program asks for the id of the account it signs in with: another
    // name gets the same refusal whether it is an account or not.
    table.add("GET", QStringLiteral("/User/UserID"), KVServerCallTable::ForAccount, [](KVServerCall& call) {
        if (call.request.queryValue(QStringLiteral("username")) != call.account.email)
            return KVServerErrors::reply(QStringLiteral("USER_NAME_NOT_FOUND"));
        return json(QJsonDocument(QJsonObject{{QStringLiteral("userID"), call.account.id}}));
    });
    // Matches digits only, so it cannot catch "/User/UserID" or "/User/username".
    table.add("GET", QStringLiteral("/User/(\\d+)"), KVServerCallTable::ForAccount, [](KVServerCall& call) {
        // Filled by ownsPath() only when it returns false.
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
              [this](KVServerCall& call) { return validate(call); });
    table.add("PUT", QStringLiteral("/User/(\\d+)/Password"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return changePassword(call); })
        .bodyCarriesPassword = true;
    // The second group is the hardware id and accepts any characters up to the next slash;
    // storeDevice() reads it as pathValue(2).
    table.add("PUT", QStringLiteral("/User/(\\d+)/Hardware/([^/]+)"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return storeDevice(call); });
    // The account to change is named by e-mail in the body, not taken from a sign-in.
    table.add("POST", QStringLiteral("/control/validation"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return setValidation(call); });
    // Replies 200 whatever the request says; no account is looked up and nothing is stored.
    table.add("GET", QStringLiteral("/User/PassRecovery"), KVServerCallTable::Unchecked,
              [](KVServerCall&) { return KVLoopbackReply::status(200); });
    table.add("GET", QStringLiteral("/User/Confirm/REGISTRATION/([^/]+)"), KVServerCallTable::Unchecked,
              [this](KVServerCall& call) { return confirmEmail(call); });
    // Unchecked at this level, since the handler finds the account through the session itself.
    table.add("GET", QStringLiteral("/User/username"), KVServerCallTable::Unchecked,
              [this](KVServerCall& call) { return userNameByCookie(call); });
}

// The route must capture the account id as its first group. On a mismatch the reply to send is
// written to refusal, which must not be null; on success refusal is left untouched.
bool KVServerAccountModule::ownsPath(const KVServerCall& call, KVLoopbackReply* refusal)
{
    if (call.pathId(1) == call.account.id)
        return true;
    *refusal = KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_BELONG_TO_USER"));
    return false;
}

KVLoopbackReply KVServerAccountModule::registerUser(KVServerCall& call)
{
    // A body that is not JSON or lacks "user" yields an empty object here, then empty strings, and
    // so ends in ENTITY_NOT_VALID without separate parse handling.
    const QJsonObject user = QJsonDocument::fromJson(call.body).object().value(QStringLiteral("user")).toObject();
    const QString email = user.value(QStringLiteral("username")).toString();
    const QString password = user.value(QStringLiteral("password")).toString();
    if (email.isEmpty() || password.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    // Has to precede createAccount(), so that a name already taken neither creates a second
    // account nor issues a token.
    if (m_server.store().accountByEmail(email).isValid())
        return KVServerErrors::reply(QStringLiteral("USER_ALREADY_EXISTS"));
    // Stored with the account and handed out later by the RegID call; it is not part of this
    // reply.
    const QString registrationId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const qint64 id = m_server.store().createAccount(email, password, registrationId);
    // The Id128 form is 32 hex digits without braces or dashes, so the token fits the single path
    // segment of the confirmation call.
    const QString token = QUuid::createUuid().toString(QUuid::Id128);
    m_server.store().setSetting(ConfirmationTokenSetting + token, QString::number(id));
    const QJsonObject reply{{QStringLiteral("userID"), id}, {QStringLiteral("token"), token}};
    return json(QJsonDocument(reply), 201);
}

KVLoopbackReply KVServerAccountModule::userNameByCookie(KVServerCall& call)
{
    const KVServerStore::Account account = m_server.store().accountById(m_server.sessionAccount(call.request));
    // A request without a usable session ends here too, as no valid account comes back for it.
    if (!account.isValid())
        return KVServerErrors::reply(QStringLiteral("BAD_CREDENTIALS"));
    // The bare address as text, unlike the JSON replies of the other name and id calls.
    return text(account.email.toUtf8());
}

// The raw body is the new password as UTF-8.
KVLoopbackReply KVServerAccountModule::changePassword(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!ownsPath(call, &refusal))
        return refusal;
    const QString password = QString::fromUtf8(call.body);
    // Catches an empty body before the store is touched, so the old password stays in force.
    if (password.isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    if (!m_server.store().setPassword(call.account.id, password))
        return KVServerErrors::reply(QStringLiteral("DEFAULT_MASKED_ERROR_MESSAGE"));
    return KVLoopbackReply::status(200);
}

// One device record per account and hardware id, kept as sent.
KVLoopbackReply KVServerAccountModule::storeDevice(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!ownsPath(call, &refusal))
        return refusal;
    // Parsed only as a check: a JSON array or broken JSON is refused, but what gets stored is the
    // untouched body, not a reformatted copy.
    if (!QJsonDocument::fromJson(call.body).isObject())
        return KVServerErrors::reply(QStringLiteral("ENTITY_NOT_VALID"));
    m_server.store().storeByKey(call.account.id, QStringLiteral("Device"), call.pathValue(2), call.body,
                                call.receivedAt);
    return KVLoopbackReply::status(200);
}

KVLoopbackReply KVServerAccountModule::validate(KVServerCall& call)
{
    // The empty default makes an account without the setting count as not refused.
    const bool refused =
        m_server.store().setting(ValidationRefusedSetting + QString::number(call.account.id), QString()) == "1";
    // Does not use ownsPath(): a foreign id and a refused account both get the same plain 403
    // instead of an error code.
    return call.pathId(1) == call.account.id && !refused ? KVLoopbackReply::status(200)
                                                         : KVLoopbackReply::status(403);
}

// {"email":..., "refused": bool}
KVLoopbackReply KVServerAccountModule::setValidation(KVServerCall& call)
{
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    const KVServerStore::Account account =
        m_server.store().accountByEmail(body.value(QStringLiteral("email")).toString());
    if (!account.isValid())
        return KVLoopbackReply::status(404);
    // A missing or non-boolean "refused" reads as false and so lifts an earlier refusal; it is
    // lifted by overwriting the setting, not by removing it.
    m_server.store().setSetting(ValidationRefusedSetting + QString::number(account.id),
                                body.value(QStringLiteral("refused")).toBool() ? QStringLiteral("1") : QString());
    return KVLoopbackReply::status(200);
}

// The token the registration handed out confirms its account's address.
KVLoopbackReply KVServerAccountModule::confirmEmail(KVServerCall& call)
{
    // Only asks whether the token has an entry. Nothing is written or removed, so the same token
    // gets the same answer when it is sent again.
    if (m_server.store().setting(ConfirmationTokenSetting + call.pathValue(1), QString()).isEmpty())
        return KVServerErrors::reply(QStringLiteral("ENTITY_DOES_NOT_EXIST"));
    return KVLoopbackReply::status(200);
}
