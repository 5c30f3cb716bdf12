#pragma once

#include <QString>

// Plain-text forms of card HTML for lists and table cells.
class KVPlainText
{
public:
    static QString fromHtml(const QString& html);
    // fromHtml(html) for the HTML that the CSV import writes around text:
    // text itself wherever the document reads it back unchanged.
    static QString fromPlainFragment(const QString& text, const QString& html);
    // Whether fromHtml(html) is empty, without building a document where a
    // letter or digit in the body's text shows it is not.
    static bool isEmpty(const QString& html);
    // One line: every line feed becomes a blank, then cut to maximumLength.
    static QString oneLine(const QString& text, int maximumLength);
    static constexpr int ShortTextLength = 150;
};
