/*
 * Runs a card side through libxml2's HTML parser as a stream of events and writes the accepted
 * ones out again as text, with no tree in between. Each filter call makes its own object, which
 * the static handlers get back from the parser's context pointer. The start, end and text handlers
 * share its result, a body flag and a count of dropped levels. An element is decided once, at its
 * start tag, and while the count is above zero nothing is written. Text and attribute values
 * arrive with their character references decoded, so they are escaped again on the way out.
 */
#include "KVCardHtmlAllowList.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <libxml/HTMLparser.h>
#include <libxml/parserInternals.h>

#include "KVExternalLinkPolicy.h"

namespace {

// What the card editor, the web editor and our conversions write.
const QSet<QString> KeptElements = {
    QStringLiteral("a"),      QStringLiteral("b"),     QStringLiteral("big"),    QStringLiteral("blockquote"),
    QStringLiteral("br"),     QStringLiteral("caption"), QStringLiteral("center"), QStringLiteral("code"),
    QStringLiteral("col"),    QStringLiteral("colgroup"), QStringLiteral("del"),  QStringLiteral("div"),
    QStringLiteral("em"),     QStringLiteral("font"),  QStringLiteral("h1"),     QStringLiteral("h2"),
    QStringLiteral("h3"),     QStringLiteral("h4"),    QStringLiteral("h5"),     QStringLiteral("h6"),
    QStringLiteral("hr"),     QStringLiteral("i"),     QStringLiteral("img"),    QStringLiteral("ins"),
    QStringLiteral("li"),     QStringLiteral("ol"),    QStringLiteral("p"),      QStringLiteral("pre"),
    QStringLiteral("s"),      QStringLiteral("small"), QStringLiteral("span"),   QStringLiteral("strike"),
    QStringLiteral("strong"), QStringLiteral("sub"),   QStringLiteral("sup"),    QStringLiteral("table"),
    QStringLiteral("tbody"),  QStringLiteral("td"),    QStringLiteral("tfoot"),  QStringLiteral("th"),
    QStringLiteral("thead"),  QStringLiteral("tr"),    QStringLiteral("tt"),     QStringLiteral("u"),
    QStringLiteral("ul"),
};
// The parser reports an end for these too. Written out, "</br>" would be read by a page as a
// second line break.
const QSet<QString> VoidElements = {QStringLiteral("br"), QStringLiteral("col"), QStringLiteral("hr"),
                                    QStringLiteral("img")};
// Attributes that carry no address and no script.
const QSet<QString> PlainAttributes = {
    QStringLiteral("align"),   QStringLiteral("alt"),         QStringLiteral("bgcolor"),
    QStringLiteral("border"),  QStringLiteral("cellpadding"), QStringLiteral("cellspacing"),
    QStringLiteral("color"),   QStringLiteral("colspan"),     QStringLiteral("data-uuid"),
    QStringLiteral("data-vocab"), QStringLiteral("dir"),      QStringLiteral("face"),
    QStringLiteral("height"),  QStringLiteral("lang"),        QStringLiteral("rowspan"),
    QStringLiteral("size"),    QStringLiteral("span"),        QStringLiteral("start"),
    QStringLiteral("title"),   QStringLiteral("type"),        QStringLiteral("valign"),
    QStringLiteral("value"),   QStringLiteral("width"),
};
// The sources of media, formula and gap images in the local form.
const QStringList MediaPrefixes = {QStringLiteral("kvimage_"), QStringLiteral("kvaudio_"),
                                   QStringLiteral("kvvideo_"), QStringLiteral("kvformula_"),
                                   QStringLiteral("input_")};
// The names that may stand before an opening bracket in a style; they are compared without regard
// to case.
const QStringList ColourFunctions = {QStringLiteral("rgb"), QStringLiteral("rgba"), QStringLiteral("hsl"),
                                     QStringLiteral("hsla")};

QString text(const unsigned char* utf8)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8));
}

}

