#include "KVServerLegalModule.h"

#include "KVServerAccountModule.h"
#include "KVServerApplication.h"

namespace {
const QString VersionSetting = QStringLiteral("legal-version");
const QString ConfirmedSetting = QStringLiteral("legal-confirmed.");
const QString VersionMember = QStringLiteral("current_legal_version");
}

void KVServerLegalModule::registerCalls(KVServerCallTable& table)
{
    table.add("GET", QStringLiteral("/User/LegalDocuments"), KVServerCallTable::Unchecked,
              [](KVServerCall&) { return json(QJsonDocument(documents())); });
    table.add("PUT", QStringLiteral("/User/(\\d+)/LegalConfirmation"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return confirm(call); });
    table.add("GET", QStringLiteral("/User/(\\d+)/Legal"), KVServerCallTable::ForAccount,
              [this](KVServerCall& call) { return confirmationState(call); });
    table.add("POST", QStringLiteral("/control/legal"), KVServerCallTable::Control,
              [this](KVServerCall& call) { return setVersion(call); });
}

QJsonObject KVServerLegalModule::documents()
{
    const auto document = [](const QString& german, const QString& english, const QString& portuguese) {
        return QJsonObject{{QStringLiteral("de"), german},
                           {QStringLiteral("en"), english},
                           {QStringLiteral("pt"), portuguese}};
    };
    return QJsonObject{{QStringLiteral("terms_and_conditions"),
                        document(QStringLiteral("Nutzungsbedingungen des Testservers."),
                                 QStringLiteral("Terms and conditions of the test server."),
                                 QStringLiteral("Termos e condições do servidor de teste."))},
                       {QStringLiteral("privacy_policy"),
                        document(QStringLiteral("Datenschutzerklärung des Testservers."),
                                 QStringLiteral("Privacy policy of the test server."),
                                 QStringLiteral("Política de privacidade do servidor de teste."))},
                       {QStringLiteral("withdrawal_policy"),
                        document(QStringLiteral("Widerrufsbelehrung des Testservers."),
                                 QStringLiteral("Withdrawal policy of the test server."),
                                 QStringLiteral("Política de resolução do servidor de teste."))}};
}

int KVServerLegalModule::currentVersion()
{
    return m_server.store().setting(VersionSetting, QStringLiteral("1")).toInt();
}

int KVServerLegalModule::confirmedVersion(qint64 accountId)
{
    return m_server.store().setting(ConfirmedSetting + QString::number(accountId), QStringLiteral("0")).toInt();
}

KVLoopbackReply KVServerLegalModule::confirm(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const int version = currentVersion();
    m_server.store().setSetting(ConfirmedSetting + QString::number(call.account.id), QString::number(version));
    return json(QJsonDocument(QJsonObject{{VersionMember, version}}));
}

// Whether the account confirmed the current version; the documents come along.
KVLoopbackReply KVServerLegalModule::confirmationState(KVServerCall& call)
{
    KVLoopbackReply refusal;
    if (!KVServerAccountModule::ownsPath(call, &refusal))
        return refusal;
    const int version = currentVersion();
    QJsonObject state = documents();
    state.insert(QStringLiteral("confirmed"), confirmedVersion(call.account.id) >= version);
    state.insert(VersionMember, version);
    return json(QJsonDocument(state));
}

// {"version": n} makes n the current legal version: every account must confirm it anew.
KVLoopbackReply KVServerLegalModule::setVersion(KVServerCall& call)
{
    const int version = QJsonDocument::fromJson(call.body).object().value(QStringLiteral("version")).toInt();
    if (version < 1)
        return KVLoopbackReply::status(400);
    m_server.store().setSetting(VersionSetting, QString::number(version));
    return KVLoopbackReply::status(200);
}
