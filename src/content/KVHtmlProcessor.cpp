#include "KVHtmlProcessor.h"

#include <algorithm>
#include <climits>
#include <utility>

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QStringMatcher>
#include <QThread>
#include <QtConcurrent>
#include <QVector>

#include "KVCssFontFamily.h"
#include "KVFileCard.h"
#include "KVFormulaMediaStore.h"
#include "KVHtmlPageSerialiser.h"
#include "KVHtmlScriptRunner.h"
#include "KVLanguageText.h"
#include "KVFormulaRendererProcess.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVScriptLiteral.h"
#include "KVStrayQuoteRepair.h"
#include "KVStyleAttributes.h"
#include "KVTextSearch.h"
#include "KVTextSplice.h"
#include "texts/content.h"

KVHtmlProcessor* KVHtmlProcessor::m_pInstance = nullptr;
KVFormulaMediaStore* KVHtmlProcessor::m_pFormulaMediaStore = nullptr;

// The blank before "src" keeps attributes such as data-src out: only the
// source itself is a media reference.
const QString KVHtmlProcessor::MatchServerMedia
    = QStringLiteral("<(img|audio|video)\\b[^>]*\\ssrc=\"((\\{?[-a-zA-Z0-9.]\\}?)+)\" ?[^>]* ?>(</(audio|video)>)?");
const QString KVHtmlProcessor::MatchLocalMedia
    = QStringLiteral("<img\\b[^>]*\\ssrc=\"((kvimage_|kvaudio_|kvvideo_)(\\{?[-a-zA-Z0-9.]\\}?)+)\" ?[^>]* ?>");
const QString KVHtmlProcessor::MatchLocalVideos
    = QStringLiteral("<img\\b[^>]*\\ssrc=\"(kvvideo_(\\{?[-a-zA-Z0-9.]\\}?)+)\" ?[^>]* ?>");
// The word boundary keeps <pre>, <link> and <option> out of the paragraph and
// list rules.
const QString KVHtmlProcessor::MatchMarginOfSpecificElements = QStringLiteral(
    "<(p|ol|li|ul)\\b ?[^>]* ?(style=\"([^>\"]* ?(margin-left:([0-9]+)px)? ?[^>\"]*)\") ?[^>]*>");
const QString KVHtmlProcessor::MatchAllSpecificElements = QStringLiteral("<(p|ol|li|ul)\\b ?([^>]*)>");
const QString KVHtmlProcessor::MatchCloze = QStringLiteral("(<img src=\"input_)([a-f0-9-]+)(.*?\")");

namespace {

const int FormulaImageHeight = 40;
const int FormulaImageMargin = 17;
const int EventsEveryConversions = 60;
// A few milliseconds of work per thread between two looks at the events.
const int PreparedPerThreadBetweenEvents = 500;
const double LargestTablePointSize = 75;
const int LargestTablePixelSize = 100;

// Set on a thread preparing conversions ahead of time: the steps that need
// the page or the formula store, which belong to the GUI thread, give up
// there, and the conversion is left to the GUI thread.
thread_local bool t_withoutPage = false;

const QString QtDoctype = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">");
const QString QtHead = QStringLiteral("<html><head><meta name=\"qrichtext\"content=\"1\" /><style "
                                      "type=\"text/css\">p, li { white-space: pre-wrap; }</style></head>");
const QString DefaultBody = QStringLiteral(
    "<body style=\"font-family:'Arial'; font-size:12pt; font-weight:normal; font-style:normal;\">");
const QString EmptyParagraphStyle = QStringLiteral(
    " style=\"-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; "
    "-qt-block-indent:0; text-indent:0px;\"");
const QLatin1String StyleStart("style=\"");
// The rich-text head as the page writes it back.
const QString PageHead = QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\"><style "
                                        "type=\"text/css\">p, li { white-space: pre-wrap; }</style></head>");
// The head the card editor writes, and the page's form of it.
const QString EditorHead = QStringLiteral("\n<html><head><meta name=\"qrichtext\" content=\"1\" /><style "
                                          "type=\"text/css\">\np, li { white-space: pre-wrap; }\n</style></head>");
// The rich-text writer's documents start so; the way back from the server
// form writes another head and keeps names as CSS strings.
const QString EditorDocumentStart = QtDoctype + EditorHead;
const QString EditorPageHead = QStringLiteral("<html><head><meta name=\"qrichtext\" content=\"1\"><style "
                                              "type=\"text/css\">\np, li { white-space: pre-wrap; }\n</style></head>");

// QRegExp keeps only a handful of compiled patterns for reuse, fewer than a
// conversion uses, so each pattern is compiled once here and handed out as
// copies that share it.
QRegExp pattern(const QString& text)
{
    thread_local QHash<QString, QRegExp> compiled;
    auto found = compiled.constFind(text);
    if (found == compiled.constEnd()) {
        QRegExp fresh(text, Qt::CaseSensitive, QRegExp::RegExp);
        fresh.isValid();
        found = compiled.insert(text, fresh);
    }
    return found.value();
}

// The searches for fixed texts in whole sides go through matchers made
// once: QString::indexOf builds a new skip table for each search of a long
// text.

void removeAll(QString& html, const QString& text)
{
    html.replace(pattern(text), QString());
}

// Every occurrence of text replaced as QString::replace replaces it: found
// from left to right in the unchanged side, none overlapping another.
void replaceEvery(QString& html, QLatin1String text, const QString& replacement, int rareAt)
{
    KVTextSplice spliced(html);
    for (int found = KVTextSearch::indexOf(html, text, rareAt); found != -1;
         found = KVTextSearch::indexOf(html, text, rareAt, found + text.size()))
        spliced.replace(found, text.size(), replacement);
    spliced.finish(html);
}

struct TagRewrite
{
    QLatin1String tag;
    QString replacement;
};

// Tag texts, each starting with "<", replaced in one walk over the side's
// "<", as one QString::replace after the other replaces them where no
// replacement makes or breaks an occurrence of another tag text. False,
// with the side unchanged, where the side holds one of the stop texts.
bool replaceEachTag(QString& html, const QVector<TagRewrite>& rewrites, const QVector<QLatin1String>& stops)
{
    KVTextSplice spliced(html);
    for (int at = html.indexOf(QLatin1Char('<')); at != -1;) {
        const auto standsHere = [&](QLatin1String text) { return KVTextSearch::standsAt(html, at, text); };
        if (std::any_of(stops.begin(), stops.end(), standsHere))
            return false;
        const auto rewrite = std::find_if(rewrites.begin(), rewrites.end(),
                                          [&](const TagRewrite& candidate) { return standsHere(candidate.tag); });
        if (rewrite == rewrites.end()) {
            at = html.indexOf(QLatin1Char('<'), at + 1);
            continue;
        }
        spliced.replace(at, rewrite->tag.size(), rewrite->replacement);
        at = html.indexOf(QLatin1Char('<'), at + rewrite->tag.size());
    }
    spliced.finish(html);
    return true;
}

const QVector<TagRewrite>& lineBreakRewrites()
{
    static const QVector<TagRewrite> rewrites{{QLatin1String("<br>"), QStringLiteral("<br/>")}};
    return rewrites;
}

const QVector<TagRewrite>& bodyRewrites()
{
    static const QVector<TagRewrite> rewrites{{QLatin1String("<body"), QStringLiteral("<div")},
                                              {QLatin1String("</body>"), QStringLiteral("</div>")}};
    return rewrites;
}

// The markup steps of the way to the local form work on, found in one
// walk over the tags of a side: a search for each goes through the whole
// side every time.
struct SideMarkup
{
    bool emptyDivStart = false;
    bool blankBeforeParagraphEnd = false;
    bool blankBeforeParagraph = false;
    bool lineBreak = false;
    bool lineBreakBeforeEnd = false;
    bool bodyTag = false;
    bool media = false;
};

SideMarkup markupOf(const QString& html)
{
    SideMarkup markup;
    // Compared in place: a walk over every tag of every side, three times a
    // conversion.
    const auto startsAt = [&](int at, QLatin1String text) { return KVTextSearch::standsAt(html, at, text); };
    for (int at = html.indexOf(QLatin1Char('<')); at != -1; at = html.indexOf(QLatin1Char('<'), at + 1)) {
        const bool blankBefore = at > 0 && html[at - 1] == QLatin1Char(' ');
        switch (at + 1 < html.size() ? html[at + 1].unicode() : 0) {
        case 'p':
            markup.blankBeforeParagraph = markup.blankBeforeParagraph || blankBefore;
            break;
        case '/':
            markup.blankBeforeParagraphEnd = markup.blankBeforeParagraphEnd || (blankBefore && startsAt(at, QLatin1String("</p>")));
            markup.bodyTag = markup.bodyTag || startsAt(at, QLatin1String("</body>"));
            break;
        case 'b':
            markup.lineBreak = markup.lineBreak || startsAt(at, QLatin1String("<br"));
            markup.lineBreakBeforeEnd = markup.lineBreakBeforeEnd || startsAt(at, QLatin1String("<br></"));
            markup.bodyTag = markup.bodyTag || startsAt(at, QLatin1String("<body>"));
            break;
        case 'd':
            markup.emptyDivStart = markup.emptyDivStart || startsAt(at, QLatin1String("<div>"));
            break;
        case 'i':
            markup.media = markup.media || startsAt(at, QLatin1String("<img"));
            break;
        case 'a':
            markup.media = markup.media || startsAt(at, QLatin1String("<audio"));
            break;
        case 'v':
            markup.media = markup.media || startsAt(at, QLatin1String("<video"));
            break;
        default:
            break;
        }
    }
    return markup;
}

