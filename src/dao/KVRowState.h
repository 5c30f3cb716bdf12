#pragma once

#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVariant>

#include "KVConnection.h"

// How the change-tracking columns map to a record's status.
class KVRowState
{
public:
    // Only REMOVED is written as deleted.
    static int deletedValue(KVConnection::KVObjectStatus status);
    // 1 reads as REMOVED, any other value as ACTIVE.
    static KVConnection::KVObjectStatus statusOf(const QVariant& deleted);
    static KVConnection::KVObjectStatus statusOf(int deleted);
    // 0 reads as ACTIVE, any other value as REMOVED (cards).
    static KVConnection::KVObjectStatus statusOfCard(const QVariant& deleted);
    static bool isChanged(const QVariant& changed);
    static bool isChanged(int changed);
    static QDateTime utcFromMilliseconds(const QVariant& milliseconds);
    static QDateTime utcFromMilliseconds(qint64 milliseconds);
    // The one written form of a learned time: UTC, ISO 8601 with
    // milliseconds and "Z", so that text order is time order. Null stays NULL.
    static QVariant learnedTimeText(const QDateTime& time);
    static QDateTime learnedTimeFromText(const QVariant& text);
    // The learned-time texts of a UTC day's start and of the next day's: a
    // state was learned on the day when its text lies from the one to before
    // the other.
    static QPair<QString, QString> learnedDayBounds(const QDate& dayUtc);
};
