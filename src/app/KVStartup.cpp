/*
 * Takes the program from the command line to the event loop and back out again. run() holds the
 * order: environment and attributes before the application object, then the checks and settings,
 * then the two windows, and last the clean-up. A check that fails shows a message and ends the
 * process through KVProcessEnd, which does not return, so the steps after it can rely on its
 * result. The login and main windows are joined by signals in wireWindows() before the sign-on
 * starts.
 */
#include "KVStartup.h"

#include <memory>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTranslator>

#include "KVAccountDeletion.h"
#include "KVApplicationName.h"
#include "KVCopyPasteService.h"
#include "KVDialogPresenter.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVFirstPaintCall.h"
#include "KVHtmlProcessor.h"
#include "KVInputDialog.h"
#include "KVInstallerHandOver.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVLoginMainView.h"
#include "KVMainView.h"
#include "KVMediaStoreFiles.h"
#include "KVPrivateFiles.h"
#include "KVProcessEnd.h"
#include "KVProxyStyle.h"
#ifdef KV_DEVELOPER_BUILD
#include "KVRestConsoleLauncher.h"
#endif
#include "KVRegistryDAOAccessor.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVStartupOptions.h"
#include "KVSystemInformation.h"
#include "KVTrayIcon.h"
#include "SingleApplication.h"
#include "texts/app-startup.h"
#include "texts/widgets.h"

const QString KVStartup::VolumesPrefix = QStringLiteral("/Volumes");
const QString KVStartup::ApplicationBundleName = QStringLiteral("Oskerra-Raduzereri.app");
QString KVStartup::m_serverBaseUrl;

int KVStartup::run(int& argc, char* argv[])
{
    // First of all, so that it comes before the steps below that may create files.
    KVPrivateFiles::restrictNewFiles();
    // Qt reads the scale factor and the high-DPI attributes while the application object is made,
    // so they must be set before it.
    handleStartupParameterScale(argc, argv);
    keepDriverShaderCacheOff();
    // Qt Multimedia, which plays the videos here, needs no set-up before the
    // application object exists; the web views need shared contexts.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SingleApplication application(argc, argv, KVApplicationName, KVSettingsService::userDataFolderPath());
    KVMediaStoreFiles::setSingleInstanceLockHeld(application.holdsLock());
    KVHtmlProcessor::instance();
    KVCopyPasteService::instance();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
    // QApplication takes ownership of the style and deletes it.
    QApplication::setStyle(new KVProxyStyle());
    // installTranslator() does not take ownership, so the translator lives here until run()
    // returns.
    QTranslator translator;
    InitializeTranslator(application, translator);
    if (!sanityCheck())
        KVProcessEnd::now(1);
    // Must come before serverBaseUrl() is read below, because it sets the address; with the option
    // to delete a user the run can end here.
    handleStartupParameters(argc, argv);
    // The REST client takes the address over once it exists.
    KVServerUrlProvider::instance()->setBaseUrl(serverBaseUrl());
    loadApplicationStylesheet(application);
    initializeSystemInformation();
    tightenUserFiles();
    checkForRunningInstancesOfKalvorin(application);
    initializeKalvorinLanguageSystem();
    KVSettingsService::moveClearPasswordToPrivateStore();
    // A start from a volume ends here, before a pending package is handed to the installer.
    checkIfAppStartsFromVolume();
    checkForProgramUpdates(true);

    KVLogger::instance()->logNotice(QStringLiteral("Initializing User Interface"));
    // The inner block makes the windows go before the deferred deletes below are sent and before
    // the application object ends.
    int exitCode = 0;
    {
        KVLoginMainView loginView(nullptr);
        // Empty until startWindows fills it, so that the login window can be painted before the
        // main window is made.
        std::optional<KVMainView> mainView;
        // Made after the windows, so it goes before them.
        std::unique_ptr<QObject> restConsole;
        const bool withRestConsole = KVStartupOptions::contains(KVStartupOptions::OptionRestConsole, argc, argv);
        const bool autoLogin = KVSettingsService::getAutologin();
        // The windows are captured by reference, so the call must run while this block lasts; the
        // two flags are copied.
        const auto startWindows = [&loginView, &mainView, &restConsole, withRestConsole, autoLogin] {
            mainView.emplace(nullptr);
            // Connected before the sign-on starts, so that no signal between the windows is lost.
            wireWindows(loginView, *mainView);
            if (withRestConsole)
                restConsole = restConsoleLauncher(loginView);
            loginView.startSSOController(autoLogin);
            mainView->updaterUi().slotStartLoaderLater();
        };
        // The main window and the portal's web engine take long to make: a login
        // window that the user sees comes first.
        if (autoLogin) {
            startWindows();
        } else {
            // Registered before show(), so that the first paint can't come too early.
            KVFirstPaintCall::after(loginView, startWindows);
            loginView.show();
        }
        exitCode = QApplication::exec();
        // Runs before the windows are destroyed, which happens at the end of this block: REST
        // console first, then main window, then login window.
        shutDown();
    }
    // What the windows handed to deleteLater goes now, web pages among them:
    // the web engine ends the default profile cleanly, and writes its
    // cookies, only when no page is left as the application object ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exitCode;
}

