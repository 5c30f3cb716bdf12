/*
 * Holds what the chart views share: the height of a bar that stands for zero, and the texts for
 * days, weeks and months. The label methods are static and take their words from the program's
 * language texts and locale.
 */
#include "KVBaseChartView.h"

#include <QLocale>

#include "KVClock.h"
#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "texts/statistics.h"

namespace {
const double ZeroShare = 0.002;
const double ZeroCap = 1.0;
}

KVBaseChartView::KVBaseChartView(QWidget* parent)
    : QChartView(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

// An axis maximum of 100 gives 0.2; from 500 upwards the cap of 1 applies.
double KVBaseChartView::calculateDefaultZeroValue(double max)
{
    return qMin(ZeroShare * max, ZeroCap);
}

QString KVBaseChartView::dayLabel(const QDate& date)
{
    return KVSettingsService::programLocale().toString(date, KVLanguageText::sys(KVTextId::StatisticsDayLabelFormat));
}

// Compares with the ISO week of the local date. In week 20, weeks 20, 19 and 18 get names, and
// week 17 gets its number and the suffix.
QString KVBaseChartView::weekLabel(int isoWeek)
{
    const int currentWeek = KVClock::instance()->currentDateLocal().weekNumber();
    if (isoWeek == currentWeek)
        return KVLanguageText::ui(KVTextId::StatisticsCurrentWeek);
    if (isoWeek == currentWeek - 1)
        return KVLanguageText::ui(KVTextId::StatisticsPreviousWeek);
    if (isoWeek == currentWeek - 2)
        return KVLanguageText::ui(KVTextId::StatisticsWeekBeforePrevious);
    return QString::number(isoWeek) + KVLanguageText::ui(KVTextId::StatisticsWeekSuffix);
}

// Twelve long month names do not fit side by side; four do.
QString KVBaseChartView::monthLabel(int month, KVStatistic::KVStatisticPeriodMode mode)
{
    return KVSettingsService::programLocale().monthName(
        month, mode == KVStatistic::Yearly ? QLocale::ShortFormat : QLocale::LongFormat);
}

// In any mode but Weekly the period is taken as a month number, 1 to 12.
QString KVBaseChartView::periodLabel(int period, KVStatistic::KVStatisticPeriodMode mode)
{
    return mode == KVStatistic::Weekly ? weekLabel(period) : monthLabel(period, mode);
}
