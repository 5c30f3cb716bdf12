#include "KVRowState.h"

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

QVariant KVRowState::learnedTimeText(const QDateTime& time)
{
    if (!time.isValid())
        return QVariant(QVariant::String);
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime KVRowState::learnedTimeFromText(const QVariant& text)
{
    if (text.isNull())
        return QDateTime();
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}
