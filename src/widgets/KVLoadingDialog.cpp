/*
 * Starts its loading symbol during construction, so callers only have to show the dialog.
 */
#include "KVLoadingDialog.h"

#include "ui_KVLoadingDialog.h"

KVLoadingDialog::KVLoadingDialog(QWidget* parent)
    : QDialog(parent)
    , m_pUi(new Ui_KVLoadingDialog)
{
    m_pUi->setupUi(this);
    m_pUi->widget->start();
    m_pUi->widget->show();
}

KVLoadingDialog::~KVLoadingDialog()
{
    delete m_pUi;
}
