/*
 * Checks the statistics charts on two levels: charts filled directly with hand-made series, and
 * views given a statistic or a map of due cards and then inspected through chart(). Small helpers
 * build series and fetch axes, and most tests read back axis ranges, categories, bar values and
 * colours. A fake clock shared by the whole suite fixes today as 18 March 2026, because period
 * labels and day positions depend on the current date; a test that moves the clock has to set it
 * back. Expected bar values contain tiny non-zero numbers where the count is zero, so that the bar
 * remains visible.
 */
#include <memory>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QHorizontalBarSeries>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>

#include "KVBarChart.h"
#include "KVBarChartView.h"
#include "KVCakeChart.h"
#include "KVEffortChart.h"
#include "KVEffortChartView.h"
#include "KVFakeClock.h"
#include "KVLookoutChart.h"
#include "KVLookoutChartview.h"
#include "KVStatistic.h"
#include "KVSuccessChart.h"
#include "KVSuccessChartView.h"
#include "KVTestMain.h"

using namespace QtCharts;

namespace {
const QColor RightColour(135, 185, 32);
const QColor WrongColour(207, 39, 31);
// Used for both slices of the donut when there are no answers at all.
const QColor NoAnswerColour(240, 240, 240);

// The series takes over the bar set, and the caller has to hand the series to a chart, which then
// owns it. The values become one set, one bar for each category.
QBarSeries* barSeriesWith(const QList<double>& values)
{
    auto* series = new QBarSeries();
    auto* bars = new QBarSet(QString());
    bars->append(values);
    series->append(bars);
    return series;
}

// Gives null when the chart has no axis in that direction or when the first one is not a value
// axis. Axes after the first are ignored; oneAxisPerDirection() checks that there are none.
QValueAxis* valueAxis(QChart* chart, Qt::Orientation orientation)
{
    return qobject_cast<QValueAxis*>(chart->axes(orientation).value(0));
}

// Counterpart for the axis with the labels. It is horizontal in the bar, success and effort charts
// but vertical in the outlook, so callers must pass the matching direction.
QBarCategoryAxis* categoryAxis(QChart* chart, Qt::Orientation orientation)
{
    return qobject_cast<QBarCategoryAxis*>(chart->axes(orientation).value(0));
}

QList<double> valuesOf(const QBarSet* bars)
{
    QList<double> values;
    for (int index = 0; index < bars->count(); ++index)
        values.append(bars->at(index));
    return values;
}

// Noon keeps well away from midnight and from the hours in which daylight saving time changes, so
// the local date stays the one given.
QDateTime localNoon(const QDate& date)
{
    return QDateTime(date, QTime(12, 0));
}
}

// The statistics charts and their views: axes, ticks, fonts, colours, the
// thin bars for zeros and the period labels.
class TestKVStatisticsCharts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void tickCount_data();
    void tickCount();
    void successRange_data();
    void successRange();
    void donutColours_data();
    void donutColours();
    void secondSeriesReplacesTheFirst_data();
    void secondSeriesReplacesTheFirst();
    void oneAxisPerDirection_data();
    void oneAxisPerDirection();
    void outlookDayAxisHasNoTitle();

    void zeroSliver_data();
    void zeroSliver();
    void overviewWithoutCards();
    void successWithoutAnswers_data();
    void successWithoutAnswers();
    void successBarsInTheirColours();
    void periodLabels_data();
    void periodLabels();
    void effortPoints_data();
    void effortPoints();
    void outlookBars();
    void donutSwitchReloadsOnce();

private:
    // Exists from initTestCase() to cleanupTestCase(), so the tests in between share one today.
    std::unique_ptr<KVFakeClock> m_pClock;
};

void TestKVStatisticsCharts::initTestCase()
{
    // A Wednesday in ISO week 12; the expected labels and day positions below are worked out from
    // this date.
    m_pClock = std::make_unique<KVFakeClock>(localNoon(QDate(2026, 3, 18)));
}

