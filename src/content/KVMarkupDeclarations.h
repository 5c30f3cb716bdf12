#pragma once

#include <QString>

// Markup declarations ("<!" and what follows) in HTML that a web page loads.
class KVMarkupDeclarations
{
public:
    // The HTML with every "<!" that opens no comment, document type or
    // character data written as the comment the HTML parser makes of it.
    // The web page never finishes loading a document holding "<!d" that
    // opens no document type; as a comment it loads, and its tree is the same.
    static QString asComments(const QString& html);

private:
    // Where the comment whose "<!--" stands at start ends, as the HTML
    // parser ends it: "<!-->" and "<!--->" are closed at once.
    static int commentEnd(const QString& html, int start);
};
