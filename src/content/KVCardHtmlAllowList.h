#pragma once

#include <QString>

// Card HTML from the server, a shared lesson or an import, cut down to what
// our card sides are written with before a page shows it: text formatting,
// lists, tables, images of our media and web or mail links. Any other
// element goes with its content, and any other attribute, any style that
// could load something and any other address go. The result is written
// anew from the parsed side, so that the page's parser finds nothing in it
// that was not checked.
class KVCardHtmlAllowList
{
public:
    // A fragment or a whole document; gives the content of its body.
    static QString filter(const QString& html);

private:
    KVCardHtmlAllowList() = default;

    static void startElementEvent(void* context, const unsigned char* name, const unsigned char** attributes);
    static void endElementEvent(void* context, const unsigned char* name);
    static void charactersEvent(void* context, const unsigned char* text, int length);

    void startElement(const QString& name, const unsigned char** attributes);
    void endElement(const QString& name);
    void characters(const QString& text);
    // The element's start tag, or an empty text when it goes with its content.
    QString startTag(const QString& name, const unsigned char** attributes) const;

    static bool isKeptAttribute(const QString& element, const QString& attribute, const QString& value);
    static bool isAllowedStyle(const QString& style);
    static bool isAllowedLink(const QString& address);
    static bool isOurMediaSource(const QString& source);
    static QString escaped(const QString& text, bool inAttribute);

    QString m_result;
    // Levels inside an element that goes with its content.
    int m_droppedDepth = 0;
    bool m_inBody = false;
};
