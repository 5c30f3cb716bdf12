/*
 * Takes two readings of std::clock and converts their difference to milliseconds, seconds and
 * minutes. Call startClock() before stopClock(); the getters and printResults() then show the
 * values of the last evaluation.
 */
#include "KVStopWatch.h"

#include <QtDebug>

KVStopWatch* KVStopWatch::m_pInstance = nullptr;

KVStopWatch::KVStopWatch() = default;

KVStopWatch::~KVStopWatch() = default;

KVStopWatch* KVStopWatch::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new KVStopWatch();
    return m_pInstance;
}

void KVStopWatch::startClock()
{
    m_start = std::clock();
}

void KVStopWatch::stopClock()
{
    m_stop = std::clock();
    evaluate();
}

void KVStopWatch::evaluate()
{
    // Multiplying before dividing keeps the fractions of a second: with 1000000 ticks per second,
    // 2500000 ticks give 2500 ms and 2.5 s.
    m_elapsedMillis = static_cast<int>((m_stop - m_start) * 1000 / CLOCKS_PER_SEC);
    m_millis = m_elapsedMillis;
    m_seconds = m_millis / 1000.0;
    m_minutes = m_seconds / 60.0;
}

double KVStopWatch::getResultInMillis() const
{
    return m_millis;
}

double KVStopWatch::getResultInSeconds() const
{
    return m_seconds;
}

double KVStopWatch::getResultInMinutes() const
{
    return m_minutes;
}

// Clears the results but not the two clock readings, so a later evaluate() would bring the old
// values back.
void KVStopWatch::resetClock()
{
    m_elapsedMillis = 0;
    m_millis = 0;
    m_seconds = 0;
    m_minutes = 0;
}

void KVStopWatch::printResults() const
{
    qDebug() << "\n=======================\n";
    qDebug() << "RESULTING VALUES: \n"
             << "Milliseconds: " << m_millis << "\nSeconds: " << m_seconds << "\nMinutes: " << m_minutes;
    qDebug() << "\n=======================\n";
}
