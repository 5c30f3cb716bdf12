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
// and ends with the program. Nothing waits for a helper's end: one given up
// on is killed, one let go when idle or with the renderer is killed if it is
// still there after a grace. GUI thread only; one formula at a time.
class KVFormulaRendererProcess : public QObject
{
    Q_OBJECT

public:
    enum class Outcome { Rendered, NotTypeset, TimeLimit, TooLarge, HelperEnded, HelperMissing };

    static const int DefaultIdleMilliseconds = 60000;

    // A helper unused for idleMilliseconds goes.
    explicit KVFormulaRendererProcess(int idleMilliseconds = DefaultIdleMilliseconds);
    ~KVFormulaRendererProcess() override;

    // Waits in a nested event loop; milliseconds bound the typesetting.
    Outcome render(const QString& formula, int milliseconds, QByteArray& svg);

    static QString helperName();
    // How often a helper was started.
    int helperStarts() const;
    // The helper's process id, 0 while there is none.
    qint64 helperProcessId() const;

private:
    Outcome renderOnce(const QString& formula, int milliseconds, QByteArray& svg);
    bool startHelper();
    // Lets the helper go; it is killed after graceMilliseconds, at once with 0.
    void stopHelper(int graceMilliseconds);
    Outcome awaitAnswer(const QByteArray& number, int milliseconds, QByteArray& svg);
    Outcome outcomeOf(const QByteArrayList& fields, QByteArray& svg) const;

    std::unique_ptr<QProcess> m_pHelper;
    KVHelperLines m_answers;
    int m_formulaNumber = 0;
    int m_helperStarts = 0;
    bool m_justStarted = false;
    QTimer m_idle;
};
