#include "KVStyleAttributes.h"

#include <algorithm>

#include "KVTextSearch.h"

namespace {

// Between the runs of all style texts of a side, which are rewritten as one
// text: a double quote, which no style text holds, and a character no
// rewrite reads past.
const QLatin1String RunSeparator("\"\x01");

bool isAsciiLetter(QChar character)
{
    return (character >= QLatin1Char('a') && character <= QLatin1Char('z'))
        || (character >= QLatin1Char('A') && character <= QLatin1Char('Z'));
}

bool isHtmlSpace(ushort code)
{
    return code == ' ' || code == '\t' || code == '\n' || code == '\r' || code == '\f';
}

// Where a tag or attribute name that starts at position ends.
int nameEnd(const QString& html, int position)
{
    const QChar* const characters = html.constData();
    while (position < html.size()) {
        const ushort code = characters[position].unicode();
        if (code <= '>' && (isHtmlSpace(code) || code == '/' || code == '>' || code == '='))
            break;
        ++position;
    }
    return position;
}

int spaceEnd(const QString& html, int position)
{
    while (position < html.size() && isHtmlSpace(html[position].unicode()))
        ++position;
    return position;
}

// Quoted names start with a quote or a character reference.
int nextPossibleName(const QString& html, int from, int end)
{
    const QChar* const characters = html.constData();
    for (int at = from; at < end; ++at) {
        if (characters[at] == QLatin1Char('\'') || characters[at] == QLatin1Char('&'))
            return at;
    }
    return -1;
}

// The needle's rarest character in card HTML is taken to be its last.
bool holds(QStringView text, QLatin1String needle)
{
    return needle.isEmpty() || KVTextSearch::indexOf(text, needle, needle.size() - 1) != -1;
}

}

KVStyleAttributes::KVStyleAttributes(QString& html, KVCssFontFamily::Quoting quoting)
    : m_html(html)
    , m_quoting(quoting)
{
}

// Read when first asked for: a side without the needle has no text to
// rewrite, and most sides of other clients hold no style.
bool KVStyleAttributes::readTexts(QLatin1String needle, EmptyStyles empty)
{
    if (m_read)
        return true;
    if (empty == EmptyStyles::Kept && !holds(m_html, needle))
        return false;
    m_read = true;
    int tag = 0;
    for (int at = m_html.indexOf(QLatin1Char('<')); at != -1; at = m_html.indexOf(QLatin1Char('<'), at)) {
        ++at;
        if (at < m_html.size() && isAsciiLetter(m_html[at]))
            at = readTag(at, tag++);
        if (at == -1)
            break;
    }
    if (std::any_of(m_texts.begin(), m_texts.end(), [](const StyleText& text) { return text.quote != QLatin1Char('"'); }))
        quoteReadValues();
    return true;
}

// Most sides hold no attribute value that is not in double quotes, and
// are not read here.
void KVStyleAttributes::quoteValues(QString& html)
{
    bool otherValue = false;
    for (int equals = html.indexOf(QLatin1Char('=')); equals != -1 && !otherValue;
         equals = html.indexOf(QLatin1Char('='), equals + 1)) {
        const int value = spaceEnd(html, equals + 1);
        otherValue = value < html.size() && html[value] != QLatin1Char('"');
    }
    if (otherValue)
        KVStyleAttributes(html, KVCssFontFamily::Quoting::Css).readTexts(QLatin1String(), EmptyStyles::Kept);
}

// In one writing of the side. A double quote stands in no text
// afterwards, as in a value Qt's writer writes.
void KVStyleAttributes::quoteReadValues()
{
    QString html;
    html.reserve(m_html.size() + m_texts.size() * 2);
    int copied = 0;
    for (StyleText& text : m_texts) {
        const int quoteLength = text.quote.isNull() ? 0 : 1;
        const int valueStart = text.textStart - quoteLength;
        html.append(m_html.constData() + copied, valueStart - copied);
        const int nameStart = html.size() - (valueStart - text.nameStart);
        html += QLatin1Char('"');
        const int textStart = html.size();
        for (int at = text.textStart; at < text.textEnd; ++at) {
            if (m_html[at] == QLatin1Char('"'))
                html += QLatin1String("&quot;");
            else
                html += m_html[at];
        }
        copied = text.textEnd + quoteLength;
        text = StyleText{nameStart, textStart, html.size(), QLatin1Char('"'), text.tag, text.blockName};
        html += QLatin1Char('"');
    }
    html.append(m_html.constData() + copied, m_html.size() - copied);
    m_html = html;
}

