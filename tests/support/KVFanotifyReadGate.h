#pragma once

#include <functional>
#include <thread>

#include <QByteArray>
#include <QString>

// Holds each read of a file until a hook has run on the gate's own thread:
// a fanotify permission mark stops the reader, the hook is told which thread
// reads, and the read goes on once the hook returns. Needs root; where the
// kernel refuses the mark, isWatching() is false and no hook runs.
class KVFanotifyReadGate
{
public:
    // Gets the reading thread's id; returns whether later reads are held too.
    using BeforeRead = std::function<bool(int readerThread)>;

    // The hook may run before the constructor returns.
    KVFanotifyReadGate(const QString& path, BeforeRead beforeRead);
    ~KVFanotifyReadGate();
    KVFanotifyReadGate(const KVFanotifyReadGate&) = delete;
    KVFanotifyReadGate& operator=(const KVFanotifyReadGate&) = delete;

    bool isWatching() const;

private:
    void answerReads();
    void letReadsGoOn();

    const QByteArray m_name;
    const BeforeRead m_beforeRead;
    bool m_holding = true;
    int m_notify = -1;
    int m_stop = -1;
    std::thread m_answerer;
};