// Whether the side holds a match of "<body ?> ?</body>", read at each body
// start tag.
bool hasEmptyBody(const QString& html)
{
    const QLatin1String bodyStart("<body");
    for (int found = KVTextSearch::indexOf(html, bodyStart, 0); found != -1;
         found = KVTextSearch::indexOf(html, bodyStart, 0, found + 1)) {
        int at = found + bodyStart.size();
        at += KVTextSearch::standsAt(html, at, QLatin1String(" "));
        if (!KVTextSearch::standsAt(html, at, QLatin1String(">")))
            continue;
        ++at;
        at += KVTextSearch::standsAt(html, at, QLatin1String(" "));
        if (KVTextSearch::standsAt(html, at, QLatin1String("</body>")))
            return true;
    }
    return false;
}

// Whether two style attributes start with no tag end between them, as in
// every match of the doubled-style pattern.
bool hasTagWithTwoStyles(const QString& html)
{
    const QLatin1String style("style=\"");
    int previous = KVTextSearch::indexOf(html, style, 5);
    for (int next = previous; previous != -1; previous = next) {
        next = KVTextSearch::indexOf(html, style, 5, previous + 1);
        const int tagEnd = next == -1 ? -1 : html.indexOf(QLatin1Char('>'), previous);
        if (next != -1 && (tagEnd == -1 || tagEnd > next))
            return true;
    }
    return false;
}

// Whether the side holds two adjacent quotes or a quote beside "&quot;",
// which every stray-quote repair needs: one walk over the quotes.
bool hasStrayQuote(const QString& html)
{
    const QLatin1String entity("&quot;");
    for (int quote = html.indexOf(QLatin1Char('"')); quote != -1; quote = html.indexOf(QLatin1Char('"'), quote + 1)) {
        if (KVTextSearch::standsAt(html, quote + 1, QLatin1String("\""))
            || KVTextSearch::standsAt(html, quote + 1, entity)
            || KVTextSearch::standsAt(html, quote - entity.size(), entity))
            return true;
    }
    return false;
}

bool isAsciiDigit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

bool isAsciiLetter(QChar character)
{
    return (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
        || (character >= QLatin1Char('A') && character <= QLatin1Char('Z'));
}

// Where the run of ASCII letters that ends before end starts.
int startOfLetters(const QString& html, int end)
{
    while (end > 0 && isAsciiLetter(html[end - 1]))
        --end;
    return end;
}

// Every "-qt-" property among names, with a value of one or more of the
// value characters, goes, as the pattern "[ ]?-qt-(names):[ ]?[value]+[;]?[ ]?"
// removes them from left to right. False when the side holds no "-qt-".
bool removeQtProperties(QString& html, const QStringList& names, bool (*isValueCharacter)(QChar))
{
    const QLatin1String prefix("-qt-");
    KVTextSplice spliced(html);
    int previousEnd = 0;
    const int first = KVTextSearch::indexOf(html, prefix, 1);
    for (int found = first; found != -1; found = KVTextSearch::indexOf(html, prefix, 1, qMax(found + 1, previousEnd))) {
        int at = found + prefix.size();
        const auto name = std::find_if(names.begin(), names.end(),
                                       [&](const QString& candidate) { return html.midRef(at, candidate.size()) == candidate; });
        if (name == names.end())
            continue;
        at += name->size();
        if (at < html.size() && html[at] == QLatin1Char(' '))
            ++at;
        const int valueStart = at;
        while (at < html.size() && isValueCharacter(html[at]))
            ++at;
        if (at == valueStart)
            continue;
        if (at < html.size() && html[at] == QLatin1Char(';'))
            ++at;
        if (at < html.size() && html[at] == QLatin1Char(' '))
            ++at;
        const int start = found - 1 >= previousEnd && html[found - 1] == QLatin1Char(' ') ? found - 1 : found;
        spliced.replace(start, at - start, QString());
        previousEnd = at;
    }
    spliced.finish(html);
    return first != -1;
}

bool isMediaSourceCharacter(QChar character, bool prefixed)
{
    return isAsciiLetter(character) || isAsciiDigit(character) || character == QLatin1Char('-')
        || character == QLatin1Char('.') || character == QLatin1Char('{') || character == QLatin1Char('}')
        || (prefixed && character == QLatin1Char('_'));
}

// Whether a tag holds a source the media patterns can match: "src=\"", a
// name of the characters they allow (the prefixed local names also "_")
// and the closing quote. A gap's image has none, nor has a medium given its
// local prefix already, and the slow pattern is not tried on them.
bool hasMediaSource(const QStringRef& tag, bool prefixed)
{
    const QLatin1String source("src=\"");
    for (int found = tag.indexOf(source); found != -1; found = tag.indexOf(source, found + 1)) {
        const int nameStart = found + source.size();
        int nameEnd = nameStart;
        while (nameEnd < tag.size() && isMediaSourceCharacter(tag.at(nameEnd), prefixed))
            ++nameEnd;
        if (nameEnd > nameStart && nameEnd < tag.size() && tag.at(nameEnd) == QLatin1Char('"'))
            return true;
    }
    return false;
}

// Where the first match of a media pattern starts, or -1; the pattern's
// captures then hold that match, positions counted from its start. Every
// match starts at a tag of one of the names and ends with its first ">" or
// the end tag right after it, so the pattern is tried on each such tag
// alone and never scans a long side. A tag that does not match leaves no
// match to the tags that start inside it, before its ">": the pattern's
// "[^>]*" would take them in, so the search goes on after that ">".
// prefixed: the pattern's sources carry the local prefix. from: where the
// search starts; no match stands before it.
int indexOfMediaElement(QRegExp& media, const QString& html, const QStringList& tagStarts, bool prefixed, int from)
{
    const int longestEndTag = int(qstrlen("</video>"));
    for (int start = html.indexOf(QLatin1Char('<'), from); start != -1;) {
        const QStringRef rest = html.midRef(start);
        if (std::none_of(tagStarts.begin(), tagStarts.end(),
                         [&rest](const QString& tagStart) { return rest.startsWith(tagStart); })) {
            start = html.indexOf(QLatin1Char('<'), start + 1);
            continue;
        }
        const int end = html.indexOf(QLatin1Char('>'), start);
        if (end == -1)
            return -1;
        if (hasMediaSource(html.midRef(start, end + 1 - start), prefixed)
            && media.indexIn(html.mid(start, end + 1 - start + longestEndTag)) == 0)
            return start;
        start = html.indexOf(QLatin1Char('<'), end);
    }
    return -1;
}

// A paragraph or list element as the element pattern matched it.
struct SpecificElement
{
    int start = -1;
    int length = 0;
    QString tagName;
    bool hasStyle = false;
};

// The text up to the next ">" that tags starting before it share, as the
// element pattern reads a tag, and where its last style attribute starts.
struct TagRegion
{
    int end = -1;
    int lastStyle = -1;
};

// Whether the word boundary after a tag name is there. Other characters
// than ASCII are left to the pattern, tried on the name and the character.
bool hasBoundaryAfterName(const QString& html, int start, int nameLength)
{
    const QChar next = html.at(start + 1 + nameLength);
    if (next.unicode() < 128)
        return !next.isLetterOrNumber() && next != QLatin1Char('_');
    QRegExp tagPattern = pattern(KVHtmlProcessor::MatchAllSpecificElements);
    return tagPattern.indexIn(html.mid(start, 2 + nameLength) + QLatin1Char('>')) == 0;
}

// The first match at or after position of the pattern that matches every
// paragraph and list element. It matches only where "<p", "<ol", "<li" or
// "<ul" with a word boundary stands and ends at the next ">"; each region
// up to a ">" is read once, however many tags start in it.
bool findElement(const QString& html, int position, SpecificElement& element, TagRegion& region)
{
    static const QStringList tagNames{QStringLiteral("p"), QStringLiteral("ol"), QStringLiteral("li"),
                                      QStringLiteral("ul")};
    static const QLatin1String tagTexts[] = {QLatin1String("p"), QLatin1String("ol"), QLatin1String("li"),
                                             QLatin1String("ul")};
    while ((position = html.indexOf(QLatin1Char('<'), position)) != -1) {
        const int start = position++;
        // End tags and most other tags are told by their first character.
        const QChar first = position < html.size() ? html[position] : QChar();
        if (first != QLatin1Char('p') && first != QLatin1Char('o') && first != QLatin1Char('l')
            && first != QLatin1Char('u'))
            continue;
        const auto text = std::find_if(std::begin(tagTexts), std::end(tagTexts),
                                       [&](QLatin1String tagText) { return KVTextSearch::standsAt(html, start + 1, tagText); });
        if (text == std::end(tagTexts))
            continue;
        const auto name = tagNames.begin() + (text - std::begin(tagTexts));
        if (region.end < start) {
            region.end = html.indexOf(QLatin1Char('>'), start);
            if (region.end < 0)
                return false;
            region.lastStyle = -1;
            const QStringView upToEnd = QStringView(html).left(region.end);
            for (int found = KVTextSearch::indexOf(upToEnd, StyleStart, 0, start); found != -1;
                 found = KVTextSearch::indexOf(upToEnd, StyleStart, 0, found + 1))
                region.lastStyle = found;
        }
        if (!hasBoundaryAfterName(html, start, name->size()))
            continue;
        element.start = start;
        element.length = region.end + 1 - start;
        element.tagName = *name;
        element.hasStyle = region.lastStyle > start;
        return true;
    }
    return false;
}

// A local side as the page serialises it, when it starts with one of the
// heads local sides are written with: by the editor, by the way back from
// the server form, by a script.
bool serialiseLocalDocument(const QString& html, const KVHtmlPageSerialiser::Rules& rules, QString& result,
                            QStringList* formulaNames = nullptr, QJsonArray* mediaElements = nullptr)
{
    static const QVector<QPair<QString, QString>> heads{{QtDoctype + EditorHead, QtDoctype + EditorPageHead},
                                                        {QtDoctype + QtHead, QtDoctype + PageHead},
                                                        {QtDoctype + PageHead, QtDoctype + PageHead}};
    for (const auto& head : heads) {
        if (html.startsWith(head.first))
            return KVHtmlPageSerialiser::wholeDocument(html, head.first, head.second, rules, result, formulaNames,
                                                       mediaElements);
    }
    return false;
}

// The same for a local side whose body holds content the page writes back
// as it stands: only the document around the content is parsed.
bool serialiseAroundPlainBody(const QString& html, const KVHtmlPageSerialiser::Rules& rules, QString& result)
{
    const QLatin1String end("</body></html>");
    const int bodyStart = html.indexOf(QLatin1String("<body"));
    const int contentStart = bodyStart == -1 ? -1 : html.indexOf(QLatin1Char('>'), bodyStart) + 1;
    const int contentEnd = html.size() - end.size();
    if (contentStart <= 0 || contentStart > contentEnd || !html.endsWith(end))
        return false;
    const QStringView content = QStringView(html).mid(contentStart, contentEnd - contentStart);
    if (!KVHtmlPageSerialiser::isUnchangedBodyContent(content, true)
        || (!rules.droppedAttribute.isEmpty() && content.contains(rules.droppedAttribute)))
        return false;
    QString frame;
    if (!serialiseLocalDocument(html.left(contentStart) + end, rules, frame))
        return false;
    // Made at its size: a downloaded side is kept as it is made.
    result.clear();
    result.reserve(frame.size() + int(content.size()));
    result.append(frame.constData(), frame.size() - end.size());
    result.append(content.data(), int(content.size()));
    result += end;
    return true;
}

// The next match of "margin-left:([0-9]+)px" at or after from, read by
// hand: the pattern takes long to build for every element.
int findLeftMargin(const QStringRef& style, int from, QStringRef& digits)
{
    const QLatin1String property("margin-left:");
    for (int found = KVTextSearch::indexOf(style, property, 0, from); found != -1;
         found = KVTextSearch::indexOf(style, property, 0, found + 1)) {
        const int digitsStart = found + property.size();
        int digitsEnd = digitsStart;
        while (digitsEnd < style.size() && style[digitsEnd] >= QLatin1Char('0') && style[digitsEnd] <= QLatin1Char('9'))
            ++digitsEnd;
        if (digitsEnd > digitsStart && style.mid(digitsEnd, 2) == QLatin1String("px")) {
            digits = style.mid(digitsStart, digitsEnd - digitsStart);
            return found;
        }
    }
    return -1;
}

// Every left margin in pixels replaced by the indent property with the
// level, as QString::replace with the pattern does it.
void replaceLeftMargins(QString& style, const QString& indentProperty, int indentLevel)
{
    QStringRef digits;
    int found = findLeftMargin(QStringRef(&style), 0, digits);
    if (found == -1)
        return;
    const QString replacement = indentProperty + QString::number(indentLevel);
    for (; found != -1; found = findLeftMargin(QStringRef(&style), found, digits)) {
        const int length = digits.position() + digits.size() + 2 - found;
        style.replace(found, length, replacement);
        found += replacement.size();
    }
}

// A point size as the size patterns read it after the property's name:
// the optional colon and blank, "([0-9]+)?" and "(.5)*" up to "pt".
enum class SizeReading { None, Found, Unsure };

struct PointSize
{
    int end = -1;
    double points = 0;
};

// Where the digits of a size may start after the name: with a colon, and a
// blank or none (the first pattern); with a colon or none, without a blank
// (the second).
QVector<int> pointSizeStarts(const QString& html, int nameEnd, bool colonForm)
{
    const bool colon = KVTextSearch::standsAt(html, nameEnd, QLatin1String(":"));
    if (colonForm) {
        if (!colon)
            return {};
        if (KVTextSearch::standsAt(html, nameEnd + 1, QLatin1String(" ")))
            return {nameEnd + 1, nameEnd + 2};
        return {nameEnd + 1};
    }
    if (colon)
        return {nameEnd, nameEnd + 1};
    return {nameEnd};
}

// One way through the size: the digits group takes digitCount characters,
// the repeated group pairs of any character and a "5" up to "pt". Unsure
// where a pair starts with a character other than printable ASCII, which
// "." is not vouched for here.
SizeReading readPointSizeWay(const QString& html, int start, int digitCount, PointSize& size)
{
    int at = start + digitCount;
    int lastPair = -1;
    while (!KVTextSearch::standsAt(html, at, QLatin1String("pt"))) {
        if (at + 1 >= html.size() || html[at + 1] != QLatin1Char('5'))
            return SizeReading::None;
        if (html[at].unicode() < 0x20 || html[at].unicode() > 0x7E)
            return SizeReading::Unsure;
        lastPair = at;
        at += 2;
    }
    size.end = at + 2;
    size.points = html.midRef(start, digitCount).toDouble()
                + (lastPair == -1 ? 0 : html.midRef(lastPair, 2).toDouble());
    return SizeReading::Found;
}

// The size every way through the text from each start gives; Unsure when
// two ways give different sizes, as "155pt" is 155 or 1 and 55.
SizeReading readPointSize(const QString& html, const QVector<int>& starts, PointSize& size)
{
    SizeReading reading = SizeReading::None;
    for (const int start : starts) {
        int digits = 0;
        while (start + digits < html.size() && isAsciiDigit(html[start + digits]))
            ++digits;
        for (int digitCount = digits; digitCount >= 0; --digitCount) {
            PointSize way;
            const SizeReading wayReading = readPointSizeWay(html, start, digitCount, way);
            if (wayReading == SizeReading::Unsure)
                return SizeReading::Unsure;
            if (wayReading == SizeReading::None)
                continue;
            if (reading == SizeReading::Found && (way.end != size.end || way.points != size.points))
                return SizeReading::Unsure;
            reading = SizeReading::Found;
            size = way;
        }
    }
    return reading;
}

QString shortestNumber(double value)
{
    return QString::number(value, 'g', 6);
}

QString readScript(qint64 textId)
{
    QFile file(KVLanguageText::sys(textId));
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("HTML script %1 missing").arg(file.fileName()));
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// Three quarters, halves kept, quarters to the nearest whole point, except
// that 20, 21 and 22 px are 14.5, 15 and 16 pt.
double tablePointsForPixels(int pixels)
{
    switch (pixels) {
    case 20:
        return 14.5;
    case 21:
        return 15;
    case 22:
        return 16;
    default:
        break;
    }
    const double points = pixels * 0.75;
    const double fraction = points - static_cast<int>(points);
    return fraction == 0.5 ? points : qRound(points);
}

}

