/*
 * Sums the bytes of the media added, reports when 32 MiB are reached, and starts from zero after
 * take().
 */
#include "KVMediaBatch.h"

#include "KVMedia.h"

const qint64 KVMediaBatch::FullBytes = 32 * 1024 * 1024;

bool KVMediaBatch::add(KVMedia* medium)
{
    m_media.append(medium);
    m_bytes += medium->getMediaAsBytes().size();
    return m_bytes >= FullBytes;
}

KVMediaList KVMediaBatch::take()
{
    m_bytes = 0;
    KVMediaList media;
    media.swap(m_media);
    return media;
}
