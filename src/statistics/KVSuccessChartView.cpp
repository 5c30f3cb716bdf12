/*
 * Turns the right and wrong counts of a KVStatistic into either grouped bars or a donut. setData
 * walks the periods, gathers values, labels and totals in one pass and hands them to showBars or
 * showCake according to m_cakeShown. The two change slots flip that flag and emit
 * signalReloadChartView without drawing, so the other form appears with the next setData. Each
 * display builds a new chart object, while the chart of the form not shown stays owned by this
 * view.
 */
#include "KVSuccessChartView.h"

#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QLegend>
#include <QtCharts/QPieSeries>

#include "KVCakeChart.h"
#include "KVChartColours.h"
#include "KVLanguageText.h"
#include "KVStatistic.h"
#include "KVSuccessChart.h"
#include "texts/statistics.h"

using namespace QtCharts;

namespace {
QList<qint64> countsOf(const QList<long long>& counts)
{
    return QList<qint64>(counts.begin(), counts.end());
}

// The exact comparison works because the values are whole counts converted to double.
void replaceZeros(QList<double>& values, double zero)
{
    for (double& value : values) {
        if (value == 0.0)
            value = zero;
    }
}
}

KVSuccessChartView::KVSuccessChartView(QWidget* parent)
    : KVBaseChartView(parent)
    , m_pBarChart(new KVSuccessChart(QStringList{QString()}))
    , m_pCakeChart(new KVCakeChart())
{
    setRenderHint(QPainter::Antialiasing);
}

// Deleting a chart takes it out of its scene, so the base destructor, which runs afterwards, does
// not meet the shown chart again.
KVSuccessChartView::~KVSuccessChartView()
{
    delete m_pBarChart;
    delete m_pCakeChart;
}

bool KVSuccessChartView::isCakeVisible() const
{
    return m_cakeShown;
}

void KVSuccessChartView::changeToCakeChart()
{
    if (m_cakeShown)
        return;
    // Set before the signal, so a directly connected slot that calls setData already gets the
    // donut.
    m_cakeShown = true;
    emit signalReloadChartView();
}

void KVSuccessChartView::changeToBarChart()
{
    if (!m_cakeShown)
        return;
    m_cakeShown = false;
    emit signalReloadChartView();
}

// Adds one period to the running results. A count absent from the list reads as 0, and max only
// grows: with max at 1, counts of 7 and 3 append 7.0 and 3.0 and raise max to 7.
void KVSuccessChartView::calculateChartValues(qint64& sumRight, QList<double>& right, qint64& max,
                                              QList<double>& wrong, qint64& sumWrong, qint64& min,
                                              QList<qint64>& counts, bool& anyAnswer)
{
    const qint64 rightCount = counts.value(0);
    const qint64 wrongCount = counts.value(1);
    sumRight += rightCount;
    sumWrong += wrongCount;
    right.append(double(rightCount));
    wrong.append(double(wrongCount));
    max = qMax(max, qMax(rightCount, wrongCount));
    min = 0;
    anyAnswer = anyAnswer || rightCount != 0 || wrongCount != 0;
}

void KVSuccessChartView::setData(KVStatistic* statistic)
{
    qint64 sumRight = 0;
    qint64 sumWrong = 0;
    QList<double> right;
    QList<double> wrong;
    QStringList labels;
    // With no periods these starting values remain, and calculateRange turns -1 and 1 into an axis
    // from 0 to 5.
    qint64 min = -1;
    qint64 max = 1;
    bool anyAnswer = false;
    switch (statistic->getMode()) {
    case KVStatistic::Daily:
        for (const QDate& date : statistic->getListOfDates()) {
            QList<qint64> counts = countsOf(statistic->getRightWrongForDate(date));
            calculateChartValues(sumRight, right, max, wrong, sumWrong, min, counts, anyAnswer);
            labels.append(dayLabel(date));
        }
        break;
    case KVStatistic::Weekly:
    case KVStatistic::Monthly:
    case KVStatistic::Yearly:
        for (int period : statistic->getListOfMonthsOrWeeks()) {
            QList<qint64> counts = countsOf(statistic->getRightWrongForMonthOrWeek(period));
            calculateChartValues(sumRight, right, max, wrong, sumWrong, min, counts, anyAnswer);
            labels.append(periodLabel(period, statistic->getMode()));
        }
        break;
    }
    if (m_cakeShown)
        showCake(sumRight, sumWrong);
    else
        showBars(right, wrong, labels, min, max, anyAnswer);
}

void KVSuccessChartView::showCake(qint64 sumRight, qint64 sumWrong)
{
    initChartForCake();
    m_pCakeChart->changeSeries(new QPieSeries(m_pCakeChart), sumRight, sumWrong);
}

// Without any answer no bars are drawn; otherwise zeros show as slivers.
void KVSuccessChartView::showBars(QList<double>& right, QList<double>& wrong, const QStringList& labels, qint64 min,
                                  qint64 max, bool anyAnswer)
{
    if (anyAnswer) {
        replaceZeros(right, calculateDefaultZeroValue(double(max)));
        replaceZeros(wrong, calculateDefaultZeroValue(double(max)));
    } else {
        right.clear();
        wrong.clear();
    }
    // The new chart must exist before the sets and the series, as they take m_pBarChart for their
    // parent.
    initChartForBar();
    auto* wrongSet = new QBarSet(KVLanguageText::ui(KVTextId::StatisticsWrongAnswers), m_pBarChart);
    auto* rightSet = new QBarSet(KVLanguageText::ui(KVTextId::StatisticsRightAnswers), m_pBarChart);
    rightSet->setBrush(KVChartColours::Right);
    wrongSet->setBrush(KVChartColours::Wrong);
    wrongSet->append(wrong);
    rightSet->append(right);
    auto* series = new QBarSeries(m_pBarChart);
    series->append(rightSet);
    series->append(wrongSet);
    m_pBarChart->setCategories(labels);
    m_pBarChart->changeSeries(series, min, max);
}

void KVSuccessChartView::initChartForBar()
{
    auto* chart = new KVSuccessChart(QStringList{QString()});
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->legend()->setVisible(true);
    // setChart gives up ownership of the chart shown before, so the old bar chart can be deleted
    // after it; a donut shown until now lives on in m_pCakeChart.
    setChart(chart);
    delete m_pBarChart;
    m_pBarChart = chart;
}

void KVSuccessChartView::initChartForCake()
{
    auto* chart = new KVCakeChart();
    chart->setAnimationOptions(QChart::SeriesAnimations);
    setChart(chart);
    delete m_pCakeChart;
    m_pCakeChart = chart;
}
