#pragma once

#include <QString>
#include <QStringList>

// The messages the process-wide logger wrote since this object was made, line by line.
class KVLogMessages
{
public:
    KVLogMessages();

    QString text() const;
    // The messages of the new lines, without time and level tag.
    QStringList messages() const;
    void restart();

private:
    QString logFilePath() const;

    qint64 m_start = 0;
};
