#include "KVCssFontFamily.h"

#include <algorithm>

#include <QStringList>

#include "KVTextSearch.h"
#include "KVTextSplice.h"

namespace {

const QLatin1String Property("font-family:");

bool isNameStart(QChar character)
{
    const ushort code = character.unicode();
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') || code == '_' || code >= 0x80;
}

bool isNameCharacter(QChar character)
{
    const ushort code = character.unicode();
    return isNameStart(character) || (code >= '0' && code <= '9') || code == '-';
}

bool isIdentifier(const QStringRef& word)
{
    const int start = word.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (start >= word.size() || !isNameStart(word.at(start)))
        return false;
    for (int index = start + 1; index < word.size(); ++index) {
        if (!isNameCharacter(word.at(index)))
            return false;
    }
    return true;
}

// The rich-text reader's scanner takes no character from U+0080 to U+00FF
// in an identifier, and drops the declaration list that holds one bare
// ("Übung Sans"); from U+0100 on it takes them.
bool isReadBareByRichText(const QStringRef& name)
{
    return std::none_of(name.begin(), name.end(), [](QChar character) {
        return character.unicode() >= 0x80 && character.unicode() <= 0xff;
    });
}

bool isLineBreak(QChar character)
{
    return character == QLatin1Char('\n') || character == QLatin1Char('\r') || character == QLatin1Char('\f');
}

// White space as CSS reads it; a no-break space is part of a name.
bool isCssBlank(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t') || isLineBreak(character);
}

// Blanks between the words of a bare name count as one, as CSS reads them.
QString cssSimplified(const QString& name)
{
    QString simplified;
    for (const QChar character : name) {
        if (!isCssBlank(character))
            simplified += character;
        else if (!simplified.isEmpty() && !simplified.endsWith(QLatin1Char(' ')))
            simplified += QLatin1Char(' ');
    }
    if (simplified.endsWith(QLatin1Char(' ')))
        simplified.chop(1);
    return simplified;
}

bool isHexDigit(QChar character)
{
    const ushort code = character.unicode();
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'f') || (code >= 'A' && code <= 'F');
}

QChar decodedReference(const QStringRef& name)
{
    if (name == QLatin1String("quot"))
        return QLatin1Char('"');
    if (name == QLatin1String("amp"))
        return QLatin1Char('&');
    if (name == QLatin1String("lt"))
        return QLatin1Char('<');
    if (name == QLatin1String("gt"))
        return QLatin1Char('>');
    if (name == QLatin1String("apos"))
        return QLatin1Char('\'');
    // The web page writes a no-break space in a name this way.
    if (name == QLatin1String("nbsp"))
        return QChar(QChar::Nbsp);
    if (!name.startsWith(QLatin1Char('#')))
        return QChar();
    bool number = false;
    const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&number, 16)
                                                                               : name.mid(1).toUInt(&number, 10);
    return number && code > 0 && code <= 0xffff ? QChar(code) : QChar();
}

}

// Code escapes take all six digits: the rich-text reader keeps a blank that
// ends a shorter one, and reads a hex digit after an escaped backslash as
// the start of a code. A line break it reads back only escaped by a
// backslash, not as a code.
QString KVCssFontFamily::quoted(const QString& family)
{
    QString css;
    for (int index = 0; index < family.size(); ++index) {
        const QChar character = family.at(index);
        const bool afterBackslash = index > 0 && family.at(index - 1) == QLatin1Char('\\');
        if (character == QLatin1Char('\\') || character == QLatin1Char('\'') || isLineBreak(character))
            css += QLatin1Char('\\') + QString(character);
        else if (character.unicode() < 0x20 || character.unicode() == 0x7f || (afterBackslash && isHexDigit(character)))
            css += QStringLiteral("\\%1").arg(character.unicode(), 6, 16, QLatin1Char('0'));
        else
            css += character;
    }
    return QLatin1Char('\'') + css.toHtmlEscaped() + QLatin1Char('\'');
}

