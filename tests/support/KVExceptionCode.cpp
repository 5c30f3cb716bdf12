/*
 * Turns a thrown KVException into its code; other exceptions pass through.
 */
#include "KVExceptionCode.h"

#include "KVException.h"

int kvErrorCodeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const KVException& exception) {
        return exception.getErrorCode();
    }
    return -1;
}
