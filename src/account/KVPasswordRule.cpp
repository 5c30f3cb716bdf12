/*
 * Decides whether a new password is acceptable; five units fail before canCarry is asked.
 */
#include "KVPasswordRule.h"

#include "KVBasicCredentials.h"

namespace {
const int MinimumLength = 6;
}

bool KVPasswordRule::isMet(const QString& password)
{
    return password.size() >= MinimumLength && KVBasicCredentials::canCarry(password);
}
