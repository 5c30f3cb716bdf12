/*
 * Swaps the bar series of a lasting chart and rebuilds its axes around the new one, dates on Y and
 * card counts on X.
 */
#include "KVLookoutChart.h"

#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>

#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

KVLookoutChart::KVLookoutChart(QGraphicsItem* parent, Qt::WindowFlags flags)
    : KVBaseChart(parent, flags)
{
    legend()->hide();
}

void KVLookoutChart::setCategories(QStringList categories)
{
    KVBaseChart::setCategories(categories);
}

void KVLookoutChart::changeSeries(QHorizontalBarSeries* series, qint64 max)
{
    // The old series goes first, while m_pSeries still points to it; on the first call that
    // pointer is null.
    discardSeries(m_pSeries);
    m_pSeries = series;
    addSeries(series);
    initDefaultAxes();
    initCategoryAxis(series, QString(), AXIS_Y, QString(), QString());
    qint64 min = 0;
    initValueAxis(series, true, QStringLiteral("%d"), KVLanguageText::ui(KVTextId::StatisticsDueCardsAxis), min, max,
                  AXIS_X);
    applyTickCount(series, Qt::Horizontal, max);
    applyNiceNumbers(series, Qt::Horizontal);
}
