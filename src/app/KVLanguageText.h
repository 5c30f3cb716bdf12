#pragma once

#include <QHash>
#include <QString>

#include "ZTLanguageMap.h"

// Looks texts up in the text table: user-visible ones in the program language,
// technical ones in the pseudo-language "SYS". An unknown id yields an empty text.
class KVLanguageText
{
public:
    static QString ui(qint64 textId);
    static QString sys(qint64 textId);
    static QString lookup(qint64 textId, const QString& language);
    // The user-visible text of a code from a table of codes and text ids; the
    // fallback text gets fallbackArgument for its %1 when one is given.
    static QString uiForCode(const QHash<int, qint64>& textOfCode, int code, qint64 fallbackTextId,
                             const QString& fallbackArgument = QString());

    // A count with its noun: the text of one for 1, the other with %1 for any other count.
    static QString counted(qint64 count, qint64 oneTextId, qint64 manyTextId);

    static ZTLanguageMap<QString, QString> languages();
    static const QString SystemLanguage;
};
