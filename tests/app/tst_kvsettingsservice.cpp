/*
 * Runs the static functions of KVSettingsService against real settings and folders and then looks
 * at where the data ended up. Tests write through the service and read the public or private store
 * directly, which shows in which of the two a value lies and under which key. Others point HOME at
 * a scratch folder, or at a plain file, to watch folders being created or refused. initTestCase()
 * has to run first: it fixes the platform identity, saves HOME and opens the log while the home is
 * still usable.
 */
#include <functional>
#include <memory>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "KVException.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVExceptionCode.h"
#include "KVFileModes.h"
#include "KVTestMain.h"
#include "texts/app-settings.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString Bert = QStringLiteral("bert@example.org");
// ProfileA sorts before ProfileB; duplicateUserNameResolvesToLaterGroup() depends on that order.
const QString ProfileA = QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
const QString ProfileB = QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002");

// Goes past the service, so a test sees what is stored rather than what a getter makes of it:
// getProgramLanguage(), for one, returns DE whatever code was set.
KVSystemRegistryDAO* publicStore()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

KVSystemRegistryDAO* privateStore()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
}

// The digest form of auto-login: the MD5 bytes as Latin-1 characters up to the first zero byte.
QString passwordDigest(const QString& password)
{
    // One character per byte, so toLatin1() gives the bytes back. This is the raw digest, not its
    // hex form, and may hold control characters.
    return QString::fromLatin1(QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5));
}

}

// Settings, HOME and the default locale belong to the whole process. QTest calls init() before and
// cleanup() after each data row, even when an assertion in it failed, so a test may leave all
// three changed.
class TestKVSettingsService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void programLanguageIsAlwaysGerman_data();
    void programLanguageIsAlwaysGerman();
    void setProgramLanguageStoresCodeAndSetsLocale_data();
    void setProgramLanguageStoresCodeAndSetsLocale();
    void availableLanguagesAreTheLanguageList();
    void newProfileIsNamedByItsUuid();
    void setLastUserStoresOnlyRegisteredNames_data();
    void setLastUserStoresOnlyRegisteredNames();
    void unknownOrMiscasedNameHasNoProfile_data();
    void unknownOrMiscasedNameHasNoProfile();
    void duplicateUserNameResolvesToLaterGroup();
    void profileWithoutNameIsSkipped();
    void deleteUserClearsAutoLoginAndProfile();
    void deleteRegistryEntryForKeepsAutoLogin();
    void passwordDigestLivesInPrivateStore_data();
    void passwordDigestLivesInPrivateStore();
    void publicPasswordDigestMovesToPrivateStoreOnce();
    void foldersAreCreatedOnFirstUse_data();
    void foldersAreCreatedOnFirstUse();
    void homeThatIsAFileGivesCode7AndNoUpdatePath();

private:
    void setHome(const QString& path);

    QByteArray m_originalHome;
    QTemporaryDir m_scratch;
};

void TestKVSettingsService::initTestCase()
{
    // Fixed values replace those of the computer, so results do not depend on the machine. This
    // comes before reloadSysId() and before the first use of a store.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    m_originalHome = qgetenv("HOME");
    // Opens the log in the real test home before some cases make the home unusable.
    KVLogger::instance()->logDebug(QStringLiteral("Settings service tests start"));
}

void TestKVSettingsService::init()
{
    QSettings settings;
    // Tests compare complete lists of names and groups, so a user left over from an earlier row
    // would make them fail. sync() writes the removal out at once.
    settings.clear();
    settings.sync();
}

void TestKVSettingsService::cleanup()
{
    qputenv("HOME", m_originalHome);
    QLocale::setDefault(QLocale::c());
}

void TestKVSettingsService::setHome(const QString& path)
{
    qputenv("HOME", QFile::encodeName(path));
}

void TestKVSettingsService::programLanguageIsAlwaysGerman_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("nothing stored") << QString();
    QTest::newRow("EN stored") << "EN";
    QTest::newRow("unknown code stored") << "FR";
}

// The stored code has no influence on the getter, although
// setProgramLanguageStoresCodeAndSetsLocale() shows that it is stored.
void TestKVSettingsService::programLanguageIsAlwaysGerman()
{
    QFETCH(QString, stored);
    if (!stored.isEmpty())
        KVSettingsService::setProgramLanguage(stored);
    QCOMPARE(KVSettingsService::getProgramLanguage(), QStringLiteral("DE"));
}