KVHtmlProcessor* KVHtmlProcessor::instance()
{
    if (!m_pInstance)
        m_pInstance = new KVHtmlProcessor();
    return m_pInstance;
}

void KVHtmlProcessor::destroy()
{
    delete m_pInstance;
    m_pInstance = nullptr;
}

KVHtmlProcessor::KVHtmlProcessor(QObject* parent)
    : QObject(parent)
    , m_callCounter(0)
    , m_pScriptRunner([this] {
        auto runner = std::make_unique<KVHtmlScriptRunner>();
        runner->setTimeout(m_waitTimeout);
        return runner;
    })
    , m_renderingFormula(false)
    , m_fastPathsEnabled(true)
    , m_waitTimeout(KVHtmlScriptRunner::DefaultTimeout)
{
    initTagMap();
    initScripts();
    initMaps();
}

KVHtmlProcessor::~KVHtmlProcessor() = default;

void KVHtmlProcessor::initTagMap()
{
    m_tagMap.insert(QStringLiteral("kvimage_"), {QStringLiteral("<img"), QStringLiteral("</img>")});
    m_tagMap.insert(QStringLiteral("kvaudio_"), {QStringLiteral("<audio"), QStringLiteral("</audio>")});
    m_tagMap.insert(QStringLiteral("kvvideo_"), {QStringLiteral("<video"), QStringLiteral("</video>")});
    m_tagMap.insert(QStringLiteral("img"), {QStringLiteral("kvimage_")});
    m_tagMap.insert(QStringLiteral("audio"), {QStringLiteral("kvaudio_")});
    m_tagMap.insert(QStringLiteral("video"), {QStringLiteral("kvvideo_")});
}

void KVHtmlProcessor::initScripts()
{
    const QString common = readScript(KVTextId::HtmlScriptCommon) + QLatin1Char('\n');
    m_localUseScript = common + readScript(KVTextId::HtmlScriptLocalUse);
    m_serverUseScript = common + readScript(KVTextId::HtmlScriptServerUse);
    m_genericScript = common + readScript(KVTextId::HtmlScriptGeneric);
    m_vocabServerUseScript = common + readScript(KVTextId::HtmlScriptVocabServerUse);
    m_vocabLocalUseScript = common + readScript(KVTextId::HtmlScriptVocabLocalUse);
    m_findFormulasLocalUseScript = common + readScript(KVTextId::HtmlScriptFindFormulasLocalUse);
    m_convertFormulasLocalUseScript = common + readScript(KVTextId::HtmlScriptConvertFormulasLocalUse);
    m_findFormulasServerUseScript = common + readScript(KVTextId::HtmlScriptFindFormulasServerUse);
    m_convertFormulasServerUseScript = common + readScript(KVTextId::HtmlScriptConvertFormulasServerUse);
}

void KVHtmlProcessor::initMaps()
{
    for (int pixels = 1; pixels <= LargestTablePixelSize; ++pixels) {
        const double points = tablePointsForPixels(pixels);
        m_pixelToPointTable.insert(QString::number(pixels), points);
        m_pointToPixelTable.insert(shortestNumber(points), pixels);
    }
    for (int pixels = 0; pixels <= LargestTablePixelSize; ++pixels)
        m_pointsTexts.append(shortestNumber(convertPixelToPoint(pixels)));
}

void KVHtmlProcessor::setFormulaMediaStore(KVFormulaMediaStore* store)
{
    m_pFormulaMediaStore = store;
}

void KVHtmlProcessor::setWaitTimeout(int milliseconds)
{
    m_waitTimeout = milliseconds;
    if (m_pScriptRunner.isMade())
        m_pScriptRunner->setTimeout(milliseconds);
}

