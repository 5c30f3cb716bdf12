/*
 * Pairs a timer that wakes the object with a clock that decides whether the limit has really
 * passed.
 */
#include "KVClockedTimeout.h"

#include <limits>

namespace {

int timerInterval(qint64 milliseconds)
{
    // QTimer takes an int, so a longer limit is waited out in several rounds.
    return static_cast<int>(qBound<qint64>(0, milliseconds, std::numeric_limits<int>::max()));
}

}

KVClockedTimeout::KVClockedTimeout(QObject* parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &KVClockedTimeout::waitOutTheRest);
}

void KVClockedTimeout::start(qint64 milliseconds)
{
    m_limit = milliseconds;
    m_clock.start();
    // After start(1000) and another at 400 ms, the timer still fires at 1000, finds 400 left and
    // expires at 1400.
    if (!m_timer.isActive() || m_timer.remainingTime() > milliseconds)
        m_timer.start(timerInterval(milliseconds));
}

void KVClockedTimeout::stop()
{
    m_timer.stop();
}

bool KVClockedTimeout::isActive() const
{
    return m_timer.isActive();
}

qint64 KVClockedTimeout::elapsed() const
{
    return m_clock.elapsed();
}

void KVClockedTimeout::waitOutTheRest()
{
    const qint64 left = m_limit - m_clock.elapsed();
    if (left > 0) {
        m_timer.start(timerInterval(left));
        return;
    }
    emit signalExpired();
}
