/*
 * Paints the anchor fragments of a block in link style through the highlighter's layout formats.
 */
#include "KVSyntaxHighlighter.h"

#include <QTextBlock>

KVSyntaxHighlighter::KVSyntaxHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(document)
{
}

void KVSyntaxHighlighter::highlightBlock(const QString&)
{
    const QTextBlock block = currentBlock();
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        QTextCharFormat format = fragment.charFormat();
        if (!format.isAnchor())
            continue;
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setForeground(QBrush(Qt::blue, Qt::SolidPattern));
        // setFormat counts from the start of the block, fragments from the start of the document:
        // a link at 120 in a block at 100 starts at 20.
        setFormat(fragment.position() - block.position(), fragment.length(), format);
    }
}
