/*
 * Fills text panes with a card side and switches panes to pure display. For the media references
 * in the HTML, image resources are registered under the same names before the HTML is set, so the
 * document finds them when it lays out the text.
 */
#include "KVCardPane.h"

#include <QImage>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "KVMedia.h"
#include "KVMediaContainer.h"

namespace {
// Captures the whole name, the kind and the key: src="kvimage_ab12" gives kvimage_ab12, image and
// ab12.
const QRegularExpression MediaSource(QStringLiteral("src=\"(kv(image|formula|audio|video)_([^\"]*))\""));
const QString MediaSymbol = QStringLiteral(":/images/learnview/media_symbol");
}

void KVCardPane::setCardSide(QTextEdit* pane, const QString& html, KVMediaContainer* container)
{
    QTextDocument* document = pane->document();
    QRegularExpressionMatchIterator references = MediaSource.globalMatch(html);
    while (references.hasNext()) {
        const QRegularExpressionMatch reference = references.next();
        const QString kind = reference.captured(2);
        const QUrl name(reference.captured(1));
        if (kind == QLatin1String("audio") || kind == QLatin1String("video")) {
            document->addResource(QTextDocument::ImageResource, name, QImage(MediaSymbol));
            continue;
        }
        // Without a container or a matching medium no resource is added, and the text is still
        // shown.
        KVMedia* media = container ? container->loadMedia(reference.captured(3)) : nullptr;
        if (media)
            document->addResource(QTextDocument::ImageResource, name, media->media());
    }
    pane->setHtml(html);
}

void KVCardPane::makeReadOnly(QTextEdit* pane)
{
    pane->setFocusPolicy(Qt::NoFocus);
    pane->setContextMenuPolicy(Qt::NoContextMenu);
    pane->setLineWrapMode(QTextEdit::WidgetWidth);
    pane->setReadOnly(true);
    pane->setTextInteractionFlags(Qt::NoTextInteraction);
}
