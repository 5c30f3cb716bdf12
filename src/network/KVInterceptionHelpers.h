#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class KVInterceptionHelpers
{
public:
    // Whether the first raw header of that name (case-sensitive) has that value.
    static bool containsMatchingHeaderKV(const QString& name, const QString& value,
                                         const QList<QPair<QByteArray, QByteArray>>& rawHeaders);
};
