#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include "KVApplicationSettings.h"
#include "KVException.h"
#include "KVServerApplication.h"
#include "KVServerDemoContent.h"
#include "KVServerNewsModule.h"

namespace {
// The program's single-sign-on placeholder password, which every portal sign-in sends.
const char* const DefaultSingleSignOnPassword = "fixed-pwd";

QString programDatabaseVersion()
{
    try {
        return KVApplicationSettings::instance()->getGeneralDatabaseVersion();
    } catch (const KVException&) {
        return QString();
    }
}

// The demo account a newcomer signs in with on the portal, with lessons to
// learn and news to greet it. It has not confirmed the current legal
// documents, so that its first sign-in asks once, as a new account's does.
bool createDemoAccount(KVServerApplication& server)
{
    const QString email = QStringLiteral("demo@loopback.test");
    const QString password = QStringLiteral("demo");
    KVServerNewsModule::storeDemoNews(server.store());
    if (server.store().accountByEmail(email).isValid())
        return true;
    const qint64 accountId = server.store().createAccount(email, password, QStringLiteral("demo-registration"));
    if (accountId <= 0)
        return false;
    KVServerDemoContent::store(server.store(), accountId);
    return true;
}
}

// Prints the port as its first line and the control token as its second.
int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The loopback server on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("The data folder."), QStringLiteral("folder"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port; 0 takes a free one."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption certificate(QStringLiteral("certificate"), QStringLiteral("PEM certificate for HTTPS."),
                                         QStringLiteral("path"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("PEM key of the certificate."),
                                 QStringLiteral("path"));
    const QCommandLineOption databaseVersion(QStringLiteral("db-version"),
                                             QStringLiteral("The database version clients must send."),
                                             QStringLiteral("version"), programDatabaseVersion());
    const QCommandLineOption singleSignOnPassword(QStringLiteral("sso-password"),
                                                  QStringLiteral("The portal sign-in's placeholder password."),
                                                  QStringLiteral("password"),
                                                  QString::fromLatin1(DefaultSingleSignOnPassword));
    const QCommandLineOption demoAccount(QStringLiteral("demo-account"),
                                         QStringLiteral("Creates the account demo@loopback.test, password demo, its lessons and its news."));
    const QCommandLineOption logWholeBodies(QStringLiteral("log-whole-bodies"),
                                            QStringLiteral("The request log keeps every entry, and bodies above 1 MiB whole too."));
    parser.addOptions({data, port, certificate, key, databaseVersion, singleSignOnPassword, demoAccount, logWholeBodies});
    parser.process(application);
    QTextStream error(stderr);
    if (!parser.isSet(data)) {
        error << "The data folder is missing (--data).\n";
        return 2;
    }
    KVServerApplication::Options options;
    options.dataFolder = parser.value(data);
    options.port = static_cast<quint16>(parser.value(port).toUInt());
    options.certificatePath = parser.value(certificate);
    options.keyPath = parser.value(key);
    options.databaseVersion = parser.value(databaseVersion);
    options.singleSignOnPassword = parser.value(singleSignOnPassword);
    options.logWholeBodies = parser.isSet(logWholeBodies);

    KVServerApplication server(options);
    if (!server.start()) {
        error << "The server cannot start: " << server.errorText() << '\n';
        return 1;
    }
    if (parser.isSet(demoAccount) && !createDemoAccount(server)) {
        error << "The demo account cannot be created.\n";
        return 1;
    }
    QTextStream output(stdout);
    output << server.port() << '\n' << server.controlToken() << '\n';
    output.flush();
    return application.exec();
}
