/*
 * Replaces the chart's bar series and rebuilds both axes with it, the period labels having been
 * set before through setCategories.
 */
#include "KVSuccessChart.h"

#include <QtCharts/QBarSeries>

#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

namespace {
const int RangeStep = 5;
}

KVSuccessChart::KVSuccessChart(QStringList categories, QGraphicsItem* parent, Qt::WindowFlags flags)
    : KVBaseChart(parent, flags)
{
    KVBaseChart::setCategories(categories);
}

void KVSuccessChart::setCategories(QStringList categories)
{
    KVBaseChart::setCategories(categories);
}

// Takes the larger of max and -min as the magnitude and raises it to the next multiple of 5,
// leaving multiples as they are: 0 and 12 become 0 and 15, while 0 and 10 stay.
void KVSuccessChart::calculateRange(qint64& min, qint64& max)
{
    int magnitude = int(max < -min ? -min : -max);
    if (magnitude < 0)
        magnitude = -magnitude;
    if (magnitude % RangeStep != 0)
        magnitude = magnitude - magnitude % RangeStep + RangeStep;
    min = 0;
    max = magnitude;
}

void KVSuccessChart::changeSeries(QBarSeries* series, qint64 min, qint64 max)
{
    discardSeries(m_pSeries);
    m_pSeries = series;
    // Qt attaches axes only to a series that is already in the chart.
    addSeries(series);
    calculateRange(min, max);
    initDefaultAxes();
    initCategoryAxis(series, KVLanguageText::ui(KVTextId::StatisticsPeriodAxis), AXIS_X, QString(), QString());
    initValueAxis(series, true, QStringLiteral("%d"), KVLanguageText::ui(KVTextId::StatisticsAnswersAxis), min, max,
                  AXIS_Y);
    setTitle(series->name());
}
