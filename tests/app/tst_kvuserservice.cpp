/*
 * Runs account creation, sign-in, password change, account deletion, media settlement and the
 * re-key of the database against real database files and a real settings store. Tests work on the
 * one database of KVDAOService, so they close it before signing in again; the next sign-in then
 * has to open the file with the key of the stored registration id. Results are compared as
 * exception codes, where -1 means that nothing was thrown. Two situations need a process of their
 * own, a computer without identity and a kill in mid re-key, and for these the executable starts
 * itself again with "--child". init() and cleanup() clear settings, profiles and media between
 * tests, because nearly all of them use the same account name.
 */
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "KVCategory.h"
#include "KVFileCard.h"
#include "KVMedia.h"
#include "KVMediaService.h"
#include "KVMediaStoreFiles.h"
#include "KVMultipleChoiceOption.h"
#include "KVScriptedFileDialogPresenter.h"
#include "KVSyncedTypes.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVException.h"
#include "KVExceptionCode.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVLogMessages.h"
#include "KVRegistryDAOAccessor.h"
#include "KVRegistryWriteGroup.h"
#include "KVSettingsService.h"
#include "KVSmallDisk.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "KVUserSettingsService.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString Password = QStringLiteral("Geheim-1");
// Differs from the placeholder id of an account created without a server id, so adopting it really
// changes the key of the database.
const QString ServerRegistrationId = QStringLiteral("server-registration-7");
// Counts all cards of the account, including the two that createAnnaWithCards() stores; the
// filling loop therefore starts at 2 and adds 398.
const int KilledAccountCards = 400;

// Called by the test process and by the re-key child alike: the database key depends on the
// identity of the computer, so both must present the same one or the child could not open the file
// its parent made.
void installFixedIdentity()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    // Has to follow the installation, so that the id is taken from the identity just put in place.
    KVRegistryDAOAccessor::instance()->reloadSysId();
}

// The child of the re-key kill rows: signs Anna in and gives her database the
// key of the server's registration id, inside a write group of the settings
// as the sign-in steps do when its fourth argument is "grouped"; after the
// step its third argument names it says so and waits to be killed.
int adoptUntilKilled(int argc, char* argv[])
{
    // argv[1] is "--child" and argv[2] is "adopt"; childMain() has checked that argv[3] exists. It
    // holds the step as the number of its enum value.
    const int killedAfter = QByteArray(argv[3]).toInt();
    // The fourth argument is optional here. Any other word, such as the "alone" that the test
    // passes, means no write group.
    const bool grouped = argc > 4 && qstrcmp(argv[4], "grouped") == 0;
    QApplication application(argc, argv);
    // Comes before anything asks for a standard path, so that the child uses Qt's test locations
    // and not those of the real user.
    QStandardPaths::setTestModeEnabled(true);
    installFixedIdentity();
    KVUser user;
    KVUserService::loadUser(user, Anna, Password);
    // Installed after the sign-in, so that nothing loadUser() does can stop the child; only the
    // adoption below is observed.
    KVUserService::setRegistrationIdStepObserver([killedAfter](KVUserService::RegistrationIdStep step) {
        if (int(step) != killedAfter)
            return;
        std::printf("step reached\n");
        // Standard output is a pipe here and therefore buffered. Without the flush the line would
        // stay in this process, and the parent would wait for it until its timeout.
        std::fflush(stdout);
        // Never returns, which holds the adoption exactly at this step: no later step, destructor
        // or end of the write group runs before the kill.
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    });
    // When present, the group spans the whole adoption, so a kill inside a step also strikes while
    // the group is still open.
    std::unique_ptr<KVRegistryWriteGroup> settings(grouped ? new KVRegistryWriteGroup : nullptr);
    KVUserService::adoptRegistrationId(Anna, ServerRegistrationId);
    settings.reset();
    // Reached only if the named step never came. The parent then misses "step reached" and shows
    // this text in its failure message.
    std::printf("adoption ended\n");
    return 0;
}

// The child: creates an account while this computer has no identity, so that
// no key for its database can be made. Prints the code and what is left.
int createWithoutIdentity(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    // Both values are empty and both reads report Missing, so neither of the two can serve as a
    // substitute for the other.
    KVSystemInformation::instance()->installPlatformIdentity(std::make_unique<KVFixedPlatformIdentity>(
        QString(), QString(), KVPlatformIdentity::ReadResult::Missing, KVPlatformIdentity::ReadResult::Missing));
    const int code = kvErrorCodeOf([] { KVUserService::createUser(Anna, Password); });
    // The last user is printed at the very end: when it is empty, the trimmed line ends in
    // "lastuser=", which is what the parent looks for.
    std::printf("code=%d profiles=%d lastuser=%s\n", code, int(KVSettingsService::getUserNames().size()),
                qPrintable(KVSettingsService::getLastUser()));
    return 0;
}

// Chooses the child's role. "--child adopt 1 grouped" gives argc 5 and goes to the re-key child; a
// bare "--child" gives argc 2 and creates the account. Requiring argc > 3 guarantees the step
// number that adoptUntilKilled() reads without a check.
int childMain(int argc, char* argv[])
{
    if (argc > 3 && qstrcmp(argv[2], "adopt") == 0)
        return adoptUntilKilled(argc, argv);
    return createWithoutIdentity(argc, argv);
}

// Sets the parent only as a foreign key, not as QObject parent; linking the objects is the work of
// the method under test. The caller takes over the new lesson.
KVLesson* lesson(int id, int parentId)
{
    auto* created = new KVLesson();
    created->setID(id);
    created->setParentlessonForeignkey(parentId);
    return created;
}

// Keeps the order of the list, so comparisons with its result check the order of the lessons as
// well as their presence.
QList<int> ids(const QList<KVLesson*>& lessons)
{
    QList<int> result;
    for (const KVLesson* each : lessons)
        result << each->getID();
    return result;
}
}

