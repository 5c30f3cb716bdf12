#pragma once

#include <QString>
#include <QTemporaryDir>

#include "KVSmallDisk.h"

class KVTestDatabase;

// The test database copied onto a small file system and opened there, so
// that a test can fill the disk under a running program and free it again.
// Where no small file system can be mounted, isMounted() is false and the
// database stays where it was.
class KVSmallDiskDatabase
{
public:
    explicit KVSmallDiskDatabase(KVTestDatabase& database);
    // Closes the facade's connection before the file system goes.
    ~KVSmallDiskDatabase();
    KVSmallDiskDatabase(const KVSmallDiskDatabase&) = delete;
    KVSmallDiskDatabase& operator=(const KVSmallDiskDatabase&) = delete;

    bool isMounted() const;
    // The folder the full-disk message names.
    QString folder() const;
    // Writes a file until no byte more fits.
    bool fill();
    bool free();
    // Opens the copy again through the facade.
    void reopen();
    // The copy's file.
    QString path() const;

private:
    QTemporaryDir m_mountPoint;
    QString m_folder;
    KVSmallDisk m_disk;
};