void TestKVSettingsService::setProgramLanguageStoresCodeAndSetsLocale_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("language");
    QTest::newRow("DE") << "DE" << int(QLocale::German);
    QTest::newRow("EN") << "EN" << int(QLocale::English);
    QTest::newRow("PT") << "PT" << int(QLocale::Portuguese);
    // An unknown code is stored like the others but changes no locale, so the C locale set before
    // the call remains.
    QTest::newRow("FR leaves the locale") << "FR" << int(QLocale::C);
}

void TestKVSettingsService::setProgramLanguageStoresCodeAndSetsLocale()
{
    QFETCH(QString, code);
    QFETCH(int, language);
    QLocale::setDefault(QLocale::c());
    KVSettingsService::setProgramLanguage(code);
    QCOMPARE(publicStore()->readFromSystemRegistry(KVSettingsService::TagProgramLanguage, QVariant()).toString(), code);
    QCOMPARE(int(QLocale().language()), language);
}

void TestKVSettingsService::availableLanguagesAreTheLanguageList()
{
    QCOMPARE(KVSettingsService::getAvailableProgramLanguages(), QStringList({"DE", "EN", "PT"}));
}

void TestKVSettingsService::newProfileIsNamedByItsUuid()
{
    const QUuid uuid = QUuid::createUuid();
    KVSettingsService::addUser(Anna, uuid);

    const QString id = KVSettingsService::getUserUuidByName(Anna);
    // 32 hex digits and 4 hyphens; with braces it would be 38 characters. The same text names the
    // settings group and the database file, so another form would no longer match existing
    // profiles.
    QCOMPARE(id.size(), 36);
    QCOMPARE(id, uuid.toString(QUuid::WithoutBraces));
    QCOMPARE(KVSettingsService::profileIdFromUuid(uuid), id);
    QCOMPARE(publicStore()->childGroupsOf(KVSettingsService::TagUsersGroupName), QStringList({id}));
    const QString profiles = QDir::homePath() + QStringLiteral("/.Oskerra-Raduzereri/Profiles");
    QCOMPARE(KVSettingsService::getUserPath(Anna), profiles + QLatin1Char('/') + id + QStringLiteral(".bdb"));
    QVERIFY(QFileInfo(profiles).isDir());
}

void TestKVSettingsService::setLastUserStoresOnlyRegisteredNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("lastUser");
    QTest::newRow("registered") << Anna << Anna;
    QTest::newRow("not registered") << "carl@example.org" << Bert;
    QTest::newRow("other letter case") << Anna.toUpper() << Bert;
}

void TestKVSettingsService::setLastUserStoresOnlyRegisteredNames()
{
    QFETCH(QString, name);
    QFETCH(QString, lastUser);
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/a.bdb"));
    KVSettingsService::addUser(Bert, ProfileB, QStringLiteral("/b.bdb"));
    // Bert is set first so that a refused name shows as Bert unchanged, not as an empty value.
    KVSettingsService::setLastUser(Bert);
    KVSettingsService::setLastUser(name);
    QCOMPARE(KVSettingsService::getLastUser(), lastUser);
}

void TestKVSettingsService::unknownOrMiscasedNameHasNoProfile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "carl@example.org";
    QTest::newRow("other letter case") << "Anna@example.org";
}

// Names are matched by exact letter case. Both delete calls must refuse as well and leave Anna
// alone, which the final list of names confirms.
void TestKVSettingsService::unknownOrMiscasedNameHasNoProfile()
{
    QFETCH(QString, name);
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/a.bdb"));
    QCOMPARE(kvErrorCodeOf([&] { KVSettingsService::getUserUuidByName(name); }), int(KVException::UserNotFound));
    try {
        KVSettingsService::getUserPath(name);
        QFAIL("getUserPath found a profile");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::UserNotFound);
        QVERIFY(QString::fromUtf8(exception.what()).endsWith(KVLanguageText::ui(KVTextId::SettingsUserHasNoProfile)));
    }
    QCOMPARE(kvErrorCodeOf([&] { KVSettingsService::deleteUser(name); }), int(KVException::UserNotFound));
    QCOMPARE(kvErrorCodeOf([&] { KVSettingsService::deleteRegistryEntryFor(name); }), int(KVException::UserNotFound));
    QCOMPARE(KVSettingsService::getUserNames(), QStringList({Anna}));
}