void TestKVStatisticsCharts::cleanupTestCase()
{
    m_pClock.reset();
}

// The tick count follows the maximum but stays between 2 and 10: a maximum of 1 still gets 2
// ticks, since a value axis needs both ends, and 11 gets 10.
void TestKVStatisticsCharts::tickCount_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("ticks");
    QTest::newRow("two") << 2 << 2;
    QTest::newRow("one") << 1 << 2;
    QTest::newRow("seven") << 7 << 7;
    QTest::newRow("ten") << 10 << 10;
    QTest::newRow("eleven") << 11 << 10;
}

void TestKVStatisticsCharts::tickCount()
{
    QFETCH(int, max);
    KVBarChart chart(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    QBarSeries* series = barSeriesWith({1, 2});
    chart.changeSeries(series, 0, max, false);
    QTEST(valueAxis(&chart, Qt::Vertical)->tickCount(), "ticks");
}

// The upper end goes up to the next multiple of 5 and is at least 5: 6 becomes 10, 23 becomes 25,
// and 5 stays as it is. A negative lower end is raised to 0.
void TestKVStatisticsCharts::successRange_data()
{
    QTest::addColumn<qint64>("min");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<qint64>("upper");
    QTest::newRow("(0,1)") << qint64(0) << qint64(1) << qint64(5);
    QTest::newRow("(0,5)") << qint64(0) << qint64(5) << qint64(5);
    QTest::newRow("(0,6)") << qint64(0) << qint64(6) << qint64(10);
    QTest::newRow("(0,23)") << qint64(0) << qint64(23) << qint64(25);
    QTest::newRow("(-1,1)") << qint64(-1) << qint64(1) << qint64(5);
}

void TestKVStatisticsCharts::successRange()
{
    QFETCH(qint64, min);
    QFETCH(qint64, max);
    // Both arguments are passed by reference and changed in place, so the fetched inputs hold the
    // results afterwards.
    KVSuccessChart::calculateRange(min, max);
    QCOMPARE(min, qint64(0));
    QTEST(max, "upper");
}

// Without answers both slices get the value 1, because two zeros would leave nothing to draw; the
// result is two equal grey halves. As soon as one count is above zero, the real values and colours
// are used, even if the other is 0.
void TestKVStatisticsCharts::donutColours_data()
{
    QTest::addColumn<qint64>("right");
    QTest::addColumn<qint64>("wrong");
    QTest::addColumn<QColor>("rightColour");
    QTest::addColumn<QColor>("wrongColour");
    QTest::addColumn<double>("rightValue");
    QTest::addColumn<double>("wrongValue");
    QTest::newRow("noAnswers") << qint64(0) << qint64(0) << NoAnswerColour << NoAnswerColour << 1.0 << 1.0;
    QTest::newRow("answers") << qint64(30) << qint64(10) << RightColour << WrongColour << 30.0 << 10.0;
    QTest::newRow("onlyWrong") << qint64(0) << qint64(4) << RightColour << WrongColour << 0.0 << 4.0;
}

void TestKVStatisticsCharts::donutColours()
{
    QFETCH(qint64, right);
    QFETCH(qint64, wrong);
    KVCakeChart chart;
    auto* series = new QPieSeries();
    // Fills the empty series passed in, so the slices can be read through the same pointer
    // afterwards.
    chart.changeSeries(series, right, wrong);
    QCOMPARE(series->count(), 2);
    // The right answers come first and the wrong ones second; the view tests rely on the same
    // order.
    const QPieSlice* rightSlice = series->slices().at(0);
    const QPieSlice* wrongSlice = series->slices().at(1);
    // The label carries the real count, so it reads "Richtig: 0" even where the slice value is 1.
    QCOMPARE(rightSlice->label(), QStringLiteral("Richtig: %1").arg(right));
    QCOMPARE(wrongSlice->label(), QStringLiteral("Falsch: %1").arg(wrong));
    QTEST(rightSlice->brush().color(), "rightColour");
    QTEST(wrongSlice->brush().color(), "wrongColour");
    QTEST(rightSlice->value(), "rightValue");
    QTEST(wrongSlice->value(), "wrongValue");
    QVERIFY(!rightSlice->isExploded());
    // Only the slice of the wrong answers is pulled out of the ring.
    QVERIFY(wrongSlice->isExploded());
    QCOMPARE(wrongSlice->explodeDistanceFactor(), 0.075);
    QCOMPARE(series->holeSize(), 0.15);
    QVERIFY(rightSlice->isLabelVisible());
    QCOMPARE(rightSlice->labelFont().family(), QStringLiteral("Arial"));
    QCOMPARE(rightSlice->labelFont().pixelSize(), 15);
    QVERIFY(!chart.legend()->isVisible());
}

// The effort chart is left out, since its view makes a new chart for each data set and never
// replaces a series.
void TestKVStatisticsCharts::secondSeriesReplacesTheFirst_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"bar", "success", "lookout", "cake"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestKVStatisticsCharts::secondSeriesReplacesTheFirst()
{
    QFETCH(QString, kind);
    std::unique_ptr<QChart> chart;
    // Turns null by itself when the series is destroyed. This tells a deleted series from one
    // merely taken off the chart, which QChart::removeSeries() would leave alive without an owner.
    QPointer<QAbstractSeries> first;
    QAbstractSeries* second = nullptr;
    const QStringList categories{QStringLiteral("a"), QStringLiteral("b")};
    // Each kind has its own changeSeries() with different parameters, so the calls cannot go
    // through a common base pointer. The chart is handed to the unique_ptr before the first series
    // is added.
    if (kind == QLatin1String("bar")) {
        auto* bar = new KVBarChart(categories);
        chart.reset(bar);
        first = barSeriesWith({1, 2});
        bar->changeSeries(static_cast<QBarSeries*>(first.data()), 0, 5, true);
        second = barSeriesWith({3, 4});
        bar->changeSeries(static_cast<QBarSeries*>(second), 0, 5, true);
    } else if (kind == QLatin1String("success")) {
        auto* success = new KVSuccessChart(categories);
        chart.reset(success);
        first = barSeriesWith({1, 2});
        success->changeSeries(static_cast<QBarSeries*>(first.data()), 0, 2);
        second = barSeriesWith({3, 4});
        success->changeSeries(static_cast<QBarSeries*>(second), 0, 4);
    } else if (kind == QLatin1String("lookout")) {
        auto* lookout = new KVLookoutChart();
        lookout->setCategories(categories);
        chart.reset(lookout);
        first = new QHorizontalBarSeries();
        lookout->changeSeries(static_cast<QHorizontalBarSeries*>(first.data()), 5);
        second = new QHorizontalBarSeries();
        lookout->changeSeries(static_cast<QHorizontalBarSeries*>(second), 5);
    } else {
        auto* cake = new KVCakeChart();
        chart.reset(cake);
        first = new QPieSeries();
        cake->changeSeries(static_cast<QPieSeries*>(first.data()), 1, 2);
        second = new QPieSeries();
        cake->changeSeries(static_cast<QPieSeries*>(second), 3, 4);
    }
    // The event loop has not run in this function, so the old series must have been deleted
    // directly during the second call.
    QVERIFY(first.isNull());
    QCOMPARE(chart->series(), QList<QAbstractSeries*>{second});
}

// The donut is missing here because a pie series has no axes.
void TestKVStatisticsCharts::oneAxisPerDirection_data()
{
    QTest::addColumn<QString>("kind");
    for (const char* kind : {"bar", "success", "lookout", "effort"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// Twice, so that axes the first call made are replaced, not added to.
void TestKVStatisticsCharts::oneAxisPerDirection()
{
    QFETCH(QString, kind);
    // The base type is enough for setCategories() and the checks after the loop; changeSeries()
    // needs the cast to the concrete chart.
    std::unique_ptr<KVBaseChart> chart;
    const QStringList categories{QStringLiteral("a"), QStringLiteral("b")};
    for (int round = 0; round < 2; ++round) {
        if (kind == QLatin1String("bar")) {
            // The chart is made in the first round and kept for the second, so that the second
            // call meets the axes of the first.
            if (!chart)
                chart = std::make_unique<KVBarChart>(categories);
            static_cast<KVBarChart*>(chart.get())->changeSeries(barSeriesWith({1, 2}), 0, 5, true);
        } else if (kind == QLatin1String("success")) {
            if (!chart)
                chart = std::make_unique<KVSuccessChart>(categories);
            static_cast<KVSuccessChart*>(chart.get())->changeSeries(barSeriesWith({1, 2}), 0, 2);
        } else if (kind == QLatin1String("lookout")) {
            if (!chart)
                chart = std::make_unique<KVLookoutChart>();
            chart->setCategories(categories);
            static_cast<KVLookoutChart*>(chart.get())->changeSeries(new QHorizontalBarSeries(), 5);
        } else {
            // The effort view makes a new chart for every data set.
            chart = std::make_unique<KVEffortChart>();
            chart->setCategories(categories);
            auto* line = new QLineSeries();
            line->append(0, 1);
            static_cast<KVEffortChart*>(chart.get())->changeSeries(line, 1.0);
        }
    }
    QCOMPARE(chart->axes(Qt::Horizontal).size(), 1);
    QCOMPARE(chart->axes(Qt::Vertical).size(), 1);
    for (QAbstractAxis* axis : chart->axes()) {
        QCOMPARE(axis->labelsFont().family(), QStringLiteral("Arial"));
        QCOMPARE(axis->labelsFont().pixelSize(), 15);
        QVERIFY(!axis->labelsFont().italic());
        QCOMPARE(axis->titleFont().family(), QStringLiteral("Arial"));
        QCOMPARE(axis->titleFont().pixelSize(), 14);
        // The one series must be attached to both axes; an axis that is only added to the chart
        // would not scale it.
        QCOMPARE(chart->series().value(0)->attachedAxes().size(), 2);
    }
    QCOMPARE(chart->legend()->font().family(), QStringLiteral("Arial"));
    QCOMPARE(chart->legend()->font().pixelSize(), 15);
    QVERIFY(chart->legend()->font().italic());
    // Starts at 1 so that the zeros expected below must come from the chart and not from these
    // variables.
    qreal left = 1, top = 1, right = 1, bottom = 1;
    chart->getContentsMargins(&left, &top, &right, &bottom);
    QCOMPARE(QList<qreal>({left, top, right, bottom}), QList<qreal>({0, 0, 0, 0}));
}

// The outlook lies on its side: days run along the vertical axis and card counts along the
// horizontal one.
void TestKVStatisticsCharts::outlookDayAxisHasNoTitle()
{
    KVLookoutChart chart;
    chart.setCategories({QStringLiteral("heute")});
    chart.changeSeries(new QHorizontalBarSeries(), 5);
    // Makes sure the axis exists before the next line uses the pointer.
    QVERIFY(categoryAxis(&chart, Qt::Vertical));
    QCOMPARE(categoryAxis(&chart, Qt::Vertical)->titleText(), QString());
    QCOMPARE(valueAxis(&chart, Qt::Horizontal)->titleText(), QStringLiteral("Fällige Karteikarten"));
}

// The height given to a zero grows with the scale but not in proportion: 5 gives 0.01 and 50 gives
// 0.1, while 1000 and 2000 both give 1.0.
void TestKVStatisticsCharts::zeroSliver_data()
{
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("sliver");
    QTest::newRow("1000") << 1000.0 << 1.0;
    QTest::newRow("50") << 50.0 << 0.1;
    QTest::newRow("5") << 5.0 << 0.01;
    QTest::newRow("2000") << 2000.0 << 1.0;
}

void TestKVStatisticsCharts::zeroSliver()
{
    QFETCH(double, max);
    QTEST(KVBaseChartView::calculateDefaultZeroValue(max), "sliver");
}

// With seven empty boxes and a maximum of 0 the axis still runs from 0 to 5, and each zero is
// drawn as 0.01, the sliver that belongs to 5.
void TestKVStatisticsCharts::overviewWithoutCards()
{
    KVBarChartView view;
    view.setData({0, 0, 0, 0, 0, 0, 0}, 0);
    QBarSeries* series = qobject_cast<QBarSeries*>(view.chart()->series().value(0));
    QVERIFY(series);
    QCOMPARE(valuesOf(series->barSets().at(0)), QVector<double>(7, 0.01).toList());
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->min(), 0.0);
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->max(), 5.0);
    const QStringList boxes = categoryAxis(view.chart(), Qt::Horizontal)->categories();
    QCOMPARE(boxes.size(), 7);
    QCOMPARE(boxes.first(), QStringLiteral("Fach 1"));
    QCOMPARE(boxes.last(), QStringLiteral("Neu"));
}

// The number 9, cast to the period mode, yields a statistic without periods. The category axis is
// then empty, but the value axis must keep its range from 0 to 5.
void TestKVStatisticsCharts::successWithoutAnswers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("periods");
    QTest::newRow("daily") << int(KVStatistic::Daily) << 7;
    QTest::newRow("yearly") << int(KVStatistic::Yearly) << 12;
    QTest::newRow("noPeriods") << 9 << 0;
}

void TestKVStatisticsCharts::successWithoutAnswers()
{
    QFETCH(int, mode);
    // The braces matter: with round brackets this line would declare a function taking a parameter
    // named mode instead of creating an object.
    KVStatistic statistic{KVStatistic::KVStatisticPeriodMode(mode)};
    KVSuccessChartView view;
    view.setData(&statistic);
    auto* series = qobject_cast<QBarSeries*>(view.chart()->series().value(0));
    QVERIFY(series);
    // Both sets exist but hold no bars. Slivers for zeros appear only once the statistic contains
    // answers, as successBarsInTheirColours() shows.
    QCOMPARE(series->barSets().size(), 2);
    QCOMPARE(series->barSets().at(0)->count(), 0);
    QCOMPARE(series->barSets().at(1)->count(), 0);
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->min(), 0.0);
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->max(), 5.0);
    QTEST(int(categoryAxis(view.chart(), Qt::Horizontal)->count()), "periods");

    // After the switch chart() gives the donut's chart, which has to be filled by another
    // setData() before its series can be read.
    view.changeToCakeChart();
    view.setData(&statistic);
    auto* pie = qobject_cast<QPieSeries*>(view.chart()->series().value(0));
    QVERIFY(pie);
    QCOMPARE(pie->slices().at(0)->label(), QStringLiteral("Richtig: 0"));
    QCOMPARE(pie->slices().at(1)->label(), QStringLiteral("Falsch: 0"));
    QCOMPARE(pie->slices().at(0)->value(), pie->slices().at(1)->value());
    QCOMPARE(pie->slices().at(0)->brush().color(), NoAnswerColour);
}

