#pragma once

#include <QString>

class QUrl;

// Which server addresses the program talks to. Credentials and downloaded
// packages must not travel in clear, so only https is accepted; plain http
// only for the local machine, where the test servers run.
class KVServerUrlPolicy
{
public:
    static bool isAcceptable(const QUrl& url);
    static bool isLoopbackHost(const QString& host);
};
