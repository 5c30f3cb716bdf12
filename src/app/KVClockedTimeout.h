#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// A time limit that ends once its time has passed by the monotonic clock,
// never sooner: a coarse timer fires up to 5 % early, a busy thread runs it
// late. Started again while it runs, the clock starts again and the timer,
// when due, waits out the rest, so that frequent restarts cost no timer.
// Depends on Qt Core alone, so that the helper programs keep time the same way.
class KVClockedTimeout : public QObject
{
    Q_OBJECT

public:
    explicit KVClockedTimeout(QObject* parent = nullptr);

    void start(qint64 milliseconds);
    void stop();
    bool isActive() const;
    // Since the last start.
    qint64 elapsed() const;

signals:
    void signalExpired();

private:
    void waitOutTheRest();

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_limit = 0;
};