// The seven days run from the oldest to today, so today's 23 and 4 land at index 6 and the pair
// from two days ago at index 4. Days without an entry and the explicit 0 of right answers look the
// same.
void TestKVStatisticsCharts::successBarsInTheirColours()
{
    KVStatistic statistic(KVStatistic::Daily);
    const QDate today = m_pClock->currentDateLocal();
    statistic.insertDatePair(today, 23, 4);
    statistic.insertDatePair(today.addDays(-2), 0, 6);
    KVSuccessChartView view;
    view.setData(&statistic);
    auto* series = qobject_cast<QBarSeries*>(view.chart()->series().value(0));
    QVERIFY(series);
    const QBarSet* right = series->barSets().at(0);
    const QBarSet* wrong = series->barSets().at(1);
    QCOMPARE(right->label(), QStringLiteral("Richtig"));
    QCOMPARE(wrong->label(), QStringLiteral("Falsch"));
    QCOMPARE(right->brush().color(), RightColour);
    QCOMPARE(wrong->brush().color(), WrongColour);
    // The sliver is derived from the largest count, 23, and not from the axis end of 30.
    const double sliver = KVBaseChartView::calculateDefaultZeroValue(23);
    QCOMPARE(valuesOf(right), (QList<double>{sliver, sliver, sliver, sliver, sliver, sliver, 23.0}));
    QCOMPARE(valuesOf(wrong), (QList<double>{sliver, sliver, sliver, sliver, 6.0, sliver, 4.0}));
    // 23 raised to 25, then rounded to nice numbers.
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->max(), 30.0);
    QVERIFY(view.chart()->legend()->isVisible());
}

