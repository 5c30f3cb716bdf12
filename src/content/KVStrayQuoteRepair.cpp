#include "KVStrayQuoteRepair.h"

#include <QVector>

namespace {

bool isTagCharacter(QChar character)
{
    const ushort code = character.unicode();
    switch (code) {
    case '-': case '_': case '.': case '/': case '&': case ':': case ';': case '=': case '"': case ' ':
        return true;
    default:
        return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    }
}

bool isHtmlBlank(QChar character)
{
    const ushort code = character.unicode();
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f';
}

bool endsAttributeName(QChar character)
{
    const ushort code = character.unicode();
    return isHtmlBlank(character) || code == '"' || code == '\'' || code == '<' || code == '>' || code == '='
        || code == '/';
}

bool isAsciiLetterOrDigit(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
}

// Where the blanks from at end.
int afterBlanks(const QString& html, int at)
{
    while (at < html.size() && isHtmlBlank(html[at]))
        ++at;
    return at;
}

// Where the unquoted value from at ends; -1 where it holds a quote or
// another character the HTML parser does not take in one.
int unquotedValueEnd(const QString& html, int at)
{
    for (; at < html.size() && !isHtmlBlank(html[at]) && html[at] != QLatin1Char('>'); ++at) {
        const ushort code = html[at].unicode();
        if (code == '"' || code == '\'' || code == '<' || code == '=' || code == '`')
            return -1;
    }
    return at;
}

}

// Each step moves on to the next quote, blank or tag end: the tags a repair
// would touch are read once each.
bool KVStrayQuoteRepair::hasPairedQuotes(const QString& html, int start)
{
    int at = start + 1;
    if (at < html.size() && html[at] == QLatin1Char('/'))
        ++at;
    const int nameStart = at;
    while (at < html.size() && isAsciiLetterOrDigit(html[at]))
        ++at;
    if (at == nameStart)
        return false;
    for (;;) {
        at = afterBlanks(html, at);
        if (at >= html.size() || html[at] == QLatin1Char('>'))
            return true;
        if (html[at] == QLatin1Char('/')) {
            ++at;
            continue;
        }
        const int attributeStart = at;
        while (at < html.size() && !endsAttributeName(html[at]))
            ++at;
        // A quote where a name starts is one no value opened.
        if (at == attributeStart)
            return false;
        at = afterBlanks(html, at);
        if (at >= html.size() || html[at] != QLatin1Char('='))
            continue;
        at = afterBlanks(html, at + 1);
        if (at >= html.size())
            return true;
        const QChar quote = html[at];
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            const int close = html.indexOf(quote, at + 1);
            if (close == -1)
                return false;
            at = close + 1;
        } else {
            at = unquotedValueEnd(html, at);
            if (at == -1)
                return false;
        }
    }
}

KVStrayQuoteRepair::KVStrayQuoteRepair(const QString& stray, int removeOffset, int removeLength)
    : m_stray(stray)
    , m_removeOffset(removeOffset)
    , m_removeLength(removeLength)
{
}

int KVStrayQuoteRepair::runEnd(const QString& html, int start) const
{
    int at = start + 1;
    while (at < html.size() && isTagCharacter(html[at]))
        ++at;
    if (at < html.size() && html[at] == QLatin1Char('|')) {
        const int limit = at + 1 + m_stray.size();
        for (++at; at < html.size() && at < limit && isTagCharacter(html[at]);)
            ++at;
    }
    return at;
}

// The characters are linked, so that a removal costs its length. The mark
// before a match and the stray text the plain search finds are each
// looked for from where the last look stopped: a removal makes no new
// match but one that takes the stray text's length before it.
bool KVStrayQuoteRepair::repairRun(QStringView run, QString& repaired) const
{
    if (run.indexOf(QStringView(m_stray)) == -1)
        return false;
    const int size = int(run.size());
    int ownEnd = 1;
    while (ownEnd < size && isTagCharacter(run[ownEnd]))
        ++ownEnd;
    QVector<int> next(size);
    QVector<int> previous(size);
    for (int at = 0; at < size; ++at) {
        next[at] = at + 1;
        previous[at] = at - 1;
    }
    const auto strayAt = [&](int at) {
        for (const QChar character : m_stray) {
            if (at >= size || run[at] != character)
                return false;
            at = next[at];
        }
        return true;
    };
    const auto isMark = [&](int at) {
        const QChar character = run[at];
        const bool mark = at < ownEnd ? character == QLatin1Char('=') || character == QLatin1Char(':')
                                            || character == QLatin1Char(';')
                                      : character == QLatin1Char('|');
        return mark && strayAt(next[at]);
    };
    bool changed = false;
    int mark = 1;
    int found = 1;
    for (;;) {
        while (mark <= ownEnd && mark < size && !isMark(mark))
            mark = next[mark];
        if (mark > ownEnd || mark >= size)
            break;
        while (!strayAt(found))
            found = next[found];
        int first = found;
        for (int step = 0; step < m_removeOffset; ++step)
            first = next[first];
        int last = first;
        for (int step = 1; step < m_removeLength; ++step)
            last = next[last];
        const int before = previous[first];
        const int after = next[last];
        next[before] = after;
        if (after < size)
            previous[after] = before;
        changed = true;
        found = before;
        for (int back = 1; back < m_stray.size() && previous[found] > 0; ++back)
            found = previous[found];
        if (found == 0)
            found = next[0];
        mark = previous[found] > 0 ? previous[found] : found;
    }
    if (!changed)
        return false;
    repaired.clear();
    repaired.reserve(size);
    for (int at = 0; at < size; at = next[at])
        repaired += run[at];
    return true;
}
