#pragma once

#include <QString>

class KVLoopbackServerProcess;

// Signs in on the loopback server's portal form as a browser would and puts
// the session cookie into the program's shared cookie jar, where the
// single-sign-on controller leaves it.
class KVPortalSession
{
public:
    // False when the portal set no session cookie.
    static bool signIn(KVLoopbackServerProcess& server, const QString& email, const QString& password);
};
