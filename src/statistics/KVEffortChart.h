#pragma once

#include "KVBaseChart.h"

namespace QtCharts {
class QLineSeries;
}

// Learning minutes per period as a line; its view makes a new chart for
// every data set.
class KVEffortChart : public KVBaseChart
{
    Q_OBJECT

public:
    explicit KVEffortChart(QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~KVEffortChart() override;

    void setCategories(QStringList categories) override;
    void changeSeries(QtCharts::QLineSeries* series, double max);

private:
    QtCharts::QLineSeries* m_pSeries = nullptr;
};
