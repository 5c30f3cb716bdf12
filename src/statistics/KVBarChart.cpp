/*
 * Puts one bar series at a time into the chart, with categories along the bottom and counts up the
 * left side. changeSeries() drops the previous series, adds the new one and builds its axes
 * through the base class.
 */
#include "KVBarChart.h"

#include <QtCharts/QBarSeries>
#include <QtCharts/QLegend>

#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

KVBarChart::KVBarChart(QStringList categories, QGraphicsItem* parent, Qt::WindowFlags flags)
    : KVBaseChart(parent, flags)
    , m_categories(categories)
{
    legend()->hide();
    // The base keeps the list that initCategoryAxis() later puts on the axis.
    KVBaseChart::setCategories(categories);
}

void KVBarChart::setCategories(QStringList categories)
{
    KVBaseChart::setCategories(categories);
}

void KVBarChart::changeSeries(QBarSeries* series, qint64 min, qint64 max, bool niceNumbers)
{
    discardSeries(m_pSeries);
    m_pSeries = series;
    // The series must be in the chart before an axis can be attached to it.
    addSeries(series);
    initDefaultAxes();
    initCategoryAxis(series, KVLanguageText::ui(KVTextId::StatisticsOverviewCategoryAxis), AXIS_X,
                     QString::number(min), QString::number(max));
    initValueAxis(series, true, QStringLiteral("%d"), KVLanguageText::ui(KVTextId::StatisticsOverviewCountAxis), min,
                  max, AXIS_Y);
    // The tick count comes before the nice numbers, which start from it and may change both it and
    // the range.
    applyTickCount(series, Qt::Vertical, max);
    if (niceNumbers)
        applyNiceNumbers(series, Qt::Vertical);
    setTitle(series->name());
}
