#pragma once

#include <QList>
#include <QStringList>

#include "KVBaseChartView.h"

class KVBarChart;

namespace QtCharts {
class QBarSeries;
}

// The overview: the cards of boxes 1 to 6 and the never-seen cards as bars.
class KVBarChartView : public KVBaseChartView
{
    Q_OBJECT

public:
    explicit KVBarChartView(QWidget* parent = nullptr);
    ~KVBarChartView() override;

    void retranslateUi();
    void setData(const QList<int>& values, int total);
    void initBarChart();

private:
    KVBarChart* m_pChart;
    QtCharts::QBarSeries* m_pSeries = nullptr;
    QStringList m_categories;
};
