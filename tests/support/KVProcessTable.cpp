#include "KVProcessTable.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

char KVProcessTable::state(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return '\0';
    const QByteArray line = stat.readAll();
    const int afterName = line.lastIndexOf(')');
    return afterName < 0 ? '\0' : line.at(afterName + 2);
}

bool KVProcessTable::hasEnded(qint64 pid)
{
    const char letter = state(pid);
    return letter == '\0' || letter == 'Z' || letter == 'X';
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
        const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
        if (nameStart >= 0 && line.mid(nameStart + 1, nameEnd - nameStart - 1) == name
            && fields.value(1).toLongLong() == parent && !hasEnded(pid))
            return pid;
    }
    return 0;
}
