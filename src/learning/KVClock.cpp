/*
 * Gives the time from one replaceable source: the dates all derive from currentMSecsSinceEpoch(),
 * the only reading a subclass overrides.
 */
#include "KVClock.h"

namespace {

const KVClock* installedClock = nullptr;

}

KVClock::~KVClock()
{
    // A clock destroyed while installed takes itself out, so instance() never returns a dangling
    // pointer.
    if (installedClock == this)
        installedClock = nullptr;
}

qint64 KVClock::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

QDateTime KVClock::currentDateTimeUtc() const
{
    return QDateTime::fromMSecsSinceEpoch(currentMSecsSinceEpoch(), Qt::UTC);
}

QDate KVClock::currentDateUtc() const
{
    return currentDateTimeUtc().date();
}

QDate KVClock::currentDateLocal() const
{
    // Can differ from the UTC date around midnight.
    return currentDateTimeUtc().toLocalTime().date();
}

const KVClock* KVClock::instance()
{
    static const KVClock systemClock;
    return installedClock ? installedClock : &systemClock;
}

void KVClock::install(const KVClock* clock)
{
    installedClock = clock;
}