bool KVCssFontFamily::isPlainIdentifierRun(const QString& family)
{
    if (family.isEmpty())
        return false;
    // Word by word in place: a list of the words costs more than reading them.
    int wordStart = 0;
    for (int at = 0; at <= family.size(); ++at) {
        if (at < family.size() && family.at(at) != QLatin1Char(' '))
            continue;
        if (!isIdentifier(family.midRef(wordStart, at - wordStart)))
            return false;
        wordStart = at + 1;
    }
    return true;
}

int KVCssFontFamily::quotedNameEnd(const QString& style, int position, Quoting quoting)
{
    const int end = readQuotedName(style, position, quoting, nullptr);
    if (end >= 0)
        return end;
    int length = 0;
    const QChar delimiter = position < style.size() ? decodedCharacterAt(style, position, length) : QChar();
    return delimiter == QLatin1Char('\'') || delimiter == QLatin1Char('"') ? style.size() : -1;
}

void KVCssFontFamily::unquotePlainNames(QString& text, Scope scope, Quoting quoting)
{
    rewrite(text, {true, scope, quoting});
}

void KVCssFontFamily::quoteBareNames(QString& text, Scope scope)
{
    rewrite(text, {false, scope, Quoting::Css});
}

// Each search goes on after the value it read: the text of a name or of a
// bare value is no declaration, and a replacement is never searched again.
void KVCssFontFamily::rewrite(QString& text, const Rewrite& how)
{
    KVTextSplice spliced(text);
    int from = 0;
    for (int found = KVTextSearch::indexOf(text, Property, 0); found != -1;
         found = KVTextSearch::indexOf(text, Property, 0, from)) {
        const int start = found + Property.size();
        QString family;
        const int end = readQuotedName(text, start, how.quoting, &family);
        // For the local form a list after a quoted name is read name by
        // name: one name the rich-text reader refuses voids the list.
        if (end >= 0 && (how.unquotePlain || !isFollowedByComma(text, end))) {
            from = end;
            const QString name = how.unquotePlain ? rewrittenQuotedName(family, how.quoting) : QString();
            if (!name.isNull())
                spliced.replace(start, end - start, name);
            continue;
        }
        from = start;
        if (how.scope == Scope::AnyText && !isInsideStyleAttribute(text, found))
            continue;
        QString value;
        from = quotedNamesOfList(text, start, !how.unquotePlain, value);
        if (!value.isNull())
            spliced.replace(start, from - start, value);
    }
    spliced.finish(text);
}

QString KVCssFontFamily::rewrittenQuotedName(const QString& family, Quoting quoting)
{
    const bool unescaped = std::any_of(family.begin(), family.end(), [](QChar character) {
        return character == QLatin1Char('\\') || isLineBreak(character);
    });
    if (quoting == Quoting::RichTextWriter && unescaped)
        return quoted(family);
    return isPlainIdentifierRun(family) ? family : QString();
}

// Character references first, as the HTML parser reads the attribute, then
// the CSS string with its escapes. A bare double quote ends the attribute
// before the string.
int KVCssFontFamily::readQuotedName(const QString& html, int position, Quoting quoting, QString* family)
{
    if (position >= html.size())
        return -1;
    int length = 0;
    const QChar delimiter = decodedCharacterAt(html, position, length);
    if ((delimiter != QLatin1Char('\'') && delimiter != QLatin1Char('"')) || html.at(position) == QLatin1Char('"'))
        return -1;
    if (family)
        family->clear();
    for (int at = position + length; at < html.size();) {
        if (html.at(at) == QLatin1Char('"'))
            return -1;
        QChar character = decodedCharacterAt(html, at, length);
        at += length;
        if (character == delimiter)
            return at;
        if (character == QLatin1Char('\\') && quoting == Quoting::Css && at < html.size()) {
            int digits = 0;
            while (digits < 6 && at + digits < html.size() && isHexDigit(html.at(at + digits)))
                ++digits;
            if (digits > 0) {
                const uint code = html.midRef(at, digits).toUInt(nullptr, 16);
                character = code > 0 && code <= 0xffff ? QChar(code) : QChar(QChar::ReplacementCharacter);
                at += digits;
                if (at < html.size() && html.at(at).isSpace())
                    ++at;
            } else {
                character = decodedCharacterAt(html, at, length);
                at += length;
            }
        }
        if (family)
            *family += character;
    }
    return -1;
}

