#pragma once

#include <QtGlobal>

// The memory a large lesson's cards and the temporaries of their load held
// stays with the process when they are freed: the C library keeps free pages
// for later allocations and returns only what lies at the top of its heap.
// After such a release the free pages go back to the system.
class KVHeapRelease
{
public:
    // Only when at least MinimumFreeBytes lie free, so that small changes cost nothing.
    static void giveBackFreePages();

    static constexpr qint64 MinimumFreeBytes = 8 * 1024 * 1024;
};
