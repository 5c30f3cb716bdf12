#pragma once

#include "KVDialog.h"

class Ui_KVPostOnFacebookDialog;

namespace QtCharts {
class QPieSeries;
}

// Shows the right and wrong answers of a learning session as a donut chart
// and closes with a status: 0 when the user wants to share the result, 1 to
// go on normally.
class KVPostOnFacebookDialog : public KVDialog
{
    Q_OBJECT

public:
    explicit KVPostOnFacebookDialog(QWidget* parent = nullptr);
    ~KVPostOnFacebookDialog() override;

    void initStatistics(int right, int wrong);
    // Hides the post button, whatever enabled says.
    void setFacebookButtonEnabled(bool enabled);
    int getStatus() const;
    QtCharts::QPieSeries* series() const;

    static const QColor RightAnswerColour;
    static const QColor WrongAnswerColour;

public slots:
    void slotCancel();
    void slotPostIt();

private:
    static QString randomPostText();

    Ui_KVPostOnFacebookDialog* m_pUi;
    int m_status = 1;
    QtCharts::QPieSeries* m_pSeries = nullptr;
};
