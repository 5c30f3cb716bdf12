/*
 * Finds one raw header by name and compares its value, both decoded as Latin-1; a later duplicate
 * is not consulted.
 */
#include "KVInterceptionHelpers.h"

bool KVInterceptionHelpers::containsMatchingHeaderKV(const QString& name, const QString& value,
                                                     const QList<QPair<QByteArray, QByteArray>>& rawHeaders)
{
    for (const auto& header : rawHeaders) {
        if (QString::fromLatin1(header.first) == name)
            return QString::fromLatin1(header.second) == value;
    }
    return false;
}
