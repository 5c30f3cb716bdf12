#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVector>

// Gives card HTML the form the hidden page gives it when it parses the HTML
// into a document and serialises it again, without a page: tag and attribute
// names in lower case, attribute values in double quotes, character
// references decoded and written the way the page writes them, void elements
// without a slash, the table body the parser adds. It knows the well-formed
// subset our card sides are written in: elements with matching end tags,
// comments, a known set of character references. Wherever the page's parser
// would move, close, merge or drop something it gives false, and the caller
// lets the page do the step.
class KVHtmlPageSerialiser
{
public:
    // The attribute of an exchange file's image that holds the LaTeX source
    // of a formula made in the formula dialog, named as the cloud file's field.
    static const QString FormulaAttribute;

    // What the script step in whose place it runs changes besides.
    struct Rules
    {
        enum Gaps { GapsKept, GapInputsToImages, GapImagesToInputs };
        // Cloze gaps: the server form's input element, the local form's image.
        Gaps gaps;
        // Removed from every element.
        QString droppedAttribute;
        // Formula images whose medium, named without ".svg", is a key: its
        // text takes their place.
        QHash<QString, QString> formulaTexts;
        // Media references of the exchange file: our images, audio and video
        // become the exported files' names (a medium not in exchangeNames
        // keeps its bare name), audio and video as object elements, and an
        // image whose medium is in exchangeFormulas carries that LaTeX
        // source in FormulaAttribute; or each image takes the decision at
        // its place in mediaDecisions, as the import's rewrite script takes
        // it: null keeps it, {"remove": true} drops it, {"src": s} gives it
        // that source and drops its formula attribute.
        enum Media { MediaKept, MediaToExchangeNames, MediaDecided };
        Media media = MediaKept;
        QMap<QString, QString> exchangeNames;
        QMap<QString, QString> exchangeFormulas;
        QJsonArray mediaDecisions;
    };

    // The body's inner HTML of a page that loaded html, a fragment.
    // With MediaDecided, mediaElements, when given, receives every image as
    // the import's marking script lists it: tag, src, data, type, width,
    // height, null where the attribute is missing.
    static bool bodyContent(const QString& html, const Rules& rules, QString& result,
                            QJsonArray* mediaElements = nullptr);
    // The body's inner HTML of a page that loaded a document without a type
    // and with an empty head: "<html><head></head><body>", the content,
    // "</body></html>".
    static bool untypedDocumentBody(const QString& html, const Rules& rules, QString& result,
                                    QJsonArray* mediaElements = nullptr);
    // True when bodyContent would give the fragment back as it stands and
    // no rule could change it: a plain side of paragraphs, lists and inline
    // formatting without images, inputs or references, read in one pass.
    // False says nothing; the caller parses the side in full.
    // inBody: the fragment is the content of a document's body, which keeps
    // the white space it starts with.
    static bool isUnchangedBodyContent(QStringView fragment, bool inBody = false);
    // The same for the body element bodyElement would give: a body start
    // tag written as it stands, then such content; bodyStart receives where
    // the body starts after the document type and white space.
    static bool isUnchangedBodyElement(const QString& html, const QString& documentType, int& bodyStart);
    // The body's inner HTML of a page that loaded html, a fragment, after
    // the vocabulary marking: when the body holds one div and white space
    // beside it, that div carries data-vocab="true"; otherwise a new div so
    // marked holds the whole content.
    static bool markedVocabularyContent(const QString& html, QString& result);
    // The body's outer HTML of a rich-text document whose html and head
    // elements are gone: an optional document type, the body element.
    static bool bodyElement(const QString& html, const QString& documentType, const Rules& rules, QString& result);
    // A whole rich-text document: head, the HTML that starts it up to its
    // body, given with the form the page gives it; then the body and
    // "</html>". formulaNames, when given, receives the medium of every
    // formula image, named without ".svg", in text order.
    static bool wholeDocument(const QString& html, const QString& head, const QString& serialisedHead,
                              const Rules& rules, QString& result, QStringList* formulaNames = nullptr,
                              QJsonArray* mediaElements = nullptr);

private:
    KVHtmlPageSerialiser(const QString& html, const Rules& rules, bool quirksMode);

    // What the vocabulary marking looks at: the elements and text the body
    // holds directly, the first element's start tag by its place in the
    // serialised content.
    struct TopLevel
    {
        int elements = 0;
        QString firstName;
        int firstTagStart = 0;
        int firstTagEnd = 0;
        bool textBesidesWhitespace = false;
    };
    // Content from from to to that the page writes back as it stands;
    // topLevel, when given, receives its top level.
    static bool isUnchangedContent(QStringView html, int from, int to, TopLevel* topLevel = nullptr);
    bool parseBodyStartTag();
    // Before the content of the body is parsed, for its one element there.
    void noteTopLevelElement(const QString& name, int tagStart);
    void markVocabulary();
    // Up to the end of the input, or through the body's end tag.
    bool parseContent(bool untilBodyEnd);
    bool parseText();
    bool writeText(QStringRef text);
    bool parseComment();
    bool parseStartTag();
    bool parseEndTag(bool& bodyEnded);
    // Writes the end tag of the innermost open element and closes it.
    void closeElement();
    bool readVerbatimTag(QString& name);
    bool readTag(QString& name, QVector<QPair<QString, QString>>& attributes, bool& selfClosing);
    bool readName(QString& name);
    bool readAttributeValue(QString& value);
    bool decodeReference(QString& decoded);
    bool acceptStartTag(const QString& name, bool selfClosing);
    bool fitsTableStructure(const QString& name);
    void rewriteGap(QString& name, QVector<QPair<QString, QString>>& attributes) const;
    bool replaceFormulaImage(const QVector<QPair<QString, QString>>& attributes);
    // False when the image is dropped.
    bool rewriteMedium(QString& name, QVector<QPair<QString, QString>>& attributes);
    void exportMedium(QString& name, QVector<QPair<QString, QString>>& attributes) const;
    bool applyMediumDecision(QVector<QPair<QString, QString>>& attributes);
    void writeStartTag(const QString& name, const QVector<QPair<QString, QString>>& attributes);
    template<typename Predicate>
    void skipWhile(Predicate plain);
    void skipWhitespace();
    bool atEnd() const;
    QChar current() const;
    bool startsWith(const QString& text) const;
    QString currentElement() const;

    static void appendEscaped(QString& to, const QStringRef& text, bool inAttribute);

    QString m_html;
    int m_position;
    Rules m_rules;
    bool m_quirksMode;
    bool m_contentStarted;
    // An open element with what it stands in, so that a start tag is
    // checked in one step however deep it stands.
    struct OpenElement
    {
        QString name;
        bool inParagraph;
        bool inAnchor;
        bool inListItem;
    };
    void openElement(const QString& name);
    QVector<OpenElement> m_openElements;
    // Elements and text the body holds directly, as the marking looks at them.
    int m_topLevelElements;
    QString m_firstTopLevelName;
    int m_firstTopLevelTagStart;
    int m_firstTopLevelTagEnd;
    bool m_topLevelTextBesidesWhitespace;
    QStringList m_formulaNames;
    QJsonArray m_mediaElements;
    QString m_result;
};
