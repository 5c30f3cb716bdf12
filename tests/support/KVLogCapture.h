#pragma once

#include <QString>

// What the process-wide logger wrote to its file since this object was made.
class KVLogCapture
{
public:
    KVLogCapture();

    QString text() const;
    int count(const QString& part) const;

private:
    QString logFilePath() const;

    qint64 m_startSize;
};
