#pragma once

#include <QString>

// Font family names in the style attributes of card HTML. CSS takes a name
// bare only when it is a plain run of identifiers; any other name ("C059
// [UKWN]", "O'Brien") must stand as a quoted string, or the declaration is
// void and the card shows the default font. Both forms are read: quoted
// with "'" or, as the rich-text writer quotes names holding "'", "&quot;",
// with CSS escapes and character references inside.
class KVCssFontFamily
{
public:
    // The name as a CSS string in single quotes, fit for a style attribute in double quotes.
    static QString quoted(const QString& family);
    // Identifiers joined by single blanks, none starting with a digit.
    static bool isPlainIdentifierRun(const QString& family);

    // For the server form: a quoted first name right after the colon loses
    // its quotes where it is a plain run of identifiers; bare names of a
    // style attribute that are not get quoted.
    static void unquotePlainNames(QString& html);
    // For the local form: bare names of a style attribute that are not a
    // plain run of identifiers get quoted.
    static void quoteBareNames(QString& html);

private:
    // Where the quoted name at position ends (after its closing quote) and the name it stands for; -1 when it is not one.
    static int readQuotedName(const QString& html, int position, QString& family);
    // The character at position with a character reference decoded; length receives the characters it took.
    static QChar decodedCharacterAt(const QString& html, int position, int& length);
    static bool isInsideStyleAttribute(const QString& html, int position);
    // The bare value from position to its end, each name that needs them in quotes; false when nothing changes.
    static bool quotedBareValue(const QString& html, int position, int& end, QString& value);
    static void rewrite(QString& html, bool unquotePlain);
};
