/*
 * Turns plain text into LIKE patterns, escaping it before adding wildcards.
 */
#include "KVLikePattern.h"

QString KVLikePattern::escaped(const QString& text)
{
    QString result = text;
    // Must come first: "50%" becomes "50!%", whose "!" a later pass would double.
    result.replace(QLatin1Char('!'), QStringLiteral("!!"));
    result.replace(QLatin1Char('%'), QStringLiteral("!%"));
    result.replace(QLatin1Char('_'), QStringLiteral("!_"));
    return result;
}

QString KVLikePattern::containing(const QString& text)
{
    return QLatin1Char('%') + escaped(text) + QLatin1Char('%');
}

QString KVLikePattern::startingWith(const QString& prefix)
{
    return escaped(prefix) + QLatin1Char('%');
}
