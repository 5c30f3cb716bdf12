#pragma once

#include <QString>

// The command line of the program: an option is present when any argument
// contains its text, in any case; its value is the text after the last "=".
class KVStartupOptions
{
public:
    // index: the first matching argument, -1 when none matches (value is then
    // left as it is). value may be null.
    static void startupParametersContain(const QString& parameter, int argc, char* argv[], int& index,
                                         QString* value);
    static bool contains(const QString& parameter, int argc, char* argv[]);

    // The server address given on the command line, else the default one.
    // Credentials go to that address, so only https is taken (plain http for
    // this computer only, where the test servers run).
    static QString serverBaseUrlFromArguments(int argc, char* argv[]);

    static const QString OptionDisableScreenScale;
    static const QString OptionVerbose;
    static const QString OptionNoDebugRedirect;
    static const QString OptionDeleteUser;
    // Developer builds: the REST test console opens after sign-in.
    static const QString OptionRestConsole;
    static const QString HttpPrefix;
    static const QString HttpsPrefix;

private:
    static QString argumentContaining(const QString& parameter, int argc, char* argv[]);
};
