#pragma once

#include <QJsonObject>
#include <QString>

// Faults for the loopback server's control interface: what the next call of
// a function type meets.
namespace KVLoopbackFaults {

inline QJsonObject fault(int functionType, const QString& kind, const QJsonObject& details = {})
{
    QJsonObject fault = details;
    fault.insert(QStringLiteral("functionType"), functionType);
    fault.insert(QStringLiteral("kind"), kind);
    return fault;
}

// The server's error reply of that name.
inline QJsonObject errorFault(int functionType, const QString& name)
{
    return fault(functionType, QStringLiteral("error"), {{QStringLiteral("error"), name}});
}

}
