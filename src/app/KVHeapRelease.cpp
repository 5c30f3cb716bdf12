/*
 * Trims the glibc heap when enough of it lies free; elsewhere does nothing.
 */
#include "KVHeapRelease.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

void KVHeapRelease::giveBackFreePages()
{
#ifdef __GLIBC__
    const struct mallinfo2 heap = mallinfo2();
    if (qint64(heap.fordblks) >= MinimumFreeBytes)
        malloc_trim(0);
#endif
}
