#pragma once

#include <functional>

#include <QString>
#include <QStringRef>

#include "KVCssFontFamily.h"

class KVTextSplice;

// The style attributes in the tags of card HTML. The rewrites of font sizes,
// weights, indents and margins work on their declarations alone: text a
// user typed that reads like CSS stands as typed, and so do the font names
// in the declarations.
class KVStyleAttributes
{
public:
    using Rewrite = std::function<void(QString&)>;
    enum class EmptyStyles { Kept, Removed };

    // Each style text (the value of a style attribute in double quotes)
    // rewritten. With Removed, an attribute whose text is then empty, a
    // blank, a semicolon, or a blank and a semicolon goes.
    static void rewriteTexts(QString& html, const Rewrite& rewrite, EmptyStyles empty = EmptyStyles::Kept);
    // Each run of one style text between its quoted names rewritten on its own.
    static void rewriteOutsideNames(QString& style, KVCssFontFamily::Quoting quoting, const Rewrite& rewrite);
    // Both: the declarations of every style attribute of a side.
    static void rewriteDeclarations(QString& html, KVCssFontFamily::Quoting quoting, const Rewrite& rewrite,
                                    EmptyStyles empty = EmptyStyles::Kept);

private:
    // Reads the tag whose name starts at position and rewrites its style
    // texts; gives where the tag ends, or -1 where it does not.
    static int rewriteTag(const QString& html, int position, const Rewrite& rewrite, EmptyStyles empty,
                          KVTextSplice& spliced, QString& style);
    static void rewriteText(const QString& html, int nameStart, int textStart, int textEnd, const Rewrite& rewrite,
                            EmptyStyles empty, KVTextSplice& spliced, QString& style);
    static bool isEmptyStyle(const QString& style);
};
