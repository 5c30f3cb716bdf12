/*
 * Escapes text unit by unit into hexadecimal references.
 */
#include "HTMLEntities.h"

namespace {

bool isAsciiLetterOrDigit(ushort unit)
{
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9');
}

}

QString HTMLEntities::qStringToHTML(const QString& text)
{
    static const char HexDigits[] = "0123456789abcdef";
    QString result;
    // Six characters hold a reference of two digits; longer ones make the string grow.
    result.reserve(text.size() * 6);
    for (const QChar character : text) {
        const ushort unit = character.unicode();
        if (isAsciiLetterOrDigit(unit)) {
            result.append(character);
            continue;
        }
        result.append(QLatin1String("&#x"));
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (unit >> shift) & 0xf;
            // Leading zeros are dropped, but the last digit stays even when it is 0: unit 0x000a
            // gives "a", unit 0 gives "0".
            if (leading && digit == 0 && shift > 0)
                continue;
            leading = false;
            result.append(QLatin1Char(HexDigits[digit]));
        }
        result.append(QLatin1Char(';'));
    }
    return result;
}
