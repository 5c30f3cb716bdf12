/*
 * Reads the stat files under /proc to find processes and learn their state. The checks for ended
 * and stopped processes both rest on the one state letter, and each call reads it afresh, so an
 * answer holds only for the moment of reading.
 */
#include "KVProcessTable.h"

#include <csignal>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

char KVProcessTable::state(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray line = stat.readAll();
    // The name stands in parentheses and may itself hold spaces or ')', so the last ')' ends it:
    // in "42 (a) b) S 1" the state is the S two places after it.
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 ? '\0' : line.at(afterName + 2);
}

bool KVProcessTable::hasEnded(qint64 pid)
{
    const char letter = state(pid);
    return letter == '\0' || letter == 'Z' || letter == 'X';
}

bool KVProcessTable::isStopped(qint64 pid)
{
    return state(pid) == 'T';
}

bool KVProcessTable::stop(qint64 pid)
{
    if (::kill(pid_t(pid), SIGSTOP) != 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    // kill() returning 0 means the signal was sent, not that the process has already stopped.
    while (!isStopped(pid)) {
        if (clock.elapsed() > 60000)
            return false;
        QThread::msleep(1);
    }
    return true;
}

qint64 KVProcessTable::childNamed(qint64 parent, const QByteArray& name)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const int nameStart = line.indexOf('(');
        const int nameEnd = line.lastIndexOf(')');
        // Counted after the name, field 0 is the state and field 1 the parent's id.
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (nameStart >= 0 && line.mid(nameStart + 1, nameEnd - nameStart - 1) == name
            && fields.value(1).toLongLong() == parent && !hasEnded(pid))
            return pid;
    }
    return 0;
}
