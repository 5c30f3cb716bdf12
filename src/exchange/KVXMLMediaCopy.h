#pragma once

#include <QDeadlineTimer>
#include <QObject>

class KVMediaService;
class QEventLoop;

// One copy of a media service, started and later waited for, to its end or
// its time-out counted from the start. The service signals the end from its
// worker thread, so the wait is in place before the copy starts; a copy that
// outlives its time is abandoned.
class KVXMLMediaCopy
{
public:
    explicit KVXMLMediaCopy(KVMediaService& service);
    KVXMLMediaCopy(const KVXMLMediaCopy&) = delete;
    KVXMLMediaCopy& operator=(const KVXMLMediaCopy&) = delete;

    void start(int timeoutMilliseconds);
    // True when the copy ended in time and wrote its whole destination.
    bool wait();
    // After wait(): the copy ended because its disk is full.
    bool ranOutOfSpace() const;

    // Starts the copy and waits for it.
    static bool run(KVMediaService& service, int timeoutMilliseconds);

private:
    KVMediaService& m_service;
    // Receives the end: an end still queued when the copy is gone goes with it.
    QObject m_receiver;
    QDeadlineTimer m_deadline;
    QEventLoop* m_pWaiting = nullptr;
    bool m_ended = false;
};
