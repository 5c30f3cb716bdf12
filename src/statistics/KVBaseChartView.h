#pragma once

#include <QDate>
#include <QString>
#include <QtCharts/QChartView>

#include "KVStatistic.h"

// The base of the statistics chart views: no margins, the thin bar that
// stands for a zero, and the period labels of the axes.
class KVBaseChartView : public QtCharts::QChartView
{
    Q_OBJECT

public:
    explicit KVBaseChartView(QWidget* parent = nullptr);

    // A zero is drawn as a sliver: the smaller of 0.2 % of the axis and 1.
    static double calculateDefaultZeroValue(double max);
    static QString dayLabel(const QDate& date);
    // The current week and the two before it by name, other weeks by number.
    static QString weekLabel(int isoWeek);
    static QString monthLabel(int month, KVStatistic::KVStatisticPeriodMode mode);
    // A week or month number by the statistic's mode.
    static QString periodLabel(int period, KVStatistic::KVStatisticPeriodMode mode);
};
