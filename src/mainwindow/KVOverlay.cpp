/*
 * Paints a dimming layer over its whole rectangle and centres one content widget between two
 * spacers. The setters only store values that the next paintEvent() reads. setContentWidget()
 * fills the layout and clear() empties it again, so clear() must run before a second widget goes
 * in.
 */
#include "KVOverlay.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadialGradient>
#include <QSpacerItem>

KVOverlay::KVOverlay(QWidget* parent)
    : QWidget(parent)
    , m_pLayout(new QHBoxLayout(this))
{
    m_pLayout->setAlignment(Qt::AlignCenter);
    setPalette(Qt::transparent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("background-color:lightgray"));
}

KVOverlay::~KVOverlay()
{
    clear();
}

void KVOverlay::setOpacity(double opacity)
{
    m_opacity = opacity;
}

void KVOverlay::setOverlayType(KVConnection::KVOverlayType type)
{
    m_overlayType = type;
}

void KVOverlay::setContentWidget(QWidget* widget)
{
    m_pLeftSpacer = new QSpacerItem(250, 1, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_pRightSpacer = new QSpacerItem(250, 1, QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_pContentWidget = widget;
    m_pLayout->addItem(m_pLeftSpacer);
    m_pLayout->addWidget(widget);
    m_pLayout->addItem(m_pRightSpacer);
}

void KVOverlay::clear()
{
    if (m_pContentWidget)
        m_pLayout->removeWidget(m_pContentWidget);
    // removeItem() does not delete the spacer, so that happens here; the pointers are then nulled,
    // which lets clear() run again.
    for (QSpacerItem* spacer : {m_pLeftSpacer, m_pRightSpacer}) {
        if (spacer) {
            m_pLayout->removeItem(spacer);
            delete spacer;
        }
    }
    m_pLeftSpacer = nullptr;
    m_pRightSpacer = nullptr;
    m_pContentWidget = nullptr;
}

void KVOverlay::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    if (m_overlayType == KVConnection::KVOverlayTypePlain) {
        painter.setOpacity(m_opacity);
        painter.fillRect(area, Qt::black);
    } else if (m_overlayType == KVConnection::KVOverlayTypeRadialGradient) {
        // The radius is half the height: in an overlay 600 high the white is opaque up to 180
        // pixels from the centre, falls to alpha 80 at 300 and keeps that value beyond.
        QRadialGradient gradient(area.center(), double(area.height() / 2));
        const QList<QPair<double, int>> stops = {{0.0, 255}, {0.6, 255}, {0.7, 240}, {0.8, 200}, {0.9, 180}, {1.0, 80}};
        for (const auto& stop : stops)
            gradient.setColorAt(stop.first, QColor(255, 255, 255, stop.second));
        painter.fillRect(area, QBrush(gradient));
    }
}
