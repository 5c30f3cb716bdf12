#pragma once

#include <functional>

#include <QElapsedTimer>

// The wall time of one run of work, in milliseconds.
inline double kvBenchMilliseconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}
