/*
 * Sleeps for what is left until 150 ms past a half second: at 600 ms, for 50.
 */
#include "KVCoarseTimerPhase.h"

#include <QElapsedTimer>
#include <QThread>

void KVCoarseTimerPhase::waitForEarlyEnds()
{
    const int halfSecond = 500;
    const int pastIt = 150;
    QElapsedTimer clock;
    clock.start();
    QThread::msleep(ulong((halfSecond + pastIt - clock.msecsSinceReference() % halfSecond) % halfSecond));
}
