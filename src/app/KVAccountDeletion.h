#pragma once

#include <functional>

#include <QString>

// "--deleteuser=NAME": removes a local account's profile from this computer's
// settings once its password is confirmed. The database file and the media
// stay on disk.
class KVAccountDeletion
{
public:
    // Signs the account in with the password; throws on failure.
    using PasswordCheck = std::function<void(const QString& userName, const QString& password)>;

    // Returns when the prompt was cancelled or the password was wrong; every
    // completed attempt ends the process with code 0.
    static void deleteUserFromRegistry(QString userName);
    // Until the user service is built, every check fails: nothing is deleted
    // without a confirmed password.
    static void setPasswordCheck(const PasswordCheck& check);

private:
    static void refuseUnbuiltCheck(const QString& userName, const QString& password);
    static void removeProfile(const QString& userName);

    static PasswordCheck m_passwordCheck;
};
