#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Appends values as JSON text, byte for byte as QJsonDocument's indented form
// writes them, without building a document first.
class KVJsonText
{
public:
    // Control characters are removed, as the server expects of every string.
    static void appendString(QByteArray& json, const QString& text);
    // Booleans, numbers, strings and lists of them; indent is the nesting depth.
    static void appendValue(QByteArray& json, const QVariant& value, int indent);

private:
    static void appendEscaped(QByteArray& json, const QString& text);
    static void appendList(QByteArray& json, const QVariantList& list, int indent);
    static void appendOtherValue(QByteArray& json, const QVariant& value, int indent);
};
