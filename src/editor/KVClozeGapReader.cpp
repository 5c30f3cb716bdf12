/*
 * Scans card HTML from one gap image to the next and collects each gap's UUID, decoded answer and
 * position. The scan is plain text search that relies on the source being the tag's first
 * attribute, written exactly as the marker. It ends at the first malformed tag, and the gaps read
 * before it are still returned.
 */
#include "KVClozeGapReader.h"

#include <QRegularExpression>

namespace {
const QString GapMarker = QStringLiteral("<img src=\"input_");
const int GapUuidLength = 36;

// The answer stands in an attribute: written documents escape &, <, > and ".
QString decodedAttributeText(const QString& text)
{
    // One pass over the original text, so "&amp;lt;" becomes "&lt;" and is not decoded again to
    // "<". Other named references stay as written.
    static const QRegularExpression reference(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);"));
    QString decoded;
    int done = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        decoded += text.midRef(done, match.capturedStart() - done);
        const QString name = match.captured(1);
        if (name == QLatin1String("amp"))
            decoded += QLatin1Char('&');
        else if (name == QLatin1String("lt"))
            decoded += QLatin1Char('<');
        else if (name == QLatin1String("gt"))
            decoded += QLatin1Char('>');
        else if (name == QLatin1String("quot"))
            decoded += QLatin1Char('"');
        else if (name == QLatin1String("apos"))
            decoded += QLatin1Char('\'');
        else {
            // Both "#x41" and "#65" give "A"; the prefix of two or one characters is cut off
            // before the conversion.
            const uint code =
                name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(nullptr, 16) : name.mid(1).toUInt();
            decoded += QString::fromUcs4(&code, 1);
        }
        done = match.capturedEnd();
    }
    return decoded + text.midRef(done);
}
}

QList<KVClozeGapReader::Gap> KVClozeGapReader::read(const QString& html, int* error)
{
    QList<Gap> gaps;
    auto stop = [&gaps, error](int code) {
        if (error)
            *error = code;
        return gaps;
    };
    int p = html.indexOf(GapMarker);
    while (p >= 0) {
        // Offset from p to the next unread character: the marker takes 16, UUID and separator 37,
        // so the answer begins at p + 53.
        int k = GapMarker.size();
        const QString uuid = html.mid(p + k, GapUuidLength);
        // The separator after the UUID is skipped whatever it is.
        k += GapUuidLength + 1;
        const int quote = html.indexOf(QLatin1Char('"'), p + k);
        if (quote < 0)
            return stop(1);
        const QString answer = html.mid(p + k, quote - (p + k));
        // Advances by the length of the answer as written, not as decoded, to land just behind the
        // closing quote. The search for ">" starts there, so one inside the answer does not end
        // the tag.
        k += answer.size() + 1;
        const int tagEnd = html.indexOf(QLatin1Char('>'), p + k);
        if (tagEnd < 0)
            return stop(3);
        const int style = html.indexOf(QStringLiteral("style=\""), p + k);
        if (style >= 0 && style < tagEnd) {
            // The style has to close with a semicolon and a quote before the tag ends, otherwise
            // reading stops with 2.
            const int styleEnd = html.indexOf(QStringLiteral(";\""), p + k);
            if (styleEnd < 0 || styleEnd >= tagEnd)
                return stop(2);
        }
        // The end is exclusive: end - begin is the length of the whole tag.
        gaps.append({uuid, decodedAttributeText(answer), p, tagEnd + 1});
        p = html.indexOf(GapMarker, tagEnd);
    }
    return stop(0);
}
