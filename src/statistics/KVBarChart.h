/*
 * Declares a chart that shows one bar series and replaces it on each change.
 */
#pragma once

#include "KVBaseChart.h"

namespace QtCharts {
class QBarSeries;
}

// The overview's bars: cards per box and never-seen cards.
class KVBarChart : public KVBaseChart
{
    Q_OBJECT

public:
    explicit KVBarChart(QStringList categories, QGraphicsItem* parent = nullptr,
                        Qt::WindowFlags flags = Qt::WindowFlags());

    void setCategories(QStringList categories) override;
    void changeSeries(QtCharts::QBarSeries* series, qint64 min, qint64 max, bool niceNumbers);

private:
    QStringList m_categories;
    // The series now shown, null before the first changeSeries(), which deletes it when the next
    // one comes.
    QtCharts::QBarSeries* m_pSeries = nullptr;
};
