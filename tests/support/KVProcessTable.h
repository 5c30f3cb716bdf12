#pragma once

#include <QByteArray>

// What /proc tells of other processes: a helper program that a process
// started, and whether a process has ended or is stopped.
class KVProcessTable
{
public:
    // The process named `name` whose parent is `parent`, 0 while there is none.
    static qint64 childNamed(qint64 parent, const QByteArray& name);
    // Gone, or a zombie no one has waited for yet.
    static bool hasEnded(qint64 pid);
    // Stopped by a signal (SIGSTOP) and not yet continued.
    static bool isStopped(qint64 pid);
    // Sends SIGSTOP and waits, without running the event loop, until the
    // process is stopped; false when it is not within 60 s.
    static bool stop(qint64 pid);

private:
    // The state letter of a process, '\0' when there is none any more.
    static char state(qint64 pid);
};
