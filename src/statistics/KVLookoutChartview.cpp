/*
 * Turns a map of dates and card counts into one bar set and gives it, with labels in date order,
 * to the chart that the constructor made.
 */
#include "KVLookoutChartview.h"

#include <QtCharts/QBarSet>
#include <QtCharts/QHorizontalBarSeries>

#include "KVLookoutChart.h"

using namespace QtCharts;

namespace {
const int MinimumAxisMaximum = 5;
}

KVLookoutChartview::KVLookoutChartview(QWidget* parent)
    : KVBaseChartView(parent)
    , m_pChart(new KVLookoutChart())
{
    initChartLook();
    setChart(m_pChart);
    setRenderHint(QPainter::Antialiasing);
}

void KVLookoutChartview::initChartLook()
{
    m_pChart->setAnimationOptions(QChart::NoAnimation);
    m_pChart->setTheme(QChart::ChartThemeBlueNcs);
}

void KVLookoutChartview::setData(QMap<QDate, int>& dueCards)
{
    int max = 1;
    for (int count : qAsConst(dueCards))
        max = qMax(max, count);
    // The scale reaches at least 5: a highest count of 3 gives 5, one of 8 stays 8.
    max = qMax(max, MinimumAxisMaximum);
    auto* bars = new QBarSet(QString(), m_pChart);
    auto* series = new QHorizontalBarSeries(m_pChart);
    QStringList labels;
    for (auto day = dueCards.cbegin(); day != dueCards.cend(); ++day) {
        // A count of 0 gets a length derived from max, so max must be final before this loop.
        bars->append(day.value() != 0 ? double(day.value()) : calculateDefaultZeroValue(max));
        labels.append(dayLabel(day.key()));
    }
    series->append(bars);
    m_pChart->setCategories(labels);
    m_pChart->changeSeries(series, max);
}
