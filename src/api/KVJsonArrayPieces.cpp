#include "KVJsonArrayPieces.h"

#include <cstring>

#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Deeper than the JSON parser goes: its own error is the one to give.
const int DeepestNesting = 1024;

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

} // namespace

KVJsonArrayPieces::KVJsonArrayPieces(const QByteArray& json, int pieceBytes)
    : m_json(json)
    , m_pieceBytes(pieceBytes)
{
    cut();
    m_parses.resize(m_pieces.size());
}

KVJsonArrayPieces::~KVJsonArrayPieces()
{
    for (QFuture<Parsed>& parse : m_parses)
        parse.waitForFinished();
}

bool KVJsonArrayPieces::hasPieces() const
{
    return !m_pieces.isEmpty();
}

int KVJsonArrayPieces::elementCount() const
{
    return m_elementCount;
}

int KVJsonArrayPieces::pieceCount() const
{
    return m_pieces.size();
}

bool KVJsonArrayPieces::read(int piece, QJsonArray& elements)
{
    startParses(piece);
    const Parsed parsed = m_parses.at(piece).result();
    m_parses[piece] = QFuture<Parsed>();
    if (parsed.ok)
        elements = parsed.elements;
    return parsed.ok;
}

void KVJsonArrayPieces::startParses(int from)
{
    const int end = qMin(from + PiecesAhead, m_pieces.size());
    for (; m_started < end; ++m_started)
        m_parses[m_started] = QtConcurrent::run(&KVJsonArrayPieces::parse, m_json, m_pieces.at(m_started));
}

// The piece's bytes between brackets of their own; a piece that holds more
// or fewer elements than were counted is no piece of a sound array.
KVJsonArrayPieces::Parsed KVJsonArrayPieces::parse(const QByteArray& json, const Piece& piece)
{
    QByteArray text;
    text.reserve(piece.end - piece.begin + 2);
    text.append('[');
    text.append(json.constData() + piece.begin, piece.end - piece.begin);
    text.append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Parsed parsed;
    parsed.elements = document.array();
    parsed.ok = error.error == QJsonParseError::NoError && parsed.elements.size() == piece.elements;
    return parsed;
}

void KVJsonArrayPieces::cut()
{
    const int size = m_json.size();
    int at = skipBlanks(0);
    if (at == size || m_json.at(at) != '[')
        return;
    Piece piece{at + 1, at + 1, 0};
    QVector<Piece> pieces;
    at = skipBlanks(at + 1);
    int elements = 0;
    while (at < size) {
        const int end = skipValue(at);
        if (end <= at)
            return;
        ++piece.elements;
        ++elements;
        at = skipBlanks(end);
        if (at == size || (m_json.at(at) != ',' && m_json.at(at) != ']'))
            return;
        if (m_json.at(at) == ']') {
            if (skipBlanks(at + 1) != size)
                return;
            piece.end = at;
            pieces.append(piece);
            m_pieces = pieces;
            m_elementCount = elements;
            return;
        }
        if (at - piece.begin >= m_pieceBytes) {
            piece.end = at;
            pieces.append(piece);
            piece = Piece{at + 1, at + 1, 0};
        }
        at = skipBlanks(at + 1);
    }
}

int KVJsonArrayPieces::skipBlanks(int at) const
{
    const int size = m_json.size();
    while (at < size && isBlank(m_json.at(at)))
        ++at;
    return at;
}

// Past one element: a string, an object or array with its closing bracket,
// or a word or number up to the next separator. -1 when it does not end.
int KVJsonArrayPieces::skipValue(int at) const
{
    const char* data = m_json.constData();
    const int size = m_json.size();
    QVarLengthArray<char, 64> closers;
    while (at < size) {
        const char byte = data[at];
        if (byte == '"') {
            at = skipString(at);
            if (at < 0)
                return -1;
        } else if (byte == '{' || byte == '[') {
            if (closers.size() == DeepestNesting)
                return -1;
            closers.append(byte == '{' ? '}' : ']');
            ++at;
            continue;
        } else if (byte == '}' || byte == ']') {
            if (closers.isEmpty())
                return at;
            if (closers.last() != byte)
                return -1;
            closers.removeLast();
            ++at;
        } else if (closers.isEmpty() && (byte == ',' || isBlank(byte))) {
            return at;
        } else {
            ++at;
            continue;
        }
        if (closers.isEmpty())
            return at;
    }
    return closers.isEmpty() ? at : -1;
}

// Past the closing quote of the string that starts at at; a quote after an
// odd run of backslashes is part of the string. -1 when it does not end.
int KVJsonArrayPieces::skipString(int at) const
{
    const char* data = m_json.constData();
    const int size = m_json.size();
    int from = at + 1;
    while (from < size) {
        const auto* found = static_cast<const char*>(std::memchr(data + from, '"', size_t(size - from)));
        if (!found)
            return -1;
        const int quote = int(found - data);
        int backslashes = 0;
        while (quote - backslashes - 1 > at && data[quote - backslashes - 1] == '\\')
            ++backslashes;
        if (backslashes % 2 == 0)
            return quote + 1;
        from = quote + 1;
    }
    return -1;
}
