#pragma once

class QTextDocument;
class QTextCharFormat;

// What text from other programs may leave in a card once it is pasted or
// dropped: links only with the schemes the link dialog offers, and pictures
// only as the editor's own objects. Anything else would travel in card HTML
// (to the server, into shared lessons) and reach other users.
class KVPastedContentCleaner
{
public:
    // Cleans the characters in [start, end) of the document; returns the new end.
    static int cleanCharacters(QTextDocument* document, int start, int end);
    // Tables and frames exist only once the edit block that inserted them is
    // closed: this part joins that block, so that one undo takes back the paste.
    static void cleanFrames(QTextDocument* document, int start, int end);
    // The format without link: no anchor, target, link colour or underline.
    static QTextCharFormat withoutLink(const QTextCharFormat& format);
};
