#pragma once

#include <QString>

class KVLoopbackServerProcess;

// Makes an account the signed-in one for transport tests: a local profile
// with its registration id (the key of its message bodies), the current
// user's name and the account data every request sends.
class KVTestAccount
{
public:
    static void installFixedMachine();
    static void signIn(const QString& email, const QString& password, const QString& registrationId,
                       const QString& cloudId = QString());
    // Clean settings in German and a new, empty account of the program,
    // signed in; its address, empty when the account could not be made.
    static QString signInNewAccount(KVLoopbackServerProcess& server, const QString& password,
                                    const QString& registrationId);
};