void KVStyleAttributes::mergeDoubledStyles()
{
    readTexts(QLatin1String(), EmptyStyles::Kept);
    QVector<QString> merged(m_texts.size());
    QVector<bool> removed(m_texts.size());
    bool changed = false;
    for (int first = 0; first < m_texts.size();) {
        int next = first + 1;
        QString style;
        for (; next < m_texts.size() && m_texts[next].tag == m_texts[first].tag; ++next) {
            if (style.isNull())
                style = textOf(m_texts[first]).toString();
            if (!style.endsWith(QLatin1Char(';')))
                style += QLatin1Char(';');
            const QStringView later = textOf(m_texts[next]);
            style.append(later.startsWith(QLatin1Char(';')) ? later.mid(1) : later);
            removed[next] = true;
            changed = true;
        }
        merged[first] = style;
        first = next;
    }
    if (changed)
        replaceTexts(merged, false, removed);
}

void KVStyleAttributes::rewriteBlockTexts(const TagRewrite& rewrite)
{
    readTexts(QLatin1String(), EmptyStyles::Kept);
    QVector<QString> rewritten(m_texts.size());
    bool changed = false;
    for (int index = 0; index < m_texts.size(); ++index) {
        const StyleText& text = m_texts[index];
        const bool firstOfTag = index == 0 || m_texts[index - 1].tag != text.tag;
        if (text.blockName.isEmpty() || !firstOfTag)
            continue;
        const QStringView original = textOf(text);
        QString style = original.toString();
        rewrite(text.blockName, style);
        if (QStringView(style) != original) {
            rewritten[index] = style;
            changed = true;
        }
    }
    if (changed)
        replaceTexts(rewritten, false);
}

void KVStyleAttributes::rewriteTexts(QLatin1String needle, const Rewrite& rewrite)
{
    if (!readTexts(needle, EmptyStyles::Kept))
        return;
    QVector<QString> rewritten(m_texts.size());
    bool changed = false;
    for (int index = 0; index < m_texts.size(); ++index) {
        const QStringView original = textOf(m_texts[index]);
        if (!holds(original, needle))
            continue;
        QString style = original.toString();
        rewrite(style);
        if (QStringView(style) != original) {
            rewritten[index] = style;
            changed = true;
        }
    }
    if (changed)
        replaceTexts(rewritten, false);
}

// The runs of all texts are rewritten as one text, as the rewrites were
// made for whole sides: one search for each of their texts, not one for
// each style. No rewrite reads or writes across the separator.
void KVStyleAttributes::rewriteDeclarations(QLatin1String needle, const Rewrite& rewrite, EmptyStyles empty)
{
    if (!readTexts(needle, empty))
        return;
    QVector<Part> parts;
    QVector<int> firstParts;
    for (const StyleText& text : m_texts) {
        firstParts << parts.size();
        if (holds(textOf(text), needle))
            addParts(text, parts);
    }
    firstParts << parts.size();
    if (parts.isEmpty() && empty == EmptyStyles::Kept)
        return;
    QString runs;
    runs.reserve(m_html.size());
    for (const Part& part : parts) {
        if (!part.isName)
            runs.append(m_html.constData() + part.start, part.end - part.start).append(RunSeparator);
    }
    rewrite(runs);

    QVector<QString> rewritten(m_texts.size());
    bool changed = false;
    int runStart = 0;
    for (int index = 0; index < m_texts.size(); ++index) {
        if (firstParts[index] == firstParts[index + 1]) {
            if (empty == EmptyStyles::Removed && isEmptyStyle(textOf(m_texts[index]))) {
                rewritten[index] = QLatin1String("");
                changed = true;
            }
            continue;
        }
        // Most texts are one run, most of them unchanged: compared where it stands.
        QString style;
        QStringView now;
        for (int part = firstParts[index]; part < firstParts[index + 1]; ++part) {
            QStringView piece = QStringView(m_html).mid(parts[part].start, parts[part].end - parts[part].start);
            if (!parts[part].isName) {
                const int runEnd = runs.indexOf(RunSeparator.at(0), runStart);
                Q_ASSERT(runEnd != -1);
                piece = QStringView(runs).mid(runStart, runEnd - runStart);
                runStart = runEnd + RunSeparator.size();
            }
            if (firstParts[index + 1] - firstParts[index] == 1) {
                now = piece;
                break;
            }
            style.append(piece.data(), int(piece.size()));
            now = style;
        }
        if (now != textOf(m_texts[index]) || (empty == EmptyStyles::Removed && isEmptyStyle(now))) {
            rewritten[index] = now.isEmpty() ? QStringLiteral("") : now.toString();
            changed = true;
        }
    }
    if (changed)
        replaceTexts(rewritten, empty == EmptyStyles::Removed);
}