// Qt Test runs the private slots: initTestCase() once, a slot ending in _data before the test it
// feeds, and init() and cleanup() around each data row. The helpers further down are not slots, so
// they do not run as tests.
class TestKVUserService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newAccountIsRegisteredAndUnconfirmed();
    void newAccountTakesTheServersRegistrationId();
    void signInFailsWithTheCodeOfTheFirstFailingCheck_data();
    void signInFailsWithTheCodeOfTheFirstFailingCheck();
    void signInLoadsTheCategories();
    void signInWithTheStoredDigest();
    void failingCreationIsLoudAndLeavesNoProfile();
    void validateUsername_data();
    void validateUsername();
    void validatePassword();
    void deleteUserKeepsOrRemovesProfileAndFile();
    void userSettingsLiveInTheProfile();
    void sublessonsHangUnderTheirParents();
    void controllerSignsInWithPasswordOrStoredDigest_data();
    void controllerSignsInWithPasswordOrStoredDigest();
    void autologinPasswordIsStoredPrivately();
    void overriddenPasswordSignsIn_data();
    void overriddenPasswordSignsIn();
    void signInSettlesCardMediaNoStoredTextNames_data();
    void signInSettlesCardMediaNoStoredTextNames();
    void signInWithoutTheLockSettlesNothing();
    void leftoverStaysWhenItsRowCannotBeLookedUp();
    void killedRekeyLeavesADatabaseThatOpens_data();
    void killedRekeyLeavesADatabaseThatOpens();
    void rekeyOnAFullDiskKeepsTheOldKeyUntilThereIsRoom_data();
    void rekeyOnAFullDiskKeepsTheOldKeyUntilThereIsRoom();

private:
    void createConfirmedAnna(bool confirmed = true);
    // Anna's open database with a choice card whose question and option name
    // a picture each, and a second card whose question names a sound.
    void createAnnaWithCards();
    // Stores a medium of the kind named in the table of the settlement test
    // and returns its name.
    QString addMedium(const QString& kind);
    QString mediaPath(const QString& name) const;
    int mediaRows(const QString& name) const;
    // Signs Anna in again and counts the cards her database reads.
    int cardsAfterSignIn();

    // Both cards are filled by createAnnaWithCards(). They stay alive because addMedium() needs
    // their database ids, and cleanup() releases them before the database is closed.
    std::unique_ptr<KVFileCard> m_pCard;
    std::unique_ptr<KVFileCard> m_pOtherCard;
    // One test object serves the whole run, so this keeps its value between tests. It is valid
    // only after createAnnaWithCards() has run in the current test.
    int m_lessonId = 0;
};

void TestKVUserService::initTestCase()
{
    installFixedIdentity();
    KVLogger::instance()->setLogLevel(KVLogger::Information);
}

void TestKVUserService::init()
{
    QSettings settings;
    settings.clear();
    // Writes the cleared state to the file at once and takes in what another process, such as a
    // child of the previous test, has changed there.
    settings.sync();
    // A database was opened on this computer before: no upgrade explanation.
    settings.setValue(QStringLiteral("pomel"), 1);
}

void TestKVUserService::cleanup()
{
    // The flag is static and would outlast the test that set it.
    // signInWithoutTheLockSettlesNothing() relies on finding it false.
    KVMediaStoreFiles::setSingleInstanceLockHeld(false);
    m_pCard.reset();
    m_pOtherCard.reset();
    // Closed before the folders go, since an open database file cannot be removed on some
    // platforms.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QDir(KVSettingsService::getDefaultMediaDir()).removeRecursively();
    // The next test creates the same account again and must not meet a file left from this one.
    QDir(QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Profiles")).removeRecursively();
}

// Creates Anna's account and leaves it closed on disk. With false the account exists but stays
// unconfirmed, which sign-in answers with its own code.
void TestKVUserService::createConfirmedAnna(bool confirmed)
{
    KVUserService::createUser(Anna, Password);
    // Works because createUser() leaves the new database open; the confirmation is stored in the
    // database, not in the settings.
    QVERIFY(KVDAOService::getDatabase()->setUserConfirmed(confirmed));
    KVDAOService::getDatabase()->closeDatabaseConnection();
}

// The server's registration id is stored first and the file made with its
// key: it opens for the account without any re-key.
void TestKVUserService::newAccountTakesTheServersRegistrationId()
{
    KVUserService::createUser(Anna, Password, QStringLiteral("17"), QStringLiteral("server-registration-9"));
    // Closes the connection that creation left open, so that the sign-in below must open the file
    // with a key made from the stored id.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QCOMPARE(KVUserSettingsService::getRegId(Anna), QStringLiteral("server-registration-9"));
    KVUser user;
    // The confirmation is read from the database, so this code can only come once the file has
    // opened: it proves that the key fits. The user object is filled despite the exception, as the
    // cloud id shows.
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }),
             int(KVException::UserNotConfirmed));
    QCOMPARE(user.getUserCloudID(), QStringLiteral("17"));
}

void TestKVUserService::newAccountIsRegisteredAndUnconfirmed()
{
    KVUserService::createUser(Anna, Password, QStringLiteral("17"));
    KVDAOService::getDatabase()->closeDatabaseConnection();
    QCOMPARE(KVSettingsService::getUserNames(), QStringList{Anna});
    QCOMPARE(KVSettingsService::getLastUser(), Anna);
    // No server id was passed to createUser(), so the account carries the placeholder until an id
    // is adopted.
    QCOMPARE(KVUserSettingsService::getRegId(Anna), QStringLiteral("placeholderEnrolmentId"));
    QVERIFY(QFile::exists(KVSettingsService::getUserPath(Anna)));
    KVUser user;
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }),
             int(KVException::UserNotConfirmed));
    QCOMPARE(user.getUserCloudID(), QStringLiteral("17"));
    // The settings keep the uuid in the form of a profile id, so the user's uuid is converted
    // before the two are compared.
    QCOMPARE(KVSettingsService::profileIdFromUuid(user.getUuid()), KVSettingsService::getUserUuidByName(Anna));
}