void TestKVSettingsService::duplicateUserNameResolvesToLaterGroup()
{
    // ProfileB is added first and still wins, so the order of the groups decides, not the order of
    // adding. getUserNames() does not merge the two and lists Anna twice.
    KVSettingsService::addUser(Anna, ProfileB, QStringLiteral("/later.bdb"));
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/earlier.bdb"));
    QCOMPARE(KVSettingsService::getUserUuidByName(Anna), ProfileB);
    QCOMPARE(KVSettingsService::getUserPath(Anna), QStringLiteral("/later.bdb"));
    QCOMPARE(KVSettingsService::getUserNames(), QStringList({Anna, Anna}));
}

void TestKVSettingsService::profileWithoutNameIsSkipped()
{
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/a.bdb"));
    // Writing the path alone creates a group without a name. The list of names can therefore be
    // shorter than the list of groups below Users.
    publicStore()->writeToSystemRegistry(QStringLiteral("Users/") + ProfileB + QStringLiteral("/Path"), QStringLiteral("/b.bdb"));
    QCOMPARE(KVSettingsService::getUserNames(), QStringList({Anna}));
}

void TestKVSettingsService::deleteUserClearsAutoLoginAndProfile()
{
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/a.bdb"));
    KVSettingsService::addUser(Bert, ProfileB, QStringLiteral("/b.bdb"));
    // The auto-login belongs to Bert while Anna is deleted: last user, flag and digest are cleared
    // even though they are not hers.
    KVSettingsService::setLastUser(Bert);
    KVSettingsService::setAutologin(true);
    KVSettingsService::setPasswordMd5(passwordDigest(QStringLiteral("geheim")));
    // The private store also keeps values under the Users group and the profile id; deleteUser()
    // has to clear them too, or they would outlive the profile.
    const QString regIdKey = QStringLiteral("Users/") + ProfileA + QStringLiteral("/RegId");
    privateStore()->writeToSystemRegistry(regIdKey, QByteArray("placeholderEnrolmentId"));

    KVSettingsService::deleteUser(Anna);

    QCOMPARE(KVSettingsService::getLastUser(), QString());
    QCOMPARE(KVSettingsService::getAutologin(), false);
    QCOMPARE(KVSettingsService::getPasswordMd5(), QString());
    QCOMPARE(publicStore()->childGroupsOf(KVSettingsService::TagUsersGroupName), QStringList({ProfileB}));
    QVERIFY(privateStore()->readFromSystemRegistry(regIdKey, QVariant()).toByteArray().isEmpty());
    QCOMPARE(KVSettingsService::getUserNames(), QStringList({Bert}));
}

void TestKVSettingsService::deleteRegistryEntryForKeepsAutoLogin()
{
    KVSettingsService::addUser(Anna, ProfileA, QStringLiteral("/a.bdb"));
    KVSettingsService::setLastUser(Anna);
    KVSettingsService::setAutologin(true);
    // Removes the profile entry but not the auto-login. The last user then names someone without a
    // profile, so looking up that name ends in UserNotFound.
    KVSettingsService::deleteRegistryEntryFor(Anna);
    QVERIFY(KVSettingsService::getUserNames().isEmpty());
    QCOMPARE(KVSettingsService::getLastUser(), Anna);
    QCOMPARE(KVSettingsService::getAutologin(), true);
}

void TestKVSettingsService::passwordDigestLivesInPrivateStore_data()
{
    QTest::addColumn<QString>("digest");
    QTest::newRow("digest of a password") << passwordDigest(QStringLiteral("geheim"));
    QTest::newRow("control and high characters")
        << QString::fromLatin1(QByteArray::fromHex("01ff7f80c3a90a0d1b20e4f6fcdf9e11"));
    // A digest cut at a zero byte is shorter than 16 characters and must be kept as it is, not
    // rejected for its length.
    QTest::newRow("cut at a zero byte") << QString::fromLatin1(QByteArray::fromHex("9a3c"));
}

void TestKVSettingsService::passwordDigestLivesInPrivateStore()
{
    QFETCH(QString, digest);
    KVSettingsService::setPasswordMd5(digest);
    QCOMPARE(KVSettingsService::getPasswordMd5(), digest);
    // The private store holds the digest as bytes under a key of its own. The public key has to be
    // absent altogether, not merely empty, hence isValid() below.
    QCOMPARE(privateStore()->readFromSystemRegistry(KVSettingsService::TagPasswordDigest, QVariant()).toByteArray(),
             digest.toLatin1());
    QVERIFY(!publicStore()->readFromSystemRegistry(KVSettingsService::TagPasswordMd5, QVariant()).isValid());
}

