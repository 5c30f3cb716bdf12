/*
 * Reads and writes the settings kept outside a user's database, through two registry stores: the
 * public one holds names, flags and profile groups, the private one the auto-login digest. Each
 * profile is a group below Users whose name is the profile's id, so a lookup by user name first
 * scans those groups. The class caches nothing from the stores. The default folder methods build
 * their paths from the home folder and create each folder before they hand out its path.
 */
#include "KVSettingsService.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QVariant>

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVPrivateFiles.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "texts/app-settings.h"

// These strings are the keys under which values are stored; with one changed, values saved under
// the old key are no longer found.
const QString KVSettingsService::TagLastUser = QStringLiteral("Lastuser");
const QString KVSettingsService::TagProgramLanguage = QStringLiteral("Language");
const QString KVSettingsService::TagAutologin = QStringLiteral("Autologin");
const QString KVSettingsService::TagPasswordMd5 = QStringLiteral("Password");
const QString KVSettingsService::TagPasswordDigest = QStringLiteral("PasswordDigest");
const QString KVSettingsService::TagUsersGroupName = QStringLiteral("Users");
const QString KVSettingsService::TagUserName = QStringLiteral("UserName");
const QString KVSettingsService::TagDBPath = QStringLiteral("Path");
const QString KVSettingsService::TagRegId = QStringLiteral("RegId");
const QString KVSettingsService::DefaultLanguage = QStringLiteral("DE");
// Profiles, Media and the update package lie inside this folder, so a change here moves the place
// of all three.
const QString KVSettingsService::KalvorinUserDataFolderName = QStringLiteral(".Oskerra-Raduzereri");
const QString KVSettingsService::KalvorinMediaDataFolderName = QStringLiteral("Media");
const QString KVSettingsService::ProfilesFolderName = QStringLiteral("Profiles");
const QString KVSettingsService::UpdatePackageFileName = QStringLiteral("Update.pkg");

QString KVSettingsService::getProgramLanguage()
{
    // The program runs in German only, whatever language is stored.
    return DefaultLanguage;
}

namespace {
const QMap<QString, QLocale::Language>& localeLanguages()
{
    static const QMap<QString, QLocale::Language> languages{
        {QStringLiteral("DE"), QLocale::German},
        {QStringLiteral("EN"), QLocale::English},
        {QStringLiteral("PT"), QLocale::Portuguese},
    };
    return languages;
}
}

// A code missing from localeLanguages() is still stored, but Qt's default locale stays as it was.
// getProgramLanguage() does not read the stored value.
void KVSettingsService::setProgramLanguage(const QString& code)
{
    publicRegistry()->writeToSystemRegistry(TagProgramLanguage, code);
    if (localeLanguages().contains(code))
        QLocale::setDefault(QLocale(localeLanguages().value(code), QLocale::AnyCountry));
}

QLocale KVSettingsService::programLocale()
{
    return QLocale(localeLanguages().value(getProgramLanguage(), QLocale::German), QLocale::AnyCountry);
}

QStringList KVSettingsService::getAvailableProgramLanguages()
{
    return KVLanguageText::languages().keys();
}

QString KVSettingsService::getLastUser()
{
    return publicRegistry()->readFromSystemRegistry(TagLastUser, QVariant()).toString();
}

void KVSettingsService::setLastUser(const QString& name)
{
    // An unknown name is dropped without an error and the earlier entry stays.
    if (getUserNames().contains(name, Qt::CaseSensitive))
        publicRegistry()->writeToSystemRegistry(TagLastUser, name);
}

bool KVSettingsService::getAutologin()
{
    // The default for a missing entry is an invalid QVariant, which toBool() turns into false:
    // auto-login is then off.
    return publicRegistry()->readFromSystemRegistry(TagAutologin, QVariant()).toBool();
}

void KVSettingsService::setAutologin(const bool& autologin)
{
    publicRegistry()->writeToSystemRegistry(TagAutologin, autologin);
}

QString KVSettingsService::getPasswordMd5()
{
    // Reading may therefore write: a clear digest is moved first, so that the private store is
    // asked with the move already done.
    moveClearPasswordToPrivateStore();
    const QByteArray digest = privateRegistry()->readFromSystemRegistry(TagPasswordDigest, QVariant()).toByteArray();
    // fromLatin1 maps each byte to the character of the same number, 0xE9 to U+00E9, so toLatin1
    // in setPasswordMd5() gives the same bytes back.
    if (!digest.isEmpty())
        return QString::fromLatin1(digest);
    // Without a private store the clear value is all there is.
    return publicRegistry()->readFromSystemRegistry(TagPasswordMd5, QVariant()).toString();
}

