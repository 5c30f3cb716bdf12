#pragma once

#include <QString>

// A FIFO, the device or a link to it, made where a test row writes and
// removed again when the row ends, however it ends.
class KVNonRegularTarget
{
public:
    // Rows "<way> into <target>" for both ways of writing and every target of
    // KVPipeOrDevice: a bool column named wayColumn, true for secondWay, and
    // a column "target".
    static void addRows(const char* wayColumn, const QString& firstWay, const QString& secondWay);

    // target as KVPipeOrDevice names it, made at path.
    KVNonRegularTarget(const QString& target, const QString& path);
    ~KVNonRegularTarget();
    KVNonRegularTarget(const KVNonRegularTarget&) = delete;
    KVNonRegularTarget& operator=(const KVNonRegularTarget&) = delete;

    bool isMade() const;
    // The path a test chooses; /dev/zero itself for the device.
    QString path() const;
    // Nothing put a regular file in its place.
    bool isStillNotRegular() const;

private:
    QString m_path;
};
