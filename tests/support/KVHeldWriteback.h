#pragma once

#include <atomic>

#include <QSemaphore>

// While it lives, every write-back apart keeps its own connection on the file
// open until its worker ends, as one on a slow disk does: a test meets that
// connection open for certain, not by the chance of a race.
class KVHeldWriteback
{
public:
    KVHeldWriteback();
    ~KVHeldWriteback();
    KVHeldWriteback(const KVHeldWriteback&) = delete;
    KVHeldWriteback& operator=(const KVHeldWriteback&) = delete;

    // Whether a write-back has its connection open; waits generously for it.
    bool waitUntilOpen();
    // How many write-backs opened their connection.
    int opened() const;

private:
    QSemaphore m_open;
    std::atomic<int> m_opened{0};
};
