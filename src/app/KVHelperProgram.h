#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

class QProcess;

// The program's side of its helper programs, which lie beside it: each is
// started with the program's process id as its first argument and ends
// with the program (KVHelperSide).
class KVHelperProgram
{
public:
    static QString path(const QString& name);
    // False, with the reason logged, when the helper did not start.
    static bool start(QProcess& process, const QString& name, const QStringList& arguments,
                      QIODevice::OpenMode mode = QIODevice::ReadWrite);
};
