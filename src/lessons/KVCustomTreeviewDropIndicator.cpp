#include "KVCustomTreeviewDropIndicator.h"

#include <QPainter>
#include <QStyleOption>
#include <QWidget>

KVCustomTreeviewDropIndicator::KVCustomTreeviewDropIndicator(QStyle* style)
    : QProxyStyle(style)
{
}

void KVCustomTreeviewDropIndicator::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                                  QPainter* painter, const QWidget* widget) const
{
    if (element != PE_IndicatorItemViewItemDrop) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    if (option->rect.height() != 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QColor black(Qt::black);
    painter->setPen(QPen(black, 0));
    black.setAlpha(50);
    painter->setBrush(QBrush(black, Qt::SolidPattern));
    const int left = widget ? widget->contentsRect().left() : option->rect.left();
    painter->drawLine(QPoint(left + 3, option->rect.top()), option->rect.topRight());
    painter->drawEllipse(QPoint(left, option->rect.top()), 3, 3);
    painter->restore();
}
