#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Outside text spliced into our JavaScript or HTML: literals built by a JSON
// encoder, so no card text can end a literal or open an element.
class KVScriptLiteral
{
public:
    static QString string(const QString& text);
    static QString stringArray(const QStringList& texts);
    static QString numberArray(const QList<int>& numbers);
    static QString call(const QString& function, const QStringList& arguments);
    static QString escapeHtmlText(const QString& text);
};