QChar KVCssFontFamily::decodedCharacterAt(const QString& html, int position, int& length)
{
    length = 1;
    if (html.at(position) != QLatin1Char('&'))
        return html.at(position);
    const int end = html.indexOf(QLatin1Char(';'), position + 1);
    if (end < 0 || end - position > 10)
        return html.at(position);
    const QChar decoded = decodedReference(html.midRef(position + 1, end - position - 1));
    if (decoded.isNull())
        return html.at(position);
    length = end + 1 - position;
    return decoded;
}

// Inside the value of a style attribute written in double quotes.
bool KVCssFontFamily::isInsideStyleAttribute(const QString& html, int position)
{
    static const QString Attribute = QStringLiteral("style=\"");
    const int quote = html.lastIndexOf(QLatin1Char('"'), position);
    return quote >= Attribute.size() - 1 && html.midRef(quote + 1 - Attribute.size(), Attribute.size()) == Attribute;
}

bool KVCssFontFamily::isFollowedByComma(const QString& html, int position)
{
    while (position < html.size() && isCssBlank(html.at(position)))
        ++position;
    return position < html.size() && html.at(position) == QLatin1Char(',');
}

// Where the bare name from position ends: at a comma or the value's end.
// -1 for a name that holds what is left as it stands: a quote, an escape,
// a priority or a reference that is not decoded here.
int KVCssFontFamily::bareNameEnd(const QString& html, int position, QString& family)
{
    family.clear();
    for (int at = position; at < html.size();) {
        const QChar character = html.at(at);
        const ushort code = character.unicode();
        if (code == ',' || code == ';' || code == '"' || code == '<' || code == '>' || code == '}')
            return at;
        if (code == '\'' || code == '\\' || code == '!')
            return -1;
        int length = 0;
        const QChar decoded = decodedCharacterAt(html, at, length);
        if (code == '&' && length == 1)
            return -1;
        family += decoded;
        at += length;
    }
    return html.size();
}

// Reads the value from position as a list of quoted and bare names, and
// gives in value the list with each bare name that needs them in quotes,
// for the rich-text reader also each it does not read bare; value stays
// null where nothing changes or the list is left as it stands. Returns
// where the search goes on.
int KVCssFontFamily::quotedNamesOfList(const QString& html, int position, bool forRichText, QString& value)
{
    value = QString();
    QString rewritten;
    bool changed = false;
    int at = position;
    for (;;) {
        const int nameStart = at;
        while (at < html.size() && isCssBlank(html.at(at)))
            ++at;
        const int quotedEnd = readQuotedName(html, at, Quoting::Css, nullptr);
        QString family;
        const int end = quotedEnd >= 0 ? quotedEnd : bareNameEnd(html, at, family);
        if (end < 0)
            return at;
        if (quotedEnd >= 0) {
            rewritten += html.midRef(nameStart, end - nameStart);
        } else {
            const QString name = cssSimplified(family);
            if (name.isEmpty())
                return end;
            int last = end;
            while (last > at && isCssBlank(html.at(last - 1)))
                --last;
            const bool staysBare = isPlainIdentifierRun(name) && (!forRichText || isReadBareByRichText(QStringRef(&name)));
            rewritten += html.midRef(nameStart, at - nameStart);
            if (staysBare)
                rewritten += html.midRef(at, last - at);
            else
                rewritten += quoted(name);
            rewritten += html.midRef(last, end - last);
            changed = changed || !staysBare;
        }
        at = end;
        if (quotedEnd >= 0) {
            const int blanksStart = at;
            while (at < html.size() && isCssBlank(html.at(at)))
                ++at;
            rewritten += html.midRef(blanksStart, at - blanksStart);
        }
        if (at >= html.size() || html.at(at) != QLatin1Char(','))
            break;
        rewritten += QLatin1Char(',');
        ++at;
    }
    const ushort next = at < html.size() ? html.at(at).unicode() : ';';
    if (changed && (next == ';' || next == '"' || next == '<' || next == '>' || next == '}'))
        value = rewritten;
    return at;
}
