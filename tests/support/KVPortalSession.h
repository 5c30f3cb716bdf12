#pragma once

#include <QString>

class KVLoopbackServerProcess;

// Signs an account in on the loopback server's portal and puts its session
// cookie into the program's cookie jar, for the REST base address, as the
// single-sign-on window leaves it.
class KVPortalSession
{
public:
    // False when the portal did not answer with exactly one session cookie.
    static bool open(KVLoopbackServerProcess& server, const QString& email, const QString& password);
};
