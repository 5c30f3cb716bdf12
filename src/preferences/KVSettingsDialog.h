#pragma once

#include <QDialog>

class Ui_KVSettingsDialog;

// A two-page settings dialog that nothing opens yet: it shows its form as it
// stands, with an empty language list and buttons that do nothing.
class KVSettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVSettingsDialog(QWidget* parent);
    ~KVSettingsDialog() override;

private:
    Ui_KVSettingsDialog* ui;
};
