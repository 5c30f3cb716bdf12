/*
 * Cuts a known stray text out of an HTML tag whose quotes do not pair up. runEnd() tells how far a
 * tag's run of characters reaches; repairRun() takes a run and the text after it, and while
 * hasPairedQuotes() finds the tag broken, matchedStray() locates the stray and a part of it is
 * removed. Run and rest are judged together, because a value opened in the run may be closed only
 * after it.
 */
#include "KVStrayQuoteRepair.h"


namespace {

// A run ends at any other character, for example '>', '|', a single quote or a letter outside
// ASCII.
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

// A quote ends a name too, so that hasPairedQuotes() meets it where the next name should start and
// can report it.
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

// The text of a tag's run and the side after it, read as one.
class TagText
{
public:
    TagText(QStringView run, QStringView rest)
        : m_run(run)
        , m_rest(rest)
    {
    }

    int size() const { return int(m_run.size() + m_rest.size()); }
    // With a run of 4 characters, index 5 reads character 1 of the rest. The index must be below
    // size().
    QChar operator[](int at) const { return at < m_run.size() ? m_run[at] : m_rest[at - int(m_run.size())]; }

    int indexOf(QChar character, int from) const
    {
        for (int at = from; at < size(); ++at) {
            if ((*this)[at] == character)
                return at;
        }
        return -1;
    }

    int afterBlanks(int at) const
    {
        while (at < size() && isHtmlBlank((*this)[at]))
            ++at;
        return at;
    }

    // Where the unquoted value from at ends; -1 where it holds a quote or
    // another character the HTML parser does not take in one.
    int unquotedValueEnd(int at) const
    {
        for (; at < size() && !isHtmlBlank((*this)[at]) && (*this)[at] != QLatin1Char('>'); ++at) {
            const ushort code = (*this)[at].unicode();
            if (code == '"' || code == '\'' || code == '<' || code == '=' || code == '`')
                return -1;
        }
        return at;
    }

private:
    QStringView m_run;
    QStringView m_rest;
};

}

// Each step moves on to the next quote, blank or tag end: a tag is read once.
bool KVStrayQuoteRepair::hasPairedQuotes(QStringView tag, QStringView rest)
{
    const TagText html(tag, rest);
    // Position 0 is taken to be the tag's '<', so reading starts behind it.
    int at = 1;
    if (at < html.size() && html[at] == QLatin1Char('/'))
        ++at;
    const int nameStart = at;
    while (at < html.size() && isAsciiLetterOrDigit(html[at]))
        ++at;
    if (at == nameStart)
        return false;
    for (;;) {
        at = html.afterBlanks(at);
        // Text that ends between attributes counts as paired, since no quote is open there.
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
        at = html.afterBlanks(at);
        // An attribute without a value, such as checked, is complete here; the loop goes on with
        // the next one.
        if (at >= html.size() || html[at] != QLatin1Char('='))
            continue;
        at = html.afterBlanks(at + 1);
        if (at >= html.size())
            return true;
        const QChar quote = html[at];
        // In <a href="x""> the value opens at 8 and closes at 10; the quote at 11 then stands
        // where a name should start, and the tag is reported as not paired.
        if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
            const int close = html.indexOf(quote, at + 1);
            if (close == -1)
                return false;
            at = close + 1;
        } else {
            at = html.unquotedValueEnd(at);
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
    // One '|' may extend the run by at most the length of the stray: with the '|' at 10 and a
    // stray of 3 characters, the run ends at 14 at the latest.
    if (at < html.size() && html[at] == QLatin1Char('|')) {
        const int limit = at + 1 + m_stray.size();
        for (++at; at < html.size() && at < limit && isTagCharacter(html[at]);)
            ++at;
    }
    return at;
}

int KVStrayQuoteRepair::matchedStray(QStringView run) const
{
    const QStringView stray(m_stray);
    const int size = int(run.size());
    int ownEnd = 1;
    while (ownEnd < size && isTagCharacter(run[ownEnd]))
        ++ownEnd;
    // Inside the leading tag characters a mark is '=', ':' or ';'; at their end it is only '|'.
    // The stray has to follow the mark directly.
    const auto isMark = [&](int at) {
        const QChar character = run[at];
        const bool mark = at < ownEnd ? character == QLatin1Char('=') || character == QLatin1Char(':')
                                            || character == QLatin1Char(';')
                                      : character == QLatin1Char('|');
        return mark && run.mid(at + 1).startsWith(stray);
    };
    for (int mark = 1; mark <= ownEnd && mark < size; ++mark) {
        // The mark only shows that there is something to repair; the position returned is the
        // stray's first occurrence in the run, which can lie before the mark. For the stray "x in
        // <a"x b="x the mark is at 6, but the result is 2.
        if (isMark(mark))
            return int(run.indexOf(stray));
    }
    return -1;
}

// One repair at a time, each as the pattern's next match makes it, while
// the tag's quotes do not pair up: a repair that pairs them is the last.
bool KVStrayQuoteRepair::repairRun(QStringView run, QStringView rest, QString& repaired) const
{
    if (run.indexOf(QStringView(m_stray)) == -1)
        return false;
    QString current = run.toString();
    bool changed = false;
    // The quotes are checked before each repair, so a tag that pairs up is left untouched, and
    // MaximumRepairs bounds the work on one that never does.
    for (int repairs = 0; repairs < MaximumRepairs && !hasPairedQuotes(current, rest); ++repairs) {
        const int found = matchedStray(current);
        if (found == -1)
            break;
        // Only a part of the stray goes. With the stray "", offset 1 and length 1, <a href=""x"
        // has its match at 8, loses character 9 and becomes <a href="x".
        current.remove(found + m_removeOffset, m_removeLength);
        changed = true;
    }
    // The output is written only after a change, even if the quotes still do not pair up;
    // otherwise it keeps its old value.
    if (changed)
        repaired = current;
    return changed;
}
