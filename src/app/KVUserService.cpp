/*
 * Looks after the program's accounts: creation, sign-in, deletion and the change of the
 * registration id from which the database key is derived. An account consists of a profile in the
 * settings and a database file of its own, so most steps here have to keep the two in line.
 * Database work goes through the shared object from KVDAOService::getDatabase(), and a connection
 * opened by one method is the one that later calls act on. Creation and sign-in report failure as
 * a KVException, deletion and the id change as false. loadSublesson() stands apart and builds the
 * lesson tree from a flat list.
 */
#include "KVUserService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QUuid>

#include "KVCategory.h"
#include "KVCryptoService.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFullWatch.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMediaStoreFiles.h"
#include "KVRegistryWriteGroup.h"
#include "KVRekeyRoom.h"
#include "KVUnnamedCardMedia.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVUser.h"
#include "KVUserSettingsService.h"
#include "texts/app-users.h"
#include "texts/dao-safety.h"
#include "texts/database.h"

namespace {
constexpr qint64 BytesPerMegabyte = 1000 * 1000;

// The database file with the side files of its write-ahead journal: a journal
// left beside a removed file would be read into the next database of that path.
bool removeDatabaseFiles(const QString& path)
{
    // The side files go first: if one cannot be removed, the database file is left in place as
    // well and the answer is false. A file that does not exist counts as removed.
    for (const char* suffix : {"-wal", "-shm"}) {
        const QString sideFile = path + QLatin1String(suffix);
        if (QFile::exists(sideFile) && !QFile::remove(sideFile))
            return false;
    }
    return !QFile::exists(path) || QFile::remove(path);
}

[[noreturn]] void reraise(const KVException& exception)
{
    throw KVException::reraisedFrom(exception);
}

// A load that fails is a database that cannot be read: nothing of the account is shown.
void requireReadable(bool read, const QString& path)
{
    if (read)
        return;
    // Closed here because loadUserWithHash() lets this exception pass without any clean-up of its
    // own.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    throw KVException(KVLanguageText::ui(KVTextId::DatabaseFileNotOpened).arg(path),
                      KVException::DatabaseConnectionFailed);
}

void requireSuccess(bool succeeded, const QString& name)
{
    // The connection stays open at this point: the exception ends in the catch block of
    // createUserPrivate(), which closes it and removes the profile.
    if (!succeeded)
        throw KVException(KVLanguageText::ui(KVTextId::UserAccountNotCreated).arg(name),
                          KVException::DatabaseQueryFailed);
}
}

void KVUserService::createUser(const QString& name, const QString& password, const QString& userCloudId,
                               const QString& registrationId)
{
    createUserPrivate(name, password, userCloudId, registrationId);
}

void KVUserService::createUser(const QString& name, const QString& password, const QString& userCloudId)
{
    createUserPrivate(name, password, userCloudId, KVLanguageText::sys(KVTextId::UserPlaceholderRegId));
}

void KVUserService::createUser(const QString& name, const QString& password)
{
    createUser(name, password, QString());
}

void KVUserService::loadUser(KVUser& user, const QString& name, const QString& password)
{
    // The digest travels as Latin-1 bytes, and checkSignedInUser() turns it back the same way
    // before it compares.
    const QByteArray digest = KVUser::passwordDigest(password).toLatin1();
    try {
        loadUserWithHash(user, name, digest, false);
    } catch (const KVException& exception) {
        reraise(exception);
    }
}

void KVUserService::loadUserWithHash(KVUser& user, const QString& name, const QByteArray& passwordDigest,
                                     bool skipPasswordCheck)
{
    // The object is emptied first but filled before the password is checked. After an exception it
    // may already hold the account's data, so only a normal return means that the user is signed
    // in.
    user.clear();
    QString path;
    try {
        path = KVSettingsService::getUserPath(name);
    } catch (const KVException& exception) {
        reraise(exception);
    }
    if (!QFile::exists(path))
        throw KVException(KVLanguageText::ui(KVTextId::UserDatabaseFileMissing).arg(name),
                          KVException::UserDatabaseMissing);
    KVDatabase* database = KVDAOService::getDatabase();
    database->setOptimizationsEnabled(true);
    // Opening the file makes the side files of its journal, which a full disk refuses.
    const KVDiskFullWatch diskFull;
    try {
        openDatabaseOf(name);
    } catch (const KVException& exception) {
        diskFull.rethrow(exception, QFileInfo(path).absolutePath());
    }
    // The file is brought up to date before loadUser() reads from it. A sign-in that is refused
    // further down may therefore have migrated the database already.
    migrateDatabase();
    requireReadable(database->loadUser(1, user), path);
    // Placed before the categories and the media clean-up, so that a refused sign-in reaches
    // neither.
    checkSignedInUser(user, name, passwordDigest, skipPasswordCheck);
    requireReadable(database->readCategoriesOfUser(&user, user.getCategorys()), path);
    // Media files of a process killed mid-write wait under temporary names;
    // a medium put into a card whose text was never stored waits for no one.
    KVMediaStoreFiles::sweepMediaStore();
    KVUnnamedCardMedia::settle();
}

