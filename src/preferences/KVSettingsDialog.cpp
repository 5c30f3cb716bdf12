/*
 * Builds the dialog's form on construction and frees the form object on destruction.
 */
#include "KVSettingsDialog.h"

#include "ui_KVSettingsDialog.h"

KVSettingsDialog::KVSettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui_KVSettingsDialog)
{
    ui->setupUi(this);
}

KVSettingsDialog::~KVSettingsDialog()
{
    delete ui;
}
