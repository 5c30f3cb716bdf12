#pragma once

#include <QString>

// Shown in titles and messages; names the data folder and the log file.
inline const QString KVApplicationName = QStringLiteral("Oskerra-Raduzereri");
