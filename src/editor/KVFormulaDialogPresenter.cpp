#include "KVFormulaDialogPresenter.h"

KVFormulaDialogPresenter::~KVFormulaDialogPresenter() = default;

KVFormulaDialogPresenter::Answer KVFormulaDialogPresenter::present(QWidget*, const QString&)
{
    return Answer();
}