void KVUserService::validateUsername(const QString& name, const QString& repetition)
{
    // Built at the first call and then kept. The anchoring makes the pattern cover the whole name,
    // not just a part of it.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(KVLanguageText::sys(KVTextId::UserNamePattern)),
        QRegularExpression::CaseInsensitiveOption);
    if (name != repetition || !pattern.match(name).hasMatch())
        throw KVException(KVException::getMessage(KVException::InvalidUserName), KVException::InvalidUserName);
    // Letter case does not count: with "Anna" registered, "anna" is refused.
    if (KVSettingsService::getUserNames().contains(name, Qt::CaseInsensitive))
        throw KVException(KVLanguageText::ui(KVTextId::UserAlreadyRegistered).arg(name),
                          KVException::UserAlreadyExists);
}

void KVUserService::validatePassword(const QString& password, const QString& repetition)
{
    if (password != repetition)
        throw KVException(KVException::getMessage(KVException::PasswordsDiffer), KVException::PasswordsDiffer);
}

bool KVUserService::deleteUser(KVUser& user)
{
    return deleteUser(user.getName());
}

bool KVUserService::deleteUser(const QString& name)
{
    return deleteUser(name, true, true);
}

bool KVUserService::deleteUser(const QString& name, bool removeSettings, bool removeFile)
{
    QString path;
    try {
        // The path is fetched while the profile still exists; the file is removed only after the
        // settings entry is gone.
        path = KVSettingsService::getUserPath(name);
        if (removeSettings)
            KVSettingsService::deleteUser(name);
    } catch (const KVException&) {
        return false;
    }
    // The call takes no name: the current connection is closed whichever account it belongs to,
    // and also when the file is to be kept.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    if (!removeFile)
        return true;
    // With removeSettings the profile has been deleted by now, so false can also mean an account
    // that is gone from the settings while files of it are still on disk.
    if (!removeDatabaseFiles(path)) {
        KVLogger::instance()->logDebug(QStringLiteral(".bdb file could not be deleted.") + path);
        return false;
    }
    KVLogger::instance()->logDebug(QStringLiteral(".bdb file could be deleted: ") + path);
    return true;
}

bool KVUserService::storeUser(KVUser* user)
{
    return KVDAOService::getDatabase()->storeUser(user);
}

bool KVUserService::adoptRegistrationId(const QString& name, const QString& registrationId)
{
    // The key depends on both the registration id and this machine's identifier. Without a key the
    // method gives up before anything has been stored.
    const QByteArray newKey = KVCryptoService::instance()->getEncryptionKey(
        registrationId, KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
    if (newKey.isEmpty())
        return false;
    try {
        // Recorded before the re-key: should the process end between the re-key and its settling,
        // the file opens only with the new key, and the pending id is what that key can be derived
        // from. The name serves the settings alone. The re-key works on the connection that is
        // open, which must therefore be this account's.
        if (!KVUserSettingsService::setPendingRegId(name, registrationId)) {
            KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogPendingRegIdNotStored));
            return false;
        }
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(QString::fromUtf8(exception.what()));
        return false;
    }
    reachStep(RegistrationIdStep::PendingStored);
    if (!KVDAOService::getDatabase()->rekeyDatabase(QString::fromLatin1(newKey)))
        return settleNotAdopted(name, registrationId);
    reachStep(RegistrationIdStep::DatabaseRekeyed);
    KVUserSettingsService::settlePendingRegId(name, true);
    reachStep(RegistrationIdStep::Settled);
    return true;
}

// A refused re-key left the connection open under the old key. One that did
// not take closed it: opening again keeps the id whose key reads the file,
// the old one unless the re-key went through after all.
bool KVUserService::settleNotAdopted(const QString& name, const QString& registrationId)
{
    KVDatabase* database = KVDAOService::getDatabase();
    // The false keeps database() from opening a closed connection during the lookup; otherwise the
    // two cases could not be told apart.
    if (QSqlDatabase::database(database->connectionName(), false).isOpen()) {
        KVUserSettingsService::settlePendingRegId(name, false);
        return false;
    }
    try {
        database->initDatabaseConnection(name);
    } catch (const KVException& exception) {
        // The pending id stays, so that the next sign-in tries both keys.
        KVLogger::instance()->logError(QString::fromUtf8(exception.what()));
        return false;
    }
    // After the reopening the stored id is the one whose key reads the file. The answer is
    // therefore true if the new key holds, although the re-key reported a failure.
    return KVUserSettingsService::getRegId(name) == registrationId;
}

