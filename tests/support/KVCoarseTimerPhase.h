#pragma once

// Qt's coarse timers of a multiple of half a second end on the nearest half
// second of the monotonic clock within 5 % of their time: one started 150 ms
// past a half second ends 50 ms early at a second, 75 ms at one and a half,
// 100 ms at two. A row that starts its time limit at that moment shows
// whether the limit trusts such a timer, or the time that passed.
class KVCoarseTimerPhase
{
public:
    // Sleeps until 150 ms past a half second.
    static void waitForEarlyEnds();
};
