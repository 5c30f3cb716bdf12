#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include "KVClockedTimeout.h"
#include "KVHelperLines.h"
#include "KVLatexSvgRenderer.h"

// The formula helper's work: it reads formulas from standard input, renders
// them one after another on one page and answers each on standard output
// (the lines are described in main.cpp). It ends when the program closes
// its side of the pipe or sends what the protocol does not allow.
class KVFormulaTypesetService : public QObject
{
    Q_OBJECT

public:
    enum ExitCode { Ended = 0, BadRequest = 5 };

    explicit KVFormulaTypesetService(const KVFormulaRendererFiles& files);

private:
    struct Request
    {
        QByteArray number;
        int milliseconds;
        QString formula;
    };

    void slotInputArrived();
    bool takeRequest(const QByteArray& line);
    void renderNext();
    void answer(const QByteArrayList& fields);
    void slotRendered();
    void slotFailed();
    void slotTimedOut();

    KVLatexSvgRenderer m_renderer;
    QSocketNotifier m_input;
    KVHelperLines m_lines;
    QList<Request> m_requests;
    // The number of the formula being rendered, empty while none is.
    QByteArray m_rendering;
    // A formula gets its whole time, however early a timer fires.
    KVClockedTimeout m_deadline;
    QByteArray m_crashFormula;
};