QString KVUserService::registrationIdNotAdoptedText(const QString& name)
{
    const QString notAdopted = KVLanguageText::ui(KVTextId::SignInRekeyFailedBody);
    QString path;
    try {
        path = KVSettingsService::getUserPath(name);
    } catch (const KVException&) {
        return notAdopted;
    }
    // The room is measured now, not at the time of the failure. If there is enough, the text does
    // not mention space.
    if (KVRekeyRoom::isFreeFor(path))
        return notAdopted;
    // Rounded up, so that the user is never told too little: 12,000,001 bytes give 13 megabytes,
    // exactly 12,000,000 give 12.
    const qint64 megabytes = (KVRekeyRoom::neededFor(path) + BytesPerMegabyte - 1) / BytesPerMegabyte;
    return notAdopted + QLatin1Char(' ')
           + KVLanguageText::ui(KVTextId::UserRekeyNoRoom)
                 .arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath()))
                 .arg(megabytes);
}

void KVUserService::setRegistrationIdStepObserver(std::function<void(RegistrationIdStep)> observer)
{
    registrationIdStepObserver() = std::move(observer);
}

void KVUserService::reachStep(RegistrationIdStep step)
{
    // Calling an empty std::function would throw, and it is empty as long as no observer has been
    // set.
    if (registrationIdStepObserver())
        registrationIdStepObserver()(step);
}

std::function<void(KVUserService::RegistrationIdStep)>& KVUserService::registrationIdStepObserver()
{
    // One observer serves the whole process. It is returned by reference, so the setter replaces
    // the very object that reachStep() calls.
    static std::function<void(RegistrationIdStep)> observer;
    return observer;
}

void KVUserService::loadSublesson(KVBusinessLogicObjectList<KVLesson>& result,
                                  KVBusinessLogicObjectList<KVLesson>& flatLessons, KVCategory* category)
{
    // Two passes: the first hangs lessons under their parents, the second collects those left
    // over. With lessons 1 (parent 0), 2 (parent 1) and 3 (parent 9, not in the list), 2 goes
    // under 1, while 1 and 3 end up in the result.
    QSet<KVLesson*> attached;
    for (KVLesson* lesson : qAsConst(flatLessons)) {
        if (KVLesson* parent = parentLesson(*lesson, flatLessons)) {
            parent->getSubLessons().add(lesson);
            attached.insert(lesson);
        }
    }
    for (int index = 0; index < flatLessons.size(); ++index) {
        KVLesson* lesson = flatLessons.at(index);
        // A lesson whose parent is missing stays a top-level lesson rather than being lost.
        if (!attached.contains(lesson)) {
            result.append(lesson);
            lesson->setParent(category);
        }
        // Each lesson now belongs to its parent or to the result, so the flat list lets go of it;
        // the list keeps its length but holds only nulls. This has to wait for the second pass,
        // because the parent search in the first one dereferences every entry it looks at.
        flatLessons[index] = nullptr;
    }
}

void KVUserService::createUserPrivate(const QString& name, const QString& password, const QString& userCloudId,
                                      const QString& registrationId)
{
    KVUser user;
    user.setUuid(QUuid::createUuid());
    user.setName(name);
    user.setPasswordMd5(KVUser::passwordDigest(password));
    user.setUserCloudID(userCloudId);
    user.setStatus(KVConnection::KVObjectStatusActive);
    // checkSignedInUser() refuses the account until it is confirmed, even with the right password.
    user.setConfirmed(false);
    // Two profiles of one name would make the name resolve to either of them.
    if (KVSettingsService::getUserNames().contains(name, Qt::CaseInsensitive))
        throw KVException(KVLanguageText::ui(KVTextId::UserAlreadyRegistered).arg(name),
                          KVException::UserAlreadyExists);
    const QString profileId = KVSettingsService::profileIdFromUuid(user.getUuid());
    // The profile, its registration id and the record of the database's
    // opening reach the settings file in one write.
    KVRegistryWriteGroup settings;
    // Comes before the registration id and the database, as both are addressed by the name from
    // here on.
    KVSettingsService::addUser(name, user.getUuid());
    KVSettingsService::setLastUser(name);
    const KVDiskFullWatch diskFull;
    try {
        KVUserSettingsService::setRegId(name, registrationId);
        createDatabaseFor(user);
    } catch (const KVException& exception) {
        // Worked out before the profile is removed, since it is derived from the profile's path.
        const QString folder = QFileInfo(KVSettingsService::getProfilePath(profileId)).absolutePath();
        // An account that was only half made would fail every sign-in: it goes again.
        removeCreatedProfile(profileId);
        diskFull.rethrow(exception, folder);
    }
}

