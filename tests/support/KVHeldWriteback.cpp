/*
 * Passes KVJournalWriteback a hook that counts each call and releases a semaphore, from which each
 * successful waitUntilOpen takes one; the destructor passes an empty hook.
 */
#include "KVHeldWriteback.h"

#include "KVJournalWriteback.h"

namespace {

const int OpenTimeoutMs = 60000;

}

KVHeldWriteback::KVHeldWriteback()
{
    KVJournalWriteback::holdConnectionsOpen([this]() {
        ++m_opened;
        m_open.release();
    });
}

KVHeldWriteback::~KVHeldWriteback()
{
    KVJournalWriteback::holdConnectionsOpen({});
}

bool KVHeldWriteback::waitUntilOpen()
{
    return m_open.tryAcquire(1, OpenTimeoutMs);
}

int KVHeldWriteback::opened() const
{
    return m_opened;
}
