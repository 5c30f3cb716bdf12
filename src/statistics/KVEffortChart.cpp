/*
 * Takes one line series with its maximum and builds both axes for it, minutes on Y and periods on
 * X; the view sets the categories before it calls changeSeries.
 */
#include "KVEffortChart.h"

#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>

#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

KVEffortChart::KVEffortChart(QGraphicsItem* parent, Qt::WindowFlags flags)
    : KVBaseChart(parent, flags)
{
}

KVEffortChart::~KVEffortChart()
{
    discardSeries(m_pSeries);
}

void KVEffortChart::setCategories(QStringList categories)
{
    KVBaseChart::setCategories(categories);
}

void KVEffortChart::changeSeries(QLineSeries* series, double max)
{
    // A former series is not discarded here, so a chart is given one series in its life.
    m_pSeries = series;
    addSeries(series);
    legend()->hide();
    initDefaultAxes();
    double min = 0.0;
    initValueAxis(series, true, QStringLiteral("%.2f"), KVLanguageText::ui(KVTextId::StatisticsMinutesAxis), min, max,
                  AXIS_Y);
    initCategoryAxis(series, KVLanguageText::ui(KVTextId::StatisticsPeriodAxis), AXIS_X, QString(), QString());
}
