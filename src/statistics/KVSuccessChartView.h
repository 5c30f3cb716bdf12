/*
 * Shows one statistic in one of two chart forms; after signalReloadChartView, setData has to be
 * called again before the other form appears.
 */
#pragma once

#include <QList>

#include "KVBaseChartView.h"

class KVCakeChart;
class KVStatistic;
class KVSuccessChart;

// Right and wrong answers per period as grouped bars, or their totals as a donut.
class KVSuccessChartView : public KVBaseChartView
{
    Q_OBJECT

public:
    explicit KVSuccessChartView(QWidget* parent = nullptr);
    ~KVSuccessChartView() override;

    void setData(KVStatistic* statistic);
    bool isCakeVisible() const;
    // Adds one period to all the referenced results; counts holds the right answers first, then
    // the wrong ones.
    void calculateChartValues(qint64& sumRight, QList<double>& right, qint64& max, QList<double>& wrong,
                              qint64& sumWrong, qint64& min, QList<qint64>& counts, bool& anyAnswer);
    void initChartForBar();
    void initChartForCake();

public slots:
    void changeToCakeChart();
    void changeToBarChart();

signals:
    void signalReloadChartView();

private:
    void showCake(qint64 sumRight, qint64 sumWrong);
    void showBars(QList<double>& right, QList<double>& wrong, const QStringList& labels, qint64 min, qint64 max,
                  bool anyAnswer);

    // Each is replaced by a new chart whenever its form is displayed; the destructor deletes both.
    KVSuccessChart* m_pBarChart;
    KVCakeChart* m_pCakeChart;
    bool m_cakeShown = false;
};
