#pragma once

#include <QProxyStyle>

// A style whose check boxes and radio buttons switch state at once, without
// the transition animation some platform styles play.
class KVCustomStyleNoAnimation : public QProxyStyle
{
    Q_OBJECT

public:
    explicit KVCustomStyleNoAnimation(QStyle* baseStyle = nullptr);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};
