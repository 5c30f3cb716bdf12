#pragma once

#include <QByteArray>
#include <QFuture>
#include <QJsonArray>
#include <QVector>

// A body that is one JSON array, cut between its elements into pieces of
// about PieceBytes, each parsed on its own: a list of a million records never
// stands whole as one parsed document beside the records read from it. Only
// the bytes between the elements are looked at here, the elements themselves
// are checked by the parse of their piece; a body of another shape is to be
// read whole. While the caller reads the records of one piece, the next ones
// are parsed on the thread pool.
class KVJsonArrayPieces
{
public:
    static const int PieceBytes = 256 * 1024;
    static const int PiecesAhead = 4;

    explicit KVJsonArrayPieces(const QByteArray& json, int pieceBytes = PieceBytes);
    // Waits for the parses still running.
    ~KVJsonArrayPieces();
    KVJsonArrayPieces(const KVJsonArrayPieces&) = delete;
    KVJsonArrayPieces& operator=(const KVJsonArrayPieces&) = delete;

    // False for a body that is no array with elements, has bytes after it or ends early.
    bool hasPieces() const;
    int elementCount() const;
    int pieceCount() const;
    // The elements of one piece, the pieces read in turn; false when the piece does not parse.
    bool read(int piece, QJsonArray& elements);

private:
    struct Piece
    {
        int begin;
        int end;
        int elements;
    };
    struct Parsed
    {
        QJsonArray elements;
        bool ok = false;
    };

    static Parsed parse(const QByteArray& json, const Piece& piece);
    void startParses(int from);
    void cut();
    int skipBlanks(int at) const;
    int skipValue(int at) const;
    int skipString(int at) const;

    const QByteArray m_json;
    const int m_pieceBytes;
    QVector<Piece> m_pieces;
    QVector<QFuture<Parsed>> m_parses;
    int m_started = 0;
    int m_elementCount = 0;
};
