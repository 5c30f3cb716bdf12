#pragma once

#include <QProxyStyle>

// Draws the drop marker of the lesson tree: between rows a line with a small
// circle at its left end; nothing over a row.
class KVCustomTreeviewDropIndicator : public QProxyStyle
{
    Q_OBJECT

public:
    explicit KVCustomTreeviewDropIndicator(QStyle* style = nullptr);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
