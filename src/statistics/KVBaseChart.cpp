/*
 * Gives the statistics charts their fonts and axes. A subclass adds its series first, then calls
 * the axis methods, which build an axis, style it and hand it to setAxisForDirection() to take the
 * place of the old one. The tick and nice number methods work afterwards on the value axis
 * attached to the series.
 */
#include "KVBaseChart.h"

#include <QtCharts/QAbstractSeries>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QValueAxis>

using namespace QtCharts;

namespace {
const QString ChartFontFamily = QStringLiteral("Arial");
const int LabelPixelSize = 15;
const int TitlePixelSize = 14;
const int MaximumTicks = 10;
const int MinimumTicks = 2;

void useAxisTitleFont(QAbstractAxis* axis)
{
    QFont font = axis->titleFont();
    font.setFamily(ChartFontFamily);
    font.setPixelSize(TitlePixelSize);
    axis->setTitleFont(font);
}
}

KVBaseChart::KVBaseChart(QGraphicsItem* parent, Qt::WindowFlags flags)
    : QChart(parent, flags)
{
    // The legend font starts as a copy of the base font, so the base font is set up first.
    initBaseFont();
    initLegendFont();
    setContentsMargins(0, 0, 0, 0);
    legend()->setFont(m_legendFont);
}

void KVBaseChart::initBaseFont()
{
    m_baseFont = QFont(ChartFontFamily);
    m_baseFont.setPixelSize(LabelPixelSize);
    m_baseFont.setStyle(QFont::StyleNormal);
    m_baseFont.setWeight(QFont::Normal);
    m_legendFont = m_baseFont;
}

void KVBaseChart::initLegendFont()
{
    m_legendFont.setPixelSize(LabelPixelSize);
    m_legendFont.setStyle(QFont::StyleItalic);
}

void KVBaseChart::initDefaultAxes()
{
    createDefaultAxes();
}

// Attaching replaces the chart's axis of that direction, so the chart holds
// one axis per direction.
void KVBaseChart::setAxisForDirection(KVAXISDIRECTION direction, QAbstractSeries* series, QAbstractAxis* axis)
{
    const bool vertical = direction == AXIS_Y;
    // The list is a copy, so axes can be removed from the chart while looping over it.
    const QList<QAbstractAxis*> displaced = axes(vertical ? Qt::Vertical : Qt::Horizontal);
    for (QAbstractAxis* old : displaced) {
        // removeAxis() hands the axis back to the caller, which must then delete it.
        removeAxis(old);
        delete old;
    }
    // The chart takes over the axis here, and an axis must belong to the chart before a series can
    // be attached to it.
    addAxis(axis, vertical ? Qt::AlignLeft : Qt::AlignBottom);
    series->attachAxis(axis);
}

// Works on copies, so the caller's min and max stay unchanged.
void KVBaseChart::initValueAxis(QAbstractSeries* series, bool niceNumbers, QString labelFormat, QString title,
                                qint64& min, qint64& max, KVAXISDIRECTION direction)
{
    double low = double(min);
    double high = double(max);
    initValueAxis(series, niceNumbers, labelFormat, title, low, high, direction);
}

void KVBaseChart::initValueAxis(QAbstractSeries* series, bool niceNumbers, QString labelFormat, QString title,
                                double& min, double& max, KVAXISDIRECTION direction)
{
    auto* axis = new QValueAxis(series);
    axis->setTitleVisible(true);
    axis->setRange(min, max);
    useAxisTitleFont(axis);
    axis->setTitleText(title);
    axis->setLabelFormat(labelFormat);
    // Nice numbers are worked out from the range, so the range is set before.
    if (niceNumbers)
        axis->applyNiceNumbers();
    axis->setLabelsFont(m_baseFont);
    setAxisForDirection(direction, series, axis);
}

void KVBaseChart::initCategoryAxis(QAbstractSeries* series, QString title, KVAXISDIRECTION direction,
                                   QString minCategory, QString maxCategory)
{
    auto* axis = new QBarCategoryAxis(series);
    axis->setTitleVisible(true);
    axis->append(m_categories);
    useAxisTitleFont(axis);
    axis->setTitleText(title);
    // The range is set after the categories are appended, because it names two of them. If either
    // name is empty, no range is set.
    if (!minCategory.isEmpty() && !maxCategory.isEmpty())
        axis->setRange(minCategory, maxCategory);
    axis->setLabelsFont(m_baseFont);
    setAxisForDirection(direction, series, axis);
}

void KVBaseChart::setCategories(QStringList categories)
{
    m_categories = categories;
}

// A maximum of 1 gives 2 ticks, 7 gives 7 and 25 gives 10. The value is bounded before the cast,
// so a large count cannot overflow the int.
void KVBaseChart::applyTickCount(QAbstractSeries* series, Qt::Orientation orientation, qint64 max)
{
    if (QValueAxis* axis = valueAxis(series, orientation))
        axis->setTickCount(int(qBound<qint64>(MinimumTicks, max, MaximumTicks)));
}

void KVBaseChart::applyNiceNumbers(QAbstractSeries* series, Qt::Orientation orientation)
{
    if (QValueAxis* axis = valueAxis(series, orientation))
        axis->applyNiceNumbers();
}

// Gives null when the series has no axis in that direction or its first one is not a value axis;
// the callers then do nothing.
QValueAxis* KVBaseChart::valueAxis(QAbstractSeries* series, Qt::Orientation orientation) const
{
    return qobject_cast<QValueAxis*>(axes(orientation, series).value(0));
}

// removeSeries() gives the ownership back, hence the delete. The caller's pointer is invalid
// afterwards and must be replaced at once.
void KVBaseChart::discardSeries(QAbstractSeries* current)
{
    if (!current)
        return;
    removeSeries(current);
    delete current;
}
