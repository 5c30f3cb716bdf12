/*
 * Searches the raw argument list for the program's options. One search, which stops at the first
 * argument containing the wanted text, serves the presence test, the option values and the server
 * address. The address found is then put to the URL policy, and the default address takes its
 * place when none was given or the policy refuses it.
 */
#include "KVStartupOptions.h"

#include <QStringList>
#include <QUrl>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVServerUrlPolicy.h"
#include "texts/app-startup.h"

const QString KVStartupOptions::OptionDisableScreenScale = QStringLiteral("--disable-screen-scale");
const QString KVStartupOptions::OptionVerbose = QStringLiteral("--verbose");
const QString KVStartupOptions::OptionNoDebugRedirect = QStringLiteral("--qdebug-no-redirect");
const QString KVStartupOptions::OptionDeleteUser = QStringLiteral("--deleteuser");
const QString KVStartupOptions::OptionRestConsole = QStringLiteral("--rest-console");
const QString KVStartupOptions::HttpPrefix = QStringLiteral("http://");
const QString KVStartupOptions::HttpsPrefix = QStringLiteral("https://");

void KVStartupOptions::startupParametersContain(const QString& parameter, int argc, char* argv[], int& index,
                                                QString* value)
{
    index = -1;
    for (int i = 0; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!argument.contains(parameter, Qt::CaseInsensitive))
            continue;
        index = i;
        // An argument without "=" yields itself whole: "--deleteuser=anna" gives "anna", but a
        // bare "--deleteuser" gives "--deleteuser".
        if (value)
            *value = argument.split(QLatin1Char('=')).last();
        return;
    }
}

bool KVStartupOptions::contains(const QString& parameter, int argc, char* argv[])
{
    int index = -1;
    startupParametersContain(parameter, argc, argv, index, nullptr);
    return index >= 0;
}

QString KVStartupOptions::serverBaseUrlFromArguments(int argc, char* argv[])
{
    const QString defaultUrl = KVLanguageText::ui(KVTextId::StartupDefaultServerBaseUrl);
    QString given = argumentContaining(HttpPrefix, argc, argv);
    const QString secure = argumentContaining(HttpsPrefix, argc, argv);
    // A null string means that no argument matched, so an https address wins over an http one
    // wherever the two stand on the command line.
    if (!secure.isNull())
        given = secure;
    given = given.trimmed();
    if (given.isEmpty())
        return defaultUrl;
    const QUrl url(given, QUrl::StrictMode);
    if (!given.startsWith(url.scheme() + QLatin1Char(':'), Qt::CaseInsensitive) || !KVServerUrlPolicy::isAcceptable(url)) {
        // RemoveUserInfo keeps a user name and password typed into the address out of the log.
        KVLogger::instance()->logWarning(
            QStringLiteral("The server address %1 of the command line is not used: only https addresses are "
                           "accepted, plain http for this computer only.")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo)));
        return defaultUrl;
    }
    return given;
}

QString KVStartupOptions::argumentContaining(const QString& parameter, int argc, char* argv[])
{
    int index = -1;
    startupParametersContain(parameter, argc, argv, index, nullptr);
    return index >= 0 ? QString::fromLocal8Bit(argv[index]) : QString();
}
