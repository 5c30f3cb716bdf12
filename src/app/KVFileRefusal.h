#pragma once

#include <QString>

// The one refusal of a file chosen or named for reading, or chosen to write
// or print into, that is no regular file (KVRegularFile), naming it.
class KVFileRefusal
{
public:
    // Empty when the path may be read; else the text for the user, also logged.
    static QString of(const QString& path);
    // The text for a path known to be no regular file, logged.
    static QString notRegular(const QString& path);
    // Empty when the path may be written: it does not exist yet, or it is a
    // regular file or a folder (whose open fails by itself). A FIFO would
    // keep the writer waiting, and a device or a pipe replaced by a file
    // breaks whatever uses it. Else the text for the user, also logged.
    static QString ofTarget(const QString& path);
    // The text for a file that was cut short or grew while it was read, logged.
    static QString changedWhileRead(const QString& path);
};
