#include "KVPlainText.h"

#include <QStringList>
#include <QTextDocumentFragment>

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

// Text the document would keep character for character: no entity, no
// white space but single blanks between other characters.
bool isLiteralText(const QStringRef& text)
{
    if (text.isEmpty() || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' ')))
        return false;
    QChar previous;
    for (const QChar character : text) {
        const QChar::Category category = character.category();
        if (character == QLatin1Char('&') || character == QLatin1Char('>')
            || (character.isSpace() && character != QLatin1Char(' ')) || category == QChar::Other_Control
            || category == QChar::Other_Format || category == QChar::Other_NotAssigned
            || category == QChar::Other_PrivateUse || (character == QLatin1Char(' ') && previous == QLatin1Char(' ')))
            return false;
        previous = character;
    }
    return true;
}

// The plain text of the simple card HTML that most sides are, without a
// document: paragraphs (or none), line breaks, the usual inline tags and
// literal text. False for anything else, which the document then reads.
bool simpleHtmlText(const QString& html, QString& text)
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
            if (!isLiteralText(run))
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
        if (tag == QLatin1String("p")) {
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
        } else if (!isInlineTag(tag)) {
            return false;
        }
    }
    return block == Outside && !lastWasBreak && !(anyParagraph && textOutside);
}

}

namespace {

// True when the body's text holds a letter or digit, which the plain text
// keeps. Markup whose text the plain text drops makes the scan give up.
bool surelyHasText(const QString& html)
{
    int start = html.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
    if (start >= 0) {
        start = html.indexOf(QLatin1Char('>'), start);
        if (start < 0)
            return false;
    }
    start = qMax(start, 0);
    static const char* const droppedText[] = {"<!--", "<style", "<script", "<title", "<head", "<template", "<noscript"};
    for (const char* marker : droppedText) {
        if (html.indexOf(QLatin1String(marker), start, Qt::CaseInsensitive) >= 0)
            return false;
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
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

QString KVPlainText::oneLine(const QString& text, int maximumLength)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(maximumLength);
}