// Labels run from the oldest period to the current one. The umlauts in the plain literals are
// converted from UTF-8, so this file has to stay in that encoding.
void TestKVStatisticsCharts::periodLabels_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("labels");
    const QDate march18(2026, 3, 18);
    QTest::newRow("daily") << march18 << int(KVStatistic::Daily)
                           << QStringList{"Do.,<br>12 März", "Fr.,<br>13 März", "Sa.,<br>14 März",
                                          "So.,<br>15 März", "Mo.,<br>16 März", "Di.,<br>17 März",
                                          "Mi.,<br>18 März"};
    // 18 March lies in week 12. The three latest weeks get names and the one before them its
    // number, 12 - 3 = 9.
    QTest::newRow("weekly") << march18 << int(KVStatistic::Weekly)
                            << QStringList{"9. KW", "Vorletzte Woche", "Letzte Woche", "Diese Woche"};
    // 2 January 2026 is in week 1, so the earlier weeks belong to the previous year. They are
    // expected with their numbers 50 to 52, and only the current week has a name.
    QTest::newRow("weeklyInWeekOne") << QDate(2026, 1, 2) << int(KVStatistic::Weekly)
                                     << QStringList{"50. KW", "51. KW", "52. KW", "Diese Woche"};
    QTest::newRow("monthly") << march18 << int(KVStatistic::Monthly)
                             << QStringList{"Dezember", "Januar", "Februar", "März"};
    // Twelve months ending with the current one, so "Apr." stands for April of the year before.
    QTest::newRow("yearly") << march18 << int(KVStatistic::Yearly)
                            << QStringList{"Apr.", "Mai", "Juni", "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez.",
                                           "Jan.", "Feb.", "März"};
}

