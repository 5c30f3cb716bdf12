/*
 * Reads request lines from standard input and has the renderer typeset one formula at a time,
 * answering on standard output. Requests wait in m_requests until renderNext moves the first into
 * m_rendering and starts its deadline. The renderer's signals or the deadline then lead to answer,
 * which frees m_rendering and starts the next. End of input, a read error or a bad request ends
 * the event loop.
 */
#include "KVFormulaTypesetService.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>

#include "KVFormulaHelperBounds.h"
#include "KVHelperSide.h"

namespace {

// The program sends one formula at a time; a few more are a fault of its own.
const int MaxWaitingRequests = 16;
const int ReadChunkBytes = 64 * 1024;
const int MaxMilliseconds = 10 * 60 * 1000;

}

KVFormulaTypesetService::KVFormulaTypesetService(const KVFormulaRendererFiles& files)
    : m_renderer(files)
    , m_input(STDIN_FILENO, QSocketNotifier::Read)
    , m_lines(KVFormulaHelperBounds::MaxRequestLineBytes)
    // Only for the rows that show what a helper dying on a formula costs.
    , m_crashFormula(qgetenv("KV_FORMULA_HELPER_TEST_CRASH_ON"))
{
    connect(&m_input, &QSocketNotifier::activated, this, &KVFormulaTypesetService::slotInputArrived);
    connect(&m_renderer, &KVLatexSvgRenderer::signalFormulaGraphicsReceived, this,
            &KVFormulaTypesetService::slotRendered);
    connect(&m_renderer, &KVLatexSvgRenderer::signalFormulaRenderingFailed, this,
            &KVFormulaTypesetService::slotFailed);
    connect(&m_deadline, &KVClockedTimeout::signalExpired, this, &KVFormulaTypesetService::slotTimedOut);
}

void KVFormulaTypesetService::slotInputArrived()
{
    char chunk[ReadChunkBytes];
    // One read takes what has arrived, which may be part of a line or several lines, hence the
    // loop over m_lines below.
    const ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // An input at its end stays readable, so the notifier would keep firing.
        m_input.setEnabled(false);
        QCoreApplication::exit(Ended);
        return;
    }
    m_lines.append(QByteArray(chunk, int(count)));
    QByteArray line;
    while (m_lines.takeLine(line)) {
        if (!takeRequest(line)) {
            QCoreApplication::exit(BadRequest);
            return;
        }
    }
    if (m_lines.overflowed())
        QCoreApplication::exit(BadRequest);
    else
        renderNext();
}

bool KVFormulaTypesetService::takeRequest(const QByteArray& line)
{
    const QByteArrayList fields = line.split(' ');
    bool isTime = false;
    // For a missing field value() gives an empty array, so reading before the count is checked
    // does no harm.
    const int milliseconds = fields.value(2).toInt(&isTime);
    const QByteArray formula = QByteArray::fromPercentEncoding(fields.value(3));
    // "typeset 7 5000 x%5E2" gives number 7, 5000 milliseconds and the formula x^2. A bare blank
    // in the formula would make a fifth field and fail.
    if (fields.size() != 4 || fields.at(0) != "typeset" || fields.at(1).isEmpty() || !isTime || milliseconds < 0
        || milliseconds > MaxMilliseconds || formula.size() > KVFormulaHelperBounds::MaxFormulaBytes
        || m_requests.size() >= MaxWaitingRequests)
        return false;
    m_requests.append({fields.at(1), milliseconds, QString::fromUtf8(formula)});
    return true;
}

void KVFormulaTypesetService::renderNext()
{
    if (!m_rendering.isEmpty() || m_requests.isEmpty())
        return;
    const Request request = m_requests.takeFirst();
    if (!m_crashFormula.isEmpty() && request.formula.toUtf8() == m_crashFormula)
        raise(SIGKILL);
    // Set before setFormula, so that a result signalled during that call still finds its request.
    m_rendering = request.number;
    m_deadline.start(request.milliseconds);
    m_renderer.setFormula(request.formula);
}

void KVFormulaTypesetService::answer(const QByteArrayList& fields)
{
    m_deadline.stop();
    // The number in fields is a value of its own and outlasts this clearing.
    m_rendering.clear();
    KVHelperSide::send(stdout, fields);
    renderNext();
}

void KVFormulaTypesetService::slotRendered()
{
    // A result that comes when no formula is in work, as after a timeout with nothing waiting, is
    // dropped.
    if (m_rendering.isEmpty())
        return;
    const QByteArray svg = m_renderer.getSvg();
    if (svg.size() > KVFormulaHelperBounds::MaxSvgBytes)
        answer({"failed", m_rendering, "size"});
    else
        answer({"svg", m_rendering, KVHelperLines::encoded(svg)});
}

void KVFormulaTypesetService::slotFailed()
{
    if (m_rendering.isEmpty())
        return;
    answer({"failed", m_rendering, "typeset"});
}

// The renderer takes the next formula on a new page.
void KVFormulaTypesetService::slotTimedOut()
{
    if (!m_rendering.isEmpty())
        answer({"failed", m_rendering, "time"});
}
