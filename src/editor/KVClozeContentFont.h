#pragma once

#include <QFont>
#include <QString>

// A cloze card keeps only its document's body content, so the font that the
// body's style gives every other card travels on the content's paragraphs.
class KVClozeContentFont
{
public:
    // The font declarations (family and size) of the body tag of a whole
    // document; empty when it has none.
    static QString ofBody(const QString& html);
    // Every paragraph and list item of content with the declarations first
    // in its style, where its own declarations still win.
    static QString carriedOnParagraphs(const QString& content, const QString& declarations);
    // Content in a document whose body gives the font: what carries no font
    // of its own shows in it.
    static QString inDocumentOfFont(const QString& content, const QFont& font);
};
