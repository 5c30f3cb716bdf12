#pragma once

#include <QString>

class KVException;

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
    // Throws failure again; when a watched statement found the disk full, as
    // a failure of the same code whose detail names the folder to free.
    [[noreturn]] void rethrow(const KVException& failure, const QString& folder) const;

private:
    quint64 m_countBefore;
};
