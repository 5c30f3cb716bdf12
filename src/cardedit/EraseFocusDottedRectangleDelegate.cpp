/*
 * Replaces the focus-drawing hook with an empty body; other painting stays with QItemDelegate.
 */
#include "EraseFocusDottedRectangleDelegate.h"

EraseFocusDottedRectangleDelegate::EraseFocusDottedRectangleDelegate(QObject* parent)
    : QItemDelegate(parent)
{
}

void EraseFocusDottedRectangleDelegate::drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const
{
}
