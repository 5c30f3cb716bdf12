#pragma once

#include <QString>

#include "KVFormulaTypesetPage.h"

// The page of the formula dialog's preview: the formula page, loaded once,
// which typesets each formula the dialog shows. It lives in the previews'
// off-the-record profile, which reaches only the renderer folder, and turns
// the report of the formula shown last into a signal.
class KvLatexFormulaPage : public KVFormulaTypesetPage
{
    Q_OBJECT

public:
    KvLatexFormulaPage(const QString& rendererFolder, QObject* parent = nullptr);

    void showFormula(const QString& formula);

signals:
    void signalSVGRenderingFinished();

private:
    void slotRenderProcessGone(int waitingNumber);

    int m_shownNumber = 0;
    QString m_shownFormula;
    // The shown formula was typeset again after its render process ended.
    bool m_typesetAgain = false;
};