QString KVCardHtmlAllowList::filter(const QString& html)
{
    // The parser would end the side at a zero byte.
    const QByteArray bytes = QString(html).remove(QChar(0)).toUtf8();
    KVCardHtmlAllowList allowList;
    // The size counts UTF-8 bytes, not characters. An empty side never reaches the parser and
    // gives an empty result, as does a context that could not be made.
    htmlParserCtxtPtr context = bytes.isEmpty() ? nullptr : htmlCreateMemoryParserCtxt(bytes.constData(), bytes.size());
    if (!context)
        return QString();
    // The parser skips handlers that are null, so comments, document types and processing
    // instructions leave nothing in the result.
    xmlSAXHandler events{};
    events.startElement = &KVCardHtmlAllowList::startElementEvent;
    events.endElement = &KVCardHtmlAllowList::endElementEvent;
    events.characters = &KVCardHtmlAllowList::charactersEvent;
    // The parser calls white space between blocks ignorable; the page keeps it.
    events.ignorableWhitespace = &KVCardHtmlAllowList::charactersEvent;
    // Script and style text never reaches the result.
    events.cdataBlock = [](void*, const xmlChar*, int) {};
    *context->sax = events;
    // By default the handlers would get the parser context itself. They cast their first argument
    // to this class, so this must be set before parsing starts.
    context->userData = &allowList;
    // The bytes are UTF-8 whatever charset a meta element in the side names; the ignore-encoding
    // option below keeps the parser from following that.
    xmlSwitchEncoding(context, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(context, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET
                                    | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC);
    htmlParseDocument(context);
    htmlFreeParserCtxt(context);
    return allowList.m_result;
}

void KVCardHtmlAllowList::startElementEvent(void* context, const unsigned char* name, const unsigned char** attributes)
{
    // The HTML parser gives element and attribute names in lower case, which is why the tables
    // hold lower-case names and are searched with case.
    static_cast<KVCardHtmlAllowList*>(context)->startElement(text(name), attributes);
}

void KVCardHtmlAllowList::endElementEvent(void* context, const unsigned char* name)
{
    static_cast<KVCardHtmlAllowList*>(context)->endElement(text(name));
}

void KVCardHtmlAllowList::charactersEvent(void* context, const unsigned char* characters, int length)
{
    // The length counts bytes and the characters need not end in a zero, so text() would not do
    // here.
    static_cast<KVCardHtmlAllowList*>(context)->characters(
        QString::fromUtf8(reinterpret_cast<const char*>(characters), length));
}

void KVCardHtmlAllowList::startElement(const QString& name, const unsigned char** attributes)
{
    // Every start inside a dropped element adds a level and its end takes it away. For
    // "<object><b>x</b></object>" the count goes 1, 2, 1, 0, and neither b nor x is written.
    if (m_droppedDepth > 0) {
        ++m_droppedDepth;
        return;
    }
    // The parser supplies html and body even for a fragment. They are passed over but not counted
    // as dropped, or the whole content would go with them.
    if (name == QLatin1String("html"))
        return;
    if (name == QLatin1String("body")) {
        m_inBody = true;
        return;
    }
    // Until the body starts every other element gets an empty tag, so the head goes with its
    // title, styles and scripts.
    const QString tag = m_inBody ? startTag(name, attributes) : QString();
    if (tag.isEmpty())
        m_droppedDepth = 1;
    m_result += tag;
}

void KVCardHtmlAllowList::endElement(const QString& name)
{
    // This comes before the test for void elements: a refused img has set the count to 1, and its
    // own end must bring it back to 0 or all that follows would be lost.
    if (m_droppedDepth > 0) {
        --m_droppedDepth;
        return;
    }
    if (name == QLatin1String("html") || name == QLatin1String("body") || VoidElements.contains(name))
        return;
    m_result += QStringLiteral("</%1>").arg(name);
}

void KVCardHtmlAllowList::characters(const QString& text)
{
    // Before the body there is only the head and the white space around it.
    if (m_droppedDepth == 0 && m_inBody)
        m_result += escaped(text, false);
}

QString KVCardHtmlAllowList::startTag(const QString& name, const unsigned char** attributes) const
{
    // Attributes are not looked at for a refused element; the empty text makes startElement drop
    // it.
    if (!KeptElements.contains(name))
        return QString();
    QString tag = QLatin1Char('<') + name;
    bool hasSource = false;
    // The array holds names and values in turn and ends with a null name; it is null itself for an
    // element without attributes. A value is null where only the name was written.
    for (int index = 0; attributes && attributes[index]; index += 2) {
        const QString attribute = text(attributes[index]);
        QString value = attributes[index + 1] ? text(attributes[index + 1]) : QString();
        // Written as checked: the page would read past the blanks around it.
        if (attribute == QLatin1String("href"))
            value = value.trimmed();
        // A refused attribute goes alone. A link with a refused address stays as a bare "<a>" and
        // keeps its text.
        if (!isKeptAttribute(name, attribute, value))
            continue;
        hasSource = hasSource || attribute == QLatin1String("src");
        tag += QStringLiteral(" %1=\"%2\"").arg(attribute, escaped(value, true));
    }
    // An image of anything but our media shows nothing of the card.
    if (name == QLatin1String("img") && !hasSource)
        return QString();
    return tag + QLatin1Char('>');
}

// The value must be the decoded one, as the page will read it. Whatever no rule names, such as
// onclick, or src on anything but an img, falls through to false.
bool KVCardHtmlAllowList::isKeptAttribute(const QString& element, const QString& attribute, const QString& value)
{
    if (PlainAttributes.contains(attribute))
        return true;
    if (attribute == QLatin1String("style"))
        return isAllowedStyle(value);
    if (element == QLatin1String("a") && attribute == QLatin1String("href"))
        return isAllowedLink(value);
    if (element == QLatin1String("img") && attribute == QLatin1String("src"))
        return isOurMediaSource(value);
    return false;
}

bool KVCardHtmlAllowList::isAllowedStyle(const QString& style)
{
    // An escape can spell any function name, url( among them.
    if (style.contains(QLatin1Char('\\')))
        return false;
    // Captures the name before each bracket, hyphens included, so "x-rgb(" is not taken for rgb.
    // "color: rgb(1,2,3)" passes; "background: url(x)" refuses the whole style, and so does a
    // bracket with no name before it.
    static const QRegularExpression function(QStringLiteral("([-\\w]*)\\("));
    QRegularExpressionMatchIterator functions = function.globalMatch(style);
    while (functions.hasNext()) {
        if (!ColourFunctions.contains(functions.next().captured(1), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

bool KVCardHtmlAllowList::isAllowedLink(const QString& address)
{
    // Strict mode makes a malformed address an invalid url instead of repairing it into something
    // other than the text that gets written.
    const QUrl url(address, QUrl::StrictMode);
    // The scheme checked must be the text the page reads its scheme from.
    return KVExternalLinkPolicy::isAllowed(url)
           && address.startsWith(url.scheme() + QLatin1Char(':'), Qt::CaseInsensitive);
}

bool KVCardHtmlAllowList::isOurMediaSource(const QString& source)
{
    // A relative name without separators stays in the page's own folder.
    if (source.contains(QLatin1Char('/')) || source.contains(QLatin1Char('\\')))
        return false;
    // Only the start counts, and with case: "kvimage_7.png" passes, "KVIMAGE_7.png" does not.
    for (const QString& prefix : MediaPrefixes) {
        if (source.startsWith(prefix))
            return true;
    }
    return false;
}

QString KVCardHtmlAllowList::escaped(const QString& text, bool inAttribute)
{
    QString result = text;
    // The ampersand goes first: done later, it would turn the "&lt;" made from a "<" into
    // "&amp;lt;".
    result.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    result.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    result.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    // startTag puts values in double quotes, so a bare one would end the value early.
    if (inAttribute)
        result.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return result;
}
