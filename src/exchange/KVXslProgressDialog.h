#pragma once

#include <QDialog>

class Ui_KVXslProgressDialog;

// Shown while a style sheet runs longer than a moment; its cancel button
// (and Escape) reject the dialog, which ends the run.
class KVXslProgressDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVXslProgressDialog(QWidget* parent = nullptr);
    ~KVXslProgressDialog() override;

private:
    Ui_KVXslProgressDialog* m_pUi;
};
