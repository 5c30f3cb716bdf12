#include "KVJsonArrayPieces.h"

#include <cstring>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent/QtConcurrentMap>

namespace {

// As deep as Qt's parser nests.
const int MaxDepth = 1024;

bool isBlank(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

int skipBlanks(const QByteArray& json, int index)
{
    while (index < json.size() && isBlank(json.at(index)))
        ++index;
    return index;
}

// The index of the quote that ends the string whose opening quote is at
// index, or -1. Card sides make up most of a list, so the quotes are found
// by memchr; a quote after an odd number of backslashes is escaped.
int endOfString(const QByteArray& json, int index)
{
    const char* const begin = json.constData();
    const char* const end = begin + json.size();
    for (const char* quote = begin + index + 1; quote < end; ++quote) {
        quote = static_cast<const char*>(std::memchr(quote, '"', size_t(end - quote)));
        if (!quote)
            return -1;
        const char* backslash = quote;
        while (backslash > begin + index + 1 && backslash[-1] == '\\')
            --backslash;
        if ((quote - backslash) % 2 == 0)
            return int(quote - begin);
    }
    return -1;
}

bool isBlankRun(const QByteArray& json, int begin, int end)
{
    return skipBlanks(json, begin) >= end;
}

struct KVPieceReading
{
    QPair<int, int> run;
    QJsonArray elements;
    bool ok = false;
};

void readPiece(const QByteArray& json, KVPieceReading& reading)
{
    const int begin = reading.run.first;
    const int end = reading.run.second;
    // An empty run stands between two commas or after the last one, which the whole parser refuses.
    if (isBlankRun(json, begin, end))
        return;
    QByteArray piece;
    piece.reserve(end - begin + 2);
    piece.append('[').append(json.constData() + begin, end - begin).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(piece, &error);
    reading.ok = error.error == QJsonParseError::NoError && document.isArray();
    if (reading.ok)
        reading.elements = document.array();
}

}

QVector<QPair<int, int>> KVJsonArrayPieces::runs(const QByteArray& json, int pieceBytes)
{
    QVector<QPair<int, int>> found;
    int index = skipBlanks(json, 0);
    if (index >= json.size() || json.at(index) != '[')
        return found;
    QByteArray openers("[");
    int runBegin = index + 1;
    for (++index; index < json.size(); ++index) {
        const char character = json.at(index);
        if (character == '"') {
            index = endOfString(json, index);
            if (index < 0)
                return {};
        } else if (character == '[' || character == '{') {
            if (openers.size() >= MaxDepth)
                return {};
            openers.append(character);
        } else if (character == ']' || character == '}') {
            if (openers.back() != (character == ']' ? '[' : '{'))
                return {};
            openers.chop(1);
            if (openers.isEmpty())
                break;
        } else if (character == ',' && openers.size() == 1 && index - runBegin >= pieceBytes) {
            found.append({runBegin, index});
            runBegin = index + 1;
        }
    }
    if (!openers.isEmpty() || skipBlanks(json, index + 1) != json.size())
        return {};
    // An empty array has no run at all; one run may not be empty beside others.
    if (found.isEmpty() && isBlankRun(json, runBegin, index))
        return found;
    found.append({runBegin, index});
    return found;
}

bool KVJsonArrayPieces::parse(const QByteArray& json, QJsonArray& elements, int pieceBytes)
{
    if (json.size() < 2 * pieceBytes)
        return false;
    const QVector<QPair<int, int>> found = runs(json, pieceBytes);
    if (found.size() < 2)
        return false;
    QVector<KVPieceReading> readings;
    readings.reserve(found.size());
    for (const QPair<int, int>& run : found)
        readings.append({run, {}, false});
    QtConcurrent::blockingMap(readings, [&json](KVPieceReading& reading) { readPiece(json, reading); });
    QJsonArray joined;
    for (const KVPieceReading& reading : readings) {
        if (!reading.ok)
            return false;
        for (const QJsonValue& element : reading.elements)
            joined.append(element);
    }
    elements = joined;
    return true;
}