void KVHtmlProcessor::setFastPathsEnabled(bool enabled)
{
    m_fastPathsEnabled = enabled;
}

void KVHtmlProcessor::processGuiEvents()
{
    if (++m_callCounter < EventsEveryConversions)
        return;
    QCoreApplication::processEvents();
    m_callCounter = 0;
}

// ---------------------------------------------------------------- scripts

bool KVHtmlProcessor::runTextScript(QString& html, const QString& script)
{
    if (t_withoutPage)
        return false;
    QVariant result;
    if (!m_pScriptRunner->run(html, script, result))
        return false;
    if (result.type() != QVariant::String) {
        KVLogger::instance()->logWarning(QStringLiteral("HTML script returned no text; the side is kept"));
        return false;
    }
    return takeStepResult(html, result.toString());
}

// A side is never blanked by a step, whether the page or the serialiser
// made its result: a side of white space alone fails either way.
bool KVHtmlProcessor::takeStepResult(QString& html, const QString& result)
{
    if (result.isEmpty() && !html.isEmpty()) {
        // The GUI thread's own conversion reports it.
        if (t_withoutPage)
            return false;
        KVLogger::instance()->logWarning(QStringLiteral("HTML step left the side empty; the side is kept"));
        return false;
    }
    html = result;
    return true;
}

bool KVHtmlProcessor::runListScript(const QString& html, const QString& script, QStringList& result)
{
    if (t_withoutPage)
        return false;
    QVariant value;
    if (!m_pScriptRunner->run(html, script, value))
        return false;
    if (value.type() != QVariant::List) {
        KVLogger::instance()->logWarning(QStringLiteral("HTML find script returned no list"));
        return false;
    }
    result = value.toStringList();
    return true;
}

// The gap steps need no page for a side in the subset the serialiser knows:
// it rewrites the gaps as the scripts do and writes HTML as the page does.
bool KVHtmlProcessor::replaceImageTagWithInput_serverUse(QString& html)
{
    QString serialised;
    const KVHtmlPageSerialiser::Rules gapsToInputs{KVHtmlPageSerialiser::Rules::GapImagesToInputs, QString(), {}};
    // Most sides hold no gap and are written as the page writes them: one
    // pass finds that, without parsing them.
    int bodyStart = 0;
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::isUnchangedBodyElement(html, QtDoctype, bodyStart)) {
        html.remove(0, bodyStart);
        return true;
    }
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::bodyElement(html, QtDoctype, gapsToInputs, serialised))
        return takeStepResult(html, serialised);
    // A fragment without body, as exchange files and plain option texts
    // bring them: the page puts it into a body of its own.
    const auto inOwnBody = [](const QString& content) {
        return QLatin1String("<body>") + content + QLatin1String("</body>");
    };
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::isUnchangedBodyContent(html))
        return takeStepResult(html, inOwnBody(html));
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::bodyContent(html, gapsToInputs, serialised))
        return takeStepResult(html, inOwnBody(serialised));
    return runTextScript(html, m_serverUseScript);
}

bool KVHtmlProcessor::replaceInputTagWithImage_localUse(QString& html)
{
    QString serialised;
    const KVHtmlPageSerialiser::Rules gapsToImages{KVHtmlPageSerialiser::Rules::GapInputsToImages, QString(), {}};
    // Most downloaded sides hold no gap and are written as the page writes
    // them: one pass finds that, without parsing them.
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::isUnchangedBodyContent(html))
        return true;
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::bodyContent(html, gapsToImages, serialised))
        return takeStepResult(html, serialised);
    return runTextScript(html, m_localUseScript);
}

bool KVHtmlProcessor::correctFontSize(QString& html)
{
    return runTextScript(html, m_genericScript);
}

bool KVHtmlProcessor::convertVocabForServerUse(QString& html)
{
    QString serialised;
    // The marked content is never empty.
    if (m_fastPathsEnabled && KVHtmlPageSerialiser::markedVocabularyContent(html, serialised))
        html = serialised;
    else if (!runTextScript(html, m_vocabServerUseScript))
        return false;
    replaceEvery(html, QLatin1String("&amp;nbsp;"), QStringLiteral(" "), 0);
    return true;
}

bool KVHtmlProcessor::convertVocabForLocalUse(QString& html)
{
    QString serialised;
    const KVHtmlPageSerialiser::Rules withoutMarking{KVHtmlPageSerialiser::Rules::GapsKept,
                                                     QStringLiteral("data-vocab"), {}};
    if (m_fastPathsEnabled
        && (serialiseAroundPlainBody(html, withoutMarking, serialised)
            || serialiseLocalDocument(html, withoutMarking, serialised)))
        return takeStepResult(html, serialised);
    return runTextScript(html, m_vocabLocalUseScript);
}

// ------------------------------------------------------- local to server

bool KVHtmlProcessor::cleanupDirtyHtml(QString& html, bool isVocab, bool convertFont)
{
    processGuiEvents();
    QString converted = html;
    if (!convertToServerForm(converted, isVocab, convertFont)) {
        KVLogger::instance()->logError(QStringLiteral("Card side not converted to the server form; it is kept"));
        return false;
    }
    html = converted;
    return true;
}

// Every step that can fail ends the chain, so no half-converted side is
// handed on.
bool KVHtmlProcessor::convertToServerForm(QString& html, bool isVocab, bool convertFont)
{
    // The editor's sides hold font names as the rich-text writer writes them.
    const KVCssFontFamily::Quoting names = html.startsWith(EditorDocumentStart)
                                             ? KVCssFontFamily::Quoting::RichTextWriter
                                             : KVCssFontFamily::Quoting::Css;
    KVStyleAttributes::quoteValues(html);
    parseErroneousElements(html);
    if (!isVocab && !findAndConvertFormulasForServerUse(html))
        return false;
    rewriteStylesForServerUse(html, names, convertFont);
    eraseNonNeededElements(html);
    if (!replaceImageTagWithInput_serverUse(html))
        return false;
    // Most sides hold no medium, comment, document type or empty body: the
    // three steps after the gaps then only rewrite line breaks and body
    // tags, in one walk.
    static const QVector<TagRewrite> plainSideRewrites = lineBreakRewrites() + bodyRewrites();
    static const QVector<QLatin1String> plainSideStops{
        QLatin1String("<img"),           QLatin1String("<!"),               QLatin1String("<body></body>"),
        QLatin1String("<body> </body>"), QLatin1String("<body ></body>"), QLatin1String("<body > </body>")};
    if (!replaceEachTag(html, plainSideRewrites, plainSideStops)) {
        convertMediaReferencesForServerUse(html);
        removeEditorMarkup(html);
        replaceBodyWithDiv(html);
    }
    if (isVocab && !convertVocabForServerUse(html))
        return false;
    html = html.trimmed();
    return true;
}

// The sizes and names are rewritten where the style texts are cleaned, in
// the same reading of the side: the steps between touch no style text.
void KVHtmlProcessor::rewriteStylesForServerUse(QString& html, KVCssFontFamily::Quoting names, bool convertFont)
{
    KVStyleAttributes styles(html, names);
    styles.rewriteDeclarations(
        QLatin1String(),
        [this, convertFont](QString& declarations) {
            traverseToClean(declarations);
            if (convertFont)
                convertFontPointToPixel(declarations);
        },
        KVStyleAttributes::EmptyStyles::Removed);
    styles.rewriteTexts(QLatin1String("font-family:"), [names](QString& style) {
        KVCssFontFamily::unquotePlainNames(style, KVCssFontFamily::Scope::StyleText, names);
    });
}

void KVHtmlProcessor::parseErroneousElements(QString& html)
{
    mergeDoubledStyles(html);
    // No repair makes a stray where there was none.
    if (!hasStrayQuote(html))
        return;
    removeStrayQuotes(html, KVStrayQuoteRepair(QStringLiteral("\"\""), 0, 1));
    removeStrayQuotes(html, KVStrayQuoteRepair(QStringLiteral("&quot;\""), 0, 6));
    removeStrayQuotes(html, KVStrayQuoteRepair(QStringLiteral("\"&quot;"), 1, 6));
}

// Only the style attributes of a tag are merged: text that reads like them
// stands.
void KVHtmlProcessor::mergeDoubledStyles(QString& html)
{
    if (hasTagWithTwoStyles(html))
        KVStyleAttributes(html, KVCssFontFamily::Quoting::Css).mergeDoubledStyles();
}

// What the repair's pattern and plain search make of the side, repeated
// while the pattern matches: every match starts at a "<" and stays in the
// run of tag characters after it, and a repair makes no match in the runs
// before its own; so each run is repaired on its own, in a walk over the side.
// A tag whose quotes pair up ("<img src=\"\" />") holds no stray and stays;
// the repair of one that does not ends once they do.
void KVHtmlProcessor::removeStrayQuotes(QString& html, const KVStrayQuoteRepair& repair)
{
    // Every match holds the stray text; most sides have none.
    if (!html.contains(repair.stray()))
        return;
    KVTextSplice spliced(html);
    for (int start = html.indexOf(QLatin1Char('<')); start != -1;) {
        const int end = repair.runEnd(html, start);
        QString repaired;
        if (repair.repairRun(QStringView(html).mid(start, end - start), QStringView(html).mid(end), repaired))
            spliced.replace(start, end - start, repaired);
        start = html.indexOf(QLatin1Char('<'), qMax(start + 1, end));
    }
    spliced.finish(html);
}

// Each rewrite walks the occurrences of the fixed text its pattern holds,
// so a side without them costs one look for each.
void KVHtmlProcessor::traverseToClean(QString& html)
{
    static const QStringList indents{QStringLiteral("list-indent:"), QStringLiteral("block-indent:")};
    // The first walk tells whether the second has anything to look for.
    if (removeQtProperties(html, indents, [](QChar character) { return character == QLatin1Char('0'); }))
        removeQtProperties(html, {QStringLiteral("paragraph-type:")}, isAsciiLetter);
    removeZeroPixelProperties(html);
    if (KVTextSearch::indexOf(html, QLatin1String("-indent:"), 1) != -1)
        convertIndentsToMargins(html);
    convertNumericWeightsToNames(html);
    removeEmptyStyles(html);
}