// Exactly the profile this creation made, never one that a name resolves to.
void KVUserService::removeCreatedProfile(const QString& profileId)
{
    // The connection has to be closed before its files are removed, and the path is taken before
    // the profile is deleted.
    KVDAOService::getDatabase()->closeDatabaseConnection();
    const QString path = KVSettingsService::getProfilePath(profileId);
    KVSettingsService::deleteProfile(profileId);
    if (!path.isEmpty() && !removeDatabaseFiles(path))
        KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogCreatedProfileNotRemoved).arg(path));
}

void KVUserService::createDatabaseFor(KVUser& user)
{
    // Needs the profile and its registration id in the settings, because the database is opened by
    // name. The tables must exist before the user and the hardware id can be stored, and any step
    // that reports false ends the creation. After success the connection stays open.
    KVDatabase* database = KVDAOService::getDatabase();
    database->setOptimizationsEnabled(false);
    openDatabaseOf(user.getName());
    requireSuccess(database->createTables(), user.getName());
    database->updateDatabase();
    requireSuccess(database->storeUser(&user), user.getName());
    requireSuccess(database->storeHardwareID(KVSystemInformation::instance()->getUniqueSystemIdentifierAsString()),
                   user.getName());
}

void KVUserService::openDatabaseOf(const QString& name)
{
    // A database that does not open must not end as a wrong password.
    try {
        KVDAOService::getDatabase()->initDatabaseConnection(name);
    } catch (const KVException& exception) {
        KVLogger::instance()->logError(
            QStringLiteral("KVUserService::createUserPrivate: Could not init database connection for ") + name);
        reraise(exception);
    }
}

void KVUserService::migrateDatabase()
{
    try {
        KVDAOService::getDatabase()->updateDatabase();
    } catch (const KVException& exception) {
        reraise(exception);
    } catch (...) {
        // Other exception types are turned into a KVException as well, so that callers need to
        // catch only this one type.
        throw KVException(KVLanguageText::sys(KVTextId::UserDatabaseNotUpdated), KVException::NoSpecificError, true);
    }
}

void KVUserService::checkSignedInUser(const KVUser& user, const QString& name, const QByteArray& passwordDigest,
                                      bool skipPasswordCheck)
{
    // skipPasswordCheck leaves out this test alone; the two below apply to every sign-in. The
    // password comes first, so a wrong one is reported as such even for an account that is not
    // confirmed.
    if (!skipPasswordCheck && user.getPasswordHash() != QString::fromLatin1(passwordDigest))
        throw KVException(KVLanguageText::ui(KVTextId::UserWrongPassword)
                              .arg(KVException::getMessage(KVException::WrongPassword), name),
                          KVException::WrongPassword);
    if (!user.isConfirmed())
        throw KVException(KVLanguageText::ui(KVTextId::UserNotConfirmed), KVException::UserNotConfirmed);
    // Here letter case counts, unlike in validateUsername(): signing in as "anna" to the account
    // "Anna" fails.
    if (user.getName() != name)
        throw KVException(KVLanguageText::ui(KVTextId::UserNameMismatch), KVException::NoSpecificError);
}

KVLesson* KVUserService::parentLesson(const KVLesson& lesson, const KVBusinessLogicObjectList<KVLesson>& flatLessons)
{
    // Never under the lesson itself or under one of its own sub-lessons: the
    // lessons would own each other.
    KVLesson* parent = lastLessonWithId(lesson.getParentlessonForeignkey(), flatLessons);
    // Walks up from the parent; meeting the lesson itself means a circle. If lessons 1 and 2 name
    // each other as parent, both get null and stay at the top. A lesson 3 below 1 never meets
    // itself on the way 1, 2, 1, 2, so the step limit ends the walk and 3 keeps 1 as its parent.
    const KVLesson* ancestor = parent;
    for (int steps = 0; ancestor && steps <= flatLessons.size(); ++steps) {
        if (ancestor == &lesson)
            return nullptr;
        ancestor = lastLessonWithId(ancestor->getParentlessonForeignkey(), flatLessons);
    }
    return parent;
}

KVLesson* KVUserService::lastLessonWithId(int id, const KVBusinessLogicObjectList<KVLesson>& flatLessons)
{
    // The id 0 stands for "no parent", so it is never searched for.
    if (id == 0)
        return nullptr;
    // Searched from the end, so of several lessons with the same id the last one in the list is
    // taken.
    for (int index = flatLessons.size() - 1; index >= 0; --index) {
        if (flatLessons.at(index)->getID() == id)
            return flatLessons.at(index);
    }
    return nullptr;
}
