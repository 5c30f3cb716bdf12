#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

#include "KVBusinessLogicObjectList.h"

class KVCategory;
class KVLesson;
class KVUser;

// Creates local accounts (a profile in the settings and an encrypted database
// of their own) and signs them in. Failures are KVExceptions whose codes the
// sign-in controllers act on: 15 and 2 account not here, 30 wrong password,
// 17 not confirmed, 4 the database does not open.
class KVUserService
{
public:
    // Throws when any step fails; the half-made account is removed again.
    // With the server's registration id, it is stored before the database is
    // made, so the file is created with its final key at once.
    static void createUser(const QString& name, const QString& password, const QString& userCloudId,
                           const QString& registrationId);
    static void createUser(const QString& name, const QString& password, const QString& userCloudId);
    static void createUser(const QString& name, const QString& password);
    static void loadUser(KVUser& user, const QString& name, const QString& password);
    // The digest as its 16 raw bytes.
    static void loadUserWithHash(KVUser& user, const QString& name, const QByteArray& passwordDigest,
                                 bool skipPasswordCheck);
    static void validateUsername(const QString& name, const QString& repetition);
    static void validatePassword(const QString& password, const QString& repetition);
    static bool deleteUser(KVUser& user);
    static bool deleteUser(const QString& name);
    static bool deleteUser(const QString& name, bool removeSettings, bool removeFile);
    static bool storeUser(KVUser* user);
    // The open database takes the key of the registration id, which becomes
    // the user's. The id is stored as pending before the re-key and settled
    // after it, and opening tries the pending id's key after the stored one's,
    // so a kill at any step leaves a database that opens. The id is settled
    // only once a fresh connection read the file with its key. False, with
    // the reason logged, when the database keeps its key; it is then open
    // under that key unless it could not be opened at all.
    static bool adoptRegistrationId(const QString& name, const QString& registrationId);
    // What the user reads when adoptRegistrationId returned false; it names
    // the folder to free space in when the disk lacks the room a re-key needs.
    static QString registrationIdNotAdoptedText(const QString& name);
    enum class RegistrationIdStep { PendingStored, DatabaseRekeyed, Settled };
    // Called after each step of adoptRegistrationId (tests kill the process there).
    static void setRegistrationIdStepObserver(std::function<void(RegistrationIdStep)> observer);
    // Hangs each lesson under its parent lesson; lessons whose parent is
    // missing become top-level lessons. Afterwards flatLessons owns no lesson.
    static void loadSublesson(KVBusinessLogicObjectList<KVLesson>& result,
                              KVBusinessLogicObjectList<KVLesson>& flatLessons, KVCategory* category);

private:
    static bool settleNotAdopted(const QString& name, const QString& registrationId);
    static void reachStep(RegistrationIdStep step);
    static std::function<void(RegistrationIdStep)>& registrationIdStepObserver();
    static void createUserPrivate(const QString& name, const QString& password, const QString& userCloudId,
                                  const QString& registrationId);
    static void createDatabaseFor(KVUser& user);
    static void removeCreatedProfile(const QString& profileId);
    static void openDatabaseOf(const QString& name);
    static void migrateDatabase();
    static void checkSignedInUser(const KVUser& user, const QString& name, const QByteArray& passwordDigest,
                                  bool skipPasswordCheck);
    static KVLesson* parentLesson(const KVLesson& lesson, const KVBusinessLogicObjectList<KVLesson>& flatLessons);
    static KVLesson* lastLessonWithId(int id, const KVBusinessLogicObjectList<KVLesson>& flatLessons);
};