// Success and effort label their periods alike; effort offers no monthly view.
void TestKVStatisticsCharts::periodLabels()
{
    QFETCH(QDate, today);
    QFETCH(int, mode);
    QFETCH(QStringList, labels);
    // The clock has to be moved before the statistic and the views are made, since their periods
    // are counted back from today.
    m_pClock->set(localNoon(today));
    KVStatistic statistic{KVStatistic::KVStatisticPeriodMode(mode)};
    KVSuccessChartView success;
    success.setData(&statistic);
    QCOMPARE(categoryAxis(success.chart(), Qt::Horizontal)->categories(), labels);
    KVEffortChartView effort;
    effort.setData(&statistic);
    // For the monthly mode the effort axis has to be empty, while the success view labels the same
    // statistic.
    QCOMPARE(categoryAxis(effort.chart(), Qt::Horizontal)->categories(),
             mode == KVStatistic::Monthly ? QStringList() : labels);
    // The tests that follow take today from the same clock and expect 18 March again.
    m_pClock->set(localNoon(QDate(2026, 3, 18)));
}

// The axis ends at 1 minute at least, so half a minute fills half the height and a day without
// effort still has a usable range. Forty minutes are above that and become the maximum unchanged.
void TestKVStatisticsCharts::effortPoints_data()
{
    QTest::addColumn<double>("minutes");
    QTest::addColumn<double>("axisMaximum");
    QTest::newRow("half a minute") << 0.5 << 1.0;
    QTest::newRow("none") << 0.0 << 1.0;
    QTest::newRow("forty") << 40.0 << 40.0;
}

