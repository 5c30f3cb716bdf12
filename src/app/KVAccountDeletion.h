#pragma once

#include <QString>

// "--deleteuser=NAME": removes a local account's profile from this computer's
// settings once its password is confirmed by signing the account in. The
// database file and the media stay on disk.
class KVAccountDeletion
{
public:
    // Returns when the prompt was cancelled or the sign-in failed; every
    // completed attempt ends the process with code 0.
    static void deleteUserFromRegistry(QString userName);

private:
    // False when the user cancelled the prompt.
    static bool askForPassword(const QString& userName, QString& password);
    static void removeProfile(const QString& userName);
};