void TestKVSettingsService::publicPasswordDigestMovesToPrivateStoreOnce()
{
    const QString digest = passwordDigest(QStringLiteral("altes Passwort"));
    publicStore()->writeToSystemRegistry(KVSettingsService::TagPasswordMd5, digest);

    // The getter has a side effect here: it takes the value from the public store, puts it into
    // the private one and removes the public entry. The second call below then has the private
    // copy alone to read from.
    QCOMPARE(KVSettingsService::getPasswordMd5(), digest);
    QVERIFY(!publicStore()->readFromSystemRegistry(KVSettingsService::TagPasswordMd5, QVariant()).isValid());
    QCOMPARE(privateStore()->readFromSystemRegistry(KVSettingsService::TagPasswordDigest, QVariant()).toByteArray(),
             digest.toLatin1());
    QCOMPARE(KVSettingsService::getPasswordMd5(), digest);

    QFile log(KVLogger::instance()->logPath() + KVLogger::LogFileName);
    if (log.open(QIODevice::ReadOnly))
        QVERIFY(!QString::fromUtf8(log.readAll()).contains(digest));
}

void TestKVSettingsService::foldersAreCreatedOnFirstUse_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("data folder") << "/.Oskerra-Raduzereri";
    QTest::newRow("profiles") << "/.Oskerra-Raduzereri/Profiles";
    QTest::newRow("media") << "/.Oskerra-Raduzereri/Media";
}

void TestKVSettingsService::foldersAreCreatedOnFirstUse()
{
    QFETCH(QString, folder);
    // Each row gets a home of its own, so no folder from an earlier row can hide a missing
    // creation.
    const QString home = m_scratch.filePath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(home));
    setHome(home);
    // A new data row needs an entry here as well: value() returns an empty function for an
    // unlisted folder, and calling that throws std::bad_function_call.
    const QHash<QString, std::function<QString()>> getters{
        {QStringLiteral("/.Oskerra-Raduzereri"), &KVSettingsService::getDefaultKalvorinUserDataDir},
        {QStringLiteral("/.Oskerra-Raduzereri/Profiles"), &KVSettingsService::getDefaultProfilesDir},
        {QStringLiteral("/.Oskerra-Raduzereri/Media"), &KVSettingsService::getDefaultMediaDir},
    };
    QVERIFY(!QFileInfo::exists(home + folder));
    // Other accounts of the computer see nothing of it, whatever the umask.
    const KVFileModes::Umask usual(022);
    QCOMPARE(getters.value(folder)(), home + folder);
    QVERIFY(QFileInfo(home + folder).isDir());
    QCOMPARE(KVFileModes::of(home + folder), 0700);
    QCOMPARE(KVFileModes::of(home + QStringLiteral("/.Oskerra-Raduzereri")), 0700);
    QCOMPARE(getters.value(folder)(), home + folder);
    QCOMPARE(KVSettingsService::getProgramUpdateFilePath(), home + QStringLiteral("/.Oskerra-Raduzereri/Update.pkg"));
}

void TestKVSettingsService::homeThatIsAFileGivesCode7AndNoUpdatePath()
{
    const QString homeFile = m_scratch.filePath(QStringLiteral("home-is-a-file"));
    QSaveFile file(homeFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // QSaveFile puts the file in place only on commit(); without it HOME would name a missing
    // path, below which folders could still be created.
    QVERIFY(file.commit());
    setHome(homeFile);

    try {
        KVSettingsService::getDefaultMediaDir();
        QFAIL("the media folder was created below a file");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::DirectoryNotCreated);
        QVERIFY(QString::fromUtf8(exception.what()).contains(homeFile + QStringLiteral("/.Oskerra-Raduzereri")));
    }
    QCOMPARE(kvErrorCodeOf(&KVSettingsService::getDefaultProfilesDir), int(KVException::DirectoryNotCreated));
    // Unlike the folder getters this one does not throw: it reports the failure by an empty path,
    // which callers have to check for.
    QCOMPARE(KVSettingsService::getProgramUpdateFilePath(), QString());
}

KV_TEST_MAIN(TestKVSettingsService)
#include "tst_kvsettingsservice.moc"
