#pragma once

#include <QDate>
#include <QMap>

#include "KVBaseChartView.h"

class KVLookoutChart;

// The cards falling due today and on the next days as horizontal bars; the
// chart stays, only its series is replaced.
class KVLookoutChartview : public KVBaseChartView
{
    Q_OBJECT

public:
    explicit KVLookoutChartview(QWidget* parent = nullptr);

    void initChartLook();
    void setData(QMap<QDate, int>& dueCards);

private:
    KVLookoutChart* m_pChart;
};
