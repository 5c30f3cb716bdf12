#pragma once

#include <QMap>
#include <QWidget>

#include "KVConnection.h"
#include "KVErrorObj.h"

class QProgressBar;
class Ui_KVQuotaStatisticView;

// How much of the server account's storage and card allowance is used, as
// two bars with their figures; the refresh button asks the server again.
class KVQuotaStatisticView : public QWidget
{
    Q_OBJECT

public:
    explicit KVQuotaStatisticView(QWidget* parent = nullptr);
    ~KVQuotaStatisticView() override;

    void retranslateUi();
    void initFromServer();
    void initWithValues(QMap<KVConnection::KVQuotaStatistic, qlonglong>& statistic);
    void enable();
    void disable();
    void clear();

    // The bars' range: the used share in thousandths of the limit, so that
    // byte counts beyond an int fit.
    static constexpr int BarSteps = 1000;

public slots:
    void slotLoadStatistic();
    void slotQuotaStatisticReceived(QMap<KVConnection::KVQuotaStatistic, qlonglong> statistic);
    void slotQuotaCallFailed(ErrorObject* error);

private:
    void reloadStyle(QWidget* widget);
    void setExplanationTooltips();
    void subscribeToErrors(bool subscribe);
    static void failsafeBars(QProgressBar* bar);
    // Fills the bar with the used share; true when the limit is reached.
    static bool fillBar(QProgressBar* bar, qint64 used, qint64 limit);

    Ui_KVQuotaStatisticView* m_pUi;
};
