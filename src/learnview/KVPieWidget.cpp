/*
 * Counts answered cards against a run's total and paints the ratio as a pie. A new total restarts
 * the count, each answered card advances it, and both changes repaint at once. Painting passes the
 * two numbers to a static function that turns them into angles without touching the widget.
 */
#include "KVPieWidget.h"

#include <QLinearGradient>
#include <QPainter>

KVPieWidget::KVPieWidget(QWidget* parent)
    : QWidget(parent)
{
}

void KVPieWidget::setMaxFileCards(int count)
{
    m_maxFileCards = static_cast<float>(count);
    m_learnedFileCards = 0;
    repaint();
}

float KVPieWidget::maxFileCards() const
{
    return m_maxFileCards;
}

float KVPieWidget::learnedFileCards() const
{
    return m_learnedFileCards;
}

void KVPieWidget::slotFileCardLearned()
{
    // The cap matters because sectors returns nothing to draw once the count passes the total.
    if (m_learnedFileCards < m_maxFileCards)
        m_learnedFileCards += 1;
    repaint();
}

QList<KVPieWidget::Sector> KVPieWidget::sectors(float maxFileCards, float learnedFileCards)
{
    const int fullCircle = 360 * 16;
    // A total of zero is caught here, before it could become a divisor below.
    if (learnedFileCards == 0 || !(maxFileCards > 0))
        return {{false, 0, fullCircle}};
    if (learnedFileCards < maxFileCards) {
        // With 10 of 40 cards, share is 90: green starts at 1440 and spans -1440, grey starts at 0
        // and spans -4320. Qt draws negative spans clockwise.
        const float share = (360.0f / maxFileCards) * learnedFileCards;
        return {{true, static_cast<int>(90.0f * 16.0f), static_cast<int>(-share * 16.0f)},
                {false, static_cast<int>((90.0f - share) * 16.0f), static_cast<int>(-(360.0f - share) * 16.0f)}};
    }
    if (learnedFileCards == maxFileCards)
        return {{true, 0, fullCircle}};
    return {};
}

void KVPieWidget::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    const QRectF area(1.5, 1.5, w - 3, h - 3);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    QLinearGradient grey(0, 0, 0, h);
    grey.setColorAt(0, QColor(107, 106, 102, 255));
    grey.setColorAt(1, QColor(14, 14, 14, 255));
    QLinearGradient green(w / 2, 0, w / 2, h);
    green.setColorAt(0, QColor(117, 178, 20, 200));
    green.setColorAt(1, QColor(103, 143, 22, 255));
    for (const Sector& sector : sectors(m_maxFileCards, m_learnedFileCards)) {
        painter.setBrush(sector.green ? QBrush(green) : QBrush(grey));
        // A full circle is an ellipse because drawPie would add a white radius line.
        if (sector.span == 360 * 16)
            painter.drawEllipse(area);
        else
            painter.drawPie(area, sector.start, sector.span);
    }
}