void KVSettingsService::setPasswordMd5(const QString& digest)
{
    privateRegistry()->writeToSystemRegistry(TagPasswordDigest, digest.toLatin1());
    publicRegistry()->removeKey(TagPasswordMd5);
}

QStringList KVSettingsService::getUserNames()
{
    QStringList names;
    for (const QString& id : publicRegistry()->childGroupsOf(TagUsersGroupName)) {
        const QString name = publicRegistry()->readFromSystemRegistry(profileKey(id, TagUserName), QVariant()).toString();
        // Groups without a user name are left out. Two profiles of the same name both appear,
        // whereas profileGroupsByUserName() keeps just one of them.
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

QString KVSettingsService::getUserUuidByName(const QString& name)
{
    const QMap<QString, QString> groups = profileGroupsByUserName();
    // Checked apart, as value() on a missing name would return an empty id and not fail.
    if (!groups.contains(name))
        throw KVException(KVException::getMessage(KVException::UserNotFound), KVException::UserNotFound);
    return groups.value(name);
}

QString KVSettingsService::getUserPath(const QString& name)
{
    try {
        const QString id = getUserUuidByName(name);
        return publicRegistry()->readFromSystemRegistry(profileKey(id, TagDBPath), QVariant()).toString();
    } catch (const KVException&) {
        throw KVException(KVLanguageText::ui(KVTextId::SettingsUserHasNoProfile), KVException::UserNotFound);
    }
}

void KVSettingsService::addUser(const QString& name, const QUuid& uuid)
{
    QString folder;
    try {
        folder = getDefaultProfilesDir();
    } catch (const KVException&) {
        // Without its folder the profile's database would land in the root folder.
        KVLogger::instance()->logError(
            QStringLiteral("KVSettingsService::addUser: Could not get the default profiles directory for user %1 "
                           "with filename %1 and uuid %2")
                .arg(name, uuid.toString()));
        throw;
    }
    const QString id = profileIdFromUuid(uuid);
    // Only the path is recorded here, no file is made: folder /p and id 1b2c give /p/1b2c.bdb.
    addUser(name, id, QStringLiteral("%1/%2.bdb").arg(folder, id));
}

void KVSettingsService::addUser(const QString& name, const QString& id, const QString& path)
{
    publicRegistry()->writeToSystemRegistry(profileKey(id, TagUserName), name);
    publicRegistry()->writeToSystemRegistry(profileKey(id, TagDBPath), path);
}

QString KVSettingsService::profileIdFromUuid(const QUuid& uuid)
{
    // The id names a settings group and a file: no character that either forbids.
    static const QRegularExpression forbiddenCharacters(QStringLiteral("[/:*?\"<>|{}]"));
    // QUuid::toString() gives 38 characters, of which the expression removes just the two braces;
    // 36 characters of hex digits and hyphens remain.
    return uuid.toString().remove(forbiddenCharacters);
}

void KVSettingsService::deleteUser(const QString& name)
{
    // Looked up before anything is cleared: an unknown name throws here and leaves the auto-login
    // data alone.
    const QString id = getUserUuidByName(name);
    // An empty id would make the group key Users/, which names no single profile.
    if (id.isEmpty())
        throw KVException(KVLanguageText::ui(KVTextId::SettingsProfileWithoutId), KVException::UserNotDeleted);
    resetConfigurationFileAfterUserDeletion();
    publicRegistry()->removeKey(profileGroup(id));
}

QString KVSettingsService::getProfilePath(const QString& id)
{
    return publicRegistry()->readFromSystemRegistry(profileKey(id, TagDBPath), QVariant()).toString();
}

void KVSettingsService::deleteProfile(const QString& id)
{
    resetConfigurationFileAfterUserDeletion();
    publicRegistry()->removeKey(profileGroup(id));
}

void KVSettingsService::deleteRegistryEntryFor(const QString& name)
{
    // Only the group goes; unlike after deleteUser(), the last user, auto-login flag and digest
    // stay as they are.
    publicRegistry()->removeKey(profileGroup(getUserUuidByName(name)));
}

void KVSettingsService::resetConfigurationFileAfterUserDeletion()
{
    // Written directly: setLastUser() would ignore an empty name, since getUserNames() never lists
    // one.
    publicRegistry()->writeToSystemRegistry(TagLastUser, QString());
    publicRegistry()->writeToSystemRegistry(TagAutologin, false);
    removePasswordDigest();
}

QString KVSettingsService::getHomeDir()
{
    return QDir::homePath();
}

QString KVSettingsService::getDefaultKalvorinUserDataDir()
{
    return createdFolder(userDataFolderPath());
}

QString KVSettingsService::userDataFolderPath()
{
    return QStringLiteral("%1/%2").arg(getHomeDir(), KalvorinUserDataFolderName);
}

QString KVSettingsService::getDefaultProfilesDir()
{
    // The inner call creates the user data folder first, so the parent exists when the child is
    // made.
    return createdFolder(QStringLiteral("%1/%2").arg(getDefaultKalvorinUserDataDir(), ProfilesFolderName));
}

QString KVSettingsService::getDefaultMediaDir()
{
    return createdFolder(QStringLiteral("%1/%2").arg(getDefaultKalvorinUserDataDir(), KalvorinMediaDataFolderName));
}

QString KVSettingsService::getProgramUpdateFilePath()
{
    try {
        // The user data folder is created if missing, but whether a package lies there is not
        // looked at here.
        return getDefaultKalvorinUserDataDir() + QLatin1Char('/') + UpdatePackageFileName;
    } catch (const KVException&) {
        // No fallback path: the start-up would hand whatever lies there to the installer.
        KVLogger::instance()->logError(
            QStringLiteral("KVSettingsService::getProgramUpdateFilePath: The user data folder is not available; "
                           "there is no update package path."));
        return QString();
    }
}

KVSystemRegistryDAO* KVSettingsService::publicRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

KVSystemRegistryDAO* KVSettingsService::privateRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
}

QString KVSettingsService::profileGroup(const QString& id)
{
    return TagUsersGroupName + QLatin1Char('/') + id;
}

QString KVSettingsService::profileKey(const QString& id, const QString& key)
{
    // For the id 1b2c and the key Path this gives Users/1b2c/Path.
    return profileGroup(id) + QLatin1Char('/') + key;
}

QMap<QString, QString> KVSettingsService::profileGroupsByUserName()
{
    // A later profile with the same name replaces an earlier one.
    QMap<QString, QString> groups;
    // A group without a user name ends up under the empty string, since nothing is filtered here
    // as it is in getUserNames().
    for (const QString& id : publicRegistry()->childGroupsOf(TagUsersGroupName))
        groups.insert(publicRegistry()->readFromSystemRegistry(profileKey(id, TagUserName), QVariant()).toString(), id);
    return groups;
}

void KVSettingsService::moveClearPasswordToPrivateStore()
{
    const QVariant clearDigest = publicRegistry()->readFromSystemRegistry(TagPasswordMd5, QVariant());
    // Without a clear entry there is nothing to do, which is the normal case after a successful
    // move.
    if (!clearDigest.isValid())
        return;
    // A digest already in the private store wins: it is not overwritten, and the clear one is just
    // removed.
    const bool privateHasDigest
        = !privateRegistry()->readFromSystemRegistry(TagPasswordDigest, QVariant()).toByteArray().isEmpty();
    // Keep the clear value while there is no private store to take it.
    if (privateHasDigest
        || privateRegistry()->writeToSystemRegistry(TagPasswordDigest, clearDigest.toString().toLatin1()))
        publicRegistry()->removeKey(TagPasswordMd5);
}

void KVSettingsService::removePasswordDigest()
{
    privateRegistry()->removeKey(TagPasswordDigest);
    // The clear entry must go too, or getPasswordMd5() would move it back into the private store
    // and return it.
    publicRegistry()->removeKey(TagPasswordMd5);
}

QString KVSettingsService::createdFolder(const QString& path)
{
    if (!KVPrivateFiles::makeFolder(path))
        throw KVException(KVLanguageText::ui(KVTextId::SettingsFolderNotCreated).arg(path), KVException::DirectoryNotCreated);
    return path;
}