void TestKVStatisticsCharts::effortPoints()
{
    QFETCH(double, minutes);
    KVStatistic statistic(KVStatistic::Daily);
    // The oldest day of the seven, which is drawn at x = 0.
    const QDate first = statistic.getListOfDates().first();
    statistic.insertDurationToDatePair(first, minutes);
    KVEffortChartView view;
    view.setData(&statistic);
    auto* line = qobject_cast<QLineSeries*>(view.chart()->series().value(0));
    QVERIFY(line);
    QVERIFY(line->pointsVisible());
    const QVector<QPointF> points = line->pointsVector();
    // Seven days plus a zero point on either side, at x = -1 and x = 7, so the line starts and
    // ends on the ground. The point for day n is therefore at index n + 1.
    QCOMPARE(points.size(), 9);
    QCOMPARE(points.at(0), QPointF(-1, 0));
    QCOMPARE(points.at(1), QPointF(0, minutes));
    QCOMPARE(points.at(2), QPointF(1, 0));
    QCOMPARE(points.last(), QPointF(7, 0));
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->min(), 0.0);
    QTEST(valueAxis(view.chart(), Qt::Vertical)->max(), "axisMaximum");
    QCOMPARE(valueAxis(view.chart(), Qt::Vertical)->labelFormat(), QStringLiteral("%.2f"));
    QVERIFY(!view.chart()->legend()->isVisible());
}