// The side is written anew once, and the places of its texts with it.
void KVStyleAttributes::replaceTexts(const QVector<QString>& texts, bool removeEmpty, const QVector<bool>& removed)
{
    QString html;
    html.reserve(m_html.size());
    QVector<StyleText> kept;
    kept.reserve(m_texts.size());
    int copied = 0;
    for (int index = 0; index < m_texts.size(); ++index) {
        const StyleText& text = m_texts[index];
        const QString& style = texts[index];
        if (style.isNull() && (removed.isEmpty() || !removed[index])) {
            html.append(m_html.constData() + copied, text.textEnd - copied);
            kept << StyleText{text.nameStart + html.size() - text.textEnd, text.textStart + html.size() - text.textEnd,
                              html.size(), text.quote, text.tag, text.blockName};
        } else if ((!removed.isEmpty() && removed[index]) || (removeEmpty && isEmptyStyle(style))) {
            html.append(m_html.constData() + copied, text.nameStart - copied);
            // The attribute's quote goes with it.
            copied = text.textEnd + 1;
            continue;
        } else {
            html.append(m_html.constData() + copied, text.textStart - copied);
            const int nameStart = text.nameStart + html.size() - text.textStart;
            const int textStart = html.size();
            html += style;
            kept << StyleText{nameStart, textStart, html.size(), text.quote, text.tag, text.blockName};
        }
        copied = text.textEnd;
    }
    html.append(m_html.constData() + copied, m_html.size() - copied);
    m_html = html;
    m_texts = kept;
}

// Read as the HTML parser reads a tag: names up to a blank, "/", ">" or
// "=", values in either quote or bare.
int KVStyleAttributes::readTag(int position, int tag)
{
    static const QLatin1String StyleName("style");
    const QString& html = m_html;
    int at = nameEnd(html, position);
    const QLatin1String blockName = blockNameAt(html, position, at);
    for (;;) {
        while (at < html.size() && (isHtmlSpace(html[at].unicode()) || html[at] == QLatin1Char('/')))
            ++at;
        if (at >= html.size())
            return -1;
        if (html[at] == QLatin1Char('>'))
            return at + 1;
        const int nameStart = at;
        // A name may start with "=", which no other character ends.
        at = nameEnd(html, at + 1);
        const int nameLength = at - nameStart;
        at = spaceEnd(html, at);
        if (at >= html.size() || html[at] != QLatin1Char('='))
            continue;
        at = spaceEnd(html, at + 1);
        if (at >= html.size())
            return -1;
        const bool isStyle = nameLength == StyleName.size()
                          && html.midRef(nameStart, nameLength).compare(StyleName, Qt::CaseInsensitive) == 0;
        const QChar quote = html[at];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\'')) {
            const int valueStart = at;
            while (at < html.size() && !isHtmlSpace(html[at].unicode()) && html[at] != QLatin1Char('>'))
                ++at;
            if (isStyle && at > valueStart)
                m_texts << StyleText{nameStart, valueStart, at, QChar(), tag, blockName};
            continue;
        }
        const int textEnd = html.indexOf(quote, at + 1);
        if (textEnd == -1)
            return -1;
        if (isStyle)
            m_texts << StyleText{nameStart, at + 1, textEnd, quote, tag, blockName};
        at = textEnd + 1;
    }
}

QLatin1String KVStyleAttributes::blockNameAt(const QString& html, int position, int end)
{
    static const QLatin1String Names[] = {QLatin1String("p"), QLatin1String("ol"), QLatin1String("li"),
                                          QLatin1String("ul")};
    for (const QLatin1String name : Names) {
        if (end - position == name.size() && KVTextSearch::standsAt(html, position, name))
            return name;
    }
    return QLatin1String();
}

// The runs and names in turn; a text with none but one run. A name that
// does not close ends with the text, at the attribute's quote.
void KVStyleAttributes::addParts(const StyleText& text, QVector<Part>& parts) const
{
    int runStart = text.textStart;
    for (int at = nextPossibleName(m_html, runStart, text.textEnd); at != -1;
         at = nextPossibleName(m_html, at + 1, text.textEnd)) {
        const int end = KVCssFontFamily::quotedNameEnd(m_html, at, m_quoting);
        if (end == -1)
            continue;
        parts << Part{runStart, at, false} << Part{at, qMin(end, text.textEnd), true};
        runStart = qMin(end, text.textEnd);
        at = runStart - 1;
    }
    parts << Part{runStart, text.textEnd, false};
}

QStringView KVStyleAttributes::textOf(const StyleText& text) const
{
    return QStringView(m_html).mid(text.textStart, text.textEnd - text.textStart);
}

// What "style=\" ?;?\"" matches.
bool KVStyleAttributes::isEmptyStyle(QStringView style)
{
    return style.isEmpty() || style == QLatin1String(" ") || style == QLatin1String(";")
        || style == QLatin1String(" ;");
}
