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
    // Unmounts before the end of its life; true when it was mounted and now is not.
    bool unmount();

private:
    QString m_folder;
    bool m_mounted = false;
};
