/*
 * Turns numeric text ids into readable strings from a table whose entries are stored encoded per
 * language. Both ui and sys end in lookup, which decodes on every call. Only sys keeps its
 * results: its language is fixed, while ui asks the settings for the program language each time,
 * so a changed language shows at once.
 */
#include "KVLanguageText.h"

#include "KVSettingsService.h"
#include "KVTextTable.h"

const QString KVLanguageText::SystemLanguage = QStringLiteral("SYS");

QString KVLanguageText::ui(qint64 textId)
{
    return lookup(textId, KVSettingsService::getProgramLanguage());
}

// The program's own texts are asked for on every statement and log line;
// the table never changes, so each is decoded once per thread.
QString KVLanguageText::sys(qint64 textId)
{
    thread_local QHash<qint64, QString> decoded;
    auto known = decoded.constFind(textId);
    if (known != decoded.constEnd())
        return known.value();
    return decoded.insert(textId, lookup(textId, SystemLanguage)).value();
}

QString KVLanguageText::lookup(qint64 textId, const QString& language)
{
    // A language missing from an entry falls back to a default EncodedString, not to the text of
    // another language.
    return STRINGMAP[textId].value(language, EncodedString()).decode(TEXTKEY);
}

QString KVLanguageText::uiForCode(const QHash<int, qint64>& textOfCode, int code, qint64 fallbackTextId,
                                  const QString& fallbackArgument)
{
    // An argument is used only for codes missing from the table; a listed code ignores it.
    if (textOfCode.contains(code) || fallbackArgument.isEmpty())
        return ui(textOfCode.value(code, fallbackTextId));
    return ui(fallbackTextId).arg(fallbackArgument);
}

QString KVLanguageText::counted(qint64 count, qint64 oneTextId, qint64 manyTextId)
{
    return count == 1 ? ui(oneTextId) : ui(manyTextId).arg(count);
}

ZTLanguageMap<QString, QString> KVLanguageText::languages()
{
    ZTLanguageMap<QString, QString> list;
    list << qMakePair(QStringLiteral("DE"), QStringLiteral("Deutsch"))
         << qMakePair(QStringLiteral("EN"), QStringLiteral("English"))
         << qMakePair(QStringLiteral("PT"), QStringLiteral("Português"));
    return list;
}
