#include "KVPlainText.h"

#include <algorithm>

#include <QStringList>
#include <QTextDocumentFragment>

#include "KVHtmlNesting.h"

namespace {

// Inline tags the plain text simply drops.
bool isInlineTag(const QStringRef& tag)
{
    static const QStringList tags{QStringLiteral("b"),      QStringLiteral("/b"),      QStringLiteral("i"),
                                  QStringLiteral("/i"),     QStringLiteral("u"),       QStringLiteral("/u"),
                                  QStringLiteral("strong"), QStringLiteral("/strong"), QStringLiteral("em"),
                                  QStringLiteral("/em"),    QStringLiteral("span"),    QStringLiteral("/span")};
    for (const QString& known : tags) {
        if (tag == known)
            return true;
    }
    return false;
}

// Declarations that change how a block or a run looks, never its text,
// and no quote or tag start among them. Read in place: every paragraph and
// run of every stored side comes here.
bool isLookOnlyStyle(const QStringRef& style)
{
    static const QLatin1String properties[]{
        QLatin1String("margin-top"),  QLatin1String("margin-bottom"), QLatin1String("margin-left"),
        QLatin1String("margin-right"), QLatin1String("-qt-block-indent"), QLatin1String("text-indent"),
        QLatin1String("font-family"), QLatin1String("font-size"),     QLatin1String("font-weight"),
        QLatin1String("font-style"),  QLatin1String("color")};
    const QChar* const characters = style.constData();
    const int size = style.size();
    for (int start = 0; start <= size;) {
        int end = start;
        for (; end < size && characters[end] != QLatin1Char(';'); ++end) {
            if (characters[end] == QLatin1Char('"') || characters[end] == QLatin1Char('<'))
                return false;
        }
        int first = start;
        int last = end;
        start = end + 1;
        while (first < last && characters[first].isSpace())
            ++first;
        while (last > first && characters[last - 1].isSpace())
            --last;
        if (first == last)
            continue;
        int colon = first;
        while (colon < last && characters[colon] != QLatin1Char(':'))
            ++colon;
        if (colon == last)
            return false;
        int nameEnd = colon;
        while (nameEnd > first && characters[nameEnd - 1].isSpace())
            --nameEnd;
        const QStringView property(characters + first, nameEnd - first);
        if (std::none_of(std::begin(properties), std::end(properties),
                         [&property](QLatin1String known) { return property == known; }))
            return false;
    }
    return true;
}

// The name with one style attribute of such declarations, as the card
// editor writes paragraphs, runs and the body.
bool isStyledTag(const QStringRef& tag, const QString& name)
{
    const QLatin1String styleStart(" style=\"");
    const int startSize = name.size() + styleStart.size();
    if (!tag.startsWith(name) || tag.mid(name.size(), styleStart.size()) != styleStart
        || !tag.endsWith(QLatin1Char('"')))
        return false;
    const QStringRef style = tag.mid(startSize, tag.size() - startSize - 1);
    return isLookOnlyStyle(style);
}

// An image with plain quoted attributes, which the document keeps as one
// object character.
bool isPlainImageTag(const QStringRef& tag)
{
    if (!tag.startsWith(QLatin1String("img")))
        return false;
    const int end = tag.size() - (tag.endsWith(QLatin1Char('/')) ? 1 : 0);
    int position = 3;
    while (position < end) {
        if (tag.at(position++) != QLatin1Char(' '))
            return false;
        // A blank before the closing slash.
        if (position == end)
            return true;
        int nameEnd = position;
        while (nameEnd < end && ((tag.at(nameEnd) >= QLatin1Char('a') && tag.at(nameEnd) <= QLatin1Char('z'))
                                 || tag.at(nameEnd) == QLatin1Char('-')))
            ++nameEnd;
        if (nameEnd == position || tag.mid(nameEnd, 2) != QLatin1String("=\""))
            return false;
        const int quote = tag.indexOf(QLatin1Char('"'), nameEnd + 2);
        if (quote < 0 || quote >= end || tag.mid(nameEnd + 2, quote - nameEnd - 2).contains(QLatin1Char('<')))
            return false;
        position = quote + 1;
    }
    return true;
}

// Text the document would keep character for character: no entity, no
// white space but blanks, and those single between other characters unless
// the text's paragraph keeps its blanks.
bool isLiteralText(const QStringRef& text, bool blanksKept)
{
    if (text.isEmpty() || (!blanksKept && (text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')))))
        return false;
    QChar previous;
    for (const QChar character : text) {
        // Printable ASCII but for the two the document reads otherwise is
        // kept as it stands.
        const ushort code = character.unicode();
        if (code > ' ' && code < 0x7F && code != '&' && code != '>') {
            previous = character;
            continue;
        }
        const QChar::Category category = character.category();
        if (character == QLatin1Char('&') || character == QLatin1Char('>')
            || (character.isSpace() && character != QLatin1Char(' ')) || category == QChar::Other_Control
            || category == QChar::Other_Format || category == QChar::Other_NotAssigned
            || category == QChar::Other_PrivateUse
            || (!blanksKept && character == QLatin1Char(' ') && previous == QLatin1Char(' ')))
            return false;
        previous = character;
    }
    return true;
}

// The plain text of the simple card HTML that most sides are, without a
// document: paragraphs (or none), line breaks, the usual inline tags and
// literal text. False for anything else, which the document then reads.
bool simpleHtmlText(const QString& html, QString& text, bool paragraphBlanksKept = false)
{
    enum Block { Outside, Empty, Filled } block = Outside;
    bool anyParagraph = false;
    bool textOutside = false;
    bool lastWasBreak = false;
    text.reserve(html.size());
    int position = 0;
    while (position < html.size()) {
        if (html.at(position) != QLatin1Char('<')) {
            int end = html.indexOf(QLatin1Char('<'), position);
            if (end < 0)
                end = html.size();
            const QStringRef run = html.midRef(position, end - position);
            // The line end the editor writes before each paragraph is no text.
            if (block == Outside && run == QLatin1String("\n") && html.midRef(end).startsWith(QLatin1String("<p"))) {
                position = end;
                continue;
            }
            if (!isLiteralText(run, paragraphBlanksKept && block != Outside))
                return false;
            if (block == Outside)
                textOutside = true;
            else
                block = Filled;
            text += run;
            lastWasBreak = false;
            position = end;
            continue;
        }
        const int close = html.indexOf(QLatin1Char('>'), position);
        if (close < 0)
            return false;
        const QStringRef tag = html.midRef(position + 1, close - position - 1);
        position = close + 1;
        if (tag == QLatin1String("p") || isStyledTag(tag, QStringLiteral("p"))) {
            if (block != Outside || textOutside)
                return false;
            if (anyParagraph)
                text += QLatin1Char('\n');
            block = Empty;
            anyParagraph = true;
        } else if (tag == QLatin1String("/p")) {
            if (block != Filled || lastWasBreak)
                return false;
            block = Outside;
        } else if (tag == QLatin1String("br") || tag == QLatin1String("br/")) {
            // A break that opens or closes a block reads differently.
            if (block == Empty || (block == Outside && (anyParagraph || text.isEmpty())))
                return false;
            text += QLatin1Char('\n');
            lastWasBreak = true;
        } else if (isPlainImageTag(tag)) {
            if (block == Outside)
                textOutside = true;
            else
                block = Filled;
            text += QChar(QChar::ObjectReplacementCharacter);
            lastWasBreak = false;
        } else if (!isInlineTag(tag) && !isStyledTag(tag, QStringLiteral("span"))) {
            return false;
        }
    }
    return block == Outside && !lastWasBreak && !(anyParagraph && textOutside);
}

// The head of a rich-text document, as the editor, the page and the way
// back from the server write it: marks whose text the plain text drops,
// and a style by which paragraphs keep their blanks.
bool isRichTextHead(const QStringRef& head)
{
    static const QStringList heads{
        QStringLiteral("<meta name=\"qrichtext\"content=\"1\" /><style type=\"text/css\">p, li { white-space: "
                       "pre-wrap; }</style>"),
        QStringLiteral("<meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\np, li { white-space: "
                       "pre-wrap; }\n</style>"),
        QStringLiteral("<meta name=\"qrichtext\" content=\"1\"><style type=\"text/css\">p, li { white-space: "
                       "pre-wrap; }</style>"),
        QStringLiteral("<meta name=\"qrichtext\" content=\"1\"><style type=\"text/css\">\np, li { white-space: "
                       "pre-wrap; }\n</style>")};
    for (const QString& known : heads) {
        if (head == known)
            return true;
    }
    return false;
}

// The body's content of a whole card document: an optional document type,
// such a head (or an empty one) and a body whose one attribute styles the
// text's look.
bool documentBody(const QString& html, QString& body, bool& paragraphBlanksKept)
{
    int position = 0;
    if (html.startsWith(QLatin1String("<!DOCTYPE ")))
        position = html.indexOf(QLatin1Char('>')) + 1;
    if (html.midRef(position, 1) == QLatin1String("\n"))
        ++position;
    const QLatin1String start("<html><head>");
    if (!html.midRef(position).startsWith(start))
        return false;
    position += start.size();
    const int headEnd = html.indexOf(QLatin1String("</head>"), position);
    const QStringRef head = html.midRef(position, headEnd - position);
    paragraphBlanksKept = headEnd >= 0 && isRichTextHead(head);
    if (headEnd < 0 || (!head.isEmpty() && !paragraphBlanksKept))
        return false;
    position = headEnd + int(qstrlen("</head>"));
    const int bodyEnd = html.indexOf(QLatin1Char('>'), position);
    const QLatin1String end("</body></html>");
    if (!html.midRef(position).startsWith(QLatin1String("<body")) || bodyEnd < 0 || !html.endsWith(end)
        || bodyEnd + 1 > html.size() - end.size())
        return false;
    const QStringRef bodyTag = html.midRef(position + 1, bodyEnd - position - 1);
    if (bodyTag != QLatin1String("body") && !isStyledTag(bodyTag, QStringLiteral("body")))
        return false;
    body = html.mid(bodyEnd + 1, html.size() - end.size() - bodyEnd - 1);
    return true;
}

}

namespace {

// Qt's document around one plain paragraph, split where the paragraph's text
// goes: the CSV import writes every card side in this form.
struct PlainFragmentForm
{
    PlainFragmentForm()
    {
        const QString html = QTextDocumentFragment::fromPlainText(QStringLiteral("%1"))
                                 .toHtml()
                                 .remove(QLatin1Char('\n'))
                                 .remove(QLatin1String("<!--StartFragment-->"))
                                 .remove(QLatin1String("<!--EndFragment-->"));
        const int body = html.indexOf(QLatin1String("</style></head><body"));
        const int text = html.indexOf(QLatin1String("%1"));
        if (body < 0 || text < body)
            return;
        const int bodyNameEnd = body + int(qstrlen("</style></head><body"));
        head = html.left(bodyNameEnd);
        paragraph = html.mid(bodyNameEnd, text - bodyNameEnd);
        tail = html.mid(text + 2);
    }

    QString head;
    QString paragraph;
    QString tail;
};

const PlainFragmentForm& plainFragmentForm()
{
    static const PlainFragmentForm Form;
    return Form;
}

bool isPlainCharacter(ushort unit)
{
    const QChar character(unit);
    return unit == ' ' || (character.isPrint() && !character.isSpace());
}

// The text of a character reference "&#x..;" at position, moving past it.
bool readReference(const QString& html, int& position, int end, ushort& unit)
{
    if (!html.midRef(position, 3).startsWith(QLatin1String("&#x")))
        return false;
    const int semicolon = html.indexOf(QLatin1Char(';'), position + 3);
    if (semicolon < 0 || semicolon >= end || semicolon - position > 7)
        return false;
    bool isNumber = false;
    unit = ushort(html.midRef(position + 3, semicolon - position - 3).toUInt(&isNumber, 16));
    position = semicolon + 1;
    return isNumber;
}

// Whether the document reads text back as it stands: letters, digits,
// printable characters and line breaks between them, none of them first,
// last or beside another.
bool keptAsItStands(const QString& text)
{
    bool lastWasBreak = true;
    for (int index = 0; index < text.size(); ++index) {
        const ushort unit = text.at(index).unicode();
        if (unit == '\n') {
            if (lastWasBreak)
                return false;
            lastWasBreak = true;
            continue;
        }
        if (QChar::isHighSurrogate(unit)) {
            if (index + 1 == text.size() || !text.at(index + 1).isLowSurrogate()
                || !QChar::isPrint(QChar::surrogateToUcs4(unit, text.at(index + 1).unicode())))
                return false;
            ++index;
        } else if (!isPlainCharacter(unit)) {
            return false;
        }
        lastWasBreak = false;
    }
    return !(lastWasBreak && !text.isEmpty());
}

// Where the paragraph's text of that form starts, or -1 for other HTML.
int plainFragmentTextStart(const QString& html)
{
    const PlainFragmentForm& Form = plainFragmentForm();
    if (Form.head.isEmpty() || !html.startsWith(Form.head) || !html.endsWith(Form.tail))
        return -1;
    const int bodyEnd = html.indexOf(QLatin1Char('>'), Form.head.size());
    if (bodyEnd < 0 || html.midRef(Form.head.size(), bodyEnd - Form.head.size()).contains(QLatin1Char('<'))
        || !html.midRef(bodyEnd).startsWith(Form.paragraph))
        return -1;
    return bodyEnd + Form.paragraph.size();
}

int plainFragmentTextEnd(const QString& html)
{
    return html.size() - plainFragmentForm().tail.size();
}

// The paragraph's text with its breaks and references read: literal letters
// and digits, "<br/>" and references to any character but a line feed.
bool decodeParagraph(const QString& html, int position, int end, QString& text)
{
    text.reserve(end - position);
    while (position < end) {
        const ushort unit = html.at(position).unicode();
        if ((unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')) {
            text += html.at(position++);
            continue;
        }
        if (html.midRef(position, 5) == QLatin1String("<br/>")) {
            text += QLatin1Char('\n');
            position += 5;
            continue;
        }
        ushort referenced = 0;
        if (!readReference(html, position, end, referenced) || referenced == '\n')
            return false;
        text += QChar(referenced);
    }
    return true;
}

// The plain text of that form when its paragraph's text is kept as it
// stands; false for anything else, which the document then reads.
bool plainFragmentText(const QString& html, QString& text)
{
    const int start = plainFragmentTextStart(html);
    return start >= 0 && decodeParagraph(html, start, plainFragmentTextEnd(html), text) && keptAsItStands(text);
}

// Whether a marker of dropped text can start with the two characters after
// its "<", in either letter case; the long s folds to "s".
bool mayStartDroppedText(const QString& html, int tag)
{
    const auto at = [&html](int index) { return index < html.size() ? html.at(index).toLower().unicode() : 0; };
    switch (at(tag + 1)) {
    case '!':
    case 't':
    case 'h':
    case 'n':
        return true;
    case 's':
    case 0x17F:
        return at(tag + 2) == 't' || at(tag + 2) == 'c';
    default:
        return false;
    }
}

// True when the body's text holds a letter or digit, which the plain text
// keeps. Markup whose text the plain text drops makes the scan give up.
bool surelyHasText(const QString& html)
{
    // Each text looked for starts with "<", which no other character
    // matches in any letter case: they are compared at each "<" alone.
    const auto nextTag = [&html](int from) { return html.indexOf(QLatin1Char('<'), from); };
    const auto isBodyTag = [&html](int tag) {
        return tag + 1 < html.size() && html.at(tag + 1).toLower() == QLatin1Char('b')
            && html.midRef(tag).startsWith(QLatin1String("<body"), Qt::CaseInsensitive);
    };
    int start = nextTag(0);
    while (start >= 0 && !isBodyTag(start))
        start = nextTag(start + 1);
    if (start >= 0) {
        start = html.indexOf(QLatin1Char('>'), start);
        if (start < 0)
            return false;
    }
    start = qMax(start, 0);
    static const char* const droppedText[] = {"<!--", "<style", "<script", "<title", "<head", "<template", "<noscript"};
    for (int tag = nextTag(start); tag >= 0; tag = nextTag(tag + 1)) {
        if (!mayStartDroppedText(html, tag))
            continue;
        const QStringRef rest = html.midRef(tag);
        for (const char* marker : droppedText) {
            if (rest.startsWith(QLatin1String(marker), Qt::CaseInsensitive))
                return false;
        }
    }
    bool inTag = false;
    QChar quote;
    for (int index = start; index < html.size(); ++index) {
        const QChar character = html.at(index);
        if (inTag) {
            if (!quote.isNull())
                quote = character == quote ? QChar() : quote;
            else if (character == QLatin1Char('"') || character == QLatin1Char('\''))
                quote = character;
            else if (character == QLatin1Char('>'))
                inTag = false;
        } else if (character == QLatin1Char('<')) {
            inTag = true;
        } else if (character.isLetterOrNumber()) {
            return true;
        }
    }
    return false;
}

} // namespace

bool KVPlainText::isEmpty(const QString& html)
{
    return !surelyHasText(html) && fromHtml(html).isEmpty();
}

QString KVPlainText::fromHtml(const QString& html)
{
    QString text;
    if (simpleHtmlText(html, text))
        return text;
    text.clear();
    QString body;
    bool paragraphBlanksKept = false;
    if (documentBody(html, body, paragraphBlanksKept) && simpleHtmlText(body, text, paragraphBlanksKept))
        return text;
    text.clear();
    if (plainFragmentText(html, text))
        return text;
    return QTextDocumentFragment::fromHtml(KVHtmlNesting::bounded(html)).toPlainText();
}

QString KVPlainText::fromPlainFragment(const QString& text, const QString& html)
{
    if (!keptAsItStands(text) || plainFragmentTextStart(html) < 0)
        return fromHtml(html);
    // The document's text is never null, an empty one neither.
    return text.isNull() ? QStringLiteral("") : text;
}

QString KVPlainText::oneLine(const QString& text, int maximumLength)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(maximumLength);
}
