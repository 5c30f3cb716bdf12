#pragma once

#include <QDialog>

class Ui_KVLoadingDialog;

// A plain dialog with a loading symbol that runs from the start.
class KVLoadingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KVLoadingDialog(QWidget* parent = nullptr);
    ~KVLoadingDialog() override;

private:
    Ui_KVLoadingDialog* m_pUi;
};
