/*
 * Writes card HTML as a web page would serialise it after parsing, in one pass and without a page,
 * and returns false for what it does not model. parseContent() hands each piece to the text,
 * comment, start tag or end tag reader; these append to m_result and keep the open elements on a
 * stack that decides what may follow. The rules for gaps, formula images and media are applied to
 * a start tag just before it is written. Separate checks tell whether a text is already in the
 * page's form. Results are handed out only on success, so a caller's variables keep their values
 * otherwise.
 */
#include "KVHtmlPageSerialiser.h"

#include <algorithm>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QVarLengthArray>

const QString KVHtmlPageSerialiser::FormulaAttribute = QStringLiteral("latexformula");

namespace {

using Attributes = QVector<QPair<QString, QString>>;

const QString BodyEnd = QStringLiteral("</body>");
const QString HtmlEnd = QStringLiteral("</html>");

// Elements the parser treats in ways of their own (moved into the head,
// raw text, forms, foreign content, implied ends): the page does those.
const QSet<QString>& pageOnlyElements()
{
    static const QSet<QString> elements{
        "html",     "head",     "body",   "base",    "basefont", "bgsound", "link",   "meta",     "noframes",
        "script",   "style",    "template", "title", "frameset", "frame",   "textarea", "xmp",    "iframe",
        "noembed",  "noscript", "plaintext", "select", "option", "optgroup", "math",   "svg",      "image",
        "isindex",  "button",   "form",   "nobr",    "applet",   "marquee", "object", "caption",  "col",
        "colgroup", "dd",       "dt",     "rb",      "rp",       "rt",      "rtc",    "keygen",   "area",
        "embed",    "param",    "listing", "pre",    "menuitem"};
    return elements;
}

// Elements written without an end tag and kept off the stack of open elements. Others of that
// kind, such as area, col and embed, stand in pageOnlyElements() and are refused before this set
// matters.
const QSet<QString>& voidElements()
{
    static const QSet<QString> elements{"br", "hr", "img", "input", "wbr", "source", "track"};
    return elements;
}

// Start tags that close an open paragraph.
const QSet<QString>& paragraphClosers()
{
    // The table is not listed: it closes a paragraph only outside quirks mode, which
    // acceptStartTag() tests on its own.
    static const QSet<QString> elements{
        "address", "article", "aside", "blockquote", "center", "details", "dialog", "dir", "div",  "dl",
        "fieldset", "figcaption", "figure", "footer", "header", "hgroup", "main", "menu", "nav",  "ol",
        "p",       "section", "summary", "ul",        "h1",     "h2",      "h3",     "h4",  "h5",   "h6",
        "li",      "hr"};
    return elements;
}

// Open elements past which a new list item does not look for an open one.
const QSet<QString>& listItemScopeEnds()
{
    // Since div, p and address are not listed, a li in a div in a li still finds the outer li,
    // while a li in a ul in a li does not.
    static const QSet<QString> elements{
        "article", "aside",  "blockquote", "center", "details", "dir",   "dl",    "fieldset", "figcaption",
        "figure",  "footer", "header",     "hgroup", "h1",      "h2",    "h3",    "h4",       "h5",
        "h6",      "main",   "menu",       "nav",    "ol",      "section", "summary", "table", "tbody",
        "td",      "tfoot",  "th",         "thead",  "tr",      "ul"};
    return elements;
}

const QSet<QString>& tableStructure()
{
    // Only table parts, white space and comments may stand directly in these. Cells are not
    // listed, as they take ordinary content.
    static const QSet<QString> elements{"table", "tbody", "thead", "tfoot", "tr"};
    return elements;
}

bool isHeading(const QString& name)
{
    return name.size() == 2 && name[0] == QLatin1Char('h') && name[1] >= QLatin1Char('1') && name[1] <= QLatin1Char('6');
}

bool isHtmlWhitespace(QChar character)
{
    // The carriage return is left out: the constructor turns it into a line feed, and the checks
    // that read unconverted text refuse it.
    return character == QLatin1Char(' ') || character == QLatin1Char('\t') || character == QLatin1Char('\n')
        || character == QLatin1Char('\f');
}

// White space as a script's trim() takes it.
bool isScriptWhitespace(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0xA0 || code == 0xFEFF || code == 0x2028
        || code == 0x2029 || character.category() == QChar::Separator_Space;
}

bool isAsciiLetter(QChar character)
{
    return (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
        || (character >= QLatin1Char('A') && character <= QLatin1Char('Z'));
}

bool isAsciiAlphanumeric(QChar character)
{
    return isAsciiLetter(character) || (character >= QLatin1Char('0') && character <= QLatin1Char('9'));
}

bool isNameCharacter(QChar character)
{
    return isAsciiAlphanumeric(character) || character == QLatin1Char('-') || character == QLatin1Char('_')
        || character == QLatin1Char(':') || character == QLatin1Char('.');
}

bool isPlainNameCharacter(QChar character)
{
    // Capitals are left out because the page writes names in lower case: a tag with one would not
    // come back as it stands.
    return (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
        || (character >= QLatin1Char('0') && character <= QLatin1Char('9')) || character == QLatin1Char('-')
        || character == QLatin1Char('_') || character == QLatin1Char(':') || character == QLatin1Char('.');
}

// The element and attribute names of most card sides, held once instead of
// being made for every tag.
QString commonName(const QStringRef& written)
{
    static const QStringList names{"p",     "div",   "span",  "br",     "li",    "ul",     "ol",    "b",
                                   "i",     "u",     "img",   "table",  "tbody", "tr",     "td",    "th",
                                   "a",     "font",  "strong", "em",    "sub",   "sup",    "input", "style",
                                   "align", "src",   "width", "height", "class", "type",   "value", "data-uuid",
                                   "href",  "alt",   "title", "data-vocab", "dir", "color", "face", "size"};
    for (const QString& name : names) {
        if (name.size() == written.size() && name == written)
            return name;
    }
    // A null string tells the caller to make the name itself. The comparison minds the case, so
    // "DIV" ends here too and is lowered by readName().
    return QString();
}

// The named references card sides use; any other name is left to the page.
const QHash<QString, uint>& namedReferences()
{
    // The lookup minds the case, as "auml" and "Auml" are different letters.
    static const QHash<QString, uint> references{
        {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
        {"nbsp", 0xA0},     {"auml", 0xE4},     {"ouml", 0xF6},     {"uuml", 0xFC},     {"Auml", 0xC4},
        {"Ouml", 0xD6},     {"Uuml", 0xDC},     {"szlig", 0xDF},    {"eacute", 0xE9},   {"egrave", 0xE8},
        {"ecirc", 0xEA},    {"Eacute", 0xC9},   {"aacute", 0xE1},   {"agrave", 0xE0},   {"acirc", 0xE2},
        {"atilde", 0xE3},   {"ccedil", 0xE7},   {"iacute", 0xED},   {"oacute", 0xF3},   {"otilde", 0xF5},
        {"uacute", 0xFA},   {"ntilde", 0xF1},   {"euro", 0x20AC},   {"copy", 0xA9},     {"reg", 0xAE},
        {"trade", 0x2122},  {"hellip", 0x2026}, {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},
        {"rsquo", 0x2019},  {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
        {"laquo", 0xAB},    {"raquo", 0xBB},    {"bull", 0x2022},   {"middot", 0xB7},   {"deg", 0xB0},
        {"plusmn", 0xB1},   {"times", 0xD7},    {"divide", 0xF7},   {"shy", 0xAD},      {"sect", 0xA7},
        {"para", 0xB6},     {"micro", 0xB5},    {"frac12", 0xBD},   {"frac14", 0xBC},   {"frac34", 0xBE},
        {"sup2", 0xB2},     {"sup3", 0xB3},     {"iexcl", 0xA1},    {"iquest", 0xBF},   {"cent", 0xA2},
        {"pound", 0xA3},    {"yen", 0xA5},      {"larr", 0x2190},   {"rarr", 0x2192},   {"harr", 0x2194}};
    return references;
}

// Code points a reference may name without the parser replacing them.
bool isPlainCodePoint(uint codePoint)
{
    if (codePoint == '\t' || codePoint == '\n' || codePoint == '\f')
        return true;
    // The carriage return falls under this as well. Of 0x80 to 0x9F HTML reads many as
    // Windows-1252, so that number 128 gives the euro sign instead of a control character.
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F))
        return false;
    // Surrogate halves and numbers past the end of Unicode name no character; the parser puts the
    // replacement character there.
    return codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

}

KVHtmlPageSerialiser::KVHtmlPageSerialiser(const QString& html, const Rules& rules, bool quirksMode)
    : m_html(html)
    , m_position(0)
    , m_rules(rules)
    , m_quirksMode(quirksMode)
    , m_contentStarted(false)
    , m_topLevelElements(0)
    , m_firstTopLevelTagStart(0)
    , m_firstTopLevelTagEnd(0)
    , m_topLevelTextBesidesWhitespace(false)
{
    // The parser's input stream knows only line feeds.
    if (m_html.contains(QLatin1Char('\r'))) {
        // The pairs go first: with single returns replaced first, each pair would become two line
        // feeds.
        m_html.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        m_html.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // The page's form is about as long as the side.
    m_result.reserve(m_html.size() + m_html.size() / 8);
}

bool KVHtmlPageSerialiser::bodyContent(const QString& html, const Rules& rules, QString& result,
                                       QJsonArray* mediaElements)
{
    // Without a document type the page is in quirks mode.
    KVHtmlPageSerialiser serialiser(html, rules, true);
    // White space before the first content belongs to no element.
    serialiser.skipWhitespace();
    // With false, the text must run to its own end; an end tag of the body in it makes the side
    // fail.
    if (!serialiser.parseContent(false))
        return false;
    result = serialiser.m_result;
    if (mediaElements)
        *mediaElements = serialiser.m_mediaElements;
    return true;
}

namespace {

// The elements a plain side is made of, and the rules the parser applies
// among them: a block start closes an open paragraph, a list item an open
// list item of its own list.
enum PlainElement { PlainParagraph, PlainDiv, PlainList, PlainListItem, PlainInline, PlainLineBreak, NotPlain };

// Links, tables, images, inputs and headings are NotPlain, so isUnchangedContent() needs only the
// rules for paragraphs and list items and returns false for a side with any of the others.
PlainElement plainElement(QStringView name)
{
    static const QVector<QPair<QLatin1String, PlainElement>> elements{
        {QLatin1String("p"), PlainParagraph},  {QLatin1String("span"), PlainInline}, {QLatin1String("br"), PlainLineBreak},
        {QLatin1String("b"), PlainInline},     {QLatin1String("i"), PlainInline},    {QLatin1String("u"), PlainInline},
        {QLatin1String("div"), PlainDiv},      {QLatin1String("li"), PlainListItem}, {QLatin1String("ul"), PlainList},
        {QLatin1String("ol"), PlainList},      {QLatin1String("s"), PlainInline},    {QLatin1String("strong"), PlainInline},
        {QLatin1String("em"), PlainInline},    {QLatin1String("sub"), PlainInline},  {QLatin1String("sup"), PlainInline},
        {QLatin1String("font"), PlainInline}};
    for (const auto& element : elements) {
        if (element.first.size() == name.size() && name == element.first)
            return element.second;
    }
    return NotPlain;
}

// Characters the page writes as references, or that its input stream or
// the start of the body would change. Letters and all else above ">" but
// the no-break space are told at the first comparison.
bool isPlainTextCharacter(QChar character)
{
    const ushort code = character.unicode();
    if (code > '>')
        return code != 0xA0;
    return code != '&' && code != '>' && code != '<' && code != 0 && code != '\r';
}

// The names of a tag's attributes read so far. Most tags have a few, looked
// for one by one; past those they are looked up by hash, so that a tag of
// many attributes is read in linear time.
template <typename Name>
class SeenNames
{
public:
    // False when the name was seen before.
    bool addNew(const Name& name)
    {
        // An empty set means that the names still stand in m_few, so the set must not be filled
        // before the array is full.
        if (m_hashed.isEmpty()) {
            if (std::find(m_few.begin(), m_few.end(), name) != m_few.end())
                return false;
            if (m_few.size() < FewNames) {
                m_few.append(name);
                return true;
            }
            // The ninth different name gets here: the eight stored ones move into the set, which
            // is not empty from then on and takes over all later lookups.
            m_hashed = QSet<Name>(m_few.begin(), m_few.end());
        }
        // A set does not grow when it already holds the name, so its size tells whether the name
        // was new.
        const int before = m_hashed.size();
        m_hashed.insert(name);
        return m_hashed.size() > before;
    }

private:
    static const int FewNames = 8;
    // The inline room equals FewNames, so a tag with up to eight attributes needs no allocation
    // for the array.
    QVarLengthArray<Name, FewNames> m_few;
    QSet<Name> m_hashed;
};

// Characters of an attribute value in double quotes the page writes back
// as they stand; the first comparison tells letters and most else.
bool isPlainValueCharacter(QChar character)
{
    const ushort code = character.unicode();
    // "<" and ">" pass here, just as appendEscaped() leaves them alone in an attribute value.
    if (code > '&')
        return code != 0xA0;
    return code != '"' && code != '&' && code != 0 && code != '\r';
}

// Where the attributes of a tag the page writes back as they stand end,
// read from at, right after the tag's name: each a blank, a plain name
// given once, "=" and a value in double quotes free of references,
// no-break spaces and what the input stream changes; -1 for any other.
int unchangedAttributesEnd(QStringView html, int at, int end)
{
    const QChar* const characters = html.data();
    SeenNames<QStringView> attributeNames;
    while (at < end && characters[at] == QLatin1Char(' ')) {
        const int attributeStart = at + 1;
        at = attributeStart;
        while (at < end && isPlainNameCharacter(characters[at]))
            ++at;
        // An attribute without a value fails here, since the page writes it with an empty one: a
        // bare "hidden" comes back as hidden="".
        if (at == attributeStart || at + 1 >= end || characters[at] != QLatin1Char('=')
            || characters[at + 1] != QLatin1Char('"'))
            return -1;
        // The parser keeps only the first of two attributes with one name, so such a tag would
        // come back shorter.
        if (!attributeNames.addNew(html.mid(attributeStart, at - attributeStart)))
            return -1;
        at += 2;
        while (at < end && isPlainValueCharacter(characters[at]))
            ++at;
        if (at >= end || characters[at] != QLatin1Char('"'))
            return -1;
        ++at;
    }
    // This is the first character that is no blank, whatever it is, so the caller still has to
    // test for ">". For a tag without attributes it is the position passed in.
    return at;
}

}


bool KVHtmlPageSerialiser::isUnchangedBodyContent(QStringView fragment, bool inBody)
{
    // White space before the first content is dropped unless the body is already open, so a
    // fragment that begins with it could not come back whole.
    if (!inBody && !fragment.isEmpty() && isHtmlWhitespace(fragment[0]))
        return false;
    return isUnchangedContent(fragment, 0, int(fragment.size()));
}

bool KVHtmlPageSerialiser::isUnchangedBodyElement(const QString& html, const QString& documentType, int& bodyStart)
{
    // The document type is optional here; without it the search for the body begins at the start
    // of the text.
    int at = html.startsWith(documentType) ? documentType.size() : 0;
    while (at < html.size() && isHtmlWhitespace(html[at]))
        ++at;
    const QLatin1String bodyTag("<body");
    if (html.midRef(at, bodyTag.size()) != bodyTag || !html.endsWith(BodyEnd))
        return false;
    const int contentEnd = html.size() - BodyEnd.size();
    // The attribute reader starts right behind the five characters of the body's tag. With a
    // longer name it stops at once at a letter instead of ">", and the test below refuses the
    // text.
    const int tagEnd = unchangedAttributesEnd(html, at + bodyTag.size(), contentEnd);
    if (tagEnd == -1 || tagEnd >= contentEnd || html[tagEnd] != QLatin1Char('>')
        || !isUnchangedContent(html, tagEnd + 1, contentEnd))
        return false;
    // The index of the body's start tag, past the document type and white space. It is set only
    // when the method returns true.
    bodyStart = at;
    return true;
}

// Tells whether the page would write this range back character for character. False means only
// that this check cannot vouch for it, not that the HTML is wrong. A given topLevel is filled on
// the way, so its values count only when the result is true.
bool KVHtmlPageSerialiser::isUnchangedContent(QStringView html, int from, int to, TopLevel* topLevel)
{
    const QChar* const characters = html.data();
    const auto nameEnd = [&](int at) {
        while (at < to && isPlainNameCharacter(characters[at]))
            ++at;
        return at;
    };
    // What the open elements hold, level by level, so that each tag is
    // checked against them in one step however deep it stands.
    struct OpenElement
    {
        QStringView name;
        // A paragraph is open here or further out, so the parser would close it at the next block
        // start.
        bool inParagraph;
        // A list item is open with no list opened since, so the parser would close it at the next
        // list item.
        bool inListItemOfList;
    };
    QVarLengthArray<OpenElement, 16> open;
    int at = from;
    while (at < to) {
        if (characters[at] != QLatin1Char('<')) {
            if (!isPlainTextCharacter(characters[at]))
                return false;
            if (topLevel && open.isEmpty() && !isScriptWhitespace(characters[at]))
                topLevel->textBesidesWhitespace = true;
            ++at;
            continue;
        }
        const int tagStart = at;
        const bool endTag = at + 1 < to && characters[at + 1] == QLatin1Char('/');
        const int nameStart = at + (endTag ? 2 : 1);
        at = nameEnd(nameStart);
        const QStringView name = html.mid(nameStart, at - nameStart);
        const PlainElement kind = name.isEmpty() ? NotPlain : plainElement(name);
        if (kind == NotPlain)
            return false;
        if (endTag) {
            // An end tag must name the innermost element in the same spelling and without blanks.
            // The parser closes or rearranges elements at others, and a line break's end tag fails
            // too, as that element is never on the stack.
            if (at >= to || characters[at] != QLatin1Char('>') || open.isEmpty() || open.last().name != name)
                return false;
            open.removeLast();
            ++at;
            continue;
        }
        at = unchangedAttributesEnd(html, at, to);
        if (at == -1 || at >= to || characters[at] != QLatin1Char('>'))
            return false;
        ++at;
        const bool block = kind == PlainParagraph || kind == PlainDiv || kind == PlainList || kind == PlainListItem;
        const bool inParagraph = !open.isEmpty() && open.last().inParagraph;
        const bool inListItemOfList = !open.isEmpty() && open.last().inListItemOfList;
        // A div in a p fails, because the page would write the paragraph's end in front of it. A
        // li in a ul in a li passes, because the ul has set inListItemOfList back to false.
        if ((block && inParagraph) || (kind == PlainListItem && inListItemOfList))
            return false;
        // The count goes up inside the condition for each start tag at the top level, line breaks
        // included, but only the first one's name and place are noted.
        if (topLevel && open.isEmpty() && ++topLevel->elements == 1) {
            topLevel->firstName = name.toString();
            // Counted from the start of the range, because markedVocabularyContent() takes its
            // result from there and the offsets must fit that text.
            topLevel->firstTagStart = tagStart - from;
            topLevel->firstTagEnd = at - from;
        }
        if (kind == PlainLineBreak)
            continue;
        // The flags are passed inwards: a span in a li is still in that list item, while a list
        // starts afresh. Nothing clears inParagraph, as no block gets into a paragraph here.
        open.append({name, inParagraph || kind == PlainParagraph,
                     kind == PlainListItem || (kind != PlainList && inListItemOfList)});
    }
    // The page would add the end tags of elements left open, so the text would not stay as it is.
    return open.isEmpty();
}

bool KVHtmlPageSerialiser::markedVocabularyContent(const QString& html, QString& result)
{
    KVHtmlPageSerialiser serialiser(html, Rules{Rules::GapsKept, QString(), {}}, true);
    serialiser.skipWhitespace();
    // Most sides are written back as they stand: one pass finds that and
    // their top level, without parsing them.
    TopLevel topLevel;
    const QString& content = serialiser.m_html;
    if (isUnchangedContent(content, serialiser.m_position, content.size(), &topLevel)) {
        serialiser.m_result = content.mid(serialiser.m_position);
        // These are set as the parse would have left them, so markVocabulary() works the same
        // after either path.
        serialiser.m_topLevelElements = topLevel.elements;
        serialiser.m_firstTopLevelName = topLevel.firstName;
        serialiser.m_firstTopLevelTagStart = topLevel.firstTagStart;
        serialiser.m_firstTopLevelTagEnd = topLevel.firstTagEnd;
        serialiser.m_topLevelTextBesidesWhitespace = topLevel.textBesidesWhitespace;
    } else if (!serialiser.parseContent(false)) {
        return false;
    }
    serialiser.markVocabulary();
    result = serialiser.m_result;
    return true;
}

// As the marking script's setAttribute: a value in place, a new attribute
// last. Values are written with their quotes escaped, so the attribute's
// text cannot stand inside another value.
void KVHtmlPageSerialiser::markVocabulary()
{
    const QString marked = QStringLiteral("data-vocab=\"true\"");
    // One div alone, with at most white space or a comment beside it, carries the mark itself. Two
    // divs, a div with a word beside it, or plain text get a new div around them.
    const bool oneDiv = m_topLevelElements == 1 && m_firstTopLevelName == QLatin1String("div")
                     && !m_topLevelTextBesidesWhitespace;
    if (!oneDiv) {
        m_result = QLatin1String("<div ") + marked + QLatin1Char('>') + m_result + QLatin1String("</div>");
        return;
    }
    const QString attribute = QStringLiteral(" data-vocab=\"");
    const int tagLength = m_firstTopLevelTagEnd - m_firstTopLevelTagStart;
    // Only the start tag's own text is searched, so a mark on an element further inside is neither
    // found nor changed.
    const int found = m_result.midRef(m_firstTopLevelTagStart, tagLength).indexOf(attribute);
    if (found == -1) {
        // The tag's end lies just behind its ">", so one less puts the attribute in front of that
        // sign and after any others.
        m_result.insert(m_firstTopLevelTagEnd - 1, QLatin1Char(' ') + marked);
        return;
    }
    const int valueStart = m_firstTopLevelTagStart + found + attribute.size();
    // Only the text between the quotes is exchanged: a value "false" becomes "true", and the
    // attribute keeps its place in the tag.
    m_result.replace(valueStart, m_result.indexOf(QLatin1Char('"'), valueStart) - valueStart, QStringLiteral("true"));
}

// Has to run after the start tag is written and before its element is opened: the size of m_result
// gives the tag's end, and an empty stack is what marks the top level.
void KVHtmlPageSerialiser::noteTopLevelElement(const QString& name, int tagStart)
{
    if (!m_openElements.isEmpty())
        return;
    if (++m_topLevelElements > 1)
        return;
    m_firstTopLevelName = name;
    m_firstTopLevelTagStart = tagStart;
    m_firstTopLevelTagEnd = m_result.size();
}

bool KVHtmlPageSerialiser::untypedDocumentBody(const QString& html, const Rules& rules, QString& result,
                                               QJsonArray* mediaElements)
{
    static const QString start = QStringLiteral("<html><head></head><body>");
    if (!html.startsWith(start) || !html.endsWith(BodyEnd + HtmlEnd))
        return false;
    // With the end tag of the document cut off, the text ends in that of the body, which
    // parseContent() has to reach.
    KVHtmlPageSerialiser serialiser(html.left(html.size() - HtmlEnd.size()), rules, true);
    serialiser.m_position = start.size();
    // Inside the body white space and comments are its content.
    serialiser.m_contentStarted = true;
    // parseContent() stops at the first end of the body. atEnd() then refuses a text that goes on
    // behind it.
    if (!serialiser.parseContent(true) || !serialiser.atEnd())
        return false;
    // This is the content alone, without the body's own tags, which bodyElement() does write.
    result = serialiser.m_result;
    if (mediaElements)
        *mediaElements = serialiser.m_mediaElements;
    return true;
}

bool KVHtmlPageSerialiser::bodyElement(const QString& html, const QString& documentType, const Rules& rules,
                                       QString& result)
{
    const bool typed = html.startsWith(documentType);
    // Another document type or a comment in front is refused, as the mode it would put the page in
    // is not worked out here.
    if (!typed && html.startsWith(QLatin1String("<!")))
        return false;
    // With the given document type the page is out of quirks mode, which changes whether a table
    // closes an open paragraph.
    KVHtmlPageSerialiser serialiser(html, rules, !typed);
    serialiser.m_position = typed ? documentType.size() : 0;
    serialiser.skipWhitespace();
    if (!serialiser.parseBodyStartTag() || !serialiser.parseContent(true) || !serialiser.atEnd())
        return false;
    result = serialiser.m_result + BodyEnd;
    return true;
}

bool KVHtmlPageSerialiser::wholeDocument(const QString& html, const QString& head, const QString& serialisedHead,
                                         const Rules& rules, QString& result, QStringList* formulaNames,
                                         QJsonArray* mediaElements)
{
    // The head has to match character for character. It is not parsed but exchanged for
    // serialisedHead in the result, so the two must belong together.
    if (!html.startsWith(head) || !html.endsWith(BodyEnd + HtmlEnd))
        return false;
    KVHtmlPageSerialiser serialiser(html.left(html.size() - HtmlEnd.size()), rules, false);
    serialiser.m_position = head.size();
    if (!serialiser.parseBodyStartTag() || !serialiser.parseContent(true) || !serialiser.atEnd())
        return false;
    result = serialisedHead + serialiser.m_result + BodyEnd + HtmlEnd;
    if (formulaNames)
        *formulaNames = serialiser.m_formulaNames;
    if (mediaElements)
        *mediaElements = serialiser.m_mediaElements;
    return true;
}

bool KVHtmlPageSerialiser::parseBodyStartTag()
{
    QString name;
    Attributes attributes;
    bool selfClosing = false;
    // The "<" is tested first because readTag() steps over one character without looking at it.
    if (!startsWith(QStringLiteral("<")) || !readTag(name, attributes, selfClosing) || name != QLatin1String("body")
        || selfClosing)
        return false;
    writeStartTag(name, attributes);
    // From here on white space and comments belong to the body, so writeText() keeps the one and
    // parseComment() accepts the other.
    m_contentStarted = true;
    return true;
}

// Reads up to the end of the text or the body's end tag. With untilBodyEnd that tag must come, and
// running out of text is a failure; without it the reverse holds. On success with it, m_position
// stands just behind the tag, and the caller checks that nothing follows.
bool KVHtmlPageSerialiser::parseContent(bool untilBodyEnd)
{
    while (!atEnd()) {
        bool parsed = false;
        bool bodyEnded = false;
        // A null character stands for "nothing follows", so a "<" as the last character falls
        // through to parseText() and is read as text.
        const QChar next = m_position + 1 < m_html.size() ? m_html[m_position + 1] : QChar();
        if (current() != QLatin1Char('<'))
            parsed = parseText();
        else if (isAsciiLetter(next))
            parsed = parseStartTag();
        else if (next == QLatin1Char('/'))
            parsed = parseEndTag(bodyEnded);
        else if (startsWith(QStringLiteral("<!--")))
            parsed = parseComment();
        else if (next == QLatin1Char('!') || next == QLatin1Char('?'))
            return false;
        else
            parsed = parseText();
        if (!parsed)
            return false;
        if (bodyEnded)
            return untilBodyEnd;
    }
    if (untilBodyEnd)
        return false;
    // The parser closes what is still open at the end; the page writes the
    // end tags.
    while (!m_openElements.isEmpty())
        closeElement();
    return true;
}

bool KVHtmlPageSerialiser::parseText()
{
    const auto plain = [](QChar character) {
        return character != QLatin1Char('<') && character != QLatin1Char('&') && !character.isNull();
    };
    const int start = m_position;
    // A "<" that starts no markup is text.
    if (current() == QLatin1Char('<'))
        ++m_position;
    // If the text began with a "<", that one has been stepped over above; the run ends at the
    // next, which parseContent() judges anew.
    skipWhile(plain);
    // Most runs hold no reference and are written straight from the side.
    QString decoded;
    bool decoding = false;
    while (!atEnd() && current() == QLatin1Char('&')) {
        // The run before the first reference is copied now, once. The flag is needed because
        // decoded says nothing by being empty: a text may begin with a reference.
        if (!decoding)
            decoded = m_html.mid(start, m_position - start);
        decoding = true;
        // Decoded here and escaped again in writeText(), which brings each character to the page's
        // spelling: "&auml;" comes out as the letter itself, "&quot;" as a plain quote, while
        // "&lt;" stays a reference.
        if (!decodeReference(decoded))
            return false;
        const int runStart = m_position;
        skipWhile(plain);
        decoded += m_html.midRef(runStart, m_position - runStart);
    }
    // A null character is not written as it stands by the page, so the text is refused.
    if (!atEnd() && current().isNull())
        return false;
    return writeText(decoding ? QStringRef(&decoded) : m_html.midRef(start, m_position - start));
}

bool KVHtmlPageSerialiser::writeText(QStringRef text)
{
    if (!m_contentStarted) {
        // White space before the first content belongs to no element, also
        // where a character reference wrote it.
        const auto firstOther = std::find_if_not(text.begin(), text.end(), isHtmlWhitespace);
        text = text.mid(static_cast<int>(firstOther - text.begin()));
        if (text.isEmpty())
            return true;
    }
    if (!m_openElements.isEmpty() && tableStructure().contains(m_openElements.last().name)) {
        // Other text there moves in front of the table.
        if (!std::all_of(text.begin(), text.end(), isHtmlWhitespace))
            return false;
    }
    m_contentStarted = true;
    // Here a script's wider idea of white space counts: a single no-break space beside a div is
    // written, but does not keep markVocabulary() from marking that div.
    if (m_openElements.isEmpty() && !std::all_of(text.begin(), text.end(), isScriptWhitespace))
        m_topLevelTextBesidesWhitespace = true;
    appendEscaped(m_result, text, false);
    return true;
}

bool KVHtmlPageSerialiser::parseComment()
{
    // Before the first content a comment belongs to the document, not to
    // the body.
    if (!m_contentStarted)
        return false;
    // Four characters open a comment; its data begins behind them.
    const int dataStart = m_position + 4;
    const int end = m_html.indexOf(QLatin1String("-->"), dataStart);
    if (end < 0)
        return false;
    const QString data = m_html.mid(dataStart, end - dataStart);
    // HTML also ends a comment at a ">" or "->" right at its beginning and at "--!>", which is
    // earlier than the end found here, so such data is refused, as are null characters.
    if (data.startsWith(QLatin1Char('>')) || data.startsWith(QLatin1String("->")) || data.contains(QLatin1String("--!"))
        || data.contains(QChar()))
        return false;
    m_result += QLatin1String("<!--") + data + QLatin1String("-->");
    m_position = end + 3;
    return true;
}

bool KVHtmlPageSerialiser::parseStartTag()
{
    const int tagStart = m_position;
    QString name;
    if (readVerbatimTag(name)) {
        // Comes before the tag is written, as it may have to put a table body in front of a row.
        if (!acceptStartTag(name, false))
            return false;
        m_contentStarted = true;
        const int written = m_result.size();
        // The tag is copied as it was read, since readVerbatimTag() takes only tags that the page
        // writes unchanged.
        m_result += m_html.midRef(tagStart, m_position - tagStart);
        noteTopLevelElement(name, written);
        if (!voidElements().contains(name))
            openElement(name);
        return true;
    }
    // The tag is read again from its "<", this time taken apart into its name and attributes.
    m_position = tagStart;
    Attributes attributes;
    bool selfClosing = false;
    if (!readTag(name, attributes, selfClosing) || !acceptStartTag(name, selfClosing))
        return false;
    m_contentStarted = true;
    // Formula images go first: one that its text replaces is neither rewritten as a gap nor listed
    // among the media.
    if (name == QLatin1String("img") && replaceFormulaImage(attributes))
        return true;
    // May change the name, and the test for images below goes by the new one: a gap image turned
    // into an input is no medium, while an input turned into an image goes through the media
    // rules.
    rewriteGap(name, attributes);
    // False means the image is to be removed: nothing is written for it, but the parse goes on.
    if (name == QLatin1String("img") && !rewriteMedium(name, attributes))
        return true;
    const int written = m_result.size();
    writeStartTag(name, attributes);
    noteTopLevelElement(name, written);
    // An object made in place of an image is empty.
    if (name == QLatin1String("object"))
        m_result += QLatin1String("</object>");
    else if (!voidElements().contains(name))
        openElement(name);
    return true;
}

// Each entry holds what is true for everything inside it, so acceptStartTag() asks only the
// innermost one, however deep the nesting. Paragraph and anchor are inherited through all
// elements, table cells included, so a paragraph in a cell of a table inside a paragraph is
// refused.
void KVHtmlPageSerialiser::openElement(const QString& name)
{
    // A copy rather than a reference, as append() may move the stack's storage.
    const OpenElement parent = m_openElements.isEmpty() ? OpenElement{QString(), false, false, false}
                                                        : m_openElements.last();
    // A li sets the flag, a list or another element of listItemScopeEnds() clears it, and the rest
    // pass on what surrounds them.
    const bool inListItem
        = name == QLatin1String("li") || (!listItemScopeEnds().contains(name) && parent.inListItem);
    m_openElements.append({name, name == QLatin1String("p") || parent.inParagraph,
                           name == QLatin1String("a") || parent.inAnchor, inListItem});
}

// Writes the innermost element's end tag and takes it off the stack, which must not be empty.
void KVHtmlPageSerialiser::closeElement()
{
    m_result += QLatin1String("</");
    m_result += m_openElements.takeLast().name;
    m_result += QLatin1Char('>');
}

bool KVHtmlPageSerialiser::parseEndTag(bool& bodyEnded)
{
    m_position += 2;
    QString name;
    if (atEnd() || !isAsciiLetter(current()) || !readName(name))
        return false;
    skipWhitespace();
    // Blanks before the ">" are allowed and not written back; attributes on an end tag are
    // refused.
    if (atEnd() || current() != QLatin1Char('>'))
        return false;
    ++m_position;
    if (name == QLatin1String("body")) {
        // Valid only when everything inside is closed. The parser would close the open elements
        // itself, which is not done here.
        bodyEnded = m_openElements.isEmpty();
        return bodyEnded;
    }
    // A table's end closes its body.
    const QString open = currentElement();
    // Rows written directly in a table got a body from fitsTableStructure() that the text has no
    // end tag for. It is closed here, so the table itself is innermost when its name is compared
    // below.
    if (name == QLatin1String("table")
        && (open == QLatin1String("tbody") || open == QLatin1String("thead") || open == QLatin1String("tfoot"))) {
        closeElement();
    }
    // HTML makes an empty paragraph of a stray paragraph end, a line break of a line break's end
    // tag, and rearranges crossed inline elements. All of these are refused.
    if (m_openElements.isEmpty() || m_openElements.last().name != name)
        return false;
    closeElement();
    return true;
}

// A tag the page writes back as it stands, read without taking it apart,
// which is most of the time of a side: names in lower case, one blank
// before each attribute, each value in double quotes and free of references
// and no-break spaces, no slash. Images and inputs, which rules rewrite,
// and tags with the dropped attribute are read the long way.
bool KVHtmlPageSerialiser::readVerbatimTag(QString& name)
{
    const QChar* const characters = m_html.constData();
    const int size = m_html.size();
    int at = m_position + 1;
    const auto nameEnd = [&](int from) {
        while (from < size && isPlainNameCharacter(characters[from]))
            ++from;
        return from;
    };
    const int nameStart = at;
    at = nameEnd(at);
    const QStringRef written = m_html.midRef(nameStart, at - nameStart);
    SeenNames<QStringRef> attributeNames;
    while (at < size && characters[at] == QLatin1Char(' ')) {
        const int attributeStart = at + 1;
        at = nameEnd(attributeStart);
        if (at == attributeStart || at + 1 >= size || characters[at] != QLatin1Char('=')
            || characters[at + 1] != QLatin1Char('"'))
            return false;
        const QStringRef attribute = m_html.midRef(attributeStart, at - attributeStart);
        // A tag with the dropped attribute has to be written without it, and one with a repeated
        // attribute would lose the second, so neither can be copied as it stands.
        if (attribute == m_rules.droppedAttribute || !attributeNames.addNew(attribute))
            return false;
        at += 2;
        // No test for carriage returns is needed, unlike in isPlainValueCharacter(), because the
        // constructor has replaced them.
        while (at < size && characters[at] != QLatin1Char('"') && characters[at] != QLatin1Char('&')
               && characters[at] != QChar(0xA0) && !characters[at].isNull())
            ++at;
        if (at >= size || characters[at] != QLatin1Char('"'))
            return false;
        ++at;
    }
    if (written.isEmpty() || at >= size || characters[at] != QLatin1Char('>') || written == QLatin1String("img")
        || written == QLatin1String("input"))
        return false;
    name = commonName(written);
    if (name.isNull())
        name = written.toString();
    // The position moves only now that the tag is accepted; until here only the local index has
    // gone ahead.
    m_position = at + 1;
    return true;
}

bool KVHtmlPageSerialiser::readTag(QString& name, Attributes& attributes, bool& selfClosing)
{
    // Steps over the "<", which the caller has seen.
    ++m_position;
    if (!readName(name))
        return false;
    SeenNames<QString> attributeNames;
    while (true) {
        skipWhitespace();
        if (atEnd())
            return false;
        if (current() == QLatin1Char('>')) {
            ++m_position;
            return true;
        }
        if (current() == QLatin1Char('/')) {
            ++m_position;
            if (atEnd() || current() != QLatin1Char('>'))
                return false;
            ++m_position;
            // The slash is noted but not written: a line break with one comes out without it. The
            // flag is only set here, never cleared, so the caller passes it in as false.
            selfClosing = true;
            return true;
        }
        QString attribute;
        // A repeated name is refused instead of dropped, so the attribute list holds each name at
        // most once.
        if (!readName(attribute) || !attributeNames.addNew(attribute))
            return false;
        skipWhitespace();
        // Stays empty for an attribute without "=", which writeStartTag() then gives an empty
        // value in quotes, as the page does.
        QString value;
        if (!atEnd() && current() == QLatin1Char('=')) {
            ++m_position;
            skipWhitespace();
            if (!readAttributeValue(value))
                return false;
        }
        attributes << qMakePair(attribute, value);
    }
}

bool KVHtmlPageSerialiser::readName(QString& name)
{
    const int start = m_position;
    skipWhile(isNameCharacter);
    if (m_position == start)
        return false;
    // A name ends only at white space, "/", ">" or "=".
    if (!atEnd() && !isHtmlWhitespace(current()) && current() != QLatin1Char('/') && current() != QLatin1Char('>')
        && current() != QLatin1Char('='))
        return false;
    const QStringRef written = m_html.midRef(start, m_position - start);
    // A common name is shared, not made anew; names in capitals find none and are lowered below.
    name = commonName(written);
    if (name.isNull())
        name = written.toString().toLower();
    return true;
}

bool KVHtmlPageSerialiser::readAttributeValue(QString& value)
{
    if (atEnd())
        return false;
    const QChar quote = current();
    const bool quoted = quote == QLatin1Char('"') || quote == QLatin1Char('\'');
    if (quoted)
        ++m_position;
    // Tells the characters that end a run copied in one piece: the end of the value, the start of
    // a reference, or one that is refused. Without quotes around the value, blanks and a few more
    // signs belong to them.
    const auto special = [&](QChar character) {
        if (character.isNull() || character == QLatin1Char('&'))
            return true;
        if (quoted)
            return character == quote;
        return isHtmlWhitespace(character) || QStringLiteral(">\"'<=`").contains(character);
    };
    while (!atEnd()) {
        const int runStart = m_position;
        skipWhile([&](QChar character) { return !special(character); });
        value += m_html.midRef(runStart, m_position - runStart);
        if (atEnd())
            break;
        const QChar character = current();
        if (quoted && character == quote) {
            ++m_position;
            return true;
        }
        // The blank or ">" is left for readTag(), which needs it to go on. An unquoted value with
        // nothing in it is refused.
        if (!quoted && (isHtmlWhitespace(character) || character == QLatin1Char('>')))
            return !value.isEmpty();
        // What is left is a "&" to decode, or a null character or a sign such as "=" or "<" in an
        // unquoted value, which are refused.
        if (character != QLatin1Char('&') || !decodeReference(value))
            return false;
    }
    // The text ended inside the value, so the tag never closes.
    return false;
}

bool KVHtmlPageSerialiser::decodeReference(QString& decoded)
{
    const int start = m_position + 1;
    // A "&" before a blank, a sign or the end of the text stands for itself, as in "a & b";
    // appendEscaped() writes it as a reference later.
    if (start >= m_html.size() || (!isAsciiAlphanumeric(m_html[start]) && m_html[start] != QLatin1Char('#'))) {
        decoded += QLatin1Char('&');
        ++m_position;
        return true;
    }
    // Only complete references with a semicolon: the parser's rules for the
    // others differ between text and attributes.
    const int end = m_html.indexOf(QLatin1Char(';'), start);
    // "AT&T" is refused here for want of a near semicolon, or else below as an unknown name. The
    // bound of 32 characters leaves room for every name in namedReferences().
    if (end < 0 || end - start > 32)
        return false;
    const QString reference = m_html.mid(start, end - start);
    uint codePoint = 0;
    bool known = false;
    if (reference.startsWith(QLatin1Char('#'))) {
        const bool hexadecimal = reference.size() > 1 && (reference[1] == QLatin1Char('x') || reference[1] == QLatin1Char('X'));
        const QString digits = reference.mid(hexadecimal ? 2 : 1);
        bool allDigits = !digits.isEmpty();
        // Looked at one by one because toUInt() would also take a sign or blanks around the
        // number.
        for (QChar digit : digits)
            allDigits = allDigits && (hexadecimal ? isAsciiAlphanumeric(digit) : digit.isDigit());
        // For the number 228 the digits give code point 0xE4. A number too large for toUInt()
        // leaves known false and is refused like an unknown name.
        codePoint = allDigits ? digits.toUInt(&known, hexadecimal ? 16 : 10) : 0;
        known = known && isPlainCodePoint(codePoint);
    } else {
        const auto entry = namedReferences().constFind(reference);
        known = entry != namedReferences().constEnd();
        codePoint = known ? entry.value() : 0;
    }
    if (!known)
        return false;
    // A code point above 0xFFFF becomes two QChars, which is why it is not appended as one.
    decoded += QString::fromUcs4(&codePoint, 1);
    m_position = end + 1;
    return true;
}

// Refuses a start tag at which the parser would close or move something already open, since no
// such repair is made here. The one thing added on the way, a table body, comes from
// fitsTableStructure(), which writes to m_result, so this must be called once per tag and before
// the tag is written.
bool KVHtmlPageSerialiser::acceptStartTag(const QString& name, bool selfClosing)
{
    if (pageOnlyElements().contains(name))
        return false;
    // A slash does not close any other element.
    if (selfClosing && !voidElements().contains(name))
        return false;
    if (!fitsTableStructure(name))
        return false;
    // In quirks mode a table stays inside the open paragraph; otherwise it ends the paragraph, and
    // the tag is refused.
    const bool closesParagraph
        = paragraphClosers().contains(name) || (!m_quirksMode && name == QLatin1String("table"));
    const bool open = !m_openElements.isEmpty();
    if (closesParagraph && open && m_openElements.last().inParagraph)
        return false;
    // The parser closes a heading only when it is the innermost element, so a heading inside a b
    // inside a heading passes.
    if (isHeading(name) && isHeading(currentElement()))
        return false;
    // A link cannot hold another: the parser closes the outer one first, however deep the inner
    // one stands.
    if (name == QLatin1String("a") && open && m_openElements.last().inAnchor)
        return false;
    return !(name == QLatin1String("li") && open && m_openElements.last().inListItem);
}

// Tables as the rich-text writer and the page write them: rows directly in
// the table get the table body the parser adds.
bool KVHtmlPageSerialiser::fitsTableStructure(const QString& name)
{
    const QString open = currentElement();
    if (name == QLatin1String("tbody") || name == QLatin1String("thead") || name == QLatin1String("tfoot"))
        return open == QLatin1String("table");
    if (name == QLatin1String("tr")) {
        if (open == QLatin1String("table")) {
            // A row directly in a table gives table, tbody, tr. The body goes on the stack as
            // well, so that further rows find it open and parseEndTag() closes it with the table.
            m_result += QLatin1String("<tbody>");
            openElement(QStringLiteral("tbody"));
            return true;
        }
        return open == QLatin1String("tbody") || open == QLatin1String("thead") || open == QLatin1String("tfoot");
    }
    if (name == QLatin1String("td") || name == QLatin1String("th"))
        return open == QLatin1String("tr");
    // Other elements directly in a table, a section or a row would be moved in front of the table
    // by the parser, so they are refused; anywhere else they fit.
    return !tableStructure().contains(open);
}

namespace {

QString attributeValue(const Attributes& attributes, const QString& name, bool& present)
{
    for (const auto& attribute : attributes) {
        if (attribute.first == name) {
            present = true;
            return attribute.second;
        }
    }
    // The flag tells an attribute that is not there from one with an empty value; the returned
    // string alone does not.
    present = false;
    return QString();
}

// The element's attributes but those the gap's own form sets.
Attributes otherGapAttributes(const Attributes& attributes)
{
    // One list for both directions: it names what either form sets, so no source is left on an
    // input and no type, uuid or value on an image.
    static const QStringList own{"src", "type", "data-uuid", "value"};
    Attributes others;
    for (const auto& attribute : attributes) {
        if (!own.contains(attribute.first))
            others << attribute;
    }
    return others;
}

}

// As the gap scripts rewrite a gap: the new element's own attributes first,
// then the old element's others in their order.
void KVHtmlPageSerialiser::rewriteGap(QString& name, Attributes& attributes) const
{
    const QString prefix = QStringLiteral("input_");
    bool present = false;
    if (m_rules.gaps == Rules::GapInputsToImages && name == QLatin1String("input")) {
        const QString uuid = attributeValue(attributes, QStringLiteral("data-uuid"), present);
        // An input without a uuid is no gap and stays as it is. An absent value, in contrast, just
        // gives an empty answer.
        if (!present)
            return;
        const QString answer = attributeValue(attributes, QStringLiteral("value"), present);
        name = QStringLiteral("img");
        // An input with uuid 7 and value Rome becomes an image with the source "input_7_Rome",
        // followed by attributes such as its class.
        attributes = Attributes{qMakePair(QStringLiteral("src"), prefix + uuid + QLatin1Char('_') + answer)}
                   + otherGapAttributes(attributes);
    } else if (m_rules.gaps == Rules::GapImagesToInputs && name == QLatin1String("img")) {
        const QString source = attributeValue(attributes, QStringLiteral("src"), present);
        // The search starts behind the prefix and takes the first underscore there: "input_7_a_b"
        // gives uuid 7 and answer "a_b". An answer may therefore hold underscores, a uuid may not.
        const int separator = source.indexOf(QLatin1Char('_'), prefix.size());
        if (!present || !source.startsWith(prefix) || separator < 0)
            return;
        name = QStringLiteral("input");
        attributes = Attributes{qMakePair(QStringLiteral("type"), QStringLiteral("text")),
                                qMakePair(QStringLiteral("data-uuid"), source.mid(prefix.size(), separator - prefix.size())),
                                qMakePair(QStringLiteral("value"), source.mid(separator + 1))}
                   + otherGapAttributes(attributes);
    }
}

// As the formula scripts find a formula image by its source and put the
// text of its medium in its place.
bool KVHtmlPageSerialiser::replaceFormulaImage(const Attributes& attributes)
{
    const QString prefix = QStringLiteral("kvformula_");
    const QString ending = QStringLiteral(".svg");
    bool present = false;
    const QString source = attributeValue(attributes, QStringLiteral("src"), present);
    if (!source.startsWith(prefix))
        return false;
    QString name = source.mid(prefix.size());
    // The ending is optional: "kvformula_ab.svg" and "kvformula_ab" both name "ab".
    if (name.endsWith(ending))
        name.chop(ending.size());
    // Listed before the lookup, so names without a text in the rules are reported too; their
    // images stay and go through the other rules.
    m_formulaNames << name;
    const auto text = m_rules.formulaTexts.constFind(name);
    if (text == m_rules.formulaTexts.constEnd())
        return false;
    // The formula is written as text, so a "<" in it comes out as a reference and cannot start a
    // tag.
    appendEscaped(m_result, QStringRef(&text.value()), false);
    return true;
}

namespace {

// As a script's setAttribute: the value in place, a new attribute last.
void setAttribute(Attributes& attributes, const QString& name, const QString& value)
{
    for (auto& attribute : attributes) {
        if (attribute.first == name) {
            attribute.second = value;
            return;
        }
    }
    attributes << qMakePair(name, value);
}

void removeAttribute(Attributes& attributes, const QString& name)
{
    // Stopping at the first match is enough, because readTag() refuses a tag that gives an
    // attribute twice.
    for (int index = 0; index < attributes.size(); ++index) {
        if (attributes.at(index).first == name) {
            attributes.remove(index);
            return;
        }
    }
}

QJsonValue attributeOrNull(const Attributes& attributes, const QString& name)
{
    bool present = false;
    const QString value = attributeValue(attributes, name, present);
    // An absent attribute becomes JSON null, an empty one an empty string, so the list keeps the
    // two apart.
    return present ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}

}

// Returns false only when a decision removes the image; under any other media rule the tag is
// written, changed or not.
bool KVHtmlPageSerialiser::rewriteMedium(QString& name, Attributes& attributes)
{
    if (m_rules.media == Rules::MediaToExchangeNames)
        exportMedium(name, attributes);
    else if (m_rules.media == Rules::MediaDecided)
        return applyMediumDecision(attributes);
    return true;
}

// As the export script rewrites an image of ours.
void KVHtmlPageSerialiser::exportMedium(QString& name, Attributes& attributes) const
{
    static const QStringList prefixes{"kvimage_", "kvaudio_", "kvvideo_"};
    bool present = false;
    const QString source = attributeValue(attributes, QStringLiteral("src"), present);
    // All three prefixes are eight characters long, which this cut relies on; one of another
    // length would never match.
    const QString prefix = source.left(8);
    if (!present || !prefixes.contains(prefix))
        return;
    const QString key = source.mid(prefix.size());
    // A key without an exchange name stands for itself, so the prefix goes in any case.
    const QString fileName = m_rules.exchangeNames.value(key, key);
    if (prefix == prefixes.first()) {
        setAttribute(attributes, QStringLiteral("src"), fileName);
        const auto formula = m_rules.exchangeFormulas.constFind(key);
        if (formula != m_rules.exchangeFormulas.constEnd())
            setAttribute(attributes, FormulaAttribute, formula.value());
        return;
    }
    // An absent size is written as the word "null", not left out.
    const auto sizeOrNull = [&](const QString& size) {
        bool given = false;
        const QString value = attributeValue(attributes, size, given);
        return given ? value : QStringLiteral("null");
    };
    name = QStringLiteral("object");
    // Replaces the whole list: of the image's own attributes only width and height are carried
    // over. parseStartTag() sees the new name and writes the end tag at once.
    attributes = Attributes{qMakePair(QStringLiteral("data"), fileName),
                            qMakePair(QStringLiteral("width"), sizeOrNull(QStringLiteral("width"))),
                            qMakePair(QStringLiteral("height"), sizeOrNull(QStringLiteral("height"))),
                            qMakePair(QStringLiteral("type"), prefix == prefixes[1] ? QStringLiteral("audio")
                                                                                   : QStringLiteral("video"))};
}

// Lists the image as the marking script does and applies the decision
// at its place.
bool KVHtmlPageSerialiser::applyMediumDecision(Attributes& attributes)
{
    // The number of images listed so far is this image's index, so the decisions must come in the
    // order of the list. Past the end of the array the value is undefined, and the image is listed
    // but left as it is.
    const QJsonValue decision = m_rules.mediaDecisions.at(m_mediaElements.size());
    QJsonObject element{{QStringLiteral("tag"), QStringLiteral("img")}};
    for (const QString& attribute : {QStringLiteral("src"), QStringLiteral("data"), QStringLiteral("type"),
                                     QStringLiteral("width"), QStringLiteral("height"), FormulaAttribute})
        element.insert(attribute, attributeOrNull(attributes, attribute));
    // Appended before the decision is applied: the list shows the attributes as they came in, and
    // a removed image counts too, which keeps later indexes in step.
    m_mediaElements.append(element);
    if (!decision.isObject())
        return true;
    if (decision.toObject().value(QStringLiteral("remove")).toBool())
        return false;
    setAttribute(attributes, QStringLiteral("src"), decision.toObject().value(QStringLiteral("src")).toString());
    // The formula belonged to the source just replaced, so it does not stay on the new one.
    removeAttribute(attributes, FormulaAttribute);
    return true;
}

void KVHtmlPageSerialiser::writeStartTag(const QString& name, const Attributes& attributes)
{
    m_result += QLatin1Char('<');
    m_result += name;
    for (const auto& attribute : attributes) {
        // The attribute is dropped only here, which is why readVerbatimTag() must not copy a tag
        // that carries it.
        if (attribute.first == m_rules.droppedAttribute)
            continue;
        m_result += QLatin1Char(' ');
        m_result += attribute.first;
        m_result += QLatin1String("=\"");
        appendEscaped(m_result, QStringRef(&attribute.second), true);
        m_result += QLatin1Char('"');
    }
    m_result += QLatin1Char('>');
}

// Runs of text are read straight from the characters: character by
// character through the accessors takes a parse twice as long.
template<typename Predicate>
void KVHtmlPageSerialiser::skipWhile(Predicate plain)
{
    const QChar* characters = m_html.constData();
    const int size = m_html.size();
    while (m_position < size && plain(characters[m_position]))
        ++m_position;
}

void KVHtmlPageSerialiser::skipWhitespace()
{
    skipWhile(isHtmlWhitespace);
}

bool KVHtmlPageSerialiser::atEnd() const
{
    return m_position >= m_html.size();
}

QChar KVHtmlPageSerialiser::current() const
{
    // The index must lie inside the text, so callers test atEnd() first.
    return m_html[m_position];
}

bool KVHtmlPageSerialiser::startsWith(const QString& text) const
{
    return m_html.midRef(m_position, text.size()) == text;
}

QString KVHtmlPageSerialiser::currentElement() const
{
    // With nothing open the answer is "body", which is none of the table parts or headings it is
    // compared with, so callers need no test for an empty stack.
    return m_openElements.isEmpty() ? QStringLiteral("body") : m_openElements.last().name;
}

// Text escapes "&", "<", ">" and the no-break space, an attribute value "&",
// the double quote and the no-break space.
void KVHtmlPageSerialiser::appendEscaped(QString& to, const QStringRef& text, bool inAttribute)
{
    const QChar* characters = text.constData();
    // Characters that stay are copied in runs: for "a&b" the "a" goes out with the reference
    // behind it, and the "b" after the loop. A text without special characters is appended in one
    // piece.
    int runStart = 0;
    for (int index = 0; index < text.size(); ++index) {
        const QChar character = characters[index];
        // Letters and everything else above ">" but the no-break space stay.
        if (character.unicode() > '>' && character.unicode() != 0xA0)
            continue;
        QLatin1String reference("");
        if (character == QLatin1Char('&'))
            reference = QLatin1String("&amp;");
        else if (character == QChar(0xA0))
            reference = QLatin1String("&nbsp;");
        else if (inAttribute && character == QLatin1Char('"'))
            reference = QLatin1String("&quot;");
        else if (!inAttribute && character == QLatin1Char('<'))
            reference = QLatin1String("&lt;");
        else if (!inAttribute && character == QLatin1Char('>'))
            reference = QLatin1String("&gt;");
        else
            continue;
        to.append(characters + runStart, index - runStart);
        to += reference;
        // The next run begins behind the replaced character, which must not be copied as well.
        runStart = index + 1;
    }
    to.append(characters + runStart, text.size() - runStart);
}
