#pragma once

#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

class KVSystemRegistryDAO;

// Everything that lives outside a user's database: the program language, the
// last user and auto-login data, the local profiles with their database paths,
// and the folders of the per-user data area in the home folder.
class KVSettingsService
{
public:
    // Always the default language: the program runs in German only.
    static QString getProgramLanguage();
    static void setProgramLanguage(const QString& code);
    static QStringList getAvailableProgramLanguages();
    // The locale of the program language, for every day or month name and
    // date shown in a text; the machine's own locale never decides.
    static QLocale programLocale();

    static QString getLastUser();
    // Stores only a name that a local profile carries (case-sensitive).
    static void setLastUser(const QString& name);
    static bool getAutologin();
    static void setAutologin(const bool& autologin);
    // The password digest for auto-login, as a text whose characters are the
    // digest bytes. It is password-equivalent, so it lives in the private store.
    static QString getPasswordMd5();
    static void setPasswordMd5(const QString& digest);
    // Moves a digest that an older version left in clear in the public store
    // to the private store; the start-up calls it whether or not auto-login is on.
    static void moveClearPasswordToPrivateStore();

    static QStringList getUserNames();
    // Both throw KVException (UserNotFound) for a name that no profile carries.
    static QString getUserUuidByName(const QString& name);
    static QString getUserPath(const QString& name);
    // Registers a new profile with its database file in the profiles folder.
    static void addUser(const QString& name, const QUuid& uuid);
    static void addUser(const QString& name, const QString& id, const QString& path);
    static QString profileIdFromUuid(const QUuid& uuid);
    // Forgets the profile and the auto-login data.
    static void deleteUser(const QString& name);
    static void deleteRegistryEntryFor(const QString& name);
    // The same for the profile of that id, whatever name it carries.
    static QString getProfilePath(const QString& id);
    static void deleteProfile(const QString& id);
    static void resetConfigurationFileAfterUserDeletion();

    // The folders are created when missing; failure throws KVException (DirectoryNotCreated).
    static QString getHomeDir();
    static QString getDefaultKalvorinUserDataDir();
    static QString getDefaultProfilesDir();
    static QString getDefaultMediaDir();
    // Empty when the user data folder cannot be had.
    static QString getProgramUpdateFilePath();
    // The user data folder's path, not created; usable before the application object exists.
    static QString userDataFolderPath();

    static const QString TagLastUser;
    static const QString TagProgramLanguage;
    static const QString TagAutologin;
    // Where earlier versions kept the digest in clear; moved to the private store at start-up.
    static const QString TagPasswordMd5;
    static const QString TagPasswordDigest;
    static const QString TagUsersGroupName;
    static const QString TagUserName;
    static const QString TagDBPath;
    static const QString TagRegId;
    static const QString DefaultLanguage;
    static const QString KalvorinUserDataFolderName;
    static const QString KalvorinMediaDataFolderName;
    static const QString ProfilesFolderName;
    static const QString UpdatePackageFileName;

private:
    static KVSystemRegistryDAO* publicRegistry();
    static KVSystemRegistryDAO* privateRegistry();
    static QString profileGroup(const QString& id);
    static QString profileKey(const QString& id, const QString& key);
    static QMap<QString, QString> profileGroupsByUserName();
    static void removePasswordDigest();
    static QString createdFolder(const QString& path);
};
