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
    enum class EmptyStyles { Kept, Removed };

    // The side must not change but through this object while it is used.
    // It is read when first rewritten.
    KVStyleAttributes(QString& html, KVCssFontFamily::Quoting quoting);

    // Each style text (the value of a style attribute in double quotes) that
    // holds needle rewritten on its own.
    void rewriteTexts(QLatin1String needle, const Rewrite& rewrite);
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
    };
    // A run of declarations or a quoted name of a style text.
    struct Part
    {
        int start;
        int end;
        bool isName;
    };

    // False where the side holds no text to rewrite.
    bool readTexts(QLatin1String needle, EmptyStyles empty);
    // Reads the tag whose name starts at position; gives where the tag
    // ends, or -1 where it does not.
    int readTag(int position);
    void addParts(const StyleText& text, QVector<Part>& parts) const;
    QStringView textOf(const StyleText& text) const;
    // Puts the texts in; a null text leaves one as it is, an empty one with
    // removeEmpty takes the attribute away.
    void replaceTexts(const QVector<QString>& texts, bool removeEmpty);
    static bool isEmptyStyle(QStringView style);

    QString& m_html;
    KVCssFontFamily::Quoting m_quoting;
    bool m_read = false;
    QVector<StyleText> m_texts;
};