// Several rows carry two faults at once to pin the order of the checks. The removed file comes
// with a wrong password and gives 2, so the file is checked first; a wrong password on an
// unconfirmed account gives 30, not 17, so the password comes before the confirmation.
void TestKVUserService::signInFailsWithTheCodeOfTheFirstFailingCheck_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::newRow("signed in") << "confirmed" << Anna << Password << -1;
    QTest::newRow("unknown account") << "confirmed" << "bert@example.org" << Password << 15;
    // Sign-in takes the name with its exact case, whereas validateUsername() refuses a new name
    // that differs from a registered one only in case.
    QTest::newRow("name in other case") << "confirmed" << "Anna@example.org" << Password << 15;
    QTest::newRow("database file removed") << "no file" << Anna << "falsch" << 2;
    QTest::newRow("wrong password before unconfirmed") << "unconfirmed" << Anna << "falsch" << 30;
    QTest::newRow("wrong password") << "confirmed" << Anna << "falsch" << 30;
    QTest::newRow("unconfirmed") << "unconfirmed" << Anna << Password << 17;
    QTest::newRow("database of another account") << "other name" << "carl@example.org" << Password << 0;
    QTest::newRow("database that does not open") << "other key" << Anna << Password << 4;
}

void TestKVUserService::signInFailsWithTheCodeOfTheFirstFailingCheck()
{
    QFETCH(QString, situation);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, code);
    createConfirmedAnna(situation != QLatin1String("unconfirmed"));
    const QString path = KVSettingsService::getUserPath(Anna);
    if (situation == QLatin1String("no file"))
        QVERIFY(QFile::remove(path));
    // Registers a second name that points to Anna's file. The file exists and opens, but the
    // account in it is not the one asked for.
    if (situation == QLatin1String("other name")) {
        KVSettingsService::addUser(name, KVSettingsService::profileIdFromUuid(QUuid::createUuid()), path);
        // The key depends on the registration id, so the second name gets Anna's. Otherwise the
        // row would fail with 4, a database that does not open, before the names are compared.
        KVUserSettingsService::setRegId(name, KVUserSettingsService::getRegId(Anna));
    }
    // Changes the id in the settings only. The file keeps the key of the placeholder, so the key
    // derived at sign-in no longer fits.
    if (situation == QLatin1String("other key"))
        KVUserSettingsService::setRegId(Anna, QStringLiteral("another-registration"));

    KVUser user;
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, name, password); }), code);
    if (code == -1) {
        QCOMPARE(user.getName(), Anna);
        QVERIFY(user.isConfirmed());
    }
}

void TestKVUserService::signInLoadsTheCategories()
{
    KVUserService::createUser(Anna, Password);
    KVDatabase* database = KVDAOService::getDatabase();
    QVERIFY(database->setUserConfirmed(true));
    KVUser owner;
    // The account's own row in its fresh database has the id 1; the owner is loaded to get the id
    // under which the categories are stored.
    QVERIFY(database->loadUser(1, owner));
    for (const QString& title : {QStringLiteral("Sprachen"), QStringLiteral("Mathematik")}) {
        KVCategory category;
        category.setTitle(title);
        QVERIFY(database->storeCategory(&category, owner.getID()));
    }
    // Makes the sign-in read the categories back from the file instead of meeting a connection
    // that is still open.
    database->closeDatabaseConnection();
    KVUser user;
    KVUserService::loadUser(user, Anna, Password);
    QStringList titles;
    for (const KVCategory* category : user.getCategoryList())
        titles << category->getTitle();
    // The test makes no demand on the order in which the categories arrive, so both sides are
    // compared in sorted order.
    titles.sort();
    QCOMPARE(titles, (QStringList{"Mathematik", "Sprachen"}));
}

void TestKVUserService::signInWithTheStoredDigest()
{
    createConfirmedAnna();
    KVUser user;
    // The digest takes the place of the plain password: loadUserWithHash() compares it as it is,
    // and one that does not match gives 30, the same code as a wrong password in loadUser().
    const QByteArray digest = KVUser::passwordDigest(Password).toLatin1();
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUserWithHash(user, Anna, digest, false); }), -1);
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUserWithHash(user, Anna, "wrong digest", false); }), 30);
}

// Runs in a child because the missing identity has to be in place instead of the fixed one that
// initTestCase() installed for this process.
void TestKVUserService::failingCreationIsLoudAndLeavesNoProfile()
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With this variable set, Qt ends a program at its first warning. The child could then stop
    // before it prints its result.
    environment.remove(QStringLiteral("QT_FATAL_WARNINGS"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
    QVERIFY(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput().trimmed();
    // Any exception code is accepted; only a creation that reports success fails here. A child
    // that died without output passes this check but not the next one.
    QVERIFY2(!output.startsWith("code=-1"), output.constData());
    QVERIFY2(output.endsWith(" profiles=0 lastuser="), output.constData());
    // Also holds when the folder was never created.
    QVERIFY(QDir(QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Profiles")).isEmpty());
}

// Code 31 stands for an address that is malformed or not repeated exactly, 28 for one already
// registered. "org" passes as the last part, while the six letters of "online" are too many.
void TestKVUserService::validateUsername_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("repetition");
    QTest::addColumn<int>("code");
    QTest::newRow("address") << "Bert.Berg@Example.org" << "Bert.Berg@Example.org" << -1;
    QTest::newRow("repetition in other case") << "bert@example.org" << "Bert@example.org" << 31;
    QTest::newRow("no top-level part") << "bert@example" << "bert@example" << 31;
    QTest::newRow("top-level part too long") << "bert@example.online" << "bert@example.online" << 31;
    QTest::newRow("text around the address") << "x bert@example.org" << "x bert@example.org" << 31;
    // Name and repetition agree and the form is right, so this row gets past the checks for 31 and
    // reaches the comparison with registered names, which ignores case.
    QTest::newRow("registered in other case") << "ANNA@example.org" << "ANNA@example.org" << 28;
}

void TestKVUserService::validateUsername()
{
    QFETCH(QString, name);
    QFETCH(QString, repetition);
    QFETCH(int, code);
    // An entry in the settings is enough for the name to count as registered; no database file is
    // made.
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::validateUsername(name, repetition); }), code);
}

void TestKVUserService::validatePassword()
{
    QCOMPARE(kvErrorCodeOf([] { KVUserService::validatePassword("Geheim", "Geheim"); }), -1);
    // The repetition must match in case too: "Geheim" and "geheim" differ in one letter only and
    // are refused.
    QCOMPARE(kvErrorCodeOf([] { KVUserService::validatePassword("Geheim", "geheim"); }), 32);
}

