/*
 * Installs itself as the clock on construction, installs null on destruction, and keeps time as
 * epoch milliseconds that only set and the advance calls change.
 */
#include "KVFakeClock.h"

KVFakeClock::KVFakeClock(const QDateTime& start)
    : m_now(start.toMSecsSinceEpoch())
{
    install(this);
}

KVFakeClock::~KVFakeClock()
{
    install(nullptr);
}

qint64 KVFakeClock::currentMSecsSinceEpoch() const
{
    return m_now;
}

void KVFakeClock::set(const QDateTime& now)
{
    m_now = now.toMSecsSinceEpoch();
}

void KVFakeClock::advanceMSecs(qint64 milliseconds)
{
    m_now += milliseconds;
}

void KVFakeClock::advanceSecs(qint64 seconds)
{
    advanceMSecs(seconds * 1000);
}
