/*
 * Passes the request to the formula dialog, which fills in the LaTeX and graphics of the answer
 * returned.
 */
#include "KVFormulaDialogPresenter.h"

#include "KVLatexFormulaDialog.h"

KVFormulaDialogPresenter::~KVFormulaDialogPresenter() = default;

KVFormulaDialogPresenter::Answer KVFormulaDialogPresenter::present(QWidget* parent, const QString& startLatex)
{
    Answer answer;
    answer.accepted = KVLatexFormulaDialog::askForFormula(parent, startLatex, answer.latex, answer.graphics);
    return answer;
}
