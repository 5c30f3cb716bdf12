#include "KVCustomStyleNoAnimation.h"

#include <QStyleOption>

KVCustomStyleNoAnimation::KVCustomStyleNoAnimation(QStyle* baseStyle)
    : QProxyStyle(baseStyle)
{
}

void KVCustomStyleNoAnimation::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                           const QWidget* widget) const
{
    // Styles that animate these controls skip the animation for an object
    // carrying this property. An option need not name its object.
    const bool animatedControl = element == CE_CheckBox || element == CE_RadioButton;
    if (animatedControl && option && option->styleObject)
        option->styleObject->setProperty("_q_no_animation", true);
    QProxyStyle::drawControl(element, option, painter, widget);
}
