#pragma once

#include <QMetaType>
#include <QMultiMap>
#include <QString>

// Type name to local ids, several per name: the rows whose changed flag a
// synchronisation clears once the server has them.
typedef QMultiMap<QString, qlonglong> ParameterizedMultiMap;
Q_DECLARE_METATYPE(ParameterizedMultiMap)
