/*
 * Strips pasted content in two passes over one range. cleanCharacters removes pictures that are no
 * editor objects and takes the link off anchors that the policy refuses; cleanFrames then clears
 * the background pictures of tables, their cells and nested frames. The range must already have
 * its objects built, as an image without one counts as foreign.
 */
#include "KVPastedContentCleaner.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include "KVExternalLinkPolicy.h"
#include "KVTextObject.h"

namespace {
bool isForeignImage(const QTextCharFormat& format)
{
    return format.isImageFormat() && !KVTextObject::fromFormat(format);
}

// Tells the caller whether anything changed, so that untouched formats are not written back.
template <typename Format>
bool dropBackgroundImage(Format& format)
{
    if (!format.hasProperty(QTextFormat::BackgroundImageUrl))
        return false;
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return true;
}

void removeTableBackgroundImages(QTextTable* table)
{
    for (int row = 0; row < table->rows(); ++row) {
        for (int column = 0; column < table->columns(); ++column) {
            QTextTableCell cell = table->cellAt(row, column);
            QTextCharFormat format = cell.format();
            if (dropBackgroundImage(format))
                cell.setFormat(format);
        }
    }
}

// Tables and frames keep the background pictures of their HTML, which would
// be fetched wherever the card is shown.
void removeBackgroundImages(QTextFrame* frame, int start, int end)
{
    for (QTextFrame* child : frame->childFrames()) {
        // Frames wholly outside the pasted range are passed over together with their children.
        if (child->lastPosition() < start || child->firstPosition() > end)
            continue;
        QTextFrameFormat format = child->frameFormat();
        if (dropBackgroundImage(format))
            child->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(child))
            removeTableBackgroundImages(table);
        removeBackgroundImages(child, start, end);
    }
}
}

int KVPastedContentCleaner::cleanCharacters(QTextDocument* document, int start, int end)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // From the end, so that removed characters do not move the ones still to come.
    for (int position = qMin(end, document->characterCount() - 1) - 1; position >= start; --position) {
        // With one character selected, charFormat gives that character's own format.
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        if (isForeignImage(format)) {
            cursor.removeSelectedText();
            // The range shrinks with each removal: [10, 20) with two foreign pictures ends at 18.
            --end;
        }
        else if (format.isAnchor() && !KVExternalLinkPolicy::isAllowed(QUrl(format.anchorHref()), KVExternalLinkPolicy::CardLinks))
            cursor.setCharFormat(withoutLink(format));
    }
    cursor.endEditBlock();
    return end;
}

void KVPastedContentCleaner::cleanFrames(QTextDocument* document, int start, int end)
{
    QTextCursor cursor(document);
    cursor.joinPreviousEditBlock();
    removeBackgroundImages(document->rootFrame(), start, end);
    cursor.endEditBlock();
}

QTextCharFormat KVPastedContentCleaner::withoutLink(const QTextCharFormat& format)
{
    QTextCharFormat plain = format;
    // Setting NoUnderline first also turns off the font's own underline flag, which clearing the
    // style property alone would leave on.
    plain.setUnderlineStyle(QTextCharFormat::NoUnderline);
    plain.clearForeground();
    plain.clearProperty(QTextFormat::TextUnderlineStyle);
    plain.clearProperty(QTextFormat::AnchorHref);
    plain.clearProperty(QTextFormat::AnchorName);
    plain.clearProperty(QTextFormat::IsAnchor);
    return plain;
}