void TestKVUserService::deleteUserKeepsOrRemovesProfileAndFile()
{
    createConfirmedAnna();
    // Read before the deletion, because the path comes from the profile.
    const QString path = KVSettingsService::getUserPath(Anna);
    // A killed program leaves its journal's side files beside the database.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QStringList sideFiles{path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    for (const QString& sideFile : sideFiles) {
        QFile file(sideFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("left by a killed program");
    }
    // The second argument decides about the profile, the third about the file. Here the file goes
    // together with its side files while the profile stays, so the name is still listed below.
    QVERIFY(KVUserService::deleteUser(Anna, false, true));
    QVERIFY(!QFile::exists(path));
    for (const QString& sideFile : sideFiles)
        QVERIFY2(!QFile::exists(sideFile), qPrintable(sideFile));
    QCOMPARE(KVSettingsService::getUserNames(), QStringList{Anna});
    // With the default arguments the profile goes as well. That the file is already gone does not
    // make the call fail.
    QVERIFY(KVUserService::deleteUser(Anna));
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
    // An unknown account is reported by the return value and not by an exception.
    QVERIFY(!KVUserService::deleteUser(QStringLiteral("bert@example.org"), true, true));
}

void TestKVUserService::userSettingsLiveInTheProfile()
{
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    // A profile without stored values counts as used for the first time and has an empty window
    // geometry.
    QVERIFY(KVUserSettingsService::getIsFirsttime(Anna));
    QVERIFY(KVUserSettingsService::getWindowGeometry(Anna).isEmpty());
    KVUserSettingsService::setIsFirsttime(Anna, false);
    KVUserSettingsService::setUserWindowOptions(Anna, "geometry", "state");
    // The euro sign has no place in Latin-1, so the id comes back as "reg-?". Characters outside
    // that set do not survive in a registration id.
    KVUserSettingsService::setRegId(Anna, QString::fromUtf8("reg-€"));
    QVERIFY(!KVUserSettingsService::getIsFirsttime(Anna));
    QCOMPARE(KVUserSettingsService::getWindowGeometry(Anna), QByteArray("geometry"));
    QCOMPARE(KVUserSettingsService::getWindowState(Anna), QByteArray("state"));
    QCOMPARE(KVUserSettingsService::getRegId(Anna), QStringLiteral("reg-?"));
    QSettings settings;
    const QString group = QStringLiteral("Users/") + KVSettingsService::getUserUuidByName(Anna);
    // The geometry is stored under the profile's group, but not as readable text.
    QVERIFY(!settings.value(group + "/Wndg").toString().contains("geometry"));
    KVSettingsService::deleteUser(Anna);
    // Takes in the current state of the store before the keys are listed, so that the search sees
    // the deletion.
    settings.sync();
    QVERIFY(settings.allKeys().filter(group).isEmpty());
    // Once the profile is gone, reading one of its settings gives the same code as signing in with
    // an unknown name.
    QCOMPARE(kvErrorCodeOf([] { KVUserSettingsService::getRegId(Anna); }), 15);
}

void TestKVUserService::sublessonsHangUnderTheirParents()
{
    KVCategory category;
    KVBusinessLogicObjectList<KVLesson> result;
    KVBusinessLogicObjectList<KVLesson> flat;
    // 2 and 3 under 1, 4 under 3; 5's parent is missing, 6 is its own parent,
    // 7 and 8 are each other's parents.
    for (KVLesson* each : {lesson(1, 0), lesson(2, 1), lesson(3, 1), lesson(4, 3), lesson(5, 99), lesson(6, 6),
                           lesson(7, 8), lesson(8, 7)})
        flat.append(each);
    // Moves the lessons out of the flat list into the tree. A lesson whose parent cannot be found,
    // or that lies in a circle of parents, goes to the top level instead of being lost: 5, 6, 7
    // and 8 therefore stand beside 1.
    KVUserService::loadSublesson(result, flat, &category);
    QCOMPARE(ids(result), (QList<int>{1, 5, 6, 7, 8}));
    // The flat list keeps its length, but its eight places are null afterwards: no lesson is
    // reachable through both lists.
    QVERIFY(flat.size() == 8 && flat.count(nullptr) == 8);
    KVLesson* top = result.first();
    QCOMPARE(top->parent(), &category);
    QCOMPARE(ids(top->getSubLessons()), (QList<int>{2, 3}));
    // Position 1 among the children of lesson 1 is lesson 3, which holds lesson 4.
    QCOMPARE(ids(top->getSubLessons().at(1)->getSubLessons()), QList<int>{4});
    QCOMPARE(top->getSubLessons().at(1)->parent(), top);
    for (KVLesson* each : qAsConst(result))
        QCOMPARE(each->parent(), &category);
    // Emptied while the category, the QObject parent of the top lessons, still exists.
    result.clear();
}

// A stored digest takes precedence over the password passed in. With it, "falsch" still signs in,
// and the right password does not help when the stored digest belongs to "Alt-1". A failed sign-in
// does not switch automatic login on, nor does it switch off one that was already on.
void TestKVUserService::controllerSignsInWithPasswordOrStoredDigest_data()
{
    QTest::addColumn<bool>("storedAutologin");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("requestAutologin");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("autologinAfterwards");
    QTest::newRow("password") << false << QString() << Password << false << -1 << false;
    QTest::newRow("password, automatic login asked") << false << QString() << Password << true << -1 << true;
    QTest::newRow("wrong password, automatic login asked") << false << QString() << "falsch" << true << 30 << false;
    QTest::newRow("stored digest, password ignored") << true << Password << "falsch" << true << -1 << true;
    QTest::newRow("stored digest no longer matches") << true << "Alt-1" << Password << true << 30 << true;
}

