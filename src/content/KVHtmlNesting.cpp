/*
 * Walks card HTML once from "<" to "<" with a stack of the elements open at each point; the
 * largest size of that stack is the depth. One walk serves both public methods: depth() only
 * measures, while bounded() also has the tags of elements opened past the limit cut from a copy.
 * The start tag decides whether an element is kept, and its end tag follows that decision from the
 * stack.
 */
#include "KVHtmlNesting.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include "KVTextSplice.h"

const int KVHtmlNesting::MaximumDepth = 512;

namespace {

struct OpenElement
{
    QString name;
    bool kept;
};

bool isAsciiLetter(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

bool isNameCharacter(QChar character)
{
    return isAsciiLetter(character) || (character >= QLatin1Char('0') && character <= QLatin1Char('9'));
}

bool isVoidElement(const QString& name)
{
    static const QSet<QString> names{"area", "base", "br",   "col",   "embed",  "hr",    "img",
                                     "input", "link", "meta", "param", "source", "track", "wbr"};
    return names.contains(name);
}

// Elements inside a line of text; the tags of others part words.
bool isInlineElement(const QString& name)
{
    static const QSet<QString> names{"a",    "abbr", "b",      "big", "cite", "code", "em",     "font", "i",
                                     "kbd",  "mark", "q",      "s",   "samp", "small", "span", "strike",
                                     "strong", "sub", "sup", "tt", "u", "var"};
    return names.contains(name);
}

// Elements that a start tag of their own name closes when one is the
// innermost open element.
bool closesItsOwnKind(const QString& name)
{
    static const QSet<QString> names{"p", "li", "dt", "dd", "tr", "td", "th", "option"};
    return names.contains(name);
}

// Where the tag from the "<" at start ends, after its ">": quoted values
// may hold one.
int tagEnd(const QString& html, int start)
{
    QChar quote;
    for (int at = start + 1; at < html.size(); ++at) {
        const QChar character = html[at];
        if (!quote.isNull()) {
            if (character == quote)
                quote = QChar();
        } else if (character == QLatin1Char('"') || character == QLatin1Char('\'')) {
            quote = character;
        } else if (character == QLatin1Char('>')) {
            return at + 1;
        }
    }
    // A tag or a quote that never closes takes the rest of the text.
    return html.size();
}

// Where a comment, a document type or a processing instruction from start ends.
int markupDeclarationEnd(const QString& html, int start)
{
    if (html.midRef(start, 4) == QLatin1String("<!--")) {
        const int end = html.indexOf(QLatin1String("-->"), start + 4);
        return end == -1 ? html.size() : end + 3;
    }
    const int end = html.indexOf(QLatin1Char('>'), start);
    return end == -1 ? html.size() : end + 1;
}

}

int KVHtmlNesting::depth(const QString& html)
{
    return read(html, nullptr);
}

QString KVHtmlNesting::bounded(const QString& html)
{
    QString result = html;
    read(html, &result);
    return result;
}

// Each open element is closed once, by its end tag or by the end tag of
// an element around it, so the walk stays linear however deep it goes.
int KVHtmlNesting::read(const QString& html, QString* bounded)
{
    KVTextSplice spliced(html);
    QVector<OpenElement> open;
    // Counts the open elements by name, so that an end tag without a partner is told without
    // searching the stack. close() removes a name at zero because the test is contains().
    QHash<QString, int> openByName;
    int deepest = 0;
    const auto close = [&]() {
        const OpenElement element = open.takeLast();
        if (--openByName[element.name] == 0)
            openByName.remove(element.name);
        return element.kept;
    };
    for (int start = html.indexOf(QLatin1Char('<')); start != -1;) {
        const QChar next = start + 1 < html.size() ? html[start + 1] : QChar();
        if (next == QLatin1Char('!') || next == QLatin1Char('?')) {
            start = html.indexOf(QLatin1Char('<'), markupDeclarationEnd(html, start));
            continue;
        }
        const bool endTag = next == QLatin1Char('/');
        const int nameStart = start + (endTag ? 2 : 1);
        int nameEnd = nameStart;
        while (nameEnd < html.size() && isNameCharacter(html[nameEnd]))
            ++nameEnd;
        // A "<" before a blank or a digit is text, as in "a < b"; the search goes on right behind
        // it.
        if (nameEnd == nameStart || !isAsciiLetter(html[nameStart])) {
            start = html.indexOf(QLatin1Char('<'), start + 1);
            continue;
        }
        const QString name = html.mid(nameStart, nameEnd - nameStart).toLower();
        const int end = tagEnd(html, start);
        bool kept = true;
        if (endTag) {
            // An end tag with nothing open by its name closes nothing and stays in the text.
            // Otherwise the elements inside are closed first: with a div and a b open, the div's
            // end tag takes both off the stack, and kept is the div's.
            if (openByName.contains(name)) {
                while (open.last().name != name)
                    close();
                kept = close();
            }
        } else if (!isVoidElement(name) && html.midRef(end - 2, 2) != QLatin1String("/>")) {
            // Only the innermost element is looked at: a li right inside a li closes it, but a li
            // inside a b inside a li nests deeper.
            if (closesItsOwnKind(name) && !open.isEmpty() && open.last().name == name)
                close();
            // Taken before the append: with 512 elements open the next one is level 513 and loses
            // its tags. It still goes on the stack, so that its end tag is found and cut too, and
            // so that deepest counts it.
            kept = open.size() < MaximumDepth;
            open.append({name, kept});
            ++openByName[name];
            deepest = qMax(deepest, open.size());
        }
        if (!kept)
            spliced.replace(start, end - start, isInlineElement(name) ? QString() : QStringLiteral(" "));
        start = html.indexOf(QLatin1Char('<'), end);
    }
    if (bounded)
        spliced.finish(*bounded);
    return deepest;
}
