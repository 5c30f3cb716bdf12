#include "KVRowState.h"

#include <cstdio>

#include <QDate>
#include <QDateTime>

int KVRowState::deletedValue(KVConnection::KVObjectStatus status)
{
    return status == KVConnection::KVObjectStatusRemoved ? 1 : 0;
}

KVConnection::KVObjectStatus KVRowState::statusOf(const QVariant& deleted)
{
    return deleted.toInt() == 1 ? KVConnection::KVObjectStatusRemoved : KVConnection::KVObjectStatusActive;
}

KVConnection::KVObjectStatus KVRowState::statusOfCard(const QVariant& deleted)
{
    return deleted.toInt() == 0 ? KVConnection::KVObjectStatusActive : KVConnection::KVObjectStatusRemoved;
}

bool KVRowState::isChanged(const QVariant& changed)
{
    return changed.toInt() == 1;
}

QDateTime KVRowState::utcFromMilliseconds(const QVariant& milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds.toLongLong(), Qt::UTC);
}

// Written for every learning state a store writes: formatted by hand, as
// QDateTime writes it for the years it writes with four digits.
QVariant KVRowState::learnedTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QVariant::String);
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    const qint64 millisecondsPerDay = 86400000;
    qint64 days = milliseconds / millisecondsPerDay;
    qint64 ofDay = milliseconds % millisecondsPerDay;
    if (ofDay < 0) {
        ofDay += millisecondsPerDay;
        --days;
    }
    const QDate date = QDate(1970, 1, 1).addDays(days);
    if (date.year() < 1 || date.year() > 9999)
        return time.toUTC().toString(Qt::ISODateWithMs);
    char text[25];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", date.year(), date.month(), date.day(),
                  int(ofDay / 3600000), int(ofDay / 60000 % 60), int(ofDay / 1000 % 60), int(ofDay % 1000));
    return QString::fromLatin1(text, 24);
}

QDateTime KVRowState::learnedTimeFromText(const QVariant& text)
{
    if (text.isNull())
        return QDateTime();
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}