void TestKVUserService::controllerSignsInWithPasswordOrStoredDigest()
{
    QFETCH(bool, storedAutologin);
    QFETCH(QString, storedPassword);
    QFETCH(QString, password);
    QFETCH(bool, requestAutologin);
    QFETCH(int, code);
    QFETCH(bool, autologinAfterwards);
    createConfirmedAnna();
    // Creating the account has made Anna the last user. Clearing the entry lets the check below
    // show that loginUser() writes it only when the sign-in succeeds.
    KVRegistryDAOAccessor::instance()
        ->getSystemRegistryDAO(PUBLIC_REGISTRY)
        ->writeToSystemRegistry(KVSettingsService::TagLastUser, QString());
    KVSettingsService::setAutologin(storedAutologin);
    // Stands for a password kept by an earlier automatic login; an empty value means that none was
    // stored.
    if (!storedPassword.isEmpty())
        KVUserController::instance()->storeAutologinPasswordPlainText(storedPassword);
    QString name = Anna;
    KVUser* signedIn = nullptr;
    QCOMPARE(kvErrorCodeOf([&] { signedIn = KVUserController::instance()->loginUser(name, password, requestAutologin); }),
             code);
    QCOMPARE(KVSettingsService::getAutologin(), autologinAfterwards);
    QCOMPARE(KVSettingsService::getLastUser(), code == -1 ? Anna : QString());
    if (code == -1) {
        // The returned pointer is the controller's own current user, so the test does not delete
        // it.
        QCOMPARE(signedIn, KVUserController::instance()->getCurrentUser());
        QCOMPARE(signedIn->getName(), Anna);
    }
    // Applies to the failing row as well: with "falsch" and automatic login asked, the digest of
    // "falsch" is expected in the settings although the sign-in gave 30.
    if (requestAutologin && !storedAutologin)
        QCOMPARE(KVSettingsService::getPasswordMd5(), KVUser::passwordDigest(password));
}

void TestKVUserService::autologinPasswordIsStoredPrivately()
{
    // Created before the password is stored, so that messages written during that call are among
    // those searched at the end.
    const KVLogMessages log;
    const QString password = QString::fromUtf8("Grüße-€-1");
    KVUserController::instance()->storeAutologinPasswordPlainText(password);
    // The private registry keeps the password as UTF-8, so the euro sign survives there.
    QCOMPARE(KVRegistryDAOAccessor::instance()
                 ->getSystemRegistryDAO(PRIVATE_REGISTRY)
                 ->readFromSystemRegistry(KVUserController::TagLoginMask, QVariant())
                 .toByteArray(),
             password.toUtf8());
    // The digest is made from Latin-1 text: "ü" and "ß" are kept and the euro sign turns into "?",
    // so "Grüße-€-1" has the digest of "Grüße-?-1".
    QCOMPARE(KVSettingsService::getPasswordMd5(), KVUser::passwordDigest(QStringLiteral("Grüße-?-1")));
    QSettings settings;
    // Walks through the whole settings store, since neither the password nor its digest may be
    // readable under any key.
    for (const QString& key : settings.allKeys()) {
        QVERIFY(!settings.value(key).toString().contains(QStringLiteral("Grüße")));
        QVERIFY(!settings.value(key).toString().contains(KVUser::passwordDigest(password)));
    }
    QVERIFY(!log.text().contains(QStringLiteral("Grüße")));
}

void TestKVUserService::overriddenPasswordSignsIn_data()
{
    QTest::addColumn<bool>("autologin");
    QTest::newRow("automatic login off") << false;
    QTest::newRow("automatic login on") << true;
}

void TestKVUserService::overriddenPasswordSignsIn()
{
    QFETCH(bool, autologin);
    createConfirmedAnna();
    QString name = Anna;
    QString password = Password;
    bool requestAutologin = autologin;
    KVUserController* controller = KVUserController::instance();
    controller->loginUser(name, password, requestAutologin);
    // Kept for the row without automatic login, where the override must leave the stored digest
    // untouched.
    const QString digestBefore = KVSettingsService::getPasswordMd5();
    // Changes the password in the open database and in the current user. The digest kept for
    // automatic login follows only when automatic login is on.
    QVERIFY(controller->overrideLocalLoginPasswordPlainText(QStringLiteral("Neu-2")));
    QCOMPARE(controller->getCurrentUser()->getPasswordHash(), KVUser::passwordDigest(QStringLiteral("Neu-2")));
    QCOMPARE(KVSettingsService::getPasswordMd5(),
             autologin ? KVUser::passwordDigest(QStringLiteral("Neu-2")) : digestBefore);
    KVDAOService::getDatabase()->closeDatabaseConnection();
    KVSettingsService::setAutologin(false);
    KVUser user;
    // Signing in afresh shows that the new password reached the file and that the old one no
    // longer works.
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, QStringLiteral("Neu-2")); }), -1);
    QCOMPARE(kvErrorCodeOf([&] { KVUserService::loadUser(user, Anna, Password); }), 30);
}

// Leaves the database open, because addMedium() and the loops that add more cards store into it
// directly.
void TestKVUserService::createAnnaWithCards()
{
    KVUserService::createUser(Anna, Password);
    KVDatabase* database = KVDAOService::getDatabase();
    QVERIFY(database->setUserConfirmed(true));
    KVUser owner;
    QVERIFY(database->loadUser(1, owner));
    KVCategory category;
    category.setTitle(QStringLiteral("Sprachen"));
    QVERIFY(database->storeCategory(&category, owner.getID()));
    KVLesson lesson;
    lesson.setTitle(QStringLiteral("Englisch"));
    QVERIFY(database->storeLesson(&lesson, category.getID(), 0));
    m_lessonId = lesson.getID();
    m_pCard = std::make_unique<KVFileCard>();
    m_pCard->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    // Card text refers to a medium by a prefix and its name: "kvimage_question.png" is the medium
    // stored as "question.png", and "kvaudio_shared.mp3" below is "shared.mp3". The names in
    // addMedium() must match these for a medium to count as named.
    m_pCard->setQuestion(QStringLiteral("<img src=\"kvimage_question.png\" />"));
    auto* option = new KVMultipleChoiceOption(m_pCard.get());
    option->setAnswer(QStringLiteral("<img src=\"kvimage_option.png\" />"));
    m_pCard->addOption(option);
    QVERIFY(database->storeFilecard(m_pCard.get(), m_lessonId));
    m_pOtherCard = std::make_unique<KVFileCard>();
    m_pOtherCard->setQuestion(QStringLiteral("<img src=\"kvaudio_shared.mp3\" />"));
    QVERIFY(database->storeFilecard(m_pOtherCard.get(), m_lessonId));
}

