#pragma once

#include <QByteArray>
#include <QString>

#include "KVLoopbackReply.h"

// The server's error replies {"error":{"message","reference","code",
// "user_message"}} with the names and codes of the program's known-error
// table, each with a fresh reference, sent with a status that allows a body.
class KVServerErrors
{
public:
    static KVLoopbackReply reply(const QString& name);
    // The code the error carries in its body, 500 for an unknown name.
    static int codeOf(const QString& name);
    static int statusOf(const QString& name);
};
