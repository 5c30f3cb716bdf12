/*
 * Registers a modified copy of SQLite's default file layer (VFS) as the new default and counts the
 * sync calls that pass through it. Files opened through it carry a small header with a pointer to
 * the recorder, followed by the file object of the original layer, called the root here. Calls
 * arrive with SQLite's pointer to the header, and real() finds the root's object behind it. The
 * counters are split by thread and guarded by a mutex, because connections may sync on several
 * threads at once. The destructor makes the root the default again.
 */
#include "KVSyncRecorder.h"

namespace {

const char* const LayerName = "kv-sync-recorder";

}

KVSyncRecorder* KVSyncRecorder::of(sqlite3_vfs* vfs)
{
    return static_cast<KVSyncRecorder*>(vfs->pAppData);
}

sqlite3_vfs* KVSyncRecorder::rootOf(sqlite3_vfs* vfs)
{
    return of(vfs)->m_pRoot;
}

// Header in front of the root's file object. The base must stay the first member, since SQLite
// passes sqlite3_file pointers that are cast to File.
struct KVSyncRecorder::File
{
    sqlite3_file base;
    KVSyncRecorder* recorder;
};

// Steps over the header to the root's file object in the same block of memory. If the header takes
// 16 bytes, the root's object starts at byte 16.
sqlite3_file* KVSyncRecorder::real(sqlite3_file* file)
{
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + sizeof(File));
}

// Every call but the sync goes on to the file layer below unchanged.
const sqlite3_io_methods KVSyncRecorder::Methods = {
    3,
    [](sqlite3_file* file) {
        sqlite3_file* below = real(file);
        const int result = below->pMethods->xClose(below);
        // A null method table marks the file as closed to SQLite.
        file->pMethods = nullptr;
        return result;
    },
    [](sqlite3_file* file, void* data, int amount, sqlite3_int64 offset) {
        return real(file)->pMethods->xRead(real(file), data, amount, offset);
    },
    [](sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        return real(file)->pMethods->xWrite(real(file), data, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) { return real(file)->pMethods->xTruncate(real(file), size); },
    &KVSyncRecorder::sync,
    [](sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); },
    [](sqlite3_file* file, int lock) { return real(file)->pMethods->xLock(real(file), lock); },
    [](sqlite3_file* file, int lock) { return real(file)->pMethods->xUnlock(real(file), lock); },
    [](sqlite3_file* file, int* reserved) { return real(file)->pMethods->xCheckReservedLock(real(file), reserved); },
    [](sqlite3_file* file, int operation, void* argument) {
        return real(file)->pMethods->xFileControl(real(file), operation, argument);
    },
    [](sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); },
    [](sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); },
    [](sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
        // The table announces version 3, so SQLite may use the shared-memory and xFetch calls; the
        // root's file methods must offer them as well.
        return real(file)->pMethods->xShmMap(real(file), region, size, extend, memory);
    },
    [](sqlite3_file* file, int offset, int count, int flags) {
        return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
    },
    [](sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); },
    [](sqlite3_file* file, int deleteFlag) { return real(file)->pMethods->xShmUnmap(real(file), deleteFlag); },
    [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
        return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, void* pages) {
        return real(file)->pMethods->xUnfetch(real(file), offset, pages);
    },
};