QString TestKVUserService::mediaPath(const QString& name) const
{
    return KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + name;
}

// Needs an open database. Gives -1 when the query fails, so that a failure cannot pass for "no
// rows".
int TestKVUserService::mediaRows(const QString& name) const
{
    QSqlQuery query(QSqlDatabase::database(KVDAOService::getDatabase()->connectionName()));
    query.prepare(QStringLiteral("SELECT count(*) FROM KVMedia WHERE mediaName = ?"));
    query.addBindValue(name);
    return query.exec() && query.first() ? query.value(0).toInt() : -1;
}

// Needs the cards of createAnnaWithCards(). An empty name reports that a step failed or the kind
// is unknown, and callers must check for it.
QString TestKVUserService::addMedium(const QString& kind)
{
    if (kind == QLatin1String("video")) {
        // "Video einfuegen": the medium is stored; the card's text is not yet.
        QTemporaryDir folder;
        const QString film = folder.filePath(QStringLiteral("film.mp4"));
        QFile file(film);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(3000, 'v')) != 3000)
            return QString();
        file.close();
        KVScriptedFileDialogPresenter files;
        // Answers the file dialog in advance, so the import runs without anyone choosing a file.
        // The video goes through the program's own import, the other kinds are stored directly.
        files.answer(film);
        KVMediaService service(KVMediaService::StoringModeEncrypt);
        std::unique_ptr<KVMedia> video(service.importFilecardVideo(m_pCard.get()));
        return video ? video->getMediaName() : QString();
    }
    const QHash<QString, QStringList> kinds{
        // name, type, card (1 the choice card, 0 none), cloud id, lesson, formula, file
        {"picture", {"picture.png", "1", "1", "0", "0", "", ""}},
        {"sound", {"sound.mp3", "3", "1", "0", "0", "", "file"}},
        {"picture the question names", {"question.png", "1", "1", "0", "0", "", ""}},
        {"picture an option names", {"option.png", "1", "1", "0", "0", "", ""}},
        {"sound the server has", {"sent.mp3", "3", "1", "71", "0", "", "file"}},
        {"vocabulary picture", {"question_pane.png", "1", "1", "0", "0", "", ""}},
        {"lesson video", {"lesson.mp4", "2", "0", "0", "lesson", "", "file"}},
        {"font", {"font.ttf", "5", "1", "0", "0", "", ""}},
        {"formula", {"formula.svg", "1", "1", "0", "0", "x^2", ""}},
        {"sound another card names", {"shared.mp3", "3", "1", "0", "0", "", "file"}},
    };
    // A kind missing from the table gives an empty list, so a misspelt row fails in the test
    // instead of checking nothing.
    const QStringList fields = kinds.value(kind);
    if (fields.isEmpty())
        return QString();
    KVMedia medium;
    medium.setMedianame(fields.at(0));
    medium.setType(KVConnection::KVMediaType(fields.at(1).toInt()));
    medium.setFKFilecard(fields.at(2) == "1" ? m_pCard->getID() : 0);
    medium.setMediaCloudID(fields.at(3).toLongLong());
    // The word "lesson" in the table stands for the id that is only known at run time; other kinds
    // belong to no lesson.
    medium.setFKLesson(fields.at(4) == "lesson" ? m_lessonId : 0);
    medium.setLatexFormula(fields.at(5));
    medium.setData(QByteArray("bytes"));
    // Marks the medium for the next upload. The settlement test relies on it when it expects every
    // kept medium among the changed objects.
    medium.setModified(true);
    if (!KVDAOService::getDatabase()->storeMedia(medium))
        return QString();
    // Adds a second row of the same name, this time for the card whose text names the sound.
    // Settling has to tell the two rows apart by their card, not by their name.
    if (kind == QLatin1String("sound another card names")) {
        KVMedia named;
        named.setMedianame(fields.at(0));
        named.setType(KVConnection::KVMediaTypeAudio);
        named.setFKFilecard(m_pOtherCard->getID());
        named.setModified(true);
        if (!KVDAOService::getDatabase()->storeMedia(named))
            return QString();
    }
    // Only kinds with "file" in the last field get a file in the media folder; for the others the
    // table row is all there is.
    QFile file(mediaPath(fields.at(0)));
    if (!fields.at(6).isEmpty() && (!file.open(QIODevice::WriteOnly) || file.write("medium") != 6))
        return QString();
    return fields.at(0);
}

// What a killed edit leaves, and what the next sign-in keeps of it; the rows
// and files that stay, and the media that the next upload reads.
void TestKVUserService::signInSettlesCardMediaNoStoredTextNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("file");
    // The first three rows are the media that are dropped: they belong to a card, no text names
    // them and the server does not have them.
    QTest::newRow("video put in, card not stored") << "video" << 0 << false;
    QTest::newRow("sound put in, card not stored") << "sound" << 0 << false;
    QTest::newRow("picture put in, card not stored") << "picture" << 0 << false;
    QTest::newRow("picture the question names") << "picture the question names" << 1 << false;
    QTest::newRow("picture an option names") << "picture an option names" << 1 << false;
    // No text names this sound, but its cloud id is set, and that alone keeps both row and file.
    QTest::newRow("sound the server has") << "sound the server has" << 1 << true;
    // The card's text names "question.png", not "question_pane.png", yet the medium is kept.
    QTest::newRow("vocabulary picture") << "vocabulary picture" << 1 << false;
    QTest::newRow("lesson video") << "lesson video" << 1 << true;
    QTest::newRow("font") << "font" << 1 << false;
    QTest::newRow("formula") << "formula" << 1 << false;
    // Two rows exist before the sign-in. The one of the choice card goes, the one of the other
    // card stays, and so does the file they share.
    QTest::newRow("sound another card names") << "sound another card names" << 1 << true;
}

