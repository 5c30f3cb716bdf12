#pragma once

#include <QElapsedTimer>
#include <QTimer>

// The longest time the window's thread ran no timer while this lives: how
// long the window would not have answered.
class KVLongestStall
{
public:
    KVLongestStall();

    qint64 milliseconds() const;

private:
    QTimer m_ticks;
    QElapsedTimer m_sinceTick;
    qint64 m_longest = 0;
};
