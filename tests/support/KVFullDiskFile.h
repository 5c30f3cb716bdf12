#pragma once

#include <QString>

#include "KVSmallDisk.h"

// An earlier file on a small disk that is then filled to the last byte, or
// to a few bytes left free (where a large write is cut short rather than
// refused), for a write that must fail there and leave the earlier file as it was.
class KVFullDiskFile
{
public:
    // Makes folder and mounts a disk of size over it; the earlier file is
    // named fileName, and a file "filler" takes the rest of the disk but
    // leftFree bytes (whole pages).
    KVFullDiskFile(const QString& folder, const QString& fileName, const QString& size, qint64 leftFree = 0);
    KVFullDiskFile(const KVFullDiskFile&) = delete;
    KVFullDiskFile& operator=(const KVFullDiskFile&) = delete;

    // The folder is there, but mounting the disk over it needs root.
    bool cannotMount() const;
    // The earlier file is written and no byte more than leftFree fits beside it.
    bool isFull() const;
    // The earlier file's path, for the write that must fail.
    QString path() const;
    // Empty while the earlier file holds what it held and nothing but the
    // filler lies beside it; else what the folder holds now.
    QString changeSinceFilled() const;

private:
    bool writeEarlierFile() const;
    bool fill() const;
    QString filePath(const QString& fileName) const;

    const QString m_folder;
    const QString m_fileName;
    const qint64 m_leftFree;
    const bool m_folderMade;
    KVSmallDisk m_disk;
    bool m_full = false;
};
