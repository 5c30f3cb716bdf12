/*
 * Swaps a push button's icon between two images, loaded once at construction, as the pointer
 * enters and leaves.
 */
#include "KVLogoPushButton.h"

#include <QIcon>
#include <QPixmap>

KVLogoPushButton::KVLogoPushButton()
    : QPushButton(nullptr)
    , m_pHoverImage(new QPixmap(QStringLiteral(":/images/recources/img/assets/toolbar/TopLeftLogo_hover.png")))
    , m_pNormalImage(new QPixmap(QStringLiteral(":/images/recources/img/assets/toolbar/TopLeftLogo.png")))
{
}

KVLogoPushButton::~KVLogoPushButton()
{
    delete m_pHoverImage;
    delete m_pNormalImage;
}

void KVLogoPushButton::enterEvent(QEvent* event)
{
    // A resource that cannot be loaded gives a null pixmap; the button then keeps the icon it has.
    if (!m_pHoverImage->isNull())
        setIcon(QIcon(*m_pHoverImage));
    QPushButton::enterEvent(event);
}

void KVLogoPushButton::leaveEvent(QEvent* event)
{
    if (!m_pNormalImage->isNull())
        setIcon(QIcon(*m_pNormalImage));
    QPushButton::leaveEvent(event);
}
