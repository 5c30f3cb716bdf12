/*
 * Paints a tree row entirely by hand when its display data converts to a string, and leaves other
 * rows to the base class. The background comes first, then the media icon, whose returned width
 * shifts the title, and last the card count, placed by the measured width of the title. The title
 * and count come from the model's display and user roles, but the icon is found through the
 * index's internal pointer.
 */
#include "KVTreeItemDelegate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>

#include "KVCLTreeItem.h"
#include "KVLesson.h"

namespace {

const QColor SelectedBackground(QStringLiteral("#6892c0"));
const QColor HoveredBackground(192, 192, 192);
const int IconSize = 16;

QString mediaIconPath(KVConnection::KVMediaType type)
{
    switch (type) {
    case KVConnection::KVMediaTypeVideo:
    case KVConnection::KVMediaTypeStreamingVideo:
        return QStringLiteral(":/AV/VideoIcon");
    case KVConnection::KVMediaTypeEpub:
        return QStringLiteral(":/AV/EpubIcon");
    case KVConnection::KVMediaTypeAttachment:
        return QStringLiteral(":/images/recources/img/assets/icons/ordner_24x24.png");
    default:
        return QStringLiteral(":/AV/AudioIcon");
    }
}

}

KVTreeItemDelegate::KVTreeItemDelegate(bool showCardCount, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_showCardCount(showCardCount)
{
}

// A fixed hint keeps rows equally high whatever their font or icon.
QSize KVTreeItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(50, 22);
}

int KVTreeItemDelegate::paintMediaIcon(QPainter* painter, const QRect& rect, const QModelIndex& index)
{
    // The cast is unchecked, so the index must come from a model that stores KVCLTreeItem
    // pointers; an index of a proxy model would be misread.
    const auto* item = static_cast<KVCLTreeItem*>(index.internalPointer());
    const auto* lesson = item ? qobject_cast<KVLesson*>(const_cast<KVCLTreeItem*>(item)->lessonObject()) : nullptr;
    if (!lesson || !lesson->isMultimediaLesson())
        return 0;
    const bool ebook = lesson->getMediaType() == KVConnection::KVMediaTypeEpub;
    // The icon starts left of the row's rectangle: with left at 40, audio and video icons begin at
    // 36 and e-book icons at 37.
    const QPoint position(rect.left() + 2 - (ebook ? 5 : 6), rect.top() + (ebook ? 6 : 4));
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // At ratio 2 the image is scaled to fit 32 by 32 pixels, and setting its ratio below brings it
    // back to 16 logical ones.
    const int side = int(IconSize * ratio);
    QImage image(mediaIconPath(lesson->getMediaType()));
    image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(ratio);
    painter->drawImage(position, image);
    return IconSize;
}

void KVTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QVariant display = index.data(Qt::DisplayRole);
    if (!display.canConvert<QString>()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Line breaks are dropped without a replacement, and the added blank separates the title from
    // the count.
    const QString text = display.toString().remove(QLatin1Char('\n')).remove(QLatin1Char('\r')) + QLatin1Char(' ');
    const int count = index.data(Qt::UserRole).toInt();
    const int textWidth = painter->fontMetrics().horizontalAdvance(text);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, SelectedBackground);
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(option.rect, HoveredBackground);
    painter->save();
    painter->setPen(Qt::black);
    // Without an icon the text starts 2 pixels in, with one 18. A title 80 wide in a row at 0 then
    // has its count drawn from 98.
    const int textOffset = 2 + paintMediaIcon(painter, option.rect, index);
    const QRect textRect = option.rect.adjusted(textOffset, 0, 0, 0);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (m_showCardCount && count > 0) {
        painter->setPen(selected ? QColor(Qt::white) : QColor(Qt::gray));
        const QRect countRect(textRect.left() + textWidth, textRect.top(), textRect.width() - textWidth,
                              textRect.height());
        painter->drawText(countRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          QStringLiteral("(%1)").arg(count));
    }
    painter->restore();
}
