#pragma once

#include <QString>
#include <QStringList>

// The log lines written after the capture was made.
class KVLogCapture
{
public:
    KVLogCapture();

    QString text() const;
    // The messages of the new lines, without time and level tag.
    QStringList messages() const;
    void restart();

private:
    QString logFilePath() const;

    qint64 m_start = 0;
};
