#pragma once

#include <QString>

// The one refusal of a file chosen or named for reading that is no regular
// file (KVRegularFile), naming it.
class KVFileRefusal
{
public:
    // Empty when the path may be read; else the text for the user, also logged.
    static QString of(const QString& path);
    // The text for a path known to be no regular file, logged.
    static QString notRegular(const QString& path);
};
