/*
 * Writes values as JSON text at the end of a byte array that the caller owns. appendValue() picks
 * the form by the variant's type; lists come back to it for each element, one level deeper, and
 * types it has no case for are first converted to a QJsonValue. Strings are cleaned of control
 * characters, quoted, and then encoded character by character as escapes or UTF-8. No state is
 * kept between calls.
 */
#include "KVJsonText.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>

#include "KVJsonParser.h"

namespace {

const char HexDigits[] = "0123456789abcdef";

void appendUnicodeEscape(QByteArray& json, ushort code)
{
    json += "\\u";
    json += HexDigits[(code >> 12) & 0xf];
    json += HexDigits[(code >> 8) & 0xf];
    json += HexDigits[(code >> 4) & 0xf];
    json += HexDigits[code & 0xf];
}

void appendAscii(QByteArray& json, ushort code)
{
    switch (code) {
    case '"':
        json += "\\\"";
        return;
    case '\\':
        json += "\\\\";
        return;
    case '\b':
        json += "\\b";
        return;
    case '\f':
        json += "\\f";
        return;
    case '\n':
        json += "\\n";
        return;
    case '\r':
        json += "\\r";
        return;
    case '\t':
        json += "\\t";
        return;
    default:
        if (code < 0x20)
            appendUnicodeEscape(json, code);
        else
            json += char(code);
    }
}

// The lead byte tells the length and each further byte carries six bits: U+20AC gives 0xe0 | 2,
// 0x80 | 2 and 0x80 | 0x2c, so e2 82 ac. Code points below 0x80 must go to appendAscii() instead.
void appendUtf8(QByteArray& json, uint codePoint)
{
    if (codePoint < 0x800) {
        json += char(0xc0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        json += char(0xe0 | (codePoint >> 12));
        json += char(0x80 | ((codePoint >> 6) & 0x3f));
    } else {
        json += char(0xf0 | (codePoint >> 18));
        json += char(0x80 | ((codePoint >> 12) & 0x3f));
        json += char(0x80 | ((codePoint >> 6) & 0x3f));
    }
    json += char(0x80 | (codePoint & 0x3f));
}

void appendDouble(QByteArray& json, double number)
{
    // JSON has no form for infinity or NaN, so they become null. Other numbers get the fewest
    // digits that read back as the same double: 0.1 stays 0.1.
    if (qIsFinite(number))
        json += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    else
        json += "null";
}

} // namespace

void KVJsonText::appendString(QByteArray& json, const QString& text)
{
    // Cleaned on a copy and before escaping, so a line break is dropped, not written as \n.
    QString cleaned = text;
    KVJsonParser::eraseIllegalControlCharacters(cleaned);
    json += '"';
    appendEscaped(json, cleaned);
    json += '"';
}

// A lone surrogate has no UTF-8 form and goes as a \u escape.
void KVJsonText::appendEscaped(QByteArray& json, const QString& text)
{
    const QChar* character = text.constData();
    const QChar* const end = character + text.size();
    for (; character != end; ++character) {
        const ushort code = character->unicode();
        if (code < 0x80) {
            appendAscii(json, code);
        } else if (!QChar::isSurrogate(code)) {
            appendUtf8(json, code);
        } else if (QChar::isHighSurrogate(code) && character + 1 != end && (character + 1)->isLowSurrogate()) {
            // The pair d83d de00 becomes the one code point U+1F600 in four bytes; the extra step
            // skips its second half.
            appendUtf8(json, QChar::surrogateToUcs4(code, (character + 1)->unicode()));
            ++character;
        } else {
            appendUnicodeEscape(json, code);
        }
    }
}

void KVJsonText::appendValue(QByteArray& json, const QVariant& value, int indent)
{
    switch (value.userType()) {
    case QMetaType::QString:
        appendString(json, value.toString());
        return;
    case QMetaType::Bool:
        json += value.toBool() ? "true" : "false";
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        json += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::Float:
        appendDouble(json, double(value.toFloat()));
        return;
    case QMetaType::Double:
        appendDouble(json, value.toDouble());
        return;
    case QMetaType::QVariantList:
        appendList(json, value.toList(), indent);
        return;
    default:
        appendOtherValue(json, value, indent);
    }
}

void KVJsonText::appendList(QByteArray& json, const QVariantList& list, int indent)
{
    // Elements stand one level deeper than the closing bracket: at indent 0 they get 4 spaces. An
    // empty list is the two brackets with a line break between them.
    const QByteArray elementIndent(4 * (indent + 1), ' ');
    json += "[\n";
    for (int index = 0; index < list.size(); ++index) {
        json += elementIndent;
        appendValue(json, list.at(index), indent + 1);
        json += index + 1 < list.size() ? ",\n" : "\n";
    }
    json += QByteArray(4 * indent, ' ');
    json += ']';
}

// Types no record has today, written as QJsonValue would convert them.
void KVJsonText::appendOtherValue(QByteArray& json, const QVariant& value, int indent)
{
    // Only types that appendValue() has a case for go back to it, so the two cannot call each
    // other endlessly; objects become null.
    const QJsonValue converted = QJsonValue::fromVariant(value);
    switch (converted.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        appendValue(json, converted.toVariant(), indent);
        return;
    case QJsonValue::Array:
        appendList(json, converted.toArray().toVariantList(), indent);
        return;
    default:
        json += "null";
    }
}
