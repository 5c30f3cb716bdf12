#pragma once

#include "KVBaseChart.h"

namespace QtCharts {
class QHorizontalBarSeries;
}

// Cards falling due per day as horizontal bars, the days down the left.
class KVLookoutChart : public KVBaseChart
{
    Q_OBJECT

public:
    explicit KVLookoutChart(QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void setCategories(QStringList categories) override;
    void changeSeries(QtCharts::QHorizontalBarSeries* series, qint64 max);

private:
    QtCharts::QHorizontalBarSeries* m_pSeries = nullptr;
};
