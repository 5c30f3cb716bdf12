/*
 * Turns the command line into the server's options, starts the server and runs the event loop. The
 * order in main matters: the file mask is set first, the tie to the starting process comes before
 * the server, and port and token are printed only once the server has started and a requested demo
 * account exists. Numeric limits that cannot be used fall back to their defaults instead of
 * stopping the start. Exit code 2 means that the data folder is missing, 1 that a later or earlier
 * step of the start failed.
 */
#include <csignal>
#include <cstdio>
#include <limits>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Called while the options are being built, so an exception let through here would end the program
// even for --help. A failure gives a null string, which leaves --db-version without a default.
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
    // Stored on every start with the option, also when the account exists already; only the
    // account and its lessons are kept to the first time.
    KVServerNewsModule::storeDemoNews(server.store());
    // An account from an earlier run on the same data folder counts as success, and its lessons
    // are not stored a second time.
    if (server.store().accountByEmail(email).isValid())
        return true;
    const qint64 accountId = server.store().createAccount(email, password, QStringLiteral("demo-registration"));
    if (accountId <= 0)
        return false;
    KVServerDemoContent::store(server.store(), accountId);
    return true;
}

// The server ends with the process that started it, whichever way that ends;
// with --parent, also when that one ended before this line.
bool followParent(const QString& parent)
{
    // The signal must be asked for before the parent is compared. The other way round, a parent
    // ending between the two steps would go unnoticed: the comparison would have passed and no
    // signal would come.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Once the starting process has ended, this one has another parent, so the ids differ. Without
    // --parent there is nothing to compare and the answer is true.
    return parent.isEmpty() || getppid() == static_cast<pid_t>(parent.toLongLong());
}

// An option that takes a number, shown with the default it stands for when not given.
template <typename Number>
QCommandLineOption numberOption(const char* name, const char* description, const char* unit, Number defaultValue)
{
    // The default becomes text here and is parsed back by positiveNumber when the option is not
    // given, so both must be handed the same value.
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(description), QString::fromLatin1(unit),
                              QString::number(defaultValue));
}

// Anything but a whole number from 1 to the largest Number gives the default. For an int, "5000"
// gives 5000, while "0", "-5", "12x" and "3000000000" give the default.
template <typename Number>
Number positiveNumber(const QString& value, Number defaultValue)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    return ok && number > 0 && number <= std::numeric_limits<Number>::max() ? static_cast<Number>(number)
                                                                           : defaultValue;
}
}

