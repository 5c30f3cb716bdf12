#pragma once

#include <QList>
#include <QString>

// Reads the cloze gaps of card HTML: each gap is an image whose source is
// "input_" + UUID + one separator character + the answer text.
class KVClozeGapReader
{
public:
    struct Gap
    {
        QString uuid;
        // With its character references decoded.
        QString answer;
        // The tag from "<img" up to and including its ">".
        int begin;
        int end;
    };

    // The gaps in text order. A malformed tag ends the reading: error is then
    // 1 (no closing quote), 2 (an open style attribute) or 3 (no ">"), else 0.
    static QList<Gap> read(const QString& html, int* error = nullptr);
};
