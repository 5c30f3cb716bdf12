#pragma once

#include <QString>

// Watches the database statements run while it lives for one that found the
// disk full, so that a failed store can tell the user where to free space.
class KVDiskFullWatch
{
public:
    KVDiskFullWatch();

    bool diskFilled() const;
    // The full-disk message naming the folder of the connection's database
    // when a watched statement found the disk full, else the other text.
    QString messageOr(const QString& otherText, const QString& connectionName) const;

private:
    quint64 m_countBefore;
};
