#include "KVJsonFields.h"

KVJsonFields::KVJsonFields(const QVariantMap& fields)
    : m_fields(fields)
{
}

KVJsonFields KVJsonFields::wrapped(const QVariant& element, const QString& wrapperKey)
{
    return KVJsonFields(element.toMap().value(wrapperKey).toMap());
}

KVJsonFields KVJsonFields::unwrapped(const QVariant& element)
{
    return KVJsonFields(element.toMap());
}

QVariant KVJsonFields::value(const QString& key) const
{
    return m_fields.value(key);
}

qint64 KVJsonFields::id(const QString& key) const
{
    return value(key).toLongLong();
}

int KVJsonFields::integer(const QString& key) const
{
    return value(key).toInt();
}

bool KVJsonFields::boolean(const QString& key) const
{
    return value(key).toBool();
}

float KVJsonFields::real(const QString& key) const
{
    return value(key).toFloat();
}

QString KVJsonFields::text(const QString& key) const
{
    return value(key).toString();
}

// Straight to UTC: a detour through local time reads the zone for every field.
QDateTime KVJsonFields::utcTime(const QString& key) const
{
    return QDateTime::fromMSecsSinceEpoch(id(key), Qt::UTC);
}

QDateTime KVJsonFields::localTime(const QString& key) const
{
    return QDateTime::fromMSecsSinceEpoch(id(key));
}