// "font-weight: ?600;" becomes "font-weight:bold;", then "font-weight:
// ?400;" "font-weight:normal;", then any other "font-weight: ?[0-9]+;"
// "font-weight: normal;". No replacement makes a match of a later pattern,
// so one walk over the declarations does all three.
void KVHtmlProcessor::convertNumericWeightsToNames(QString& html)
{
    const QLatin1String property("font-weight:");
    KVTextSplice spliced(html);
    for (int found = KVTextSearch::indexOf(html, property, 5); found != -1;
         found = KVTextSearch::indexOf(html, property, 5, found + 1)) {
        const int valueStart = found + property.size();
        const int digitsStart = valueStart + KVTextSearch::standsAt(html, valueStart, QLatin1String(" "));
        int digitsEnd = digitsStart;
        while (digitsEnd < html.size() && isAsciiDigit(html[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd == digitsStart || !KVTextSearch::standsAt(html, digitsEnd, QLatin1String(";")))
            continue;
        const QStringRef weight = html.midRef(digitsStart, digitsEnd - digitsStart);
        const QString named = weight == QLatin1String("600")   ? QStringLiteral("font-weight:bold;")
                            : weight == QLatin1String("400") ? QStringLiteral("font-weight:normal;")
                                                             : QStringLiteral("font-weight: normal;");
        spliced.replace(found, digitsEnd + 1 - found, named);
    }
    spliced.finish(html);
}

// Every match of "style=\" ?;?\"" goes.
void KVHtmlProcessor::removeEmptyStyles(QString& html)
{
    const QLatin1String styleStart("style=\"");
    KVTextSplice spliced(html);
    for (int found = KVTextSearch::indexOf(html, styleStart, 5); found != -1;
         found = KVTextSearch::indexOf(html, styleStart, 5, found + 1)) {
        int end = found + styleStart.size();
        end += KVTextSearch::standsAt(html, end, QLatin1String(" "));
        end += KVTextSearch::standsAt(html, end, QLatin1String(";"));
        if (!KVTextSearch::standsAt(html, end, QLatin1String("\"")))
            continue;
        spliced.replace(found, end + 1 - found, QString());
    }
    spliced.finish(html);
}

// Every property of letters, a hyphen and letters whose value is "0px;"
// goes, with a blank before and after it, as the pattern
// " ?(?<![a-zA-Z])[a-zA-Z]++-[a-zA-Z]++: ?0px; ?" removes them from left to
// right: found from each value back to its name, in one walk over the side.
void KVHtmlProcessor::removeZeroPixelProperties(QString& html)
{
    const QLatin1String value("0px;");
    KVTextSplice spliced(html);
    int previousEnd = 0;
    for (int found = KVTextSearch::indexOf(html, value, 0); found != -1;
         found = KVTextSearch::indexOf(html, value, 0, found + 1)) {
        int colon = found - 1;
        if (colon >= 0 && html[colon] == QLatin1Char(' '))
            --colon;
        if (colon < 0 || html[colon] != QLatin1Char(':'))
            continue;
        const int dash = startOfLetters(html, colon) - 1;
        if (dash < 0 || dash + 1 == colon || html[dash] != QLatin1Char('-'))
            continue;
        const int nameStart = startOfLetters(html, dash);
        // A name that starts inside the previous match is not matched again.
        if (nameStart == dash || nameStart < previousEnd)
            continue;
        const bool blankBefore = nameStart - 1 >= previousEnd && html[nameStart - 1] == QLatin1Char(' ');
        const int start = blankBefore ? nameStart - 1 : nameStart;
        int end = found + value.size();
        if (end < html.size() && html[end] == QLatin1Char(' '))
            ++end;
        spliced.replace(start, end - start, QString());
        previousEnd = end;
    }
    spliced.finish(html);
}

void KVHtmlProcessor::convertIndentsToMargins(QString& html)
{
    // Levels of two digits are levels too, not a level and a stray digit.
    QRegExp indent = pattern(QStringLiteral("[ ]?-qt-(list|block)-indent:[ ]?([1-9][0-9]*)[;]?[ ]?"));
    KVTextSplice spliced(html);
    int position = 0;
    while ((position = indent.indexIn(html, position)) != -1) {
        // The blank before the indent stays, as the way back keeps it.
        const QString blank = indent.cap(0).startsWith(QLatin1Char(' ')) ? QStringLiteral(" ") : QString();
        // Levels past what a margin in an int holds get the largest margin,
        // as sizes do.
        bool fits = false;
        const qint64 level = indent.cap(2).toLongLong(&fits);
        const qint64 margin = fits && level <= INT_MAX / 40 ? level * 40 : INT_MAX;
        spliced.replace(position, indent.matchedLength(), blank + QStringLiteral("margin-left:%1px;").arg(margin));
        position += indent.matchedLength();
    }
    spliced.finish(html);
}

void KVHtmlProcessor::eraseNonNeededElements(QString& html)
{
    replaceEvery(html, QLatin1String("<html>"), QString(), 0);
    replaceEvery(html, QLatin1String("</html>"), QString(), 1);
    const int headStart = KVTextSearch::indexOf(html, QLatin1String("<head>"), 0);
    const int headEnd = KVTextSearch::indexOf(html, QLatin1String("</head>"), 1);
    if (headStart == -1 || headEnd == -1 || headEnd < headStart)
        return;
    html.remove(headStart, headEnd + QStringLiteral("</head>").length() - headStart);
}

void KVHtmlProcessor::convertMediaReferencesForServerUse(QString& html)
{
    if (KVTextSearch::indexOf(html, QLatin1String("<img"), 0) == -1)
        return;
    QRegExp media = pattern(MatchLocalMedia);
    // A converted element matches no more, so the next search starts at it.
    for (int found = 0; (found = indexOfMediaElement(media, html, {QStringLiteral("<img")}, true, found)) != -1;) {
        const QString element = media.cap(0);
        const QString prefix = media.cap(2);
        QString converted = element;
        // Only the source loses its prefix; other attributes stay as written.
        converted.remove(media.pos(1), prefix.length());
        if (prefix == QLatin1String("kvimage_")) {
            if (!converted.endsWith(QLatin1String("/>")))
                converted.insert(converted.length() - 1, QLatin1Char('/'));
        } else {
            if (converted.endsWith(QLatin1String("/>")))
                converted.remove(converted.length() - 2, 1);
            converted.replace(QLatin1String("<img"), m_tagMap.value(prefix).first());
            converted += m_tagMap.value(prefix).last();
        }
        html.replace(element, converted);
    }
}

void KVHtmlProcessor::removeEditorMarkup(QString& html)
{
    replaceEachTag(html, lineBreakRewrites(), {});
    // The marker comment and the document type both start with "<!", in any
    // letter case, which most sides lack.
    if (KVTextSearch::indexOf(html, QLatin1String("<!"), 1) == -1)
        return;
    if (html.contains(QLatin1String("KVDESKTOP")))
        removeAll(html, QStringLiteral("<!--[ ]*KVDESKTOP[ ]*-->"));
    html.remove(QtDoctype, Qt::CaseInsensitive);
}

void KVHtmlProcessor::replaceBodyWithDiv(QString& html)
{
    if (hasEmptyBody(html))
        removeAll(html, QStringLiteral("<body ?> ?</body>"));
    if (html.isEmpty())
        return;
    // Neither replacement makes or breaks the other's tag.
    replaceEachTag(html, bodyRewrites(), {});
}

// ---------------------------------------------------- prepared round trips

struct KVHtmlProcessor::RoundTrip
{
    KVHtmlProcessor::LocalSide side;
    QString serverForm;
    QString localForm;
    bool serverFormMade = false;
    bool localFormMade = false;
    // Only the way to the local form: the side is in the server form.
    bool fromServerForm = false;
};

bool KVHtmlProcessor::roundTripWithoutPage(const LocalSide& side, QString& localForm)
{
    RoundTrip trip{side, QString(), QString(), false, false, false};
    prepareRoundTrip(trip);
    localForm = trip.localForm;
    return trip.serverFormMade && trip.localFormMade;
}

void KVHtmlProcessor::prepareLocalForms(const QVector<LocalSide>& serverSides)
{
    keepLocalForms(convertOnAllCores(serverSides), m_prepared);
}

KVPreparedConversions KVHtmlProcessor::localFormsOf(const QVector<LocalSide>& serverSides)
{
    QVector<RoundTrip> trips = distinctRoundTripsFromServerForm(serverSides);
    for (RoundTrip& trip : trips)
        prepareRoundTrip(trip);
    KVPreparedConversions prepared;
    keepLocalForms(trips, prepared);
    return prepared;
}

void KVHtmlProcessor::usePreparedLocalForms(KVPreparedConversions prepared)
{
    m_prepared = std::move(prepared);
}

QVector<KVHtmlProcessor::RoundTrip>
KVHtmlProcessor::distinctRoundTripsFromServerForm(const QVector<LocalSide>& serverSides)
{
    QVector<RoundTrip> trips;
    QSet<QString> seen[2];
    for (const LocalSide& side : serverSides) {
        if (!seen[side.isVocab].contains(side.html)) {
            seen[side.isVocab].insert(side.html);
            trips.append(RoundTrip{side, side.html, QString(), false, false, true});
        }
    }
    return trips;
}

void KVHtmlProcessor::keepLocalForms(const QVector<RoundTrip>& trips, KVPreparedConversions& prepared)
{
    for (const RoundTrip& trip : trips) {
        if (trip.localFormMade)
            prepared.insert(KVPreparedConversions::ToLocalForm, trip.side.isVocab, trip.serverForm, trip.localForm);
    }
}

// The conversions' text steps keep no state of their own, so sides are
// converted side by side; the GUI thread answers events between parts, as
// it does every so many conversions.
QVector<KVHtmlProcessor::RoundTrip> KVHtmlProcessor::convertOnAllCores(const QVector<LocalSide>& serverSides)
{
    QVector<RoundTrip> trips = distinctRoundTripsFromServerForm(serverSides);
    const int part = PreparedPerThreadBetweenEvents * std::max(1, QThread::idealThreadCount());
    for (auto start = trips.begin(); start != trips.end();) {
        const auto end = trips.end() - start > part ? start + part : trips.end();
        QtConcurrent::blockingMap(start, end, [this](RoundTrip& trip) { prepareRoundTrip(trip); });
        QCoreApplication::processEvents();
        start = end;
    }
    return trips;
}

void KVHtmlProcessor::prepareRoundTrip(RoundTrip& trip)
{
    t_withoutPage = true;
    if (!trip.fromServerForm) {
        trip.serverForm = trip.side.html;
        trip.serverFormMade = convertToServerForm(trip.serverForm, trip.side.isVocab, true);
    }
    if (trip.fromServerForm || trip.serverFormMade) {
        trip.localForm = trip.serverForm;
        trip.localFormMade = convertToLocalForm(trip.localForm, trip.side.isVocab, true);
    }
    t_withoutPage = false;
}

void KVHtmlProcessor::forgetPreparedRoundTrips()
{
    m_prepared.clear();
}

// Sides are prepared as card sides are converted: with their font sizes.
bool KVHtmlProcessor::takePreparedConversion(KVPreparedConversions::Direction direction, QString& html, bool isVocab,
                                            bool convertFont) const
{
    return convertFont && m_prepared.find(direction, isVocab, html, html);
}

// ------------------------------------------------------- server to local

bool KVHtmlProcessor::dirtyupCleanHtml(QString& html, bool isVocab, bool convertFont)
{
    processGuiEvents();
    if (takePreparedConversion(KVPreparedConversions::ToLocalForm, html, isVocab, convertFont))
        return true;
    QString converted = html;
    if (!convertToLocalForm(converted, isVocab, convertFont)) {
        KVLogger::instance()->logError(QStringLiteral("Card side not converted to the local form; it is kept"));
        return false;
    }
    html = converted;
    return true;
}

// Each step whose markup a side does not hold is skipped: the steps are
// slow to find nothing in a long side.
bool KVHtmlProcessor::convertToLocalForm(QString& html, bool isVocab, bool convertFont)
{
    KVStyleAttributes::quoteValues(html);
    SideMarkup markup = markupOf(html);
    if (markup.emptyDivStart) {
        removeAll(html, QStringLiteral("<div> ?</div>"));
        markup = markupOf(html);
    }
    if (html.isEmpty())
        return true;
    if (markup.blankBeforeParagraphEnd || markup.blankBeforeParagraph) {
        removeBlanksBeforeParagraphs(html);
        markup = markupOf(html);
    }
    // The steps up to the gap step rewrite style texts and line breaks
    // only: every tag keeps its name and what follows it, and the markup
    // found stays, unless a removal joins the text around it or the gap
    // step writes the side anew. The steps after it make no line break.
    rewriteStylesForLocalUse(html, convertFont);
    addDefaultStyleToElements(html);
    convertMarginsToIndents(html);
    if (markup.lineBreakBeforeEnd)
        closeParagraphLineBreaks(html);
    bool markupKept = !markup.bodyTag;
    if (markup.bodyTag) {
        html.remove(QLatin1String("<body>"));
        html.remove(QLatin1String("</body>"));
    }
    const int sizeWithAttributes = html.size();
    removeContenteditableAttr(html);
    markupKept = markupKept && html.size() == sizeWithAttributes;
    {
        const QString beforeGaps = html;
        if (!replaceInputTagWithImage_localUse(html))
            return false;
        markupKept = markupKept && html.constData() == beforeGaps.constData();
    }
    if (!markupKept)
        markup = markupOf(html);
    convertMediaReferencesForLocalUse(html, markup.media);
    addQTexteditDoctypeHeader(html);
    replaceFirstDivWithBody(html);
    if (markup.lineBreak) {
        QRegExp closedBreak = pattern(QStringLiteral("<p([^>]*)> ?<br ?/> ?</p>"));
        parseIllegalLinebreaks(html, closedBreak);
        QRegExp openBreak = pattern(QStringLiteral("<p([^>]*)> ?<br> ?</p>"));
        parseIllegalLinebreaks(html, openBreak);
    }
    return !isVocab || convertVocabForLocalUse(html);
}

// Each pattern needs a blank right before its tag, which most sides lack.
// The first pass makes no blank before a paragraph start.
void KVHtmlProcessor::removeBlanksBeforeParagraphs(QString& html)
{
    const SideMarkup markup = markupOf(html);
    if (markup.blankBeforeParagraphEnd)
        html.replace(pattern(QStringLiteral(">[\\r\\n]*[ ]+</p>")), QStringLiteral("></p>"));
    if (markup.blankBeforeParagraph)
        html.replace(pattern(QStringLiteral(">[\\r\\n]*[ ]+<p")), QStringLiteral("><p"));
}

void KVHtmlProcessor::closeParagraphLineBreaks(QString& html)
{
    html.replace(QLatin1String("<br></p>"), QLatin1String("<br /></p>"));
    html.replace(QLatin1String("<br></br></p>"), QLatin1String("<br /></p>"));
}

// Names, weights and sizes in one reading of the side, where the weights
// are rewritten: the steps up to the sizes touch no name or size but that of
// the default body, which is quoted and in points. Names come first, so
// that sizes leave a name that was bare alone.
void KVHtmlProcessor::rewriteStylesForLocalUse(QString& html, bool convertFont)
{
    KVStyleAttributes styles(html, KVCssFontFamily::Quoting::Css);
    // Older clients stripped the quotes of every family name.
    styles.rewriteTexts(QLatin1String("font-family:"), [](QString& style) {
        KVCssFontFamily::quoteBareNames(style, KVCssFontFamily::Scope::StyleText);
    });
    styles.rewriteDeclarations(QLatin1String("font-"), [this, convertFont](QString& declarations) {
        convertNamedWeightsToNumbers(declarations);
        if (convertFont)
            convertFontPixelToPoint(declarations);
    });
}

void KVHtmlProcessor::traverseToDirty(QString& html)
{
    KVStyleAttributes(html, KVCssFontFamily::Quoting::Css)
        .rewriteDeclarations(QLatin1String("font-weight:"),
                             [this](QString& declarations) { convertNamedWeightsToNumbers(declarations); });
    addDefaultStyleToElements(html);
    convertMarginsToIndents(html);
}

// "font-weight: ?bold;" becomes "font-weight: 600;", then "font-weight:
// ?normal;" "font-weight: 400;", then any other "font-weight: ?[a-zA-Z]+;"
// "font-weight:400;". No replacement makes a match of a later pattern, so
// one walk over the declarations does all three.
void KVHtmlProcessor::convertNamedWeightsToNumbers(QString& html)
{
    static const QStringMatcher property(QStringLiteral("font-weight:"));
    const int propertySize = property.pattern().size();
    KVTextSplice spliced(html);
    for (int found = property.indexIn(html); found != -1; found = property.indexIn(html, found + 1)) {
        const int nameStart = found + propertySize + (html.midRef(found + propertySize, 1) == QLatin1String(" "));
        int nameEnd = nameStart;
        while (nameEnd < html.size() && isAsciiLetter(html[nameEnd]))
            ++nameEnd;
        if (nameEnd == nameStart || html.midRef(nameEnd, 1) != QLatin1String(";"))
            continue;
        const QStringRef name = html.midRef(nameStart, nameEnd - nameStart);
        const QString weight = name == QLatin1String("bold")     ? QStringLiteral("font-weight: 600;")
                             : name == QLatin1String("normal") ? QStringLiteral("font-weight: 400;")
                                                               : QStringLiteral("font-weight:400;");
        spliced.replace(found, nameEnd + 1 - found, weight);
    }
    spliced.finish(html);
}

void KVHtmlProcessor::addDefaultStyleToElements(QString& html)
{
    KVTextSplice spliced(html);
    SpecificElement element;
    TagRegion region;
    int position = 0;
    while (findElement(html, position, element, region)) {
        if (!element.hasStyle) {
            spliced.replace(element.start + 1 + element.tagName.length(), 0,
                            QStringLiteral(" style=\"") + defaultStyleForElement(element.tagName) + "\" ");
        }
        position = element.start + element.length;
    }
    spliced.finish(html);
}

QString KVHtmlProcessor::defaultStyleForElement(const QString& tagName) const
{
    QString style;
    applyDefaultStyle(style, true);
    if (tagName == QLatin1String("li"))
        style += QStringLiteral("text-indent:0px;-qt-block-indent:0;");
    else if (tagName == QLatin1String("ol") || tagName == QLatin1String("ul"))
        style += QStringLiteral("-qt-list-indent: 1;");
    return style;
}

// Each tag read once, as the HTML parser reads it, which takes the first of
// doubled style attributes.
void KVHtmlProcessor::convertMarginsToIndents(QString& html)
{
    KVStyleAttributes(html, KVCssFontFamily::Quoting::Css).rewriteBlockTexts([this](QLatin1String tagName, QString& style) {
        makeIndentedStyle(tagName, style);
    });
}

void KVHtmlProcessor::makeIndentedStyle(QLatin1String tagName, QString& style) const
{
    if (style.isEmpty()) {
        applyDefaultStyle(style, true);
        return;
    }
    // The margin is read from the style text itself: the optional group of
    // the element pattern may stay empty behind its greedy prefix. Most
    // styles name none, and nothing is replaced.
    QStringRef digits;
    const bool leftMargin = findLeftMargin(QStringRef(&style), 0, digits) != -1;
    // Only digits: a margin that does not fit is past an int.
    bool fits = false;
    const int readPixels = leftMargin ? digits.toInt(&fits) : 0;
    const int marginPixels = leftMargin && !fits ? INT_MAX : readPixels;
    const int indentLevel = marginPixels >= 1 ? marginPixels / 40 : 0;
    const auto indentBy = [&](const QString& indentProperty) {
        if (leftMargin)
            replaceLeftMargins(style, indentProperty, indentLevel);
    };
    if (tagName == QLatin1String("p")) {
        indentBy(QStringLiteral("-qt-block-indent:"));
        applyDefaultStyle(style, false);
    } else if (tagName == QLatin1String("ol") || tagName == QLatin1String("ul")) {
        indentBy(QStringLiteral("-qt-list-indent:"));
        applyDefaultStyle(style, true);
    } else if (tagName == QLatin1String("li")) {
        indentBy(QStringLiteral("-qt-block-indent:"));
        applyDefaultStyle(style, true);
    }
    // Trimmed in place.
    int trailing = 0;
    while (trailing < style.size() && style.at(style.size() - 1 - trailing).isSpace())
        ++trailing;
    style.chop(trailing);
    int leading = 0;
    while (leading < style.size() && style.at(leading).isSpace())
        ++leading;
    style.remove(0, leading);
}

void KVHtmlProcessor::removeContenteditableAttr(QString& html)
{
    static const QStringMatcher attribute(QStringLiteral("contenteditable=\"false\""));
    while (attribute.indexIn(html) != -1)
        html.remove(attribute.pattern());
}

void KVHtmlProcessor::convertMediaReferencesForLocalUse(QString& html)
{
    convertMediaReferencesForLocalUse(html, markupOf(html).media);
}

// The pattern is slow to find nothing in a long side.
void KVHtmlProcessor::convertMediaReferencesForLocalUse(QString& html, bool holdsMedia)
{
    if (!holdsMedia)
        return;
    QRegExp media = pattern(MatchServerMedia);
    const QStringList tagStarts{QStringLiteral("<img"), QStringLiteral("<audio"), QStringLiteral("<video")};
    // A converted element matches no more, so the next search starts at it.
    for (int found = 0; (found = indexOfMediaElement(media, html, tagStarts, false, found)) != -1;) {
        const QString element = media.cap(0);
        const QString tagName = media.cap(1);
        QString converted = element;
        // Only the source gets the prefix: a medium named "0" must not
        // rewrite width="100".
        converted.insert(media.pos(2) - media.pos(0), m_tagMap.value(tagName).first());
        if (tagName != QLatin1String("img")) {
            converted.replace(QLatin1Char('<') + tagName, QLatin1String("<img"));
            converted.remove(QStringLiteral("</%1>").arg(tagName));
        }
        if (!converted.endsWith(QLatin1String("/>")))
            converted.insert(converted.length() - 1, QLatin1Char('/'));
        html.replace(element, converted);
    }
}

void KVHtmlProcessor::addQTexteditDoctypeHeader(QString& html)
{
    html.insert(0, QtDoctype + QtHead);
    html += QLatin1String("</html>");
}

void KVHtmlProcessor::replaceFirstDivWithBody(QString& html)
{
    if (html.isEmpty())
        return;
    const int divStart = html.indexOf(QLatin1String("<div"));
    if (divStart != -1) {
        html.replace(divStart, 4, QLatin1String("<body"));
        const int divEnd = html.lastIndexOf(QLatin1String("</div>"));
        if (divEnd != -1)
            html.replace(divEnd, 6, QLatin1String("</body>"));
        return;
    }
    const int headEnd = html.indexOf(QLatin1String("</head>"));
    if (html.contains(QLatin1String("<body")) || headEnd == -1)
        return;
    html.insert(headEnd + 7, DefaultBody);
    const int htmlEnd = html.indexOf(QLatin1String("</html>"));
    if (htmlEnd != -1)
        html.insert(htmlEnd, QLatin1String("</body>"));
    else
        html += QLatin1String("</body></html>");
}

// The repairs are spliced in at the end: the repaired attributes hold no
// "<p", so no match starts inside one, and the side is written once.
void KVHtmlProcessor::parseIllegalLinebreaks(QString& html, QRegExp& pattern)
{
    KVTextSplice spliced(html);
    int position = 0;
    while ((position = pattern.indexIn(html, position)) != -1) {
        const int elementLength = pattern.matchedLength();
        const QString attributes = pattern.cap(1);
        QString repaired = attributes;
        const int styleStart = attributes.indexOf(StyleStart);
        if (attributes.isEmpty() || styleStart == -1) {
            // A paragraph with attributes but no style gets the whole
            // empty-paragraph style before them.
            repaired.prepend(EmptyParagraphStyle);
        } else {
            const int insertAt = styleStart + StyleStart.size();
            for (const QString& declaration : {QStringLiteral("-qt-paragraph-type:empty;"),
                                               QStringLiteral("-qt-block-indent:0;"), QStringLiteral("text-indent:0px;")}) {
                if (!repaired.contains(declaration))
                    repaired.insert(insertAt, declaration);
            }
        }
        spliced.replace(position + 2, attributes.length(), repaired);
        position += elementLength;
    }
    spliced.finish(html);
}

void KVHtmlProcessor::replaceClozeUuid(QString& html, const QString& oldUuid, const QString& newUuid)
{
    const QRegularExpression cloze(MatchCloze);
    QRegularExpressionMatchIterator gaps = cloze.globalMatch(html);
    while (gaps.hasNext()) {
        if (gaps.next().captured(2) == oldUuid) {
            html.replace(oldUuid, newUuid);
            return;
        }
    }
}

void KVHtmlProcessor::removeVideoTags(QString& html)
{
    html.remove(QRegularExpression(MatchLocalVideos));
}

// --------------------------------------------------------------- formulas

bool KVHtmlProcessor::findAndConvertFormulasForServerUse(QString& html)
{
    // The underscore is seldom in card HTML but in references.
    if (m_fastPathsEnabled && KVTextSearch::indexOf(html, QLatin1String("kvformula_"), 9) == -1)
        return true;
    if (t_withoutPage)
        return false;
    QStringList names;
    if (!findFormulasForServerUse(html, names))
        return false;
    if (names.isEmpty())
        return true;
    if (!m_pFormulaMediaStore) {
        KVLogger::instance()->logError(QStringLiteral("No media store for formulas; the formula images are kept"));
        return false;
    }
    QStringList formulas;
    for (const QString& name : names) {
        KVMedia media;
        if (!m_pFormulaMediaStore->loadMediaByMediaName(media, name + QLatin1String(".svg"), false))
            KVLogger::instance()->logWarning(QStringLiteral("Formula medium %1.svg missing").arg(name));
        formulas << QLatin1String("\\(") + media.getLatexFormula() + QLatin1String("\\)");
    }
    return convertFormulasForServerUse(html, names, formulas);
}

bool KVHtmlProcessor::serialiseCardText(const QString& html, const KVHtmlPageSerialiser::Rules& rules,
                                        QString& result, QJsonArray* mediaElements)
{
    if (html.startsWith(QtDoctype))
        return serialiseLocalDocument(html, rules, result, nullptr, mediaElements);
    return KVHtmlPageSerialiser::untypedDocumentBody(html, rules, result, mediaElements)
        || KVHtmlPageSerialiser::bodyContent(html, rules, result, mediaElements);
}

// Without a page for a side the serialiser knows: it finds the formula
// images and puts their formulas in as the scripts do.
bool KVHtmlProcessor::findFormulasForServerUse(const QString& html, QStringList& names)
{
    QString serialised;
    const KVHtmlPageSerialiser::Rules unchanged{KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}};
    if (m_fastPathsEnabled && serialiseLocalDocument(html, unchanged, serialised, &names))
        return true;
    return runListScript(html, m_findFormulasServerUseScript, names);
}

bool KVHtmlProcessor::convertFormulasForServerUse(QString& html, const QStringList& names,
                                                  const QStringList& formulas)
{
    KVHtmlPageSerialiser::Rules formulasAsText{KVHtmlPageSerialiser::Rules::GapsKept, QString(), {}};
    // A name listed twice is one medium: the script takes its first formula.
    for (int index = names.size() - 1; index >= 0; --index)
        formulasAsText.formulaTexts.insert(names[index], formulas[index]);
    QString serialised;
    if (m_fastPathsEnabled && serialiseLocalDocument(html, formulasAsText, serialised))
        return takeStepResult(html, serialised);
    const QString formulaCall = KVScriptLiteral::call(
        QStringLiteral("convert"), {KVScriptLiteral::stringArray(names), KVScriptLiteral::stringArray(formulas)});
    return runTextScript(html, m_convertFormulasServerUseScript + QLatin1Char('\n') + formulaCall);
}

bool KVHtmlProcessor::findAndConvertFormulasForLocalUse(QString& html, KVFileCard* card)
{
    if (m_fastPathsEnabled && !html.contains(QLatin1String("\\(")))
        return true;
    QStringList sources;
    if (!runListScript(html, m_findFormulasLocalUseScript, sources))
        return false;
    if (sources.isEmpty())
        return true;
    QStringList formulas;
    QStringList names;
    QList<int> widths;
    QList<int> heights;
    for (const QString& source : sources) {
        QString mediaName;
        QSize imageSize;
        // A formula that did not become a stored medium stays LaTeX text.
        if (!makeFormulaMedium(source, card, mediaName, imageSize))
            continue;
        formulas << QLatin1String("\\(") + source + QLatin1String("\\)");
        names << mediaName;
        widths << imageSize.width() + FormulaImageMargin;
        heights << imageSize.height() + FormulaImageMargin;
    }
    // A formula that did not become a medium stays text, which is its
    // local form too.
    if (formulas.isEmpty())
        return true;
    return convertFormulasForLocalUse(html, KVScriptLiteral::call(QStringLiteral("convert"),
                                                           {KVScriptLiteral::stringArray(formulas),
                                                            KVScriptLiteral::stringArray(names),
                                                            KVScriptLiteral::numberArray(widths),
                                                            KVScriptLiteral::numberArray(heights)}));
}

bool KVHtmlProcessor::convertFormulasForLocalUse(QString& html, const QString& formulaCall)
{
    return runTextScript(html, m_convertFormulasLocalUseScript + QLatin1Char('\n') + formulaCall);
}

bool KVHtmlProcessor::makeFormulaMedium(const QString& latex, KVFileCard* card, QString& mediaName,
                                        QSize& imageSize)
{
    if (!m_pFormulaMediaStore) {
        KVLogger::instance()->logError(QStringLiteral("No media store for formulas; the formula stays text"));
        return false;
    }
    QByteArray svg;
    if (!renderFormula(latex, svg))
        return false;
    KVMedia media;
    media.setType(KVConnection::KVMediaTypeImage);
    media.setData(svg);
    media.setLatexFormula(latex);
    media.generateNewMediaName();
    media.setFKFilecard(card->getID());
    media.setLessonCloudID(card->getLessonCloudID());
    media.setFKLesson(card->getLessonForeignKey());
    media.setFilecardCloudID(card->getFilecardCloudID());
    media.setWebFormula(true);
    const QImage image = media.media().value<QImage>();
    if (image.isNull()) {
        KVLogger::instance()->logWarning(QStringLiteral("Rendered formula is no readable image; it stays text"));
        return false;
    }
    if (!m_pFormulaMediaStore->storeMedia(&media)) {
        KVLogger::instance()->logWarning(QStringLiteral("Formula medium not stored; the formula stays text"));
        return false;
    }
    mediaName = media.getMediaName();
    imageSize = image.scaledToHeight(FormulaImageHeight, Qt::SmoothTransformation).size();
    return true;
}

bool KVHtmlProcessor::renderFormula(const QString& latex, QByteArray& svg)
{
    // The helper takes one formula at a time: a formula asked for while
    // another renders stays text.
    if (m_renderingFormula) {
        KVLogger::instance()->logWarning(QStringLiteral("Formula renderer busy; the formula stays text"));
        return false;
    }
    m_renderingFormula = true;
    const KVFormulaRendererProcess::Outcome outcome = m_formulaRenderer.render(latex, m_waitTimeout, svg);
    m_renderingFormula = false;
    switch (outcome) {
    case KVFormulaRendererProcess::Outcome::Rendered:
        return true;
    case KVFormulaRendererProcess::Outcome::NotTypeset:
        KVLogger::instance()->logWarning(QStringLiteral("Formula cannot be typeset; it stays text"));
        break;
    case KVFormulaRendererProcess::Outcome::TimeLimit:
        KVLogger::instance()->logWarning(QStringLiteral("Formula not rendered in %1 ms").arg(m_waitTimeout));
        break;
    case KVFormulaRendererProcess::Outcome::TooLarge:
        KVLogger::instance()->logWarning(QStringLiteral("Formula or its picture too large; it stays text"));
        break;
    case KVFormulaRendererProcess::Outcome::HelperEnded:
        KVLogger::instance()->logError(QStringLiteral("The formula helper ended twice on a formula; it stays text"));
        break;
    case KVFormulaRendererProcess::Outcome::HelperMissing:
        KVLogger::instance()->logError(QStringLiteral("The formula helper did not start; the formula stays text"));
        break;
    }
    return false;
}

// ------------------------------------------------------------- font sizes

// What "font-size: ?([0-9]+)?(.5)*pt" and then, for the form without a
// colon, "font-size:?([0-9]+)?(.5)*pt" give, in one walk over the
// declarations: a match ends at the first "pt" after the name, the text of
// a match occurs only at matches, and no replacement makes a new one. Where
// the ways the pattern can read a size give different sizes, the patterns
// themselves decide.
void KVHtmlProcessor::convertFontPointToPixel(QString& html)
{
    const QLatin1String property("font-size");
    KVTextSplice spliced(html);
    int found = KVTextSearch::indexOf(html, property, 7);
    while (found != -1) {
        const int nameEnd = found + property.size();
        PointSize size;
        bool colonForm = true;
        SizeReading reading = readPointSize(html, pointSizeStarts(html, nameEnd, true), size);
        if (reading == SizeReading::None) {
            colonForm = false;
            reading = readPointSize(html, pointSizeStarts(html, nameEnd, false), size);
        }
        if (reading == SizeReading::Unsure) {
            convertFontSizes(html, QStringLiteral("font-size: ?([0-9]+)?(.5)*pt"), QStringLiteral("font-size: %1px"));
            convertFontSizes(html, QStringLiteral("font-size:?([0-9]+)?(.5)*pt"), QStringLiteral("font-size:%1px"));
            return;
        }
        if (reading == SizeReading::None) {
            found = KVTextSearch::indexOf(html, property, 7, nameEnd);
            continue;
        }
        const QString pixels = QString::number(convertPointToPixel(size.points));
        spliced.replace(found, size.end - found,
                        (colonForm ? QStringLiteral("font-size: %1px") : QStringLiteral("font-size:%1px")).arg(pixels));
        found = KVTextSearch::indexOf(html, property, 7, size.end);
    }
    spliced.finish(html);
}

// What "font-size: ?([0-9]+)px" and then, for the form without a colon,
// "font-size:?([0-9]+)px" give, each match's text replaced wherever it
// occurs until none is left, in one walk over the declarations: the text of
// a match occurs only at matches, and no replacement makes a new one.
void KVHtmlProcessor::convertFontPixelToPoint(QString& html)
{
    static const QStringMatcher property(QStringLiteral("font-size"));
    const int propertySize = property.pattern().size();
    KVTextSplice spliced(html);
    for (int found = property.indexIn(html); found != -1; found = property.indexIn(html, found + propertySize)) {
        int digitsStart = found + propertySize;
        const bool colon = html.midRef(digitsStart, 1) == QLatin1String(":");
        if (colon)
            digitsStart += 1 + (html.midRef(digitsStart + 1, 1) == QLatin1String(" "));
        int digitsEnd = digitsStart;
        while (digitsEnd < html.size() && isAsciiDigit(html[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd == digitsStart || html.midRef(digitsEnd, 2) != QLatin1String("px"))
            continue;
        // Only digits: a number that does not fit is past an int.
        bool fits = false;
        const int pixels = html.midRef(digitsStart, digitsEnd - digitsStart).toInt(&fits);
        const QString points = pointsTextOfPixels(fits ? pixels : INT_MAX);
        spliced.replace(found, digitsEnd + 2 - found,
                        (colon ? QLatin1String("font-size: ") : QLatin1String("font-size:")) + points + QLatin1String("pt"));
    }
    spliced.finish(html);
}

void KVHtmlProcessor::convertFontSizes(QString& html, const QString& patternText, const QString& replacement)
{
    // Every size pattern starts with the property's name.
    if (!html.contains(QLatin1String("font-size")))
        return;
    QRegExp size = pattern(patternText);
    while (size.indexIn(html) != -1)
        html.replace(size.cap(0), replacement.arg(convertFontSizeValue(size)));
}

QString KVHtmlProcessor::convertFontSizeValue(const QRegExp& match) const
{
    return QString::number(convertPointToPixel(match.cap(1).toDouble() + match.cap(2).toDouble()));
}

int KVHtmlProcessor::convertPointToPixel(double points) const
{
    // Beyond the table, and for half sizes it lacks, the exact ratio.
    const auto entry = m_pointToPixelTable.constFind(shortestNumber(points));
    if (points <= LargestTablePointSize && entry != m_pointToPixelTable.constEnd())
        return static_cast<int>(entry.value());
    return qRound(qBound(-double(INT_MAX), points * 96 / 72, double(INT_MAX)));
}

// The sizes of the table are written for every declaration of a side.
// Beyond it the sizes are whole, and written whole, not as powers of ten.
QString KVHtmlProcessor::pointsTextOfPixels(int pixels) const
{
    if (pixels >= 0 && pixels < m_pointsTexts.size())
        return m_pointsTexts.at(pixels);
    return QString::number(convertPixelToPoint(pixels), 'f', 0);
}

double KVHtmlProcessor::convertPixelToPoint(int pixels) const
{
    const auto entry = m_pixelToPointTable.constFind(QString::number(pixels));
    if (entry != m_pixelToPointTable.constEnd())
        return entry.value();
    return qRound(pixels * 0.75);
}

// Quotes go only where the name stays valid CSS without them: the server
// and the other clients show a bare "C059 [UKWN]" in their default font.
void KVHtmlProcessor::removeFontFamilyQuotes(QString& html)
{
    KVCssFontFamily::unquotePlainNames(html);
}

// The margins a style names are found in one walk over its "margin-" texts.
void KVHtmlProcessor::applyDefaultStyle(QString& style, bool addLeftMargin) const
{
    bool right = false;
    bool left = false;
    bool top = false;
    bool bottom = false;
    const QLatin1String margin("margin-");
    for (int found = KVTextSearch::indexOf(style, margin, 0); found != -1; found = KVTextSearch::indexOf(style, margin, 0, found + 1)) {
        const int side = found + margin.size();
        right = right || KVTextSearch::standsAt(style, side, QLatin1String("right"));
        left = left || KVTextSearch::standsAt(style, side, QLatin1String("left"));
        top = top || KVTextSearch::standsAt(style, side, QLatin1String("top"));
        bottom = bottom || KVTextSearch::standsAt(style, side, QLatin1String("bottom"));
    }
    if (!style.isEmpty() && !style.endsWith(QLatin1Char(';')))
        style += QLatin1Char(';');
    if (!right)
        style += QLatin1String("margin-right:0px;");
    if (addLeftMargin && !left)
        style += QLatin1String("margin-left:0px;");
    if (!top)
        style += QLatin1String("margin-top:0px;");
    if (!bottom)
        style += QLatin1String("margin-bottom:0px;");
}
