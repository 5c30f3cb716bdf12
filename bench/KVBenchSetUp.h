#pragma once

#include <QtGlobal>

// A benchmark whose own rows were not stored would time other work than it
// names: it stops instead.
inline void kvBenchRequire(bool done, const char* what)
{
    if (!done)
        qFatal("benchmark set-up failed: %s", what);
}
