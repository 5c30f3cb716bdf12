#include "KVStyleAttributes.h"

#include "KVTextSplice.h"

namespace {

bool isAsciiLetter(QChar character)
{
    return (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
        || (character >= QLatin1Char('A') && character <= QLatin1Char('Z'));
}

bool isHtmlSpace(QChar character)
{
    const ushort code = character.unicode();
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f';
}

// Where a tag or attribute name that starts at position ends.
int nameEnd(const QString& html, int position)
{
    while (position < html.size()) {
        const QChar character = html[position];
        if (isHtmlSpace(character) || character == QLatin1Char('/') || character == QLatin1Char('>')
            || character == QLatin1Char('='))
            break;
        ++position;
    }
    return position;
}

int spaceEnd(const QString& html, int position)
{
    while (position < html.size() && isHtmlSpace(html[position]))
        ++position;
    return position;
}

// Quoted names start with a quote or a character reference.
int nextPossibleName(const QString& style, int from)
{
    for (int at = from; at < style.size(); ++at) {
        if (style[at] == QLatin1Char('\'') || style[at] == QLatin1Char('&'))
            return at;
    }
    return -1;
}

}

void KVStyleAttributes::rewriteTexts(QString& html, const Rewrite& rewrite, EmptyStyles empty)
{
    KVTextSplice spliced(html);
    // One buffer for the texts of a side.
    QString style;
    for (int at = html.indexOf(QLatin1Char('<')); at != -1; at = html.indexOf(QLatin1Char('<'), at)) {
        ++at;
        if (at < html.size() && isAsciiLetter(html[at]))
            at = rewriteTag(html, at, rewrite, empty, spliced, style);
        if (at == -1)
            break;
    }
    spliced.finish(html);
}

// Read as the HTML parser reads a tag: names up to a blank, "/", ">" or
// "=", values in either quote or bare.
int KVStyleAttributes::rewriteTag(const QString& html, int position, const Rewrite& rewrite, EmptyStyles empty,
                                  KVTextSplice& spliced, QString& style)
{
    static const QLatin1String StyleName("style");
    int at = nameEnd(html, position);
    for (;;) {
        while (at < html.size() && (isHtmlSpace(html[at]) || html[at] == QLatin1Char('/')))
            ++at;
        if (at >= html.size())
            return -1;
        if (html[at] == QLatin1Char('>'))
            return at + 1;
        const int nameStart = at;
        // A name may start with "=", which no other character ends.
        at = nameEnd(html, at + 1);
        const QStringRef name = html.midRef(nameStart, at - nameStart);
        at = spaceEnd(html, at);
        if (at >= html.size() || html[at] != QLatin1Char('='))
            continue;
        at = spaceEnd(html, at + 1);
        if (at >= html.size())
            return -1;
        const QChar quote = html[at];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\'')) {
            while (at < html.size() && !isHtmlSpace(html[at]) && html[at] != QLatin1Char('>'))
                ++at;
            continue;
        }
        const int textEnd = html.indexOf(quote, at + 1);
        if (textEnd == -1)
            return -1;
        if (quote == QLatin1Char('"') && name.compare(StyleName, Qt::CaseInsensitive) == 0)
            rewriteText(html, nameStart, at + 1, textEnd, rewrite, empty, spliced, style);
        at = textEnd + 1;
    }
}

void KVStyleAttributes::rewriteText(const QString& html, int nameStart, int textStart, int textEnd,
                                    const Rewrite& rewrite, EmptyStyles empty, KVTextSplice& spliced, QString& style)
{
    const QStringRef text = html.midRef(textStart, textEnd - textStart);
    style.resize(0);
    style.append(text);
    rewrite(style);
    if (empty == EmptyStyles::Removed && isEmptyStyle(style))
        spliced.replace(nameStart, textEnd + 1 - nameStart, QString());
    else if (style != text)
        spliced.replace(textStart, text.size(), style);
}

// What "style=\" ?;?\"" matches.
bool KVStyleAttributes::isEmptyStyle(const QString& style)
{
    return style.isEmpty() || style == QLatin1String(" ") || style == QLatin1String(";")
        || style == QLatin1String(" ;");
}

void KVStyleAttributes::rewriteOutsideNames(QString& style, KVCssFontFamily::Quoting quoting, const Rewrite& rewrite)
{
    int nameStart = nextPossibleName(style, 0);
    // Most style texts name no font.
    if (nameStart == -1) {
        rewrite(style);
        return;
    }
    QString rewritten;
    QString run;
    int runStart = 0;
    for (; nameStart != -1; nameStart = nextPossibleName(style, nameStart + 1)) {
        const int end = KVCssFontFamily::quotedNameEnd(style, nameStart, quoting);
        if (end == -1)
            continue;
        run = style.mid(runStart, nameStart - runStart);
        rewrite(run);
        rewritten += run;
        rewritten += style.midRef(nameStart, end - nameStart);
        runStart = end;
        nameStart = end - 1;
    }
    run = style.mid(runStart);
    rewrite(run);
    rewritten += run;
    style = rewritten;
}

void KVStyleAttributes::rewriteDeclarations(QString& html, KVCssFontFamily::Quoting quoting, const Rewrite& rewrite,
                                            EmptyStyles empty)
{
    rewriteTexts(html, [&](QString& style) { rewriteOutsideNames(style, quoting, rewrite); }, empty);
}
