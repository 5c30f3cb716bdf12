#include "KVStyleAttributes.h"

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
    for (int at = m_html.indexOf(QLatin1Char('<')); at != -1; at = m_html.indexOf(QLatin1Char('<'), at)) {
        ++at;
        if (at < m_html.size() && isAsciiLetter(m_html[at]))
            at = readTag(at);
        if (at == -1)
            break;
    }
    return true;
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
void KVStyleAttributes::replaceTexts(const QVector<QString>& texts, bool removeEmpty)
{
    QString html;
    html.reserve(m_html.size());
    QVector<StyleText> kept;
    kept.reserve(m_texts.size());
    int copied = 0;
    for (int index = 0; index < m_texts.size(); ++index) {
        const StyleText& text = m_texts[index];
        const QString& style = texts[index];
        if (style.isNull()) {
            html.append(m_html.constData() + copied, text.textEnd - copied);
            kept << StyleText{text.nameStart + html.size() - text.textEnd, text.textStart + html.size() - text.textEnd,
                              html.size()};
        } else if (removeEmpty && isEmptyStyle(style)) {
            html.append(m_html.constData() + copied, text.nameStart - copied);
            // The attribute's quote goes with it.
            copied = text.textEnd + 1;
            continue;
        } else {
            html.append(m_html.constData() + copied, text.textStart - copied);
            const int nameStart = text.nameStart + html.size() - text.textStart;
            const int textStart = html.size();
            html += style;
            kept << StyleText{nameStart, textStart, html.size()};
        }
        copied = text.textEnd;
    }
    html.append(m_html.constData() + copied, m_html.size() - copied);
    m_html = html;
    m_texts = kept;
}

// Read as the HTML parser reads a tag: names up to a blank, "/", ">" or
// "=", values in either quote or bare.
int KVStyleAttributes::readTag(int position)
{
    static const QLatin1String StyleName("style");
    const QString& html = m_html;
    int at = nameEnd(html, position);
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
        const QChar quote = html[at];
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\'')) {
            while (at < html.size() && !isHtmlSpace(html[at].unicode()) && html[at] != QLatin1Char('>'))
                ++at;
            continue;
        }
        const int textEnd = html.indexOf(quote, at + 1);
        if (textEnd == -1)
            return -1;
        if (quote == QLatin1Char('"') && nameLength == StyleName.size()
            && html.midRef(nameStart, nameLength).compare(StyleName, Qt::CaseInsensitive) == 0)
            m_texts << StyleText{nameStart, at + 1, textEnd};
        at = textEnd + 1;
    }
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
