#pragma once

#include "KVServerObjectLists.h"

#include <QtGlobal>

// Media records waiting to be stored together, one commit per batch instead
// of one per medium. Images keep their data in memory until stored, so a large
// collection goes in batches of about FullBytes rather than all at its end.
// The batch does not own the media.
class KVMediaBatch
{
public:
    // True once the batch holds enough data to be stored.
    bool add(KVMedia* medium);
    // Hands the media over and leaves the batch empty.
    KVMediaList take();
    bool isEmpty() const { return m_media.isEmpty(); }

    static const qint64 FullBytes;

private:
    KVMediaList m_media;
    qint64 m_bytes = 0;
};
