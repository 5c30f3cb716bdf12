/*
 * Moves font family and size between a document's body tag and the paragraphs inside it by working
 * on the HTML text directly. One function reads the declarations from the body, one writes them
 * into paragraph and list item tags, and one wraps content in a new document with a given font.
 * The result of the first can be passed to the second as it is, since each declaration ends in a
 * semicolon.
 */
#include "KVClozeContentFont.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
const QLatin1String StyleStart("style=\"");

// Compares the trimmed text before the first colon, so " font-size:12pt" counts and
// "font-weight:400" does not.
bool isFontDeclaration(const QString& declaration)
{
    const QString property = declaration.section(QLatin1Char(':'), 0, 0).trimmed();
    return property == QLatin1String("font-family") || property == QLatin1String("font-size");
}
}

QString KVClozeContentFont::ofBody(const QString& html)
{
    const int bodyStart = html.indexOf(QLatin1String("<body"));
    const int bodyEnd = bodyStart < 0 ? -1 : html.indexOf(QLatin1Char('>'), bodyStart);
    const int styleStart = bodyEnd < 0 ? -1 : html.indexOf(StyleStart, bodyStart);
    // A style found behind the body tag's ">" belongs to some other element and must not be read.
    if (styleStart < 0 || styleStart > bodyEnd)
        return QString();
    const int valueStart = styleStart + StyleStart.size();
    const int valueEnd = html.indexOf(QLatin1Char('"'), valueStart);
    if (valueEnd < 0 || valueEnd > bodyEnd)
        return QString();
    QStringList kept;
    // From " font-family:'Arial'; font-size:12pt; font-weight:400;" this keeps
    // "font-family:'Arial';" and "font-size:12pt;". The empty piece after the last semicolon drops
    // out too.
    for (const QString& declaration : html.mid(valueStart, valueEnd - valueStart).split(QLatin1Char(';'))) {
        if (isFontDeclaration(declaration))
            kept.append(declaration.trimmed() + QLatin1Char(';'));
    }
    return kept.join(QLatin1Char(' '));
}

QString KVClozeContentFont::carriedOnParagraphs(const QString& content, const QString& declarations)
{
    if (declarations.isEmpty())
        return content;
    // The lookahead demands a blank or ">" after the name, so "<pre>" is not taken for a "<p>".
    static const QRegularExpression paragraphTag(QStringLiteral("<(p|li)(?=[\\s>])[^>]*>"));
    QString result;
    result.reserve(content.size() + 64);
    // Marks how far content has been copied into the result; each tag copies up to its insertion
    // point, and the rest follows after the loop.
    int copied = 0;
    QRegularExpressionMatchIterator tags = paragraphTag.globalMatch(content);
    while (tags.hasNext()) {
        const QRegularExpressionMatch tag = tags.next();
        const int nameEnd = tag.capturedEnd(1);
        const int style = content.indexOf(StyleStart, nameEnd);
        if (style >= 0 && style < tag.capturedEnd()) {
            const int valueStart = style + StyleStart.size();
            // With "font-size:12pt;", the tag <p style="color:red;"> becomes <p
            // style="font-size:12pt; color:red;">.
            result += content.midRef(copied, valueStart - copied) + declarations + QLatin1Char(' ');
            copied = valueStart;
        } else {
            result += content.midRef(copied, nameEnd - copied) + QStringLiteral(" style=\"%1\"").arg(declarations);
            copied = nameEnd;
        }
    }
    result += content.midRef(copied);
    return result;
}

QString KVClozeContentFont::inDocumentOfFont(const QString& content, const QFont& font)
{
    // A font set in pixels reports a point size of -1, so its pixel size is used instead.
    QString declarations = font.pointSizeF() > 0 ? QStringLiteral("font-size:%1pt;").arg(font.pointSizeF())
                                                 : QStringLiteral("font-size:%1px;").arg(font.pixelSize());
    if (!font.family().isEmpty())
        declarations.prepend(QStringLiteral("font-family:'%1'; ").arg(font.family().toHtmlEscaped()));
    return QStringLiteral("<html><body style=\"%1\">%2</body></html>").arg(declarations, content);
}
