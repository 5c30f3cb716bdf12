#pragma once

#include <QHash>

// The synchroniser's indexes of a download: server id to local id, and
// server id to last-modified milliseconds.
typedef QHash<qint64, int> KVHashMapID;
typedef QHash<qint64, qint64> KVHashMapTimestamp;
