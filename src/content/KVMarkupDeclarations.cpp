/*
 * Scans HTML for "<!" and rewrites the declarations that are neither comment, document type nor
 * character data. commentEnd lets the scan jump over real comments, so a "<!" inside one is left
 * alone.
 */
#include "KVMarkupDeclarations.h"

#include <QStringRef>

int KVMarkupDeclarations::commentEnd(const QString& html, int start)
{
    const int data = start + 4;
    if (html.midRef(data, 1) == QLatin1String(">"))
        return data + 1;
    if (html.midRef(data, 2) == QLatin1String("->"))
        return data + 2;
    const int closed = html.indexOf(QLatin1String("-->"), data);
    const int banged = html.indexOf(QLatin1String("--!>"), data);
    if (closed == -1 && banged == -1)
        return html.size();
    // The earlier terminator wins, and 3 and 4 are their lengths: with closed at 10 and banged at
    // 5 the comment ends at 5 + 4 = 9.
    if (banged == -1 || (closed != -1 && closed < banged))
        return closed + 3;
    return banged + 4;
}

QString KVMarkupDeclarations::asComments(const QString& html)
{
    QString written;
    int copied = 0;
    for (int start = html.indexOf(QLatin1String("<!")); start != -1;) {
        const QStringRef rest = html.midRef(start);
        int end = 0;
        if (rest.startsWith(QLatin1String("<!--"))) {
            end = commentEnd(html, start);
        } else if (rest.startsWith(QLatin1String("<!doctype"), Qt::CaseInsensitive)
                   || rest.startsWith(QLatin1String("<![CDATA["))) {
            // Only the opening two characters are skipped; the text itself is copied unchanged
            // later.
            end = start + 2;
        } else {
            // The parser's comment runs to the first ">", or to the end.
            const int close = html.indexOf(QLatin1Char('>'), start);
            const int dataEnd = close == -1 ? html.size() : close;
            end = close == -1 ? html.size() : close + 1;
            written += html.midRef(copied, start - copied);
            // With "<!" at 0 and the bracket at 5, characters 2 to 4 become the comment's text and
            // copying resumes at 6.
            written += QLatin1String("<!--") + html.midRef(start + 2, dataEnd - start - 2) + QLatin1String("-->");
            copied = end;
        }
        start = html.indexOf(QLatin1String("<!"), end);
    }
    // A rewrite moves copied past 0, so 0 means that nothing had to change.
    if (copied == 0)
        return html;
    written += html.midRef(copied);
    return written;
}
