/*
 * Keeps the legal check as plain version numbers in the store's settings: one current version for
 * the whole server and one confirmed version for each account. The check compares the two, the
 * confirmation copies the first into the second, and a control route sets either. The portal's
 * request log is held by the server; the routes here only show and clear it.
 */
#include "KVServerSignInModule.h"

#include <QJsonObject>

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"
#include "KVServerLegalModule.h"

namespace {
const QString LegalVersionSetting = QStringLiteral("legalVersion");
// %1 is the account id: account 7 has its version under confirmedLegalVersion/7.
const QString ConfirmedLegalVersionSetting = QStringLiteral("confirmedLegalVersion/%1");
const QString CurrentLegalVersionField = QStringLiteral("current_legal_version");
}

void KVServerSignInModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/User/(\\d+)/Legal"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return checkLegalConfirmation(call); });
    table.add("PUT", QStringLiteral("/User/(\\d+)/LegalConfirmation"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return confirmLegals(call); });
    // {"version": n} publishes new legal documents; with "email" and
    // "confirmedVersion" that account has confirmed that version.
    table.add("POST", QStringLiteral("/control/legal"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return setLegalVersions(call); });
    table.add("GET", QStringLiteral("/control/portal-requests"), KVServerCallTable::Control,
              [this](KVServerCall&) { return json(QJsonDocument(m_server.portalRequestLog())); });
    table.add("DELETE", QStringLiteral("/control/portal-requests"), KVServerCallTable::Control,
              [this](KVServerCall&) {
                  m_server.clearPortalRequestLog();
                  return KVLoopbackReply::status(200);
              });
}

KVLoopbackReply KVServerSignInModule::checkLegalConfirmation(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const int current = currentLegalVersion(m_server.store());
    // At least, not equal: with current version 3 a confirmed 2 is too old, while 3 or 4 will do.
    // Publishing a higher version thus asks the accounts again without touching their settings.
    const bool confirmed = confirmedLegalVersion(call.account.id) >= current;
    // The documents go out only while a confirmation is due; the two fields below are added in
    // both cases.
    QJsonObject reply = confirmed ? QJsonObject() : KVServerLegalModule::documents();
    reply.insert(QStringLiteral("confirmed"), confirmed);
    reply.insert(CurrentLegalVersionField, current);
    return json(QJsonDocument(reply));
}

KVLoopbackReply KVServerSignInModule::confirmLegals(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const int current = currentLegalVersion(m_server.store());
    // The request's body is not read: what counts as confirmed is the version current at this
    // moment, even if the client was shown an earlier one.
    storeConfirmedLegalVersion(m_server.store(), call.account.id, current);
    return json(QJsonDocument(QJsonObject{{CurrentLegalVersionField, current}}));
}

KVLoopbackReply KVServerSignInModule::setLegalVersions(KVServerCall& call)
{
    const QJsonObject body = QJsonDocument::fromJson(call.body).object();
    // Set before the email is looked up, so a 404 for an unknown email does not take the new
    // version back.
    if (body.contains(QStringLiteral("version")))
        m_server.store().setSetting(LegalVersionSetting, QString::number(body.value(QStringLiteral("version")).toInt()));
    if (body.contains(QStringLiteral("email"))) {
        const KVServerStore::Account account =
            m_server.store().accountByEmail(body.value(QStringLiteral("email")).toString());
        if (!account.isValid())
            return KVLoopbackReply::status(404);
        // Without "confirmedVersion" this stores 0, which puts the account back to having
        // confirmed nothing.
        storeConfirmedLegalVersion(m_server.store(), account.id,
                                   body.value(QStringLiteral("confirmedVersion")).toInt());
    }
    return KVLoopbackReply::status(200);
}

int KVServerSignInModule::currentLegalVersion(KVServerStore& store)
{
    // The defaults, 1 here and 0 for the confirmed version, make a fresh store ask each account
    // once.
    return store.setting(LegalVersionSetting, QStringLiteral("1")).toInt();
}

void KVServerSignInModule::storeConfirmedLegalVersion(KVServerStore& store, qint64 accountId, int version)
{
    store.setSetting(ConfirmedLegalVersionSetting.arg(accountId), QString::number(version));
}

int KVServerSignInModule::confirmedLegalVersion(qint64 accountId)
{
    return m_server.store().setting(ConfirmedLegalVersionSetting.arg(accountId), QStringLiteral("0")).toInt();
}
