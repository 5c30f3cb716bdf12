/*
 * Runs the start-up of the real program in child processes and judges it by exit code, standard
 * output, log text and the files it leaves behind. This executable also serves as the child:
 * runProgram takes a script of dialog answers, then passes the remaining arguments to
 * KVStartup::run, and reports what it sees as lines on standard output. The tests start such a
 * child through startChild, or the installed program through start, and mostly poll the log until
 * the user interface is reached. Two groups of rows skip the processes and call the argument
 * parsers directly. Around each test, init resets settings and data, and cleanup ends the
 * processes before the temporary folder they use is removed.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <QCryptographicHash>
#include <QDirIterator>
#include <QNetworkCookie>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWebEngineView>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileModes.h"
#include "KVLanguageText.h"
#include "KVLogMessages.h"
#include "KVLogger.h"
#include "KVLoopbackServerProcess.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVStaleSegment.h"
#include "KVStartup.h"
#include "KVStartupOptions.h"
#include "KVTestMain.h"
#include "KVUserService.h"
#include "SingleApplication.h"
#include "texts/app-startup.h"

namespace {
// The account that the deletion rows create; the rows with another name ask for an account that
// does not exist.
const QString Anna = QStringLiteral("anna@example.org");
// Log text that marks a start as having passed every early exit. Tests wait for it to appear, or
// require a count of 0 where the program must end before its windows.
const QString UiReached = QStringLiteral("Initializing User Interface");
const QString PortalDrawn = QStringLiteral("portal drawn");
// Everything between the bar and the line's end is the value, so a test can match prefix, value
// and newline together.
const QString DriverCacheSwitch = QStringLiteral("driver shader cache|");
// The names by which the graphics driver's shader cache is switched or placed.
const QStringList DriverCacheVariables{"MESA_SHADER_CACHE_DISABLE", "MESA_SHADER_CACHE_DIR", "MESA_GLSL_CACHE_DISABLE",
                                       "MESA_GLSL_CACHE_DIR"};

// Standard output is a pipe under test and would be buffered in blocks, so each line is flushed:
// the parent can then read it while the child runs, and it is not lost when the child is killed.
void printLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

// The program's own boxes name their title and text labels; Qt's text prompt
// has its window title and one label. A box with a text field adds a line
// "field|" with the field's echo mode and the standard buttons it shows.
void printDialog(QDialog& dialog)
{
    // A missing label gives an empty text, so the printed line keeps its three parts whatever box
    // is shown.
    auto text = [&dialog](const char* name) {
        auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    auto* prompt = qobject_cast<QInputDialog*>(&dialog);
    const QString title = prompt ? prompt->windowTitle() : text("title");
    // Boxes without a filled "label" fall back to "qt_msgbox_label", the object name that Qt gives
    // the text of a QMessageBox.
    const QString message = prompt ? prompt->labelText()
                                    : (text("label").isEmpty() ? text("qt_msgbox_label") : text("label"));
    printLine("dialog|" + title + '|' + message);
    if (!prompt)
        return;
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QStringList shown;
    // The button box returns null for a standard button it does not hold. isVisibleTo asks whether
    // the button would show together with the dialog, so the answer does not depend on the dialog
    // being on screen already.
    const auto showsButton = [&dialog, buttons](QDialogButtonBox::StandardButton which) {
        return buttons && buttons->button(which) && buttons->button(which)->isVisibleTo(&dialog);
    };
    if (showsButton(QDialogButtonBox::Ok))
        shown << QStringLiteral("ok");
    if (showsButton(QDialogButtonBox::Cancel))
        shown << QStringLiteral("cancel");
    // Any echo mode other than Password is reported as plain. A password prompt with both buttons
    // gives "field|password|ok cancel".
    const bool password = prompt->textEchoMode() == QLineEdit::Password;
    printLine("field|" + QString::fromLatin1(password ? "password" : "plain") + '|' + shown.join(' '));
}

// A dialog that is not Qt's text prompt must hold a line edit named "text"; a script may give a
// text only for dialogs that meet this.
void typeIntoField(QDialog& dialog, const QString& text)
{
    if (auto* prompt = qobject_cast<QInputDialog*>(&dialog))
        prompt->setTextValue(text);
    else
        dialog.findChild<QLineEdit*>(QStringLiteral("text"))->setText(text);
}

// As the portal leaves it after a sign-in with automatic sign-in ticked.
QNetworkCookie portalCookie()
{
    QNetworkCookie cookie(QByteArrayLiteral("KVSSO"), QByteArrayLiteral("session-of-anna"));
    cookie.setDomain(QStringLiteral("portal.example.org"));
    cookie.setPath(QStringLiteral("/"));
    // The expiry date makes this a persistent cookie. Without it the web engine would treat it as
    // a session cookie and not keep it on disk, where the test looks for it.
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    return cookie;
}

// Once the portal is set up, its cookie arrives and the user quits at once.
void quitRightAfterThePortalCookie()
{
    // Runs while the application object is being made, before any window exists, so it can only
    // leave a timer behind that looks for the portal once events are processed. The application
    // object owns the timer.
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, watch, [watch] {
        const QWidgetList widgets = QApplication::allWidgets();
        const bool portalReady = std::any_of(widgets.cbegin(), widgets.cend(), [](QWidget* widget) {
            return widget->objectName() == QLatin1String("webview_sso");
        });
        // While the portal is missing or a modal box is waiting for its answer, this round is
        // passed over and the next one looks again.
        if (!portalReady || QApplication::activeModalWidget())
            return;
        // Stopped first, so that the handler is connected and the cookie set only once.
        watch->stop();
        QWebEngineCookieStore* store = QWebEngineProfile::defaultProfile()->cookieStore();
        // Connected before setCookie, which works asynchronously, so the signal cannot be missed.
        // Cookies with other names are ignored, and the quit waits for the next turn of the event
        // loop, so it does not run inside the store's own signal.
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, qApp, [](const QNetworkCookie& cookie) {
            if (cookie.name() == portalCookie().name())
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        });
        store->setCookie(portalCookie(), QUrl(QStringLiteral("https://portal.example.org/")));
    });
    watch->start(3000);
}

// What the driver's shader cache switch is as the application object is made.
void printDriverCacheSwitch()
{
    const char* const name = "MESA_SHADER_CACHE_DISABLE";
    // A variable that is set but empty prints an empty value, which stays distinct from "unset".
    printLine(DriverCacheSwitch + (qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QStringLiteral("unset")));
}

// A picture counts as drawn as soon as one pixel differs from the top left one; a view still
// filled with a single colour does not count.
bool showsSomething(const QImage& picture)
{
    // A null picture has no pixel at 0, 0, so this check must come before the first read.
    if (picture.isNull())
        return false;
    const QRgb first = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

// The user presses the portal's button; once the portal's page is drawn, the
// program ends.
void signInUntilThePortalIsDrawn()
{
    // One timer serves both steps, since button and portal appear at times that are not known
    // here: each round presses the button if it can be pressed, then looks at the portal.
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, watch, [watch] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("pushButtonSSOLogin"));
            // The button is pressed again in each round in which it is still visible and enabled,
            // so the handler behind it may be called more than once.
            if (button && button->isVisible() && button->isEnabled())
                button->click();
            const bool isPortal = window->objectName() == QLatin1String("webview_sso") && window->isVisible();
            // The web view is looked up only inside a visible portal window; otherwise the null
            // pointer skips the drawing check below.
            auto* view = isPortal ? window->findChild<QWebEngineView*>() : nullptr;
            // grab renders the view into a picture of its own, so the check works on what the view
            // draws and not on a copy of the screen.
            if (view && showsSomething(view->grab().toImage())) {
                watch->stop();
                printLine(PortalDrawn);
                // exit only asks the event loop to end, so the loop over the windows is left by
                // hand; otherwise a later window could still be clicked or the line printed twice.
                QCoreApplication::exit(0);
                return;
            }
        }
    });
    watch->start(200);
}

// The child: the program itself, with its dialogs answered by the script.
// "--child [--answer=BUTTON[:TEXT]]... [--quit-after-portal-cookie] [--print-driver-cache-switch]
//  [--sign-in-until-portal-drawn] -- PROGRAM ARGUMENTS"
int runProgram(int argc, char* argv[])
{
    // Lives in this frame until KVStartup::run has returned, so the scripted answers are there for
    // every dialog of the run.
    KVScriptedDialogPresenter presenter;
    // Without a "--" the program gets no arguments of its own, as the copying loop below then
    // starts at argc.
    int programStart = argc;
    // Index 0 is the executable and index 1 the "--child" switch, so the script begins at 2.
    for (int i = 2; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--")) {
            programStart = i + 1;
            break;
        }
        // The three hooks are only registered here. Qt calls them while the application object is
        // constructed, when qApp can already own their timers.
        if (argument == QLatin1String("--quit-after-portal-cookie"))
            qAddPreRoutine(quitRightAfterThePortalCookie);
        if (argument == QLatin1String("--print-driver-cache-switch"))
            qAddPreRoutine(printDriverCacheSwitch);
        if (argument == QLatin1String("--sign-in-until-portal-drawn"))
            qAddPreRoutine(signInUntilThePortalIsDrawn);
        if (argument.startsWith(QLatin1String("--answer="))) {
            // The 9 characters of "--answer=" are cut off and the rest is split at colons:
            // "ok:Geheim-1" presses ok after typing Geheim-1, and "yes" presses yes without
            // typing. A text that itself holds a colon would be cut at it.
            const QStringList answer = argument.mid(9).split(QLatin1Char(':'));
            // The dialog is printed before the text is typed, so the output shows it as the
            // program put it up. The list is captured by value because the callback runs after
            // this loop has ended.
            presenter.answer(answer.first(), [answer](QDialog& dialog) {
                printDialog(dialog);
                if (answer.size() > 1)
                    typeIntoField(dialog, answer.at(1));
            });
        }
    }
    // The settings of the parent test are in its test-mode folder.
    QStandardPaths::setTestModeEnabled(true);
    // Builds the argument list the program would have got if started directly: the executable's
    // path, then what follows "--". For "--child --answer=yes -- --deleteuser=a" that leaves two
    // arguments.
    std::vector<char*> programArguments{argv[0]};
    for (int i = programStart; i < argc; ++i)
        programArguments.push_back(argv[i]);
    // The list ends with a null pointer as in a normal main; the count below leaves it out.
    programArguments.push_back(nullptr);
    int programArgc = static_cast<int>(programArguments.size()) - 1;
    return KVStartup::run(programArgc, programArguments.data());
}

// Owns the characters that argumentVector points to, so the result must be kept in a variable for
// as long as the pointers are used.
std::vector<QByteArray> argumentBytes(const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    return bytes;
}

// The pointers lead into the given arrays, which is why they come by reference: they become
// invalid when that vector is changed or destroyed. No null pointer is added at the end, so
// callers must pass the size along.
std::vector<char*> argumentVector(std::vector<QByteArray>& bytes)
{
    std::vector<char*> vector;
    for (QByteArray& argument : bytes)
        vector.push_back(argument.data());
    return vector;
}
}

class TestKVStartup : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every test function, and for a function with data
    // around every single row, so rows do not inherit processes or settings from each other.
    void init();
    void cleanup();
    void optionFinder_data();
    void optionFinder();
    void serverAddressFromTheCommandLine_data();
    void serverAddressFromTheCommandLine();
    void startFromAMountedVolume_data();
    void startFromAMountedVolume();
    void missingInstallerEndsWithCode1();
    void pendingPackageIsHandedToTheInstaller();
    void secondInstanceEndsWithCode1();
    void programsOfTwoHomesRunSideBySide();
    void instanceLeftBySigkillDoesNotBlockTheNextStart();
    void deleteUserFromTheCommandLine_data();
    void deleteUserFromTheCommandLine();
    void clearPasswordMovesToThePrivateStoreAtStartUp();
    void singleSignOnStartsWithAndWithoutAutoLogin_data();
    void singleSignOnStartsWithAndWithoutAutoLogin();
    void userFilesAreTheUsersAlone_data();
    void userFilesAreTheUsersAlone();
    void portalCookieOutlivesAQuickQuit();
    void driverShaderCacheStaysOffUnlessTheUserSetsIt_data();
    void driverShaderCacheStaysOffUnlessTheUserSetsIt();
    void portalIsDrawnWithTheHomeDiskFull();

private:
    // In this test's home, or in the given one with settings of its own; with
    // the environment variables given as NAME=VALUE.
    QProcess* start(const QString& program, const QStringList& arguments, const QString& home = QString(),
                    const QStringList& variables = QStringList());
    // Runs this very executable as the child unless another path is given; an empty home keeps the
    // one of the test.
    QProcess* startChild(const QStringList& script, const QStringList& programArguments,
                         const QString& program = QCoreApplication::applicationFilePath(),
                         const QString& home = QString(), const QStringList& variables = QStringList());
    // Where the program's settings lie in a home of its own.
    static QString settingsFileIn(const QString& home);
    static QString programPath();
    static QString dataFolder(const QString& home = QDir::homePath());
    QString otherHome() const;
    static int countInLog(const KVLogMessages& log, const QString& text);

    // Serves as TMPDIR for every started process and holds the second home, so it has to exist
    // until all of them have ended.
    std::unique_ptr<QTemporaryDir> m_pTemporaryFolder;
    // Owns the processes from start on. Tests hold plain pointers and must not delete them.
    QList<QProcess*> m_processes;
};

void TestKVStartup::init()
{
    // A private temporary folder keeps the instance guard apart from other programs.
    m_pTemporaryFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pTemporaryFolder->isValid());
    QSettings settings;
    settings.clear();
    // A database was opened on this computer before: no upgrade explanation.
    settings.setValue(QStringLiteral("pomel"), 1);
    // The settings are read by another process, so they must be in the file before the program
    // starts.
    settings.sync();
    // A package left here by an earlier test would make the next start hand over to the installer
    // and end, instead of reaching the user interface.
    QFile::remove(dataFolder() + "/Update.pkg");
    QDir(dataFolder() + "/Profiles").removeRecursively();
}

// The order matters: processes first, because they hold the segments, then the segments, whose
// release needs the folder's path, and the folder last.
void TestKVStartup::cleanup()
{
    for (QProcess* process : qAsConst(m_processes)) {
        process->kill();
        // kill only sends the signal; waiting makes sure the process has gone before its segment
        // is released.
        process->waitForFinished(30000);
    }
    qDeleteAll(m_processes);
    m_processes.clear();
    // The segment's key is made from the data folder, so each home has a segment of its own, and
    // both are released even if the test used only one.
    for (const QString& folder : {dataFolder(), dataFolder(otherHome())})
        KVStaleSegment::release(SingleApplication::segmentKey(QStringLiteral("Oskerra-Raduzereri"), folder),
                                m_pTemporaryFolder->path());
    m_pTemporaryFolder.reset();
}

QProcess* TestKVStartup::start(const QString& program, const QStringList& arguments, const QString& home,
                               const QStringList& variables)
{
    auto* process = new QProcess;
    // Listed before it is started: a failing check returns from the test at once, and cleanup must
    // still find the process.
    m_processes.append(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_pTemporaryFolder->path());
    // The XDG folders are set along with HOME, because values inherited from the test's
    // environment would otherwise win and lead back to the first home.
    if (!home.isEmpty()) {
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    }
    // The exit codes are under test here, not Qt's warnings about the headless platform.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    // The driver's shader cache is the program's choice here, not the test machine's.
    for (const QString& name : DriverCacheVariables)
        environment.remove(name);
    // Applied last, so a test can set again what was just removed. The name ends at the first
    // equals sign and the value keeps any later ones: "A=b=c" sets A to "b=c".
    for (const QString& variable : variables)
        environment.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    process->setProcessEnvironment(environment);
    // Returns without waiting; if the program cannot be started, it is the caller's wait that
    // fails.
    process->start(program, arguments);
    return process;
}

QProcess* TestKVStartup::startChild(const QStringList& script, const QStringList& programArguments,
                                    const QString& program, const QString& home, const QStringList& variables)
{
    // The first "--" separates the script from the program's own arguments, and runProgram stops
    // reading the script there. Options meant for the program must therefore come after it.
    return start(program, QStringList{"--child"} + script + QStringList{"--"} + programArguments, home, variables);
}

// The settings lie where this test's own lie, relative to the home folder,
// once the stores have named the application.
QString TestKVStartup::settingsFileIn(const QString& home)
{
    KVRegistryDAOAccessor::instance();
    // With a home of /home/u and settings in /home/u/.config/K/A.conf, a home of /tmp/x gives
    // /tmp/x/.config/K/A.conf. This holds as long as the settings file lies below the home folder.
    return home + QLatin1Char('/') + QDir::home().relativeFilePath(QSettings().fileName());
}

// The program is expected beside the test's executable. It answers no dialogs by script, so the
// tests use it for starts in which no box needs an answer.
QString TestKVStartup::programPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Oskerra-Raduzereri");
}

QString TestKVStartup::dataFolder(const QString& home)
{
    return home + QStringLiteral("/.Oskerra-Raduzereri");
}

QString TestKVStartup::otherHome() const
{
    // Only names the folder; a test that uses it creates it, and it disappears with the temporary
    // folder.
    return m_pTemporaryFolder->filePath(QStringLiteral("other home"));
}

int TestKVStartup::countInLog(const KVLogMessages& log, const QString& text)
{
    // Counts occurrences across the text, so two starts that both reach the user interface give 2.
    return log.text().count(text);
}

void TestKVStartup::optionFinder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    const QStringList verbose{"/opt/program", "--verbose"};
    // An option without an equals sign yields the whole argument as its value, spelled as it was
    // given.
    QTest::newRow("present") << verbose << "--verbose" << 1 << "--verbose";
    QTest::newRow("other case") << QStringList{"/opt/program", "--VERBOSE"} << "--verbose" << 1 << "--VERBOSE";
    QTest::newRow("inside an argument") << QStringList{"/opt/program", "x--verbose-y"} << "--verbose" << 1
                                        << "x--verbose-y";
    // An absent option gives index -1 and leaves the caller's value as it was.
    QTest::newRow("absent") << verbose << "--qdebug-no-redirect" << -1 << "unchanged";
    QTest::newRow("first match") << QStringList{"/opt/program", "--deleteuser=a", "--deleteuser=b"}
                                 << "--deleteuser" << 1 << "a";
    QTest::newRow("value after the last equals sign")
        << QStringList{"/opt/program", "--deleteuser=x=anna@example.org"} << "--deleteuser" << 1
        << "anna@example.org";
    QTest::newRow("empty value") << QStringList{"/opt/program", "--deleteuser="} << "--deleteuser" << 1 << "";
    // The search includes index 0, the program's own path, so a caller that looks for a common
    // piece of text can find it there.
    QTest::newRow("program path counts") << QStringList{"/opt/http://program"} << "http://" << 0
                                         << "/opt/http://program";
}

void TestKVStartup::optionFinder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QFETCH(int, index);
    QFETCH(QString, value);
    std::vector<QByteArray> bytes = argumentBytes(arguments);
    std::vector<char*> argv = argumentVector(bytes);
    // Neither start value is a possible result of a search in these rows: 99 must be overwritten
    // even when nothing is found, while "unchanged" must survive in just that case.
    int foundIndex = 99;
    QString foundValue = QStringLiteral("unchanged");
    KVStartupOptions::startupParametersContain(option, static_cast<int>(argv.size()), argv.data(), foundIndex,
                                               &foundValue);
    QCOMPARE(foundIndex, index);
    QCOMPARE(foundValue, value);
    // The value is optional: with a null pointer the search must still work and report the same
    // index.
    KVStartupOptions::startupParametersContain(option, static_cast<int>(argv.size()), argv.data(), foundIndex,
                                               nullptr);
    QCOMPARE(foundIndex, index);
}

void TestKVStartup::serverAddressFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    const QString defaultUrl = KVLanguageText::ui(KVTextId::StartupDefaultServerBaseUrl);
    QTest::newRow("none") << QStringList{"/opt/program"} << defaultUrl;
    QTest::newRow("https") << QStringList{"/opt/program", "https://server.example/rest/"}
                           << "https://server.example/rest/";
    // Blanks around the address are removed and the scheme is recognised in any case, but the
    // spelling of the address is kept.
    QTest::newRow("https in capitals, trimmed") << QStringList{"/opt/program", "  HTTPS://Server.example/rest/ "}
                                                << "HTTPS://Server.example/rest/";
    // The scheme decides before the position: the https address is taken although the http one
    // comes first.
    QTest::newRow("https wins over http") << QStringList{"/opt/program", "http://127.0.0.1:8080/", "https://s.example/"}
                                          << "https://s.example/";
    QTest::newRow("http to this computer") << QStringList{"/opt/program", "http://127.0.0.1:8080/rest/"}
                                           << "http://127.0.0.1:8080/rest/";
    QTest::newRow("http to localhost") << QStringList{"/opt/program", "http://localhost:8080/"}
                                       << "http://localhost:8080/";
    // Plain http is accepted only for this computer, as in the two rows above; for any other host
    // the default address is used.
    QTest::newRow("http elsewhere") << QStringList{"/opt/program", "http://server.example/rest/"} << defaultUrl;
    QTest::newRow("program path with http") << QStringList{"/opt/http://127.0.0.1/program"} << defaultUrl;
    // An address counts only if the argument begins with it, blanks aside, so one inside an option
    // is not taken as the server.
    QTest::newRow("option holding an address") << QStringList{"/opt/program", "--server=https://s.example/"}
                                               << defaultUrl;
    QTest::newRow("blanks only") << QStringList{"/opt/program", "   "} << defaultUrl;
}

void TestKVStartup::serverAddressFromTheCommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    std::vector<QByteArray> bytes = argumentBytes(arguments);
    std::vector<char*> argv = argumentVector(bytes);
    QCOMPARE(KVStartupOptions::serverBaseUrlFromArguments(static_cast<int>(argv.size()), argv.data()), expected);
}

void TestKVStartup::startFromAMountedVolume_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("fromVolume");
    QTest::newRow("volume") << "/Volumes/Installer/Oskerra-Raduzereri.app/Contents/MacOS" << true;
    // The comparison respects case and holds only at the start of the path, so neither "/volumes"
    // nor "/home/Volumes" counts as a mounted volume.
    QTest::newRow("other case") << "/volumes/Installer" << false;
    QTest::newRow("deeper") << "/home/Volumes/program" << false;
    QTest::newRow("installed") << "/usr/lib/oskerra-raduzereri" << false;
}

void TestKVStartup::startFromAMountedVolume()
{
    QFETCH(QString, folder);
    QFETCH(bool, fromVolume);
    QCOMPARE(KVStartup::startsFromVolume(folder), fromVolume);
}

void TestKVStartup::missingInstallerEndsWithCode1()
{
    // A copy of this program in a folder without the installer.
    const QString folder = m_pTemporaryFolder->filePath("bin");
    QVERIFY(QDir().mkpath(folder));
    const QString copy = folder + "/program";
    // QFile::copy takes the permissions along, so the copy can be executed. The child's
    // application folder is then the new one, where no installer lies.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess* program = startChild({"--answer=yes"}, {}, copy);
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 1);
    const QString output = QString::fromUtf8(program->readAllStandardOutput());
    // The title is matched with the bars on both sides, so a longer title that merely contains it
    // does not pass.
    QVERIFY2(output.contains("dialog|" + KVLanguageText::ui(KVTextId::StartupInstallerMissingTitle) + "|"),
             qPrintable(output));
}

void TestKVStartup::pendingPackageIsHandedToTheInstaller()
{
    QVERIFY(QDir().mkpath(dataFolder()));
    // The content is no real package; its length of 1234 bytes is what the installer's record is
    // compared with below.
    QFile package(dataFolder() + "/Update.pkg");
    QVERIFY(package.open(QIODevice::WriteOnly));
    package.write(QByteArray(1234, 'p'));
    package.close();
    const KVLogMessages log;
    QProcess* program = start(programPath(), {});
    QVERIFY(program->waitForFinished(60000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // The program must end before it builds its windows, as the installer is about to replace it.
    QCOMPARE(countInLog(log, UiReached), 0);
    QVERIFY(log.messages().contains("Updater started, exiting Kalvorin Application."));
    // The installer is a process of its own and may still be working after the program has ended,
    // so the package's removal is polled. Only then is its record read.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(dataFolder() + "/Update.pkg"), 30000);
    QFile record(dataFolder() + "/UpdateInstaller.log");
    QVERIFY(record.open(QIODevice::ReadOnly));
    QVERIFY(record.readAll().contains("(1234 bytes, SHA-256 "));
}

void TestKVStartup::secondInstanceEndsWithCode1()
{
    const KVLogMessages log;
    QProcess* first = start(programPath(), {});
    // The first instance must be fully up before the second starts; otherwise it would be open
    // which of the two holds the guard.
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 1, 60000);
    QProcess* second = startChild({"--answer=yes"}, {});
    QVERIFY2(second->waitForFinished(60000), second->readAllStandardError().constData());
    QCOMPARE(second->exitCode(), 1);
    const QString output = QString::fromUtf8(second->readAllStandardOutput());
    QVERIFY2(output.contains(KVLanguageText::ui(KVTextId::StartupSecondInstance).arg("Oskerra-Raduzereri")),
             qPrintable(output));
    // The count stays at 1, so the second instance ended before its windows, and the first one
    // runs on undisturbed.
    QCOMPARE(countInLog(log, UiReached), 1);
    QCOMPARE(first->state(), QProcess::Running);
}

// Another account of the computer, or a test with a home of its own, while the
// program runs.
void TestKVStartup::programsOfTwoHomesRunSideBySide()
{
    const KVLogMessages log;
    QProcess* first = start(programPath(), {});
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 1, 60000);
    QVERIFY(QDir().mkpath(otherHome()));
    // The settings prepared by init belong to the test's own home, so a start in the new home may
    // put up a box, which the scripted answer closes.
    QProcess* other = startChild({"--answer=yes"}, {}, QCoreApplication::applicationFilePath(), otherHome());
    const QString otherLog = dataFolder(otherHome()) + QLatin1Char('/') + KVLogger::LogFileName;
    // The other home has its own log file, which the log object above does not cover. It is opened
    // afresh at each poll, since it may not exist at first and grows later.
    const auto otherReachedTheUi = [&otherLog] {
        QFile log(otherLog);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(UiReached.toUtf8());
    };
    QTRY_VERIFY_WITH_TIMEOUT(otherReachedTheUi(), 60000);
    QCOMPARE(other->state(), QProcess::Running);
    QCOMPARE(first->state(), QProcess::Running);
    const QString secondInstance = KVLanguageText::ui(KVTextId::StartupSecondInstance).arg("Oskerra-Raduzereri");
    // Reaching the user interface is not enough: the message about a second instance must not have
    // been shown on the way either.
    QVERIFY(!QString::fromUtf8(other->readAllStandardOutput()).contains(secondInstance));
}

// The next start comes at once, while the system may still count the killed
// holder's attachment to the segment.
void TestKVStartup::instanceLeftBySigkillDoesNotBlockTheNextStart()
{
    const KVLogMessages log;
    QProcess* crashed = start(programPath(), {});
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 1, 60000);
    // On Unix this is SIGKILL, which leaves the program no chance to release its segment.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(30000));
    QProcess* next = start(programPath(), {});
    // The log already holds one mark from the killed instance, so the second one proves that the
    // next start got through.
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 2, 60000);
    QCOMPARE(next->state(), QProcess::Running);
}

void TestKVStartup::deleteUserFromTheCommandLine_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QString>("messageTitle");
    // True only where the account is really deleted and the program ends with code 0; in the other
    // rows it must go on to its user interface.
    QTest::addColumn<bool>("ends");
    // The first answer fills in the password prompt, the second confirms a box with a yes button.
    const QStringList rightPassword{"--answer=ok:Geheim-1", "--answer=yes"};
    const QString done = KVLanguageText::sys(KVTextId::DeletionDoneTitle);
    const QString refused = KVLanguageText::sys(KVTextId::DeletionWrongPasswordTitle);
    QTest::newRow("confirmed") << "--deleteuser=" + Anna << true << rightPassword << done << true;
    QTest::newRow("name after the last equals sign") << "--DELETEUSER=x=" + Anna << true << rightPassword << done
                                                     << true;
    // An unknown account, a wrong password and an unconfirmed account all lead to the same
    // refusal, so the message does not tell which of them applied.
    QTest::newRow("unknown account") << "--deleteuser=bert@example.org" << true << rightPassword << refused << false;
    QTest::newRow("wrong password") << "--deleteuser=" + Anna << true << QStringList{"--answer=ok:falsch", "--answer=yes"}
                                    << refused << false;
    QTest::newRow("unconfirmed account") << "--deleteuser=" + Anna << false << rightPassword << refused << false;
    // After a cancel no further box is expected, so the title to look for is that of the password
    // prompt itself.
    QTest::newRow("cancelled") << "--deleteuser=" + Anna << true << QStringList{"--answer=cancel"}
                               << KVLanguageText::sys(KVTextId::DeletionPasswordTitle) << false;
}

void TestKVStartup::deleteUserFromTheCommandLine()
{
    QFETCH(QString, option);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, script);
    QFETCH(QString, messageTitle);
    QFETCH(bool, ends);
    KVUserService::createUser(Anna, QStringLiteral("Geheim-1"));
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(confirmed));
    // The child works on the same database from another process, so this one gives up its
    // connection first.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    // Asked for while the account is still listed; the path is needed after the program may have
    // removed the name from the settings.
    const QString databasePath = KVSettingsService::getUserPath(Anna);

    const KVLogMessages log;
    QProcess* program = startChild(script, {option});
    if (ends) {
        QVERIFY(program->waitForFinished(60000));
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(countInLog(log, UiReached), 0);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 1, 60000);
        // Ended, so that everything it printed has arrived.
        program->kill();
        QVERIFY(program->waitForFinished(30000));
    }
    const QStringList output = QString::fromUtf8(program->readAllStandardOutput()).split('\n');
    QCOMPARE(output.first(), "dialog|" + KVLanguageText::sys(KVTextId::DeletionPasswordTitle) + "|"
                                 + KVLanguageText::sys(KVTextId::DeletionPasswordLabel).arg(option.split('=').last()));
    QCOMPARE(output.at(1), QStringLiteral("field|password|ok cancel"));
    QVERIFY2(output.filter("dialog|" + messageTitle + "|").size() >= 1, qPrintable(output.join('\n')));
    // The child changed the settings in its own process; syncing brings its changes into this one
    // before the names are read.
    QSettings().sync();
    QCOMPARE(KVSettingsService::getUserNames().contains(Anna), !ends);
    // Deleting the account takes its name out of the settings but leaves the database file in
    // place, in every row.
    QVERIFY(QFile::exists(databasePath));
    // The typed password must not turn up in the log, whether the deletion succeeds or is refused.
    QVERIFY(!log.text().contains("Geheim-1"));
}

void TestKVStartup::clearPasswordMovesToThePrivateStoreAtStartUp()
{
    // As an older version left it: the digest in clear, automatic sign-in off.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("altes Passwort", QCryptographicHash::Md5));
    KVSystemRegistryDAO* publicStore = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    KVSystemRegistryDAO* privateStore = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
    QVERIFY(publicStore->writeToSystemRegistry(KVSettingsService::TagAutologin, false));
    QVERIFY(publicStore->writeToSystemRegistry(KVSettingsService::TagPasswordMd5, digest));
    const KVLogMessages log;
    // The returned pointer is not needed: the log shows the progress, and cleanup ends the
    // process.
    startChild({}, {});
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, UiReached), 1, 60000);
    QSettings settings;
    settings.sync();
    // Both halves of the move are checked: the clear entry is gone from the settings, and the
    // private store returns the same digest under its new tag.
    QVERIFY(!settings.contains(KVSettingsService::TagPasswordMd5));
    QCOMPARE(privateStore->readFromSystemRegistry(KVSettingsService::TagPasswordDigest, QVariant()).toByteArray(),
             digest.toLatin1());
}

void TestKVStartup::singleSignOnStartsWithAndWithoutAutoLogin_data()
{
    QTest::addColumn<bool>("autoLogin");
    QTest::newRow("login window shown first") << false;
    QTest::newRow("automatic sign-in, no window") << true;
}

// The controller sets up the portal's web profile, which logs its folders.
void TestKVStartup::singleSignOnStartsWithAndWithoutAutoLogin()
{
    QFETCH(bool, autoLogin);
    KVSettingsService::setAutologin(autoLogin);
    const KVLogMessages log;
    startChild({}, {});
    // The single sign-on part logs this after the windows are under way, so waiting for it covers
    // the user interface as well, which the next check counts without waiting.
    QTRY_COMPARE_WITH_TIMEOUT(countInLog(log, QStringLiteral("cookiePath=")), 1, 60000);
    QCOMPARE(countInLog(log, UiReached), 1);
}

void TestKVStartup::userFilesAreTheUsersAlone_data()
{
    QTest::addColumn<bool>("earlierProfile");
    QTest::newRow("first start") << false;
    QTest::newRow("profile left by an earlier start") << true;
}

void TestKVStartup::userFilesAreTheUsersAlone()
{
    QFETCH(bool, earlierProfile);
    const QString home = otherHome();
    const QString data = dataFolder(home);
    const QString settingsFile = settingsFileIn(home);
    const QString settingsFolder = QFileInfo(settingsFile).absolutePath();
    // Creates only the parent of the settings folder. In the first-start row the program has to
    // make the folder itself, and with it the right permissions.
    QVERIFY(QDir().mkpath(QFileInfo(settingsFolder).absolutePath()));
    // A file of the user's elsewhere that a link in the data folder points to.
    const QString outside = m_pTemporaryFolder->filePath(QStringLiteral("geteilt.txt"));
    QProcess* program = nullptr;
    {
        // With this mask new files get mode 0644, readable by others. The child is started inside
        // the same block and inherits the mask, so private files can only come from the program's
        // own doing.
        const KVFileModes::Umask usual(022);
        QFile shared(outside);
        QVERIFY(shared.open(QIODevice::WriteOnly) && shared.write("geteilt") > 0);
        shared.close();
        if (earlierProfile) {
            for (const QString& file : {data + QStringLiteral("/Profiles/3f0c.bdb"), data + QStringLiteral("/Media/film.mp4"),
                                        data + QLatin1Char('/') + KVLogger::LogFileName, settingsFile}) {
                QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
                QFile earlier(file);
                QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("x") == 1);
            }
            // Changing the mode through a link would change the file it points to, which lies
            // outside the data folder and must keep its 0644.
            QVERIFY(QFile::link(outside, data + QStringLiteral("/Media/verweis.txt")));
            // Confirms the starting point: the earlier files really are readable by others, so
            // finding them private later is the program's work.
            QCOMPARE(KVFileModes::of(data + QStringLiteral("/Profiles/3f0c.bdb")), 0644);
        }
        program = startChild({"--answer=yes"}, {}, QCoreApplication::applicationFilePath(), home);
    }
    const QString logFile = data + QLatin1Char('/') + KVLogger::LogFileName;
    const auto reachedTheUi = [&logFile] {
        QFile log(logFile);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(UiReached.toUtf8());
    };
    QTRY_VERIFY_WITH_TIMEOUT(reachedTheUi(), 60000);
    QCOMPARE(program->state(), QProcess::Running);
    QVERIFY(QFileInfo::exists(settingsFile));
    // The helper lists what is open to others, so an empty list means that the whole folder is
    // private, including files from the earlier profile.
    QCOMPARE(KVFileModes::notPrivate(data), QStringList());
    QCOMPARE(KVFileModes::notPrivate(settingsFolder), QStringList());
    QCOMPARE(KVFileModes::of(outside), 0644);
}

// The web engine writes its cookies in the background: the program releases
// the portal and lets the web profile end cleanly before it ends itself.
void TestKVStartup::portalCookieOutlivesAQuickQuit()
{
    QProcess* program = startChild({"--quit-after-portal-cookie"}, {});
    // The program quits by itself through the hook, so the end is awaited instead of forced;
    // killing it would cut off the writing under test.
    QVERIFY(program->waitForFinished(90000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    // The web engine's own words for a page or profile left at its end; the
    // log no longer takes Qt's messages then.
    const QString errors = QString::fromUtf8(program->readAllStandardError());
    QVERIFY2(!errors.contains(QStringLiteral("still not deleted")), qPrintable(errors));
    QVERIFY2(!errors.contains(QStringLiteral("leaked")), qPrintable(errors));
    // The web engine picks the folder layout below the data folder, so its cookie file is searched
    // for by name at any depth.
    QDirIterator found(dataFolder(), {QStringLiteral("Cookies")}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(found.hasNext());
    QProcess sqlite;
    // Needs the sqlite3 command line tool on the test machine. The program has ended by now, so it
    // no longer holds the database open.
    sqlite.start(QStringLiteral("sqlite3"), {found.next(), QStringLiteral("SELECT name FROM cookies;")});
    QVERIFY(sqlite.waitForFinished(30000));
    // The whole output must be this one name: a missing cookie or any further one fails the test.
    QCOMPARE(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("KVSSO"));
}

void TestKVStartup::driverShaderCacheStaysOffUnlessTheUserSetsIt_data()
{
    QTest::addColumn<QString>("usersVariable");
    QTest::addColumn<QString>("seen");
    // With none of the variables set, the program switches the cache off itself and the child sees
    // "true".
    QTest::newRow("nothing set") << QString() << "true";
    QTest::newRow("cache switched on") << "MESA_SHADER_CACHE_DISABLE=false" << "false";
    QTest::newRow("cache switched off") << "MESA_SHADER_CACHE_DISABLE=1" << "1";
    // Placing the cache, or using one of the older names, also counts as the user's choice, so the
    // program leaves the newer switch unset.
    QTest::newRow("cache folder chosen") << "MESA_SHADER_CACHE_DIR=/var/cache/shaders" << "unset";
    QTest::newRow("older switch") << "MESA_GLSL_CACHE_DISABLE=false" << "unset";
    QTest::newRow("older folder") << "MESA_GLSL_CACHE_DIR=/var/cache/shaders" << "unset";
}

// Set before the application object exists, which brings the driver up.
void TestKVStartup::driverShaderCacheStaysOffUnlessTheUserSetsIt()
{
    QFETCH(QString, usersVariable);
    QFETCH(QString, seen);
    QProcess* program = startChild({"--print-driver-cache-switch"}, {}, QCoreApplication::applicationFilePath(),
                                   QString(), usersVariable.isEmpty() ? QStringList() : QStringList{usersVariable});
    QString output;
    // Reading takes the bytes out of the pipe, so they are gathered across the polls. The wait
    // also stops when the child has ended, so a failed start is reported at once and not after a
    // minute.
    QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program->readAllStandardOutput())).contains(DriverCacheSwitch)
                                 || program->state() == QProcess::NotRunning,
                             60000);
    // The newline ends the value, so "1" cannot be matched by a longer value that begins with it.
    QVERIFY2(output.contains(DriverCacheSwitch + seen + QLatin1Char('\n')), qPrintable(output));
}

// The graphics driver's shader cache lies in the home folder's cache and is
// written through a mapped file, which a full disk turns into a bus error as
// the portal is first drawn. The row needs a window system and the driver's
// own drawing (not the software scene graph): it runs under a virtual X server.
void TestKVStartup::portalIsDrawnWithTheHomeDiskFull()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the driver draws the web view only under a window system");
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    const QString home = otherHome();
    QVERIFY(QDir().mkpath(home));
    // Mounted over the home folder before anything is written there, so the settings and all the
    // program's files share its small space.
    KVSmallDisk disk(home, QStringLiteral("2m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    {
        // Opened by path and format because the file belongs to the other home. The block ends the
        // object, and with it its writing, before the disk is filled.
        QSettings settings(settingsFileIn(home), QSettings::IniFormat);
        settings.setValue(QStringLiteral("pomel"), 1);
        settings.setValue(QStringLiteral("SSOPortalBaseUrl"), server.baseUrl() + QStringLiteral("portal/"));
        settings.sync();
        // Proves that the settings reached the disk while there was still room; without them the
        // child would not know the portal's address.
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    // Must follow the settings, for which there would be no space left afterwards.
    QVERIFY(disk.fill());
    QProcess* program =
        startChild({"--sign-in-until-portal-drawn"}, {server.baseUrl()}, QCoreApplication::applicationFilePath(), home);
    QVERIFY(program->waitForFinished(120000));
    const QString output = QString::fromUtf8(program->readAllStandardOutput());
    // Checked before the output and the exit code, so that a child killed by a signal is reported
    // as such, along with its own error output.
    QVERIFY2(program->exitStatus() == QProcess::NormalExit,
             qPrintable(QStringLiteral("ended by a signal:\n") + QString::fromUtf8(program->readAllStandardError())));
    QVERIFY2(output.contains(PortalDrawn), qPrintable(output));
    QCOMPARE(program->exitCode(), 0);
}

// The child role depends on this entry point, which takes runProgram beside the test class:
// startChild calls the same executable with "--child" as its first argument.
KV_TEST_MAIN_WITH_CHILD(TestKVStartup, runProgram)
#include "tst_kvstartup.moc"
