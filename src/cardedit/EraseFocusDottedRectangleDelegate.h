#pragma once

#include <QItemDelegate>

// Draws the cells as usual but without the dotted focus frame.
class EraseFocusDottedRectangleDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit EraseFocusDottedRectangleDelegate(QObject* parent = nullptr);

protected:
    void drawFocus(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect) const override;
};
