#include "KVClozeGapReader.h"

namespace {
const QString GapMarker = QStringLiteral("<img src=\"input_");
const int GapUuidLength = 36;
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
        int k = GapMarker.size();
        const QString uuid = html.mid(p + k, GapUuidLength);
        // The separator after the UUID is skipped whatever it is.
        k += GapUuidLength + 1;
        const int quote = html.indexOf(QLatin1Char('"'), p + k);
        if (quote < 0)
            return stop(1);
        const QString answer = html.mid(p + k, quote - (p + k));
        k += answer.size() + 1;
        const int tagEnd = html.indexOf(QLatin1Char('>'), p + k);
        if (tagEnd < 0)
            return stop(3);
        const int style = html.indexOf(QStringLiteral("style=\""), p + k);
        if (style >= 0 && style < tagEnd) {
            const int styleEnd = html.indexOf(QStringLiteral(";\""), p + k);
            if (styleEnd < 0 || styleEnd >= tagEnd)
                return stop(2);
        }
        gaps.append({uuid, answer, p, tagEnd + 1});
        p = html.indexOf(GapMarker, tagEnd);
    }
    return stop(0);
}
