#pragma once

#include <QString>
#include <QStringRef>

// Font family names in the style attributes of card HTML. CSS takes a name
// bare only when it is a plain run of identifiers; any other name ("C059
// [UKWN]", "O'Brien") must stand as a quoted string, or the declaration is
// void and the card shows the default font. Both forms are read: quoted
// with "'" or, as the rich-text writer quotes names holding "'", "&quot;",
// with CSS escapes and character references inside.
class KVCssFontFamily
{
public:
    // What is read: any text, whose bare names count only inside a style
    // attribute, or the text of one style attribute.
    enum class Scope { AnyText, StyleText };
    // How quoted names are written: as CSS strings, or as the rich-text
    // writer writes them, which leaves backslashes and line breaks unescaped.
    enum class Quoting { Css, RichTextWriter };

    // The name as a CSS string in single quotes, fit for a style attribute in
    // double quotes, that the rich-text reader reads back.
    static QString quoted(const QString& family);
    // Identifiers joined by single blanks, none starting with a digit.
    static bool isPlainIdentifierRun(const QString& family);
    // Where the quoted name at position ends (after its closing quote, or at
    // the end of a text where it does not close); -1 where none starts there.
    static int quotedNameEnd(const QString& style, int position, Quoting quoting);

    // For the server form: a quoted first name right after the colon loses
    // its quotes where it is a plain run of identifiers; bare names that are
    // not get quoted; and names the rich-text writer left unescaped are
    // escaped.
    static void unquotePlainNames(QString& text, Scope scope = Scope::AnyText, Quoting quoting = Quoting::Css);
    // For the local form: bare names that are not a plain run of
    // identifiers, or that the rich-text reader does not read bare, get
    // quoted.
    static void quoteBareNames(QString& text, Scope scope = Scope::AnyText);

private:
    struct Rewrite
    {
        bool unquotePlain;
        Scope scope;
        Quoting quoting;
    };

    // Where the quoted name at position ends (after its closing quote) and,
    // where family is given, the name it stands for; -1 when it is not one.
    static int readQuotedName(const QString& html, int position, Quoting quoting, QString* family);
    // The character at position with a character reference decoded; length receives the characters it took.
    static QChar decodedCharacterAt(const QString& html, int position, int& length);
    static bool isInsideStyleAttribute(const QString& html, int position);
    static bool isFollowedByComma(const QString& html, int position);
    // Where the bare name from position ends, with its characters decoded;
    // -1 where it is left as it stands.
    static int bareNameEnd(const QString& html, int position, QString& family);
    // The list of names from position with each bare name that needs them in
    // quotes, for the rich-text reader also each it does not read bare;
    // value stays null where nothing changes. Returns where the list ends.
    static int quotedNamesOfList(const QString& html, int position, bool forRichText, QString& value);
    // A quoted name as it replaces the one found, or a null text where it stays.
    static QString rewrittenQuotedName(const QString& family, Quoting quoting);
    static void rewrite(QString& text, const Rewrite& how);
};
