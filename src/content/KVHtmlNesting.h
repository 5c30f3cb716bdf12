#pragma once

#include <QString>

// How deep the elements of card HTML nest, read as the HTML parser closes
// them. Qt's rich-text reader takes time that grows with the square of the
// depth, so what it reads is bounded: the elements below the deepest level
// allowed lose their tags and keep their text. The web page's parser nests
// no deeper than that either.
class KVHtmlNesting
{
public:
    static const int MaximumDepth;

    static int depth(const QString& html);
    // html with the tags of the elements nested deeper than MaximumDepth
    // left out, a blank for each that parts words; html itself where none is.
    static QString bounded(const QString& html);

private:
    // Reads html once; with bounded given, writes it there with those tags
    // left out. Returns the depth.
    static int read(const QString& html, QString* bounded);
};
