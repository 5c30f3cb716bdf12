#pragma once

#include <memory>

#include <QString>

class QApplication;
class QTranslator;
class QObject;
class KVLoginMainView;
class KVMainView;
class SingleApplication;

// The start-up sequence of the program, its checks and its shut-down. Every
// check that fails shows a message and ends the process with its exit code.
class KVStartup
{
public:
    // The whole program: checks, windows, event loop and shut-down.
    static int run(int& argc, char* argv[]);

    static void tightenUserFiles();
    static void handleStartupParameterScale(int argc, char* argv[]);
    // Before the application object: the graphics driver keeps no shader
    // cache unless the user's environment sets one up.
    static void keepDriverShaderCacheOff();
    static void handleStartupParameters(int argc, char* argv[]);
    static void loadApplicationStylesheet(QApplication& application);
    static void InitializeTranslator(QApplication& application, QTranslator& translator);
    static bool sanityCheck();
    static void initializeSystemInformation();
    static void checkForRunningInstancesOfKalvorin(SingleApplication& application);
    static void initializeKalvorinLanguageSystem();
    static void checkIfAppStartsFromVolume();
    static bool startsFromVolume(const QString& folder);
    static void checkForProgramUpdates(bool exitAfterStart);

    // The server address taken from the command line, else the default one.
    // Kept here for the server client.
    static QString serverBaseUrl();

    // A start-up message: the program's message box without parent window.
    static void showStartupMessage(const QString& title, const QString& text);

    static const QString VolumesPrefix;
    static const QString ApplicationBundleName;

    // The connections between the login window and the main window.
    static void wireWindows(KVLoginMainView& loginView, KVMainView& mainView);
    // Developer builds: what shows the REST test console after every sign-in; else null.
    static std::unique_ptr<QObject> restConsoleLauncher(KVLoginMainView& loginView);

private:
    static void shutDown();

    static QString m_serverBaseUrl;
};
