/*
 * Builds pieces of JavaScript source from C++ values: string() does the escaping, stringArray()
 * relies on it, and call() joins finished pieces.
 */
#include "KVScriptLiteral.h"

#include <QJsonArray>
#include <QJsonDocument>

QString KVScriptLiteral::string(const QString& text)
{
    // A JSON document needs an array or object at its top, so the text is wrapped in an array and
    // the brackets are cut off again: ["a"] has 5 bytes, and the 3 from index 1 are "a" with its
    // quotes.
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // JSON leaves the two Unicode line terminators as they are; older
    // JavaScript ends a string literal at them.
    literal.replace(QChar(0x2028), QLatin1String("\\u2028"));
    literal.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return literal;
}

QString KVScriptLiteral::stringArray(const QStringList& texts)
{
    QStringList literals;
    for (const QString& text : texts)
        literals << string(text);
    return QLatin1Char('[') + literals.join(QLatin1String(", ")) + QLatin1Char(']');
}

QString KVScriptLiteral::numberArray(const QList<int>& numbers)
{
    QStringList literals;
    for (int number : numbers)
        literals << QString::number(number);
    return QLatin1Char('[') + literals.join(QLatin1String(", ")) + QLatin1Char(']');
}

// Arguments are inserted as they are, so a text must have gone through string() first.
QString KVScriptLiteral::call(const QString& function, const QStringList& arguments)
{
    return function + QLatin1Char('(') + arguments.join(QLatin1String(", ")) + QLatin1String(");");
}
