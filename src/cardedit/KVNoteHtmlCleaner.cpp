/*
 * Cuts out script elements, then event-handler attributes pass by pass until nothing changes, and
 * last the javascript scheme wherever it stands.
 */
#include "KVNoteHtmlCleaner.h"

#include <QRegularExpression>

QString KVNoteHtmlCleaner::clean(const QString& html)
{
    // A script element that is never closed is cut through to the end of the text.
    static const QRegularExpression scriptElement(
        QStringLiteral("<script\\b[^>]*>.*?(</script\\s*>|$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression eventHandler(
        QStringLiteral("(<[^>]*?)[\\s/]on[a-z]+\\s*=\\s*(\"[^\"]*\"|'[^']*'|[^\\s>]*)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression scriptAddress(QStringLiteral("j\\s*a\\s*v\\s*a\\s*s\\s*c\\s*r\\s*i\\s*p\\s*t\\s*:"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QString cleaned = html;
    cleaned.remove(scriptElement);
    // One handler goes per pass; a tag may hold several.
    QString before;
    do {
        before = cleaned;
        cleaned.replace(eventHandler, QStringLiteral("\\1"));
    } while (cleaned != before);
    // Only the scheme goes: "javascript:f()" leaves "f()".
    cleaned.remove(scriptAddress);
    return cleaned;
}
