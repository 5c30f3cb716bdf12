#pragma once

#include "KVBaseChart.h"

namespace QtCharts {
class QBarSeries;
}

// Right and wrong answers per period as grouped bars.
class KVSuccessChart : public KVBaseChart
{
    Q_OBJECT

public:
    explicit KVSuccessChart(QStringList categories, QGraphicsItem* parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());

    void setCategories(QStringList categories) override;
    void changeSeries(QtCharts::QBarSeries* series, qint64 min, qint64 max);
    // The count axis starts at 0 and ends at the larger magnitude raised to a multiple of 5.
    static void calculateRange(qint64& min, qint64& max);

private:
    QtCharts::QBarSeries* m_pSeries = nullptr;
};