// Profiles made by an earlier version, or under another umask, become the
// user's alone as well.
void KVStartup::tightenUserFiles()
{
    KVPrivateFiles::tighten(KVSettingsService::userDataFolderPath());
    // The settings stores name the application, which places the settings file.
    KVRegistryDAOAccessor::instance();
    const QFileInfo settings(QSettings().fileName());
    // The organisation's folder holds our settings alone; a shared one is not ours to change.
    const bool ownFolder = settings.dir().dirName() == QCoreApplication::organizationName();
    // With the organisation Org, settings in Org/App.conf have the whole Org folder tightened; in
    // a folder of another name just the file is.
    KVPrivateFiles::tighten(ownFolder ? settings.absolutePath() : settings.filePath());
}

void KVStartup::handleStartupParameterScale(int argc, char* argv[])
{
    if (KVStartupOptions::contains(KVStartupOptions::OptionDisableScreenScale, argc, argv))
        return;
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

// The software driver writes its shader cache in the home folder's cache
// through a mapped file: on a full disk the first web view drawn ends the
// program with a bus error. Compiling the shaders anew costs about a sixth
// of a second at the first web view a run draws.
void KVStartup::keepDriverShaderCacheOff()
{
    // The switch and the folder, and their older names, which the driver still reads.
    for (const char* usersChoice :
         {"MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE", "MESA_GLSL_CACHE_DIR"}) {
        // A variable that is set but empty counts too: any one of the four leaves the driver as
        // the user set it.
        if (qEnvironmentVariableIsSet(usersChoice))
            return;
    }
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
}

void KVStartup::handleStartupParameters(int argc, char* argv[])
{
    KVLogger* logger = KVLogger::instance();
    if (KVStartupOptions::contains(KVStartupOptions::OptionVerbose, argc, argv)) {
        logger->setLogLevel(KVLogger::Information);
        logger->logNotice(QStringLiteral("I18N Log level is now set to information"));
    }
    if (!KVStartupOptions::contains(KVStartupOptions::OptionNoDebugRedirect, argc, argv))
        KVLogger::redirectDebugOutput();
    m_serverBaseUrl = KVStartupOptions::serverBaseUrlFromArguments(argc, argv);
    int index = -1;
    QString userName;
    // index starts at -1 and must be set by this call for the deletion to be tried at all.
    KVStartupOptions::startupParametersContain(KVStartupOptions::OptionDeleteUser, argc, argv, index, &userName);
    // Ends with code 0 only when the deletion reports success; otherwise the start goes on.
    if (index >= 0 && KVAccountDeletion::deleteUserFromRegistry(userName, showStartupMessage))
        KVProcessEnd::now(0);
}

void KVStartup::loadApplicationStylesheet(QApplication& application)
{
    KVLogger::instance()->logNotice(QStringLiteral("Loading application Stylesheet"));
    QFile styleSheet(KVLanguageText::sys(KVTextId::StartupApplicationStylesheet));
    // A style sheet that can't be opened gives an empty text: the program then starts without one
    // and shows no error.
    const QByteArray text = styleSheet.open(QIODevice::ReadOnly) ? styleSheet.readAll() : QByteArray();
    application.setStyleSheet(QString::fromUtf8(text));
}

// With the German locale, load() tries qt_de_DE.qm before the more general qt_de.qm in Qt's
// translations folder.
void KVStartup::InitializeTranslator(QApplication& application, QTranslator& translator)
{
    KVLogger::instance()->logNotice(QStringLiteral("Installing Translator on Application"));
    // Qt's own texts (the standard buttons) in the program language, whatever the machine's locale.
    if (!translator.load(KVSettingsService::programLocale(), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        KVLogger::instance()->logWarning(QStringLiteral("Qt's translation for the program language is missing."));
    // Installed even when loading failed; the translator is then empty and Qt's own texts stay in
    // English.
    application.installTranslator(&translator);
}

bool KVStartup::sanityCheck()
{
    const QStringList present = QDir(QCoreApplication::applicationDirPath()).entryList();
    for (const QString& required : {KVInstallerHandOver::InstallerProgramName}) {
        if (present.contains(required, Qt::CaseSensitive))
            continue;
        const QString message = KVLanguageText::ui(KVTextId::StartupInstallerMissing).arg(KVApplicationName);
        KVLogger::instance()->logError(message);
        showStartupMessage(KVLanguageText::ui(KVTextId::StartupInstallerMissingTitle), message);
        return false;
    }
    return true;
}

void KVStartup::initializeSystemInformation()
{
    // Covers the creation of the information object as well as its getters: a KVException from any
    // of them ends the start with code 1 after the message.
    try {
        KVSystemInformation* systemInformation = KVSystemInformation::instance();
        KVLogger::instance()->logWarning(QStringLiteral("Kalvorin 2 %1, %2")
                                             .arg(systemInformation->getProgramVersionString())
                                             .arg(systemInformation->getProgramVersion()));
    } catch (const KVException& exception) {
        QMessageBox box(QMessageBox::Critical, KVLanguageText::sys(KVTextId::StartupSystemInformationFailedTitle),
                        QString::fromUtf8(exception.what()), QMessageBox::Ok);
        KVDialogPresenter::active()->present(box);
        KVProcessEnd::now(1);
    }
}

void KVStartup::checkForRunningInstancesOfKalvorin(SingleApplication& application)
{
    if (!application.isRunning())
        return;
    showStartupMessage(KVLanguageText::ui(KVTextId::StartupWarningTitle),
                       KVLanguageText::ui(KVTextId::StartupSecondInstance).arg(KVApplicationName));
    KVProcessEnd::now(1);
}

void KVStartup::initializeKalvorinLanguageSystem()
{
    KVLogger::instance()->logNotice(QStringLiteral("Initializing Kalvorin Language System"));
    try {
        const QString language = KVSettingsService::getProgramLanguage();
        // getProgramLanguage() returns the default language, DE, so both outcomes set DE. The call
        // below still matters, as it also sets Qt's default locale.
        const bool known = !language.isEmpty() && KVSettingsService::getAvailableProgramLanguages().contains(language);
        KVSettingsService::setProgramLanguage(known ? language : KVSettingsService::DefaultLanguage);
    } catch (const KVException&) {
        showStartupMessage(KVLanguageText::sys(KVTextId::StartupLanguageFailedTitle),
                           KVLanguageText::sys(KVTextId::StartupLanguageFailed).arg(KVSettingsService::DefaultLanguage));
        KVSettingsService::setProgramLanguage(KVSettingsService::DefaultLanguage);
    }
}

void KVStartup::checkIfAppStartsFromVolume()
{
    if (!startsFromVolume(QCoreApplication::applicationDirPath()))
        return;
    showStartupMessage(KVLanguageText::ui(KVTextId::StartupWarningTitle),
                       KVLanguageText::ui(KVTextId::StartupFromVolume).arg(KVApplicationName, ApplicationBundleName));
    KVProcessEnd::now(1);
}

bool KVStartup::startsFromVolume(const QString& folder)
{
    // /Volumes/Disk/App.app/Contents/MacOS counts as a start from a volume,
    // /Applications/App.app/Contents/MacOS does not.
    return folder.startsWith(VolumesPrefix, Qt::CaseSensitive);
}

void KVStartup::checkForProgramUpdates(bool exitAfterStart)
{
    const bool started =
        KVInstallerHandOver::handOverPendingPackage(QStringLiteral("Starting Update-PKG at: "), exitAfterStart);
    // When nothing was started, the start-up goes on. With exitAfterStart false it goes on even
    // after the hand-over.
    if (started && exitAfterStart)
        KVProcessEnd::now(0);
}

QString KVStartup::serverBaseUrl()
{
    return m_serverBaseUrl;
}

void KVStartup::showStartupMessage(const QString& title, const QString& text)
{
    // No parent is given, as the start-up checks run before a window exists. The account deletion
    // also gets this method, as its way to show messages.
    KVInputDialog::showMessage(nullptr, title, text, KVLanguageText::ui(KVTextId::DialogOkText), KVErrorObj());
}

// The string form of connect() is checked at run time only: after a signal or slot is renamed this
// still compiles, but the connection fails with just a warning.
void KVStartup::wireWindows(KVLoginMainView& loginView, KVMainView& mainView)
{
    QObject::connect(&loginView, SIGNAL(signalMinimize()), &mainView, SLOT(showMinimized()));
    QObject::connect(&loginView, SIGNAL(signalRestore()), &mainView, SLOT(showNormal()));
    QObject::connect(&loginView, SIGNAL(signalMaximize()), &mainView, SLOT(showMaximized()));
    // Signing in shows the main window and hides the login window; signing out hides the main
    // window and leaves the rest to doLogout().
    QObject::connect(&loginView, SIGNAL(signalUserSignedIn()), &mainView, SLOT(show()));
    QObject::connect(&loginView, SIGNAL(signalUserSignedIn()), &loginView, SLOT(hide()));
    QObject::connect(&loginView, SIGNAL(signalDoFirstimeSync()), &mainView, SLOT(slotStartSync()));
    QObject::connect(&mainView, SIGNAL(signalUserSignedOut()), &mainView, SLOT(hide()));
    QObject::connect(&mainView, SIGNAL(signalUserSignedOut()), &loginView, SLOT(doLogout()));
    QObject::connect(&mainView, SIGNAL(signalReAuthSSO()), &loginView, SLOT(reauthSSO()));
    QObject::connect(&loginView, SIGNAL(signalStartSyncFromSSOController()), &mainView, SLOT(slotStartSync()));
    QObject::connect(&loginView, SIGNAL(signalDoLoginFromSSOController()), &loginView,
                     SLOT(slotOnPushButtonLoginClicked()));
    QObject::connect(&loginView, SIGNAL(signalDoAutoLoginFromSSOController()), &loginView, SLOT(doAutologin()));
}

// The caller owns the result, which is null outside developer builds; the option then has no
// effect beyond a log entry.
std::unique_ptr<QObject> KVStartup::restConsoleLauncher(KVLoginMainView& loginView)
{
#ifdef KV_DEVELOPER_BUILD
    return std::make_unique<KVRestConsoleLauncher>(&loginView);
#else
    Q_UNUSED(loginView)
    KVLogger::instance()->logWarning(QStringLiteral("The REST console exists in developer builds only."));
    return nullptr;
#endif
}

void KVStartup::shutDown()
{
    if (QSystemTrayIcon* trayIcon = KVTrayIcon::instance()->kalvorinTrayIcon())
        trayIcon->hide();
    KVLogger::stopRedirectingDebugOutput();
    // run() made these two before the windows; KVProcessEnd::now() destroys the same pair on the
    // early ways out.
    KVHtmlProcessor::destroy();
    KVCopyPasteService::destroy();
}
