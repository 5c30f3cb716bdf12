#pragma once

#include <QDateTime>

#include "KVClock.h"

// A clock that stands still until a test moves it; installed while it lives.
class KVFakeClock : public KVClock
{
public:
    explicit KVFakeClock(const QDateTime& start);
    ~KVFakeClock() override;

    qint64 currentMSecsSinceEpoch() const override;
    void set(const QDateTime& now);
    void advanceMSecs(qint64 milliseconds);
    void advanceSecs(qint64 seconds);

private:
    qint64 m_now;
};