// The third day has 3 cards and the others none. The map is sorted by date, so the bars follow the
// calendar, beginning with today.
void TestKVStatisticsCharts::outlookBars()
{
    const QDate today = m_pClock->currentDateLocal();
    QMap<QDate, int> dueCards;
    for (int day = 0; day < 7; ++day)
        dueCards.insert(today.addDays(day), day == 2 ? 3 : 0);
    KVLookoutChartview view;
    // Fetched before the data is set, to prove that setData() refills this chart and does not put
    // a new one in its place.
    QChart* chart = view.chart();
    view.setData(dueCards);
    // The second call must replace the series of the first; otherwise the chart would hold two.
    view.setData(dueCards);
    QCOMPARE(view.chart(), chart);
    QCOMPARE(chart->series().size(), 1);
    auto* series = qobject_cast<QHorizontalBarSeries*>(chart->series().value(0));
    QVERIFY(series);
    // The zeros are drawn as 0.01 and the 3 keeps its value; the axis still reaches up to 5.
    QCOMPARE(valuesOf(series->barSets().at(0)), (QList<double>{0.01, 0.01, 3.0, 0.01, 0.01, 0.01, 0.01}));
    QCOMPARE(valueAxis(chart, Qt::Horizontal)->max(), 5.0);
    QCOMPARE(categoryAxis(chart, Qt::Vertical)->categories().first(), QStringLiteral("Mi.,<br>18 März"));
    QCOMPARE(chart->theme(), QChart::ChartThemeBlueNcs);
    QCOMPARE(chart->animationOptions(), QChart::NoAnimation);
}

// The view starts with the bars. Only a real change of the chart kind asks for new data, which the
// newly shown chart needs; repeating the current kind must not cause another load.
void TestKVStatisticsCharts::donutSwitchReloadsOnce()
{
    KVSuccessChartView view;
    QSignalSpy reloads(&view, &KVSuccessChartView::signalReloadChartView);
    view.changeToCakeChart();
    view.changeToCakeChart();
    QCOMPARE(reloads.count(), 1);
    QVERIFY(view.isCakeVisible());
    view.changeToBarChart();
    view.changeToBarChart();
    // Two real changes in four calls: one to the donut and one back.
    QCOMPARE(reloads.count(), 2);
    QVERIFY(!view.isCakeVisible());
}

KV_TEST_MAIN(TestKVStatisticsCharts)
#include "tst_kvstatisticscharts.moc"
