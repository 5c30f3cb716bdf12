#include "KVPastedContentCleaner.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "KVExternalLinkPolicy.h"
#include "KVTextObject.h"

namespace {
bool isForeignImage(const QTextCharFormat& format)
{
    return format.isImageFormat() && !KVTextObject::fromFormat(format);
}
}

void KVPastedContentCleaner::clean(QTextDocument* document, int start, int end)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    // From the end, so that removed characters do not move the ones still to come.
    for (int position = qMin(end, document->characterCount() - 1) - 1; position >= start; --position) {
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        if (isForeignImage(format))
            cursor.removeSelectedText();
        else if (format.isAnchor() && !KVExternalLinkPolicy::isAllowed(QUrl(format.anchorHref()), KVExternalLinkPolicy::CardLinks))
            cursor.setCharFormat(withoutLink(format));
    }
    cursor.endEditBlock();
}

QTextCharFormat KVPastedContentCleaner::withoutLink(const QTextCharFormat& format)
{
    QTextCharFormat plain = format;
    plain.setUnderlineStyle(QTextCharFormat::NoUnderline);
    plain.clearForeground();
    plain.clearProperty(QTextFormat::TextUnderlineStyle);
    plain.clearProperty(QTextFormat::AnchorHref);
    plain.clearProperty(QTextFormat::AnchorName);
    plain.clearProperty(QTextFormat::IsAnchor);
    return plain;
}
