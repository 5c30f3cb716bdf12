#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Outside text spliced into our JavaScript: literals built by a JSON encoder,
// so no card text can end a literal.
class KVScriptLiteral
{
public:
    static QString string(const QString& text);
    static QString stringArray(const QStringList& texts);
    static QString numberArray(const QList<int>& numbers);
    static QString call(const QString& function, const QStringList& arguments);
};
