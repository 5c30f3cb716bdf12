/*
 * A 20 ms timer records the longest gap between its ticks; milliseconds() also counts the gap
 * still running.
 */
#include "KVLongestStall.h"

#include <QtGlobal>

KVLongestStall::KVLongestStall()
{
    m_ticks.setInterval(20);
    QObject::connect(&m_ticks, &QTimer::timeout, &m_ticks,
                     [this]() { m_longest = qMax(m_longest, m_sinceTick.restart()); });
    m_sinceTick.start();
    m_ticks.start();
}

qint64 KVLongestStall::milliseconds() const
{
    return qMax(m_longest, m_sinceTick.elapsed());
}