// Prints the port as its first line and the control token as its second.
int main(int argc, char* argv[])
{
    // Its data, the store's passwords and the log, are for the owner alone.
    umask(S_IRWXG | S_IRWXO);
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
                                            QStringLiteral("The request log keeps every entry, and bodies above 1 MiB whole too (those with a password only with --log-credentials)."));
    const QCommandLineOption logCredentials(QStringLiteral("log-credentials"),
                                            QStringLiteral("The request logs keep credentials, cookies and bodies with a password; else values are masked and such bodies kept as sizes."));
    // One default-built set of limits feeds both the help texts and the fallbacks below, so the
    // two cannot drift apart.
    const KVLoopbackServer::Limits defaults;
    const QCommandLineOption headTimeout = numberOption("head-timeout", "Milliseconds for a request head to arrive whole.",
                                                        "ms", defaults.headTimeoutMilliseconds);
    const QCommandLineOption idleTimeout
        = numberOption("idle-timeout", "Milliseconds a connection may stay still between or in requests.", "ms",
                       defaults.idleTimeoutMilliseconds);
    // Has no default text, because the bound depends on the open-file limit at run time. Not
    // given, its value is empty and becomes 0 below, which asks for that computed bound.
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"),
                                            QStringLiteral("Open connections at most; by default below the open-file limit."),
                                            QStringLiteral("count"));
    const QCommandLineOption maxBodyBytes = numberOption(
        "max-body-bytes", "Request body bytes all connections hold together.", "bytes", defaults.maxBufferedBodyBytes);
    const QCommandLineOption maxConnectionBodyBytes
        = numberOption("max-connection-body-bytes", "Request body bytes one connection holds at most.", "bytes",
                       defaults.maxConnectionBodyBytes);
    const QCommandLineOption minBodyRate
        = numberOption("min-body-rate", "Bytes per second a request body brings at least, over each idle time-out.",
                       "bytes", defaults.minBodyBytesPerSecond);
    const QCommandLineOption maxHeldReplyBytes
        = numberOption("max-held-reply-bytes", "Answer bytes all connections hold for clients that do not take them.",
                       "bytes", defaults.maxHeldReplyBytes);
    const QCommandLineOption maxLogBytes
        = numberOption("max-log-bytes", "The size at which server.log moves aside to server.log.1.", "bytes",
                       KVServerLogFile::DefaultMaxBytes);
    const QCommandLineOption parent(QStringLiteral("parent"),
                                    QStringLiteral("The process id of the starting process; the server ends with it."),
                                    QStringLiteral("pid"));
    parser.addOptions({data, port, certificate, key, databaseVersion, singleSignOnPassword, demoAccount, logWholeBodies,
                       logCredentials, headTimeout, idleTimeout, maxConnections, maxBodyBytes, maxConnectionBodyBytes,
                       minBodyRate, maxHeldReplyBytes, maxLogBytes, parent});
    // Ends the program itself on --help or an unknown option, so the code below sees only options
    // it has declared.
    parser.process(application);
    QTextStream error(stderr);
    // Checked before the server is built: if the starting process is already gone, its end will
    // send no signal and nothing would stop this server.
    if (!followParent(parser.value(parent))) {
        error << "The starting process has ended.\n";
        return 1;
    }
    if (!parser.isSet(data)) {
        error << "The data folder is missing (--data).\n";
        return 2;
    }
    KVServerApplication::Options options;
    options.dataFolder = parser.value(data);
    // Text that is not a number reads as 0 and so takes a free port.
    options.port = static_cast<quint16>(parser.value(port).toUInt());
    options.certificatePath = parser.value(certificate);
    options.keyPath = parser.value(key);
    options.databaseVersion = parser.value(databaseVersion);
    options.singleSignOnPassword = parser.value(singleSignOnPassword);
    options.logWholeBodies = parser.isSet(logWholeBodies);
    options.logCredentials = parser.isSet(logCredentials);
    // The type of the default decides the range: int for the times and the connection count, 64
    // bits for the byte limits.
    options.limits.headTimeoutMilliseconds = positiveNumber(parser.value(headTimeout), defaults.headTimeoutMilliseconds);
    options.limits.idleTimeoutMilliseconds = positiveNumber(parser.value(idleTimeout), defaults.idleTimeoutMilliseconds);
    options.limits.maxConnections = positiveNumber(parser.value(maxConnections), 0);
    options.limits.maxBufferedBodyBytes = positiveNumber(parser.value(maxBodyBytes), defaults.maxBufferedBodyBytes);
    options.limits.maxConnectionBodyBytes =
        positiveNumber(parser.value(maxConnectionBodyBytes), defaults.maxConnectionBodyBytes);
    options.limits.minBodyBytesPerSecond = positiveNumber(parser.value(minBodyRate), defaults.minBodyBytesPerSecond);
    options.limits.maxHeldReplyBytes = positiveNumber(parser.value(maxHeldReplyBytes), defaults.maxHeldReplyBytes);
    options.maxLogBytes = positiveNumber(parser.value(maxLogBytes), KVServerLogFile::DefaultMaxBytes);

    KVServerApplication server(options);
    if (!server.start()) {
        error << "The server cannot start: " << server.errorText() << '\n';
        return 1;
    }
    // Runs on the started server, since it writes through the server's store. A failure ends the
    // program before the port is printed, so the starting process does not take it for ready.
    if (parser.isSet(demoAccount) && !createDemoAccount(server)) {
        error << "The demo account cannot be created.\n";
        return 1;
    }
    QTextStream output(stdout);
    output << server.port() << '\n' << server.controlToken() << '\n';
    // The event loop returns only at the end, so without the flush the two lines could sit in the
    // buffer while the starting process waits for them.
    output.flush();
    return application.exec();
}
