#include "KVJsonFields.h"

KVJsonFields::KVJsonFields(const QJsonObject& fields)
    : m_fields(fields)
{
}

KVJsonFields KVJsonFields::wrapped(const QJsonValue& element, const QString& wrapperKey)
{
    return KVJsonFields(element.toObject().value(wrapperKey).toObject());
}

KVJsonFields KVJsonFields::unwrapped(const QJsonValue& element)
{
    return KVJsonFields(element.toObject());
}

QJsonValue KVJsonFields::value(const QString& key) const
{
    return m_fields.value(key);
}

// QVariant's conversions decide how a number reads as text or a text as a
// number; only the one value is converted, never the whole reply.
QVariant KVJsonFields::scalar(const QString& key) const
{
    return value(key).toVariant();
}

qint64 KVJsonFields::id(const QString& key) const
{
    return scalar(key).toLongLong();
}

int KVJsonFields::integer(const QString& key) const
{
    return scalar(key).toInt();
}

bool KVJsonFields::boolean(const QString& key) const
{
    return scalar(key).toBool();
}

float KVJsonFields::real(const QString& key) const
{
    return scalar(key).toFloat();
}

// A string is taken as it is, without the detour through a variant.
QString KVJsonFields::text(const QString& key) const
{
    const QJsonValue field = value(key);
    return field.isString() ? field.toString() : field.toVariant().toString();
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
