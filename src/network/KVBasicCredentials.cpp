/*
 * Builds the Basic authorization value and tests beforehand whether a text fits its one-byte
 * characters.
 */
#include "KVBasicCredentials.h"

#include <algorithm>

namespace {
const ushort LastLatin1Character = 0xFF;
}

// "é" (233) passes, "€" (8364) does not; an empty text passes.
bool KVBasicCredentials::canCarry(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar character) { return character.unicode() <= LastLatin1Character; });
}

// "a" and "b" are joined to "a:b" and give "Basic YTpi".
QByteArray KVBasicCredentials::headerValue(const QString& email, const QString& password)
{
    return "Basic " + (email + QLatin1Char(':') + password).toLatin1().toBase64();
}
