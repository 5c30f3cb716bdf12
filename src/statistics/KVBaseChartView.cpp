#include "KVBaseChartView.h"

#include <QLocale>

#include "KVClock.h"
#include "KVLanguageText.h"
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

double KVBaseChartView::calculateDefaultZeroValue(double max)
{
    return qMin(ZeroShare * max, ZeroCap);
}

// On two lines: seven days side by side leave too little room for one.
QString KVBaseChartView::dayLabel(const QDate& date)
{
    return QLocale().toString(date, QStringLiteral("ddd,'<br>'d MMMM"));
}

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
    return QLocale().monthName(month, mode == KVStatistic::Yearly ? QLocale::ShortFormat : QLocale::LongFormat);
}

QString KVBaseChartView::periodLabel(int period, KVStatistic::KVStatisticPeriodMode mode)
{
    return mode == KVStatistic::Weekly ? weekLabel(period) : monthLabel(period, mode);
}