void TestKVUserService::signInSettlesCardMediaNoStoredTextNames()
{
    QFETCH(QString, kind);
    QFETCH(int, rows);
    QFETCH(bool, file);
    createAnnaWithCards();
    const QString name = addMedium(kind);
    QVERIFY(!name.isEmpty());
    QCOMPARE(mediaRows(name), kind == QLatin1String("sound another card names") ? 2 : 1);
    // The kill: nothing more is stored.
    KVDAOService::getDatabase()->closeDatabaseConnection();

    // Without the flag the sign-in settles nothing, as signInWithoutTheLockSettlesNothing() shows.
    KVMediaStoreFiles::setSingleInstanceLockHeld(true);
    KVUser user;
    KVUserService::loadUser(user, Anna, Password);
    QCOMPARE(mediaRows(name), rows);
    QCOMPARE(QFile::exists(mediaPath(name)), file);
    // Compares the whole folder, hidden files included, so a file left under a temporary name
    // would also fail the test.
    QCOMPARE(QDir(KVSettingsService::getDefaultMediaDir()).entryList(QDir::Files | QDir::Hidden),
             file ? QStringList{name} : QStringList());
    QList<KVBusinessLogicObject*> changed;
    QVERIFY(KVDAOService::getDatabase()->loadChangedObjectsOfType(KVSyncedTypes::typeName(KVSyncedTypes::Media),
                                                                  changed));
    QStringList uploaded;
    for (const KVBusinessLogicObject* medium : qAsConst(changed))
        uploaded << static_cast<const KVMedia*>(medium)->getMediaName();
    // The loaded objects belong to the caller.
    qDeleteAll(changed);
    // A medium that was dropped must not be offered to the server, and one that was kept must not
    // be forgotten.
    QCOMPARE(uploaded.contains(name), rows > 0);
}

// Another instance of the same data folder may be writing: its files under
// temporary names and its media whose card it is storing are its own.
void TestKVUserService::signInWithoutTheLockSettlesNothing()
{
    createAnnaWithCards();
    const QString name = addMedium(QStringLiteral("sound"));
    QVERIFY(!name.isEmpty());
    // Stands for a copy that another instance is still writing. It sits beside a medium that would
    // be dropped if the lock were held.
    const QString leftover = mediaPath(KVMediaStoreFiles::temporaryName(QStringLiteral("copy.mp3")));
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    KVDAOService::getDatabase()->closeDatabaseConnection();

    KVUser user;
    KVUserService::loadUser(user, Anna, Password);
    QCOMPARE(mediaRows(name), 1);
    QVERIFY(QFile::exists(mediaPath(name)));
    QVERIFY(QFile::exists(leftover));
}

void TestKVUserService::leftoverStaysWhenItsRowCannotBeLookedUp()
{
    createConfirmedAnna();
    KVMediaStoreFiles::setSingleInstanceLockHeld(true);
    KVUser user;
    // Signs in before the leftover is made, so that only the explicit sweeps below can act on it.
    KVUserService::loadUser(user, Anna, Password);
    const QString leftover = mediaPath(KVMediaStoreFiles::temporaryName(QStringLiteral("copy.mp3")));
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    KVDatabase* database = KVDAOService::getDatabase();
    QSqlQuery query(QSqlDatabase::database(database->connectionName()));
    // With the table renamed the lookup fails, which is not the same as finding no row. The sweep
    // must keep a file when it cannot tell whether a row needs it.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE KVMedia RENAME TO KVMediaAside")));
    KVMediaStoreFiles::sweepMediaStore();
    QVERIFY(QFile::exists(leftover));
    // With the table back, the lookup works and finds no row of that name, so the second sweep
    // removes the file.
    QVERIFY(query.exec(QStringLiteral("ALTER TABLE KVMediaAside RENAME TO KVMedia")));
    KVMediaStoreFiles::sweepMediaStore();
    QVERIFY(!QFile::exists(leftover));
}

void TestKVUserService::killedRekeyLeavesADatabaseThatOpens_data()
{
    QTest::addColumn<int>("killedAfter");
    QTest::addColumn<QString>("grouping");
    QTest::addColumn<QString>("registrationId");
    const QString placeholder = QStringLiteral("placeholderEnrolmentId");
    // Three steps, each alone and inside a write group, make six rows. Up to the pending id the
    // file still has its old key and the account stays with the placeholder; from the re-key on
    // the file needs the server's id, so the next sign-in must end with that one.
    for (const QString& grouping : {QStringLiteral("alone"), QStringLiteral("grouped")}) {
        QTest::addRow("pending id stored, %s", qPrintable(grouping))
            << int(KVUserService::RegistrationIdStep::PendingStored) << grouping << placeholder;
        QTest::addRow("database re-keyed, %s", qPrintable(grouping))
            << int(KVUserService::RegistrationIdStep::DatabaseRekeyed) << grouping << ServerRegistrationId;
        QTest::addRow("id settled, %s", qPrintable(grouping))
            << int(KVUserService::RegistrationIdStep::Settled) << grouping << ServerRegistrationId;
    }
}

// A process killed at any step of the re-key leaves a database that the next
// sign-in opens with every card, and the stored id is the one whose key it has.
void TestKVUserService::killedRekeyLeavesADatabaseThatOpens()
{
    QFETCH(int, killedAfter);
    QFETCH(QString, grouping);
    QFETCH(QString, registrationId);
    createAnnaWithCards();
    KVDatabase* database = KVDAOService::getDatabase();
    QVERIFY(database->beginTransaction());
    // Starts at 2 because createAnnaWithCards() has stored two cards: 2 to 399 adds 398 and makes
    // 400.
    for (int number = 2; number < KilledAccountCards; ++number) {
        KVFileCard card;
        card.setQuestion(QStringLiteral("Frage %1").arg(number));
        QVERIFY(database->storeFilecard(&card, m_lessonId));
    }
    QVERIFY(database->commitTransaction());
    m_pCard.reset();
    m_pOtherCard.reset();
    // The child opens the same file, so this process has to let go of it first.
    database->closeDatabaseConnection();

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QStringLiteral("adopt"), QString::number(killedAfter), grouping});
    QVERIFY(child.waitForStarted());
    QByteArray output;
    // The wait returns false when 60 seconds pass without output or the child has ended, so the
    // loop cannot hang on a child that never reaches the step.
    while (!output.contains("step reached") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    QVERIFY2(output.contains("step reached"), output.constData());
    // Ends the child without giving it a chance to tidy up, so only what had already been written
    // by this step is left.
    child.kill();
    QVERIFY(child.waitForFinished());

    // What the child wrote to the settings file.
    KVRegistryDAOAccessor::instance()->saveStores();
    // The first sign-in has to finish what the kill interrupted; the second shows that the settled
    // state was stored and opens the file again.
    for (int signIn = 1; signIn <= 2; ++signIn) {
        KVUser user;
        QCOMPARE(kvErrorCodeOf([&user] { KVUserService::loadUser(user, Anna, Password); }), -1);
        QSqlQuery query(QSqlDatabase::database(database->connectionName()));
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM KVFileCard")) && query.first());
        QCOMPARE(query.value(0).toInt(), KilledAccountCards);
        QCOMPARE(KVUserSettingsService::getRegId(Anna), registrationId);
        // A pending id still present would mean that the adoption was left half done.
        QVERIFY(KVUserSettingsService::getPendingRegId(Anna).isEmpty());
        database->closeDatabaseConnection();
    }
}

