#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "KVHelperLines.h"

class QProcess;

// Renders formulas to SVG in the formula helper beside the program
// (FormulaRenderer), which keeps one page for many formulas. A crash of
// the web engine ends the helper, not the program: the helper is started
// again and the formula tried once more, and a formula that ends the helper
// twice stays unrendered. The helper goes when it has been idle a while,
// and ends with the program. GUI thread only; one formula at a time.
class KVFormulaRendererProcess : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Rendered, NotTypeset, TimeLimit, TooLarge, HelperEnded, HelperMissing };

    KVFormulaRendererProcess();
    ~KVFormulaRendererProcess() override;

    // Waits in a nested event loop; milliseconds bound the typesetting.
    Outcome render(const QString& formula, int milliseconds, QByteArray& svg);

    static QString helperName();
    // How often a helper was started.
    int helperStarts() const;

private:
    Outcome renderOnce(const QString& formula, int milliseconds, QByteArray& svg);
    bool startHelper();
    void stopHelper();
    Outcome awaitAnswer(const QByteArray& number, int milliseconds, QByteArray& svg);
    Outcome outcomeOf(const QByteArrayList& fields, QByteArray& svg) const;

    std::unique_ptr<QProcess> m_pHelper;
    KVHelperLines m_answers;
    int m_formulaNumber = 0;
    int m_helperStarts = 0;
    bool m_justStarted = false;
    QTimer m_idle;
};
