#pragma once

#include <QString>

// A small file system mounted over a folder while it lives, so that writes
// into the folder find the disk full. Mounting needs root; where it cannot
// be done the test skips.
class KVSmallDisk
{
public:
    KVSmallDisk(const QString& folder, const QString& size);
    ~KVSmallDisk();
    KVSmallDisk(const KVSmallDisk&) = delete;
    KVSmallDisk& operator=(const KVSmallDisk&) = delete;

    bool isMounted() const;
    // Writes a file "filler" into the folder until no more than the given
    // bytes are free (none: until a write fails); true when that was reached.
    bool fill(qint64 bytesLeftFree = 0);
    bool removeFiller();
    qint64 freeBytes() const;
    // Unmounts before the end of its life; true when it was mounted and now is not.
    bool unmount();

private:
    QString fillerPath() const;

    QString m_folder;
    bool m_mounted = false;
};
