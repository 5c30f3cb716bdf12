#pragma once

#include "KVDialog.h"

class Ui_KVSetUpProxy;

// Chooses how the program reaches the server: directly, through the system's
// proxy or through a manually entered HTTP proxy. Reads the stored choice
// when it opens and stores the user's choice when confirmed.
class KVSetUpProxy : public KVDialog
{
    Q_OBJECT

public:
    explicit KVSetUpProxy(QWidget* parent);
    ~KVSetUpProxy() override;

    void updateFromSettings();
    void retranslateUi();

private slots:
    void slotAccepted();
    void slotEvaluateRadioButtons();
    void slotEvaluateCheckBox();

private:
    Ui_KVSetUpProxy* m_pUi;
};