// Closes the database first, so that the count proves that the stored id still gives the key of
// the file. Gives -1 when the sign-in or the query fails, which matches no expected count. The
// database stays open afterwards.
int TestKVUserService::cardsAfterSignIn()
{
    KVDatabase* database = KVDAOService::getDatabase();
    database->closeDatabaseConnection();
    KVUser user;
    if (kvErrorCodeOf([&user] { KVUserService::loadUser(user, Anna, Password); }) != -1)
        return -1;
    QSqlQuery query(QSqlDatabase::database(database->connectionName()));
    return query.exec(QStringLiteral("SELECT count(*) FROM KVFileCard")) && query.first() ? query.value(0).toInt() : -1;
}

void TestKVUserService::rekeyOnAFullDiskKeepsTheOldKeyUntilThereIsRoom_data()
{
    QTest::addColumn<bool>("databaseDisk");
    QTest::newRow("database disk with less free than the database") << true;
    QTest::newRow("settings disk full") << false;
}

// A re-key without room on the database's disk is refused before it writes,
// one whose id cannot reach the settings file is not begun: the account keeps
// its id and the key that opens its file. Once space is free, the same
// adoption goes through and the next sign-in opens the file with the new key.
void TestKVUserService::rekeyOnAFullDiskKeepsTheOldKeyUntilThereIsRoom()
{
    QFETCH(bool, databaseDisk);
    const int cards = 300;
    const QString folder = databaseDisk ? QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Profiles")
                                        : QFileInfo(QSettings().fileName()).absolutePath();
    // The small disk is mounted over this folder, so the folder has to exist beforehand.
    QVERIFY(QDir().mkpath(folder));
    KVSmallDisk disk(folder, QStringLiteral("16m"));
    if (!disk.isMounted())
        QSKIP("a small file system cannot be mounted here");
    // Declared after the disk and therefore run before its destructor, also when a check ends the
    // test early. A database still open would keep the disk in use.
    const auto closedBeforeTheDiskGoes = qScopeGuard([] { KVDAOService::getDatabase()->closeDatabaseConnection(); });
    // In the settings row the new disk covers the settings file that init() prepared, so the entry
    // is written again.
    QSettings().setValue(QStringLiteral("pomel"), 1);
    createAnnaWithCards();
    KVDatabase* database = KVDAOService::getDatabase();
    QVERIFY(database->beginTransaction());
    for (int number = 2; number < cards; ++number) {
        KVFileCard card;
        // About 3000 characters for each of 298 cards make a file of roughly 900,000 bytes or
        // more, large enough for half its size to be a meaningful shortage.
        card.setQuestion(QStringLiteral("Frage %1 ").arg(number) + QString(3000, QLatin1Char('f')));
        QVERIFY(database->storeFilecard(&card, m_lessonId));
    }
    QVERIFY(database->commitTransaction());
    m_pCard.reset();
    m_pOtherCard.reset();
    // Signed in afresh, the whole database lies in its file.
    QCOMPARE(cardsAfterSignIn(), cards);
    const QString placeholder = KVUserSettingsService::getRegId(Anna);
    const QString path = KVSettingsService::getUserPath(Anna);
    // The argument is the space left free. The database disk keeps half the size of the file, so a
    // database of 1,000,000 bytes would find 500,000 free; the settings disk keeps nothing.
    QVERIFY(disk.fill(databaseDisk ? QFileInfo(path).size() / 2 : 0));

    // The refusal comes as a return value. The checks after it show that neither the id, the
    // pending id nor the key of the file has moved.
    QVERIFY(!KVUserService::adoptRegistrationId(Anna, ServerRegistrationId));
    // The explanation names the folder only when the database's disk is the one that is short of
    // space.
    QCOMPARE(KVUserService::registrationIdNotAdoptedText(Anna).contains(folder), databaseDisk);
    QCOMPARE(KVUserSettingsService::getRegId(Anna), placeholder);
    QVERIFY(KVUserSettingsService::getPendingRegId(Anna).isEmpty());
    QCOMPARE(cardsAfterSignIn(), cards);

    QVERIFY(disk.removeFiller());
    // Repeats the same call with the same id, so the refused attempt must have left nothing behind
    // that blocks a later one.
    QVERIFY(KVUserService::adoptRegistrationId(Anna, ServerRegistrationId));
    QCOMPARE(KVUserSettingsService::getRegId(Anna), ServerRegistrationId);
    // Opening succeeds only with the key of the id now stored, so this proves that file and
    // settings changed together.
    QCOMPARE(cardsAfterSignIn(), cards);
    QVERIFY(KVUserSettingsService::getPendingRegId(Anna).isEmpty());
}

// Supplies main(), which hands a start with "--child" to childMain() instead of running the tests.
// The .moc include after it brings in the meta-object code that a Q_OBJECT class declared in a
// .cpp file needs.
KV_TEST_MAIN_WITH_CHILD(TestKVUserService, childMain)
#include "tst_kvuserservice.moc"
