/*
 * Turns a statistic into a line of points on a chart of its own. setData first calls
 * initEffortChart, which replaces m_pChart, and only then creates the series as a child of that
 * new chart. It collects points, labels and the maximum in one pass and hands the labels over
 * before the series.
 */
#include "KVEffortChartView.h"

#include <QtCharts/QLineSeries>

#include "KVEffortChart.h"
#include "KVStatistic.h"

using namespace QtCharts;

KVEffortChartView::KVEffortChartView(QWidget* parent)
    : KVBaseChartView(parent)
    , m_pChart(new KVEffortChart())
{
    setRenderHint(QPainter::Antialiasing);
}

KVEffortChartView::~KVEffortChartView()
{
    delete m_pChart;
}

void KVEffortChartView::initEffortChart()
{
    auto* chart = new KVEffortChart();
    chart->setTheme(QChart::ChartThemeBlueNcs);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    setChart(chart);
    // setChart gives the previous chart back to the caller, so it is released here, once the view
    // no longer shows it.
    m_pChart->deleteLater();
    m_pChart = chart;
}

void KVEffortChartView::calculateChartValues(QLineSeries* series, double value, double& max, QStringList&,
                                             double& x)
{
    series->append(x, value);
    max = qMax(max, value);
    x += 1.0;
}

// The line starts and ends at 0 one step outside the periods.
void KVEffortChartView::setData(KVStatistic* statistic)
{
    initEffortChart();
    auto* series = new QLineSeries(m_pChart);
    series->setPointsVisible(true);
    // Starting at 1 keeps the value axis from collapsing when every duration is 0.
    double max = 1.0;
    // Three periods take x = 0, 1 and 2; with the end points at -1 and 3 the line has five points.
    double x = 0.0;
    QStringList labels;
    series->append(-1.0, 0.0);
    switch (statistic->getMode()) {
    case KVStatistic::Daily:
        for (const QDate& date : statistic->getListOfDates()) {
            calculateChartValues(series, statistic->getLearndurationForDate(date), max, labels, x);
            labels.append(dayLabel(date));
        }
        break;
    case KVStatistic::Weekly:
    case KVStatistic::Yearly:
        for (int period : statistic->getListOfMonthsOrWeeks()) {
            calculateChartValues(series, statistic->getLearndurationForMonthOrWeek(period), max, labels, x);
            labels.append(periodLabel(period, statistic->getMode()));
        }
        break;
    default:
        break;
    }
    series->append(x, 0.0);
    m_pChart->setCategories(labels);
    m_pChart->changeSeries(series, max);
}
