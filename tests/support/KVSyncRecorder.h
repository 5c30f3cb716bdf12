#pragma once

#include <mutex>
#include <thread>

#include <sqlcipher/sqlite3.h>

// Stands between SQLite and the file system as its default file layer while
// it lives, and counts the syncs of database files and their logs by the
// thread that asked for them. Connections opened meanwhile use it: make it
// before the database opens and let it outlive the connections.
class KVSyncRecorder
{
public:
    KVSyncRecorder();
    ~KVSyncRecorder();
    KVSyncRecorder(const KVSyncRecorder&) = delete;
    KVSyncRecorder& operator=(const KVSyncRecorder&) = delete;

    // Syncs by the thread that made the recorder, and by any other.
    int syncsOnThisThread() const;
    int syncsOnOtherThreads() const;

private:
    struct File;
    static KVSyncRecorder* of(sqlite3_vfs* vfs);
    static sqlite3_vfs* rootOf(sqlite3_vfs* vfs);
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
    static int sync(sqlite3_file* file, int flags);
    static sqlite3_file* real(sqlite3_file* file);
    static const sqlite3_io_methods Methods;

    sqlite3_vfs* m_pRoot;
    sqlite3_vfs m_vfs;
    const std::thread::id m_ownThread;
    mutable std::mutex m_mutex;
    int m_ownSyncs = 0;
    int m_otherSyncs = 0;
};
