/*
 * Declares a chart view that owns its current chart and swaps it for a new one on each setData
 * call.
 */
#pragma once

#include <QStringList>

#include "KVBaseChartView.h"

class KVEffortChart;
class KVStatistic;

namespace QtCharts {
class QLineSeries;
}

// Learning minutes per day, week or month as a line.
class KVEffortChartView : public KVBaseChartView
{
    Q_OBJECT

public:
    explicit KVEffortChartView(QWidget* parent = nullptr);
    ~KVEffortChartView() override;

    void setData(KVStatistic* statistic);
    void initEffortChart();
    // The caller sets the starting max and x; both are carried from point to point.
    void calculateChartValues(QtCharts::QLineSeries* series, double value, double& max, QStringList& labels,
                              double& x);

private:
    KVEffortChart* m_pChart;
};