// Copying the root keeps its limits, such as the longest path name. m_pRoot has to be declared
// before m_vfs, because members are initialised in that order and the copy reads through it.
KVSyncRecorder::KVSyncRecorder()
    : m_pRoot(sqlite3_vfs_find(nullptr))
    , m_vfs(*m_pRoot)
    , m_ownThread(std::this_thread::get_id())
{
    // SQLite allocates this many bytes per open file, so there must be room for the header and the
    // root's object. With 16 and 120 bytes that makes 136.
    m_vfs.szOsFile = int(sizeof(File)) + m_pRoot->szOsFile;
    m_vfs.zName = LayerName;
    m_vfs.pNext = nullptr;
    // Replaces the root's own pAppData in the copy. The forwarding functions therefore hand
    // rootOf(vfs) to the root and not vfs, whose pAppData would mean nothing to it.
    m_vfs.pAppData = this;
    m_vfs.xOpen = &KVSyncRecorder::open;
    // A directory sync requested here happens inside the root and is not counted.
    m_vfs.xDelete = [](sqlite3_vfs* vfs, const char* name, int syncDirectory) {
        return rootOf(vfs)->xDelete(rootOf(vfs), name, syncDirectory);
    };
    m_vfs.xAccess = [](sqlite3_vfs* vfs, const char* name, int flags, int* result) {
        return rootOf(vfs)->xAccess(rootOf(vfs), name, flags, result);
    };
    m_vfs.xFullPathname = [](sqlite3_vfs* vfs, const char* name, int size, char* full) {
        return rootOf(vfs)->xFullPathname(rootOf(vfs), name, size, full);
    };
    m_vfs.xDlOpen = [](sqlite3_vfs* vfs, const char* name) { return rootOf(vfs)->xDlOpen(rootOf(vfs), name); };
    m_vfs.xDlError = [](sqlite3_vfs* vfs, int size, char* message) {
        rootOf(vfs)->xDlError(rootOf(vfs), size, message);
    };
    m_vfs.xDlSym = [](sqlite3_vfs* vfs, void* library, const char* symbol) {
        return rootOf(vfs)->xDlSym(rootOf(vfs), library, symbol);
    };
    m_vfs.xDlClose = [](sqlite3_vfs* vfs, void* library) { rootOf(vfs)->xDlClose(rootOf(vfs), library); };
    m_vfs.xRandomness = [](sqlite3_vfs* vfs, int size, char* bytes) {
        return rootOf(vfs)->xRandomness(rootOf(vfs), size, bytes);
    };
    m_vfs.xSleep = [](sqlite3_vfs* vfs, int microseconds) { return rootOf(vfs)->xSleep(rootOf(vfs), microseconds); };
    m_vfs.xCurrentTime = [](sqlite3_vfs* vfs, double* now) { return rootOf(vfs)->xCurrentTime(rootOf(vfs), now); };
    m_vfs.xGetLastError = [](sqlite3_vfs* vfs, int size, char* message) {
        return rootOf(vfs)->xGetLastError(rootOf(vfs), size, message);
    };
    m_vfs.xCurrentTimeInt64 = [](sqlite3_vfs* vfs, sqlite3_int64* now) {
        return rootOf(vfs)->xCurrentTimeInt64(rootOf(vfs), now);
    };
    m_vfs.xSetSystemCall = nullptr;
    m_vfs.xGetSystemCall = nullptr;
    m_vfs.xNextSystemCall = nullptr;
    // Version 2 ends with xCurrentTimeInt64, so SQLite does not look for the three system call
    // functions set to null above.
    m_vfs.iVersion = 2;
    // The 1 makes this layer the default for connections that name no other.
    sqlite3_vfs_register(&m_vfs, 1);
}

KVSyncRecorder::~KVSyncRecorder()
{
    // Open connections still point to m_vfs and the recorder, so they must be closed by now.
    sqlite3_vfs_unregister(&m_vfs);
    sqlite3_vfs_register(m_pRoot, 1);
}

int KVSyncRecorder::open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_file* below = real(file);
    const int result = rootOf(vfs)->xOpen(rootOf(vfs), name, below, flags, outFlags);
    // SQLite closes a file whose method table is set even when opening it failed. Taking over the
    // root's choice makes sure that the root's object is closed in just those cases.
    file->pMethods = below->pMethods ? &Methods : nullptr;
    reinterpret_cast<File*>(file)->recorder = of(vfs);
    return result;
}

int KVSyncRecorder::sync(sqlite3_file* file, int flags)
{
    KVSyncRecorder* recorder = reinterpret_cast<File*>(file)->recorder;
    {
        // The lock covers the counting alone, so a slow sync on one thread does not hold up the
        // others. The call is counted before it runs, whether or not it succeeds.
        const std::lock_guard<std::mutex> lock(recorder->m_mutex);
        ++(std::this_thread::get_id() == recorder->m_ownThread ? recorder->m_ownSyncs : recorder->m_otherSyncs);
    }
    return real(file)->pMethods->xSync(real(file), flags);
}

int KVSyncRecorder::syncsOnThisThread() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_ownSyncs;
}

int KVSyncRecorder::syncsOnOtherThreads() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_otherSyncs;
}
