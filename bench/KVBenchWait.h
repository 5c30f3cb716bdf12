#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Lets events through until condition holds; false when timeoutMs pass first.
template <typename Condition>
bool kvBenchWaitFor(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
