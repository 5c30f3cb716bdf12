#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QPair>
#include <QVector>

// Reads a long JSON array on all cores: a scan of its brackets and strings
// finds the commas between its elements, and runs of elements of about a
// piece's bytes are parsed side by side by Qt's parser. A body that is not
// one array, or whose pieces do not all read, gives nothing: its reader
// parses it whole, so that it fails with the whole parser's error.
class KVJsonArrayPieces
{
public:
    static const int DefaultPieceBytes = 1024 * 1024;

    // The elements of json in their order, or false when it is shorter than
    // two pieces or does not read piece by piece.
    static bool parse(const QByteArray& json, QJsonArray& elements, int pieceBytes = DefaultPieceBytes);

    // Begin and end offsets of the runs of whole elements between the outer
    // brackets, each run ending at the first comma after pieceBytes; empty
    // when json is not one array of well-nested elements.
    static QVector<QPair<int, int>> runs(const QByteArray& json, int pieceBytes);
};
