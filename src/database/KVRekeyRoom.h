#pragma once

#include <QString>

// A re-key rewrites every page of the database, and its journal takes each
// page before the file is touched: the disk of the file needs room for a
// second copy of it. SQLCipher does not report a journal it could not write
// (the file keeps its old key while the connection goes on under the new
// one), so the room is made sure of before the re-key begins.
class KVRekeyRoom
{
public:
    // The bytes a re-key of the file may take on its disk, with a margin.
    static qint64 neededFor(const QString& databaseFile);
    // The bytes free on the disk of the file; -1 when it cannot be told.
    static qint64 availableFor(const QString& databaseFile);
    static bool isFreeFor(const QString& databaseFile);
};
