#pragma once

#include <ctime>

#include <QObject>

// Measures the processor time between a start and a stop, for developers.
class KVStopWatch : public QObject
{
    Q_OBJECT

public:
    static KVStopWatch* getInstance();

    void startClock();
    // Also evaluates.
    void stopClock();
    void evaluate();
    double getResultInMillis() const;
    double getResultInSeconds() const;
    double getResultInMinutes() const;
    void resetClock();
    void printResults() const;

private:
    KVStopWatch();
    ~KVStopWatch() override;

    static KVStopWatch* m_pInstance;

    int m_elapsedMillis = 0;
    double m_millis = 0;
    double m_seconds = 0;
    double m_minutes = 0;
    std::clock_t m_start = 0;
    std::clock_t m_stop = 0;
};
