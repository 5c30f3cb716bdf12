#pragma once

#include <functional>

#include <QString>
#include <QStringView>
#include <QVector>

#include "KVCssFontFamily.h"

// The style attributes in the tags of one side of card HTML. The rewrites
// of font sizes, weights, indents and margins work on their declarations
// alone: text a user typed that reads like CSS stands as typed, and so do
// the font names in the declarations. The side is read once; the rewrites
// keep the places of its attributes.
class KVStyleAttributes
{
public:
    using Rewrite = std::function<void(QString&)>;
    // A style text with the name of its tag.
    using TagRewrite = std::function<void(QLatin1String tagName, QString&)>;
    enum class EmptyStyles { Kept, Removed };

    // The side must not change but through this object while it is used.
    // It is read when first rewritten.
    KVStyleAttributes(QString& html, KVCssFontFamily::Quoting quoting);

    // Writes the value of every style attribute in double quotes, as the
    // other steps read only those; a double quote inside becomes "&quot;".
    static void quoteValues(QString& html);

    // Each tag's later style attributes go and their texts join its first,
    // a semicolon between.
    void mergeDoubledStyles();
    // Each style text (the value of a style attribute) that holds needle
    // rewritten on its own.
    void rewriteTexts(QLatin1String needle, const Rewrite& rewrite);
    // The first style text of each paragraph or list tag ("p", "ol", "li",
    // "ul") rewritten on its own.
    void rewriteBlockTexts(const TagRewrite& rewrite);
    // The declarations of the style texts that hold needle (an empty one
    // takes every text), the runs between their quoted names, rewritten.
    // With Removed, an attribute whose text is then empty, a blank, a
    // semicolon, or a blank and a semicolon goes.
    void rewriteDeclarations(QLatin1String needle, const Rewrite& rewrite, EmptyStyles empty = EmptyStyles::Kept);

private:
    struct StyleText
    {
        int nameStart;
        int textStart;
        int textEnd;
        // The quote around the text, or none where it stands bare.
        QChar quote;
        // Which tag of the side holds it, and the tag's name where it is a
        // paragraph or list tag.
        int tag;
        QLatin1String blockName;
    };
    // A run of declarations or a quoted name of a style text.
    struct Part
    {
        int start;
        int end;
        bool isName;
    };

    // False where the side holds no text to rewrite. Every text is in
    // double quotes once read.
    bool readTexts(QLatin1String needle, EmptyStyles empty);
    // Reads the tag whose name starts at position; gives where the tag
    // ends, or -1 where it does not.
    int readTag(int position, int tag);
    static QLatin1String blockNameAt(const QString& html, int position, int end);
    void quoteReadValues();
    void addParts(const StyleText& text, QVector<Part>& parts) const;
    QStringView textOf(const StyleText& text) const;
    // Puts the texts in; a null text leaves one as it is, an empty one with
    // removeEmpty takes the attribute away, and so does removed.
    void replaceTexts(const QVector<QString>& texts, bool removeEmpty, const QVector<bool>& removed = {});
    static bool isEmptyStyle(QStringView style);

    QString& m_html;
    KVCssFontFamily::Quoting m_quoting;
    bool m_read = false;
    QVector<StyleText> m_texts;
};
