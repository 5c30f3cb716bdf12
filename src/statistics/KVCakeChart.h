#pragma once

#include <QBrush>

#include "KVBaseChart.h"

namespace QtCharts {
class QPieSeries;
}

// The totals of right and wrong answers as a donut, the wrong slice pulled out.
class KVCakeChart : public KVBaseChart
{
    Q_OBJECT

public:
    explicit KVCakeChart(QGraphicsItem* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void changeSeries(QtCharts::QPieSeries* series, qint64 right, qint64 wrong);

private:
    void chooseBrushes(bool anyAnswer);

    QtCharts::QPieSeries* m_pSeries = nullptr;
    QBrush m_wrongBrush;
    QBrush m_rightBrush;
    QBrush m_borderBrush;
};
