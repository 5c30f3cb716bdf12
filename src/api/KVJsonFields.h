#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// One server object's fields as read from a reply. Every reader goes through
// these conversions, so a missing key or a value of the wrong JSON type gives
// the same default everywhere and never fails.
class KVJsonFields
{
public:
    explicit KVJsonFields(const QJsonObject& fields = QJsonObject());
    // The object under the wrapper key of an element ({"category": {...}});
    // no fields when the element is no object or lacks the wrapper.
    static KVJsonFields wrapped(const QJsonValue& element, const QString& wrapperKey);
    // The element's own object, for records sent without a wrapper.
    static KVJsonFields unwrapped(const QJsonValue& element);

    // The value as sent, for nested arrays and objects; undefined when missing.
    QJsonValue value(const QString& key) const;
    qint64 id(const QString& key) const;
    int integer(const QString& key) const;
    bool boolean(const QString& key) const;
    float real(const QString& key) const;
    QString text(const QString& key) const;
    // Milliseconds since the epoch, as UTC and as local time (the same instant).
    QDateTime utcTime(const QString& key) const;
    QDateTime localTime(const QString& key) const;

private:
    QVariant scalar(const QString& key) const;

    QJsonObject m_fields;
};
