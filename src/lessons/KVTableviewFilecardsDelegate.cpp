/*
 * Draws the special cells of the card table by choosing a painter from the index's column. The
 * favourite and open-marker painters let the base class draw the cell first, then look up the
 * row's item in the table model and lay a centred pixmap on top. The card-type painter instead
 * hands the base class a narrowed rectangle. Nothing is cached between calls, so a changed
 * favourite flag or current card shows at the next repaint.
 */
#include "KVTableviewFilecardsDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include "KVFileCard.h"
#include "KVFileCardsTableModel.h"
#include "KVMyLessonsGuiState.h"
#include "KVTableViewItem.h"

namespace {

// In logical pixels, whatever the screen's ratio.
const QSize StarSize(24, 21);

qreal screenRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

}

KVTableviewFilecardsDelegate::KVTableviewFilecardsDelegate(KVFileCardsTableModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_favouriteEnabled(QStringLiteral(":/images/favourite_enabled_small"))
    , m_favouriteDisabled(QStringLiteral(":/images/favourite_disabled_small"))
    , m_openFilecard(QIcon(QStringLiteral(":/images/open_filecard.png")).pixmap(22, 18, QIcon::Normal, QIcon::Off))
    , m_openFilecardWhite(
          QIcon(QStringLiteral(":/images/open_filecard_white.png")).pixmap(22, 18, QIcon::Normal, QIcon::Off))
{
}

void KVTableviewFilecardsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    switch (index.column()) {
    case KVFileCardsTableModel::ColumnFavourite:
        paintFavourite(painter, option, index);
        break;
    case KVFileCardsTableModel::ColumnOpenMarker:
        paintOpenMarker(painter, option, index);
        break;
    case KVFileCardsTableModel::ColumnCardType:
        paintCardType(painter, option, index);
        break;
    // Other columns get no drawing at all, not even the standard text, so this delegate fits only
    // the three columns above.
    default:
        break;
    }
}

// Works in logical pixels: a pixmap 48 pixels wide at ratio 2 takes 24, so in a cell at x 0 and 30
// wide it starts at 3. The pixmap comes by value because its ratio is changed here, which must not
// reach the delegate's stored pixmaps.
void KVTableviewFilecardsDelegate::drawCentred(QPainter* painter, const QRect& rect, QPixmap pixmap, qreal ratio)
{
    pixmap.setDevicePixelRatio(ratio);
    const int x = int(rect.x() + (rect.width() - pixmap.width() / ratio) / 2.0);
    const int y = int(rect.y() + (rect.height() - pixmap.height() / ratio) / 2.0);
    painter->drawPixmap(x, y, pixmap);
}

void KVTableviewFilecardsDelegate::paintFavourite(QPainter* painter, const QStyleOptionViewItem& option,
                                                  const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const KVTableViewItem* item = m_model.getTableviewItemForCurrentMode(index);
    if (!item || !item->getFileCard())
        return;
    const qreal ratio = screenRatio();
    // Scaled to device pixels, since drawCentred() divides by the same ratio again; at ratio 2 the
    // star becomes 48 by 42 pixels and still covers 24 by 21.
    const QSize size(qRound(StarSize.width() * ratio), qRound(StarSize.height() * ratio));
    const bool favourite = item->getFileCard()->isFavourite();
    const QPixmap& star = favourite ? m_favouriteEnabled : m_favouriteDisabled;
    drawCentred(painter, option.rect, star.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation), ratio);
}

void KVTableviewFilecardsDelegate::paintOpenMarker(QPainter* painter, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const KVTableViewItem* item = m_model.getTableviewItemForCurrentMode(index);
    if (!item)
        return;
    // Without the null check, a row with no card would count as current whenever the page has no
    // current card either.
    const bool current = item->getFileCard()
        && item->getFileCard() == KVMyLessonsGuiState::getInstance()->getCurrentFilecard();
    drawCentred(painter, option.rect, current ? m_openFilecardWhite : m_openFilecard, screenRatio());
}

void KVTableviewFilecardsDelegate::paintCardType(QPainter* painter, const QStyleOptionViewItem& option,
                                                 const QModelIndex& index) const
{
    QStyleOptionViewItem centred(option);
    const int margin = QApplication::style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, nullptr) + 1;
    // With a 16 pixel decoration the box is 21 wide; in a cell at x 0, 41 wide, a margin of 3
    // leaves 35, and the box starts at 10.
    const QSize size(option.decorationSize.width() + 5, option.decorationSize.height());
    const QRect area(option.rect.x() + margin, option.rect.y(), option.rect.width() - 2 * margin, option.rect.height());
    centred.rect = QStyle::alignedRect(option.direction, Qt::AlignCenter, size, area);
    QStyledItemDelegate::paint(painter, centred, index);
}
