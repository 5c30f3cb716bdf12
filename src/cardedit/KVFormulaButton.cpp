/*
 * Each button keeps its snippet and turns the action's plain triggered() into signalClicked()
 * carrying that snippet, so that one slot can serve a whole palette.
 */
#include "KVFormulaButton.h"

const QString KVFormulaButton::IconFolder = QStringLiteral(":/images/recources/img/assets/latex/");

KVFormulaButton::KVFormulaButton(QString iconFile, QString formula, QString toolTip)
    : QAction(QIcon(IconFolder + iconFile), QString())
    , m_formula(formula)
{
    setToolTip(toolTip);
    connect(this, SIGNAL(triggered()), this, SLOT(slotEmitClicked()));
}

QString KVFormulaButton::formula() const
{
    return m_formula;
}

void KVFormulaButton::slotEmitClicked()
{
    emit signalClicked(m_formula);
}
