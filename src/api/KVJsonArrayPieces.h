#pragma once

#include <QByteArray>
#include <QVector>

class QJsonArray;

// A body that is one JSON array, cut between its elements into pieces of
// about PieceBytes, each parsed on its own: a list of a million records never
// stands whole as one parsed document beside the records read from it. Only
// the bytes between the elements are looked at here, the elements themselves
// are checked by the parse of their piece; a body of another shape is to be
// read whole.
class KVJsonArrayPieces
{
public:
    static const int PieceBytes = 256 * 1024;

    explicit KVJsonArrayPieces(const QByteArray& json);

    // False for a body that is no array with elements, has bytes after it or ends early.
    bool hasPieces() const;
    int elementCount() const;
    int pieceCount() const;
    // The elements of one piece; false when the piece does not parse.
    bool read(int piece, QJsonArray& elements) const;

private:
    struct Piece
    {
        int begin;
        int end;
        int elements;
    };

    void cut();
    int skipBlanks(int at) const;
    int skipValue(int at) const;
    int skipString(int at) const;

    const QByteArray m_json;
    QVector<Piece> m_pieces;
    int m_elementCount = 0;
};
