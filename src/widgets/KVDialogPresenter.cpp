#include "KVDialogPresenter.h"

#include <QDialog>

KVDialogPresenter::~KVDialogPresenter() = default;

int KVDialogPresenter::present(QDialog& dialog)
{
    return dialog.exec();
}
