#pragma once

#include <QString>

// What a new password must be, the same in the registration and in the
// password change: at least 6 characters (UTF-16 code units), and sendable in
// the server's credentials.
class KVPasswordRule
{
public:
    static bool isMet(const QString& password);
};
