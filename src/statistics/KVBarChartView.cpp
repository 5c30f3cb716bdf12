/*
 * Turns a list of counts into a bar chart. Each setData() builds a fresh chart from the current
 * category names, gives it to the view and fills it with one series.
 */
#include "KVBarChartView.h"

#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>

#include "KVBarChart.h"
#include "KVLanguageText.h"
#include "texts/statistics.h"

using namespace QtCharts;

namespace {
const int MinimumAxisMaximum = 5;
}

KVBarChartView::KVBarChartView(QWidget* parent)
    : KVBaseChartView(parent)
    , m_pChart(new KVBarChart(QStringList()))
{
    setRenderHint(QPainter::Antialiasing);
    retranslateUi();
}

KVBarChartView::~KVBarChartView()
{
    delete m_pChart;
}

// Only the list changes here; a chart already shown keeps its old names until the next setData().
void KVBarChartView::retranslateUi()
{
    m_categories.clear();
    for (qint64 textId : {KVTextId::StatisticsBox1, KVTextId::StatisticsBox2, KVTextId::StatisticsBox3,
                          KVTextId::StatisticsBox4, KVTextId::StatisticsBox5, KVTextId::StatisticsBox6,
                          KVTextId::StatisticsNeverSeen})
        m_categories.append(KVLanguageText::ui(textId));
}

void KVBarChartView::initBarChart()
{
    auto* chart = new KVBarChart(m_categories);
    chart->setTheme(QChart::ChartThemeBlueNcs);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    setChart(chart);
    // The view lets go of the old chart in setChart() without deleting it, so it is deleted here,
    // after the switch.
    delete m_pChart;
    m_pChart = chart;
}

// Values must come in the order of the categories: boxes 1 to 6, then never seen. With a total of
// 3 the axis maximum is 5 and a zero becomes a bar of 0.01.
void KVBarChartView::setData(const QList<int>& values, int total)
{
    initBarChart();
    m_pSeries = new QBarSeries(m_pChart);
    auto* bars = new QBarSet(QString(), m_pSeries);
    const int max = qMax(total, MinimumAxisMaximum);
    for (int value : values)
        bars->append(value != 0 ? double(value) : calculateDefaultZeroValue(max));
    m_pSeries->append(bars);
    m_pChart->changeSeries(m_pSeries, 0, max, true);
}
