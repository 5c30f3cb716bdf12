#pragma once

#include <QDate>
#include <QDateTime>
#include <QtGlobal>

// Where the learning engine reads the time. Sessions, day records and due
// dates all hinge on "now", so tests install a clock of their own.
class KVClock
{
public:
    virtual ~KVClock();

    virtual qint64 currentMSecsSinceEpoch() const;

    QDateTime currentDateTimeUtc() const;
    QDate currentDateUtc() const;
    QDate currentDateLocal() const;

    // The installed clock, else the system clock.
    static const KVClock* instance();
    // nullptr restores the system clock; the caller keeps ownership.
    static void install(const KVClock* clock);
};
