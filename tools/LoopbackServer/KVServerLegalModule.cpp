/*
 * Answers one GET route with fixed texts built afresh for each call; no account, store or other
 * server state is involved.
 */
#include "KVServerLegalModule.h"

#include <QJsonObject>

void KVServerLegalModule::registerCalls(KVServerCallTable& table)
{
    // Registered as Unchecked, unlike the routes that need an account, and the lambda captures
    // nothing because documents() is static.
    table.add("GET", QStringLiteral("/User/LegalDocuments"), KVServerCallTable::Unchecked,
              [](KVServerCall&) { return json(QJsonDocument(documents())); });
}

QJsonObject KVServerLegalModule::documents()
{
    // Each language is a parameter of its own, so adding one makes the compiler ask for its text
    // in every document. The order is German, English, Portuguese; swapped arguments would compile
    // unnoticed.
    const auto document = [](const QString& german, const QString& english, const QString& portuguese) {
        return QJsonObject{{QStringLiteral("de"), german},
                           {QStringLiteral("en"), english},
                           {QStringLiteral("pt"), portuguese}};
    };
    return QJsonObject{
        {QStringLiteral("terms_and_conditions"),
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
