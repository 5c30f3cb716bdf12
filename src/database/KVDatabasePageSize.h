#pragma once

#include <QString>
#include <QVector>

// The page size of a user's encrypted database file. New files take 4 KiB
// pages: a card's row and its index entries then share pages, so a large
// write touches, encrypts and logs a fraction of the pages 1 KiB ones need.
// Files of earlier builds keep SQLCipher's 1 KiB pages. The cipher hides the
// size inside the file, so it is tried, never read.
class KVDatabasePageSize
{
public:
    static constexpr int OfNewFiles = 4096;
    static constexpr int OfEarlierFiles = 1024;

    // The sizes to try on the file at path, the likelier first: a new or
    // empty file takes the new size, a file whose length is no multiple of
    // it is most likely an earlier one.
    static QVector<int> candidatesFor(const QString& path);
};
