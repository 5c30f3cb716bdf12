#pragma once

#include <memory>

#include <QIODevice>
#include <QString>
#include <QStringList>

class QProcess;

// The program's side of its helper programs, which lie beside it: each is
// started with the program's process id as its first argument and ends
// with the program (KVHelperSide). The thread is never blocked on a helper
// that may still run: a stopped helper never ends by itself.
class KVHelperProgram
{
public:
    static QString path(const QString& name);
    // False, with the reason logged, when the helper did not start.
    static bool start(QProcess& process, const QString& name, const QStringList& arguments,
                      QIODevice::OpenMode mode = QIODevice::ReadWrite);
    // Lets a helper go that is no longer read: its input closes, so that it
    // ends by itself, and one still there after graceMilliseconds (at once
    // with 0) is killed. Returns at once; the process object goes when the
    // helper has ended.
    static void letGo(std::unique_ptr<QProcess> helper, int graceMilliseconds);
    // Runs the event loop, without the user's input, until the helper ended.
    // One still there when no event loop runs, as while the program quits,
    // is killed.
    static void awaitEnd(QProcess& process);
};
