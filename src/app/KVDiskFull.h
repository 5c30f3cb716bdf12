#pragma once

#include <QString>

class QFileDevice;

// What the user reads when a store failed because a disk is full: which
// folder lies on it, so that space can be freed there before trying again.
class KVDiskFull
{
public:
    static QString message(const QString& folder);
    // A file's error text, as Qt gives it, says that its disk is full.
    static bool isDiskFullError(const QString& fileError);
    // Why a write to file or its flush failed, as the disk tells it.
    static QString reasonOf(QFileDevice& file);
    // Flushes file's buffered bytes; when that fails, the file's error says
    // why as the disk tells it. To be called before a written file is closed,
    // which throws the unwritten rest away.
    static bool flush(QFileDevice& file);
    // The message for the folder of path when fileError is a full disk's; else otherwise.
    static QString messageOr(const QString& fileError, const QString& path, const QString& otherwise);
    // The folder of the user's database, whose disk a failed statement found full.
    static QString databaseFolder(const QString& connectionName);
    // The disk of folder has less room than a small store writes (the web
    // profile's cookie database with its journal); false when it cannot be told.
    static bool hasNoRoom(const QString& folder);
};
