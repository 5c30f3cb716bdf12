#pragma once

#include <QString>

// Reads what the program's log received since the watch was made.
class KVLogWatch
{
public:
    KVLogWatch();

    QString newText() const;

private:
    static QString logFilePath();

    qint64 m_start;
};
