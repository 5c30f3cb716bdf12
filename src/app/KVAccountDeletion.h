#pragma once

#include <functional>

#include <QString>

// "--deleteuser=NAME": removes a local account's profile from this computer's
// settings once its password is confirmed by signing the account in. The
// database file and the media stay on disk.
class KVAccountDeletion
{
public:
    // Start-up hands in how it shows its messages, so the deletion's look the same.
    using MessageShower = std::function<void(const QString& title, const QString& text)>;

    // True when the attempt completed, after its last message: the process is
    // to end with code 0. False when the prompt was cancelled or the sign-in
    // failed: start-up goes on.
    static bool deleteUserFromRegistry(QString userName, const MessageShower& showMessage);

private:
    // False when the user cancelled the prompt.
    static bool askForPassword(const QString& userName, QString& password);
    static void removeProfile(const QString& userName, const MessageShower& showMessage);
};
