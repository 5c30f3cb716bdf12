#include "KVFormulaRendererProcess.h"

#include <QEventLoop>
#include <QProcess>

#include "KVClockedTimeout.h"
#include "KVFormulaHelperBounds.h"
#include "KVFormulaRendererFiles.h"
#include "KVHelperProgram.h"
#include "KVLogger.h"

namespace {

// A helper answers a formula within its typesetting time; past this much
// more it is taken as hung. Its start (the web engine and the page) comes
// on top for the first formula.
const int AnswerGraceMilliseconds = 10000;
const int StartGraceMilliseconds = 60000;
// A helper let go ends within this once its input closed, unless it is
// stopped or hung.
const int EndGraceMilliseconds = 10000;

}

// A helper holds a web engine: one unused a while goes.
KVFormulaRendererProcess::KVFormulaRendererProcess(int idleMilliseconds)
    : m_answers(KVFormulaHelperBounds::MaxAnswerLineBytes)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleMilliseconds);
    connect(&m_idle, &QTimer::timeout, this, [this]() { stopHelper(EndGraceMilliseconds); });
}

KVFormulaRendererProcess::~KVFormulaRendererProcess()
{
    stopHelper(EndGraceMilliseconds);
}

QString KVFormulaRendererProcess::helperName()
{
    return QStringLiteral("FormulaRenderer");
}

int KVFormulaRendererProcess::helperStarts() const
{
    return m_helperStarts;
}

qint64 KVFormulaRendererProcess::helperProcessId() const
{
    return m_pHelper ? m_pHelper->processId() : 0;
}

KVFormulaRendererProcess::Outcome KVFormulaRendererProcess::render(const QString& formula, int milliseconds,
                                                                   QByteArray& svg)
{
    m_idle.stop();
    Outcome outcome = renderOnce(formula, milliseconds, svg);
    // Once more on a new helper: the web engine may have failed for reasons
    // of its own. A formula that ends the helper again stays unrendered.
    if (outcome == Outcome::HelperEnded) {
        KVLogger::instance()->logWarning(QStringLiteral("The formula helper ended on a formula; it starts again"));
        outcome = renderOnce(formula, milliseconds, svg);
    }
    m_idle.start();
    return outcome;
}

KVFormulaRendererProcess::Outcome KVFormulaRendererProcess::renderOnce(const QString& formula, int milliseconds,
                                                                       QByteArray& svg)
{
    if (formula.toUtf8().size() > KVFormulaHelperBounds::MaxFormulaBytes)
        return Outcome::TooLarge;
    // One that ended while idle is seen off first.
    if (m_pHelper && m_pHelper->state() != QProcess::Running)
        stopHelper(0);
    if (!m_pHelper && !startHelper())
        return Outcome::HelperMissing;
    const QByteArray number = QByteArray::number(++m_formulaNumber);
    m_pHelper->write(KVHelperLines::line({"typeset", number, QByteArray::number(milliseconds),
                                               KVHelperLines::encoded(formula)}));
    const Outcome outcome = awaitAnswer(number, milliseconds, svg);
    m_justStarted = false;
    // Given up on: it may be hung or stopped, and answers no one any more.
    if (outcome == Outcome::HelperEnded)
        stopHelper(0);
    return outcome;
}

bool KVFormulaRendererProcess::startHelper()
{
    const KVFormulaRendererFiles files = KVFormulaRendererFiles::installed();
    m_pHelper = std::make_unique<QProcess>();
    // What the web engine says on its way goes to our own standard error.
    m_pHelper->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ++m_helperStarts;
    if (!KVHelperProgram::start(*m_pHelper, helperName(),
                                {files.folder, QString::fromLatin1(KVHelperLines::encoded(files.pageTemplate)),
                                 QString::fromLatin1(KVHelperLines::encoded(files.extractionScript))})) {
        m_pHelper.reset();
        return false;
    }
    m_answers.clear();
    m_justStarted = true;
    return true;
}

void KVFormulaRendererProcess::stopHelper(int graceMilliseconds)
{
    m_idle.stop();
    // It ends when its input does; one that does not is killed.
    KVHelperProgram::letGo(std::move(m_pHelper), graceMilliseconds);
}

// Answers to formulas given up on earlier cannot come: a helper that does
// not answer in time is ended.
KVFormulaRendererProcess::Outcome KVFormulaRendererProcess::awaitAnswer(const QByteArray& number, int milliseconds,
                                                                        QByteArray& svg)
{
    QEventLoop loop;
    bool answered = false;
    Outcome outcome = Outcome::HelperEnded;
    const auto readAnswers = [&]() {
        m_answers.append(m_pHelper->readAllStandardOutput());
        QByteArray line;
        while (!answered && m_answers.takeLine(line)) {
            const QByteArrayList fields = line.split(' ');
            if (fields.value(1) != number)
                continue;
            outcome = outcomeOf(fields, svg);
            answered = true;
        }
        if (answered || m_answers.overflowed())
            loop.quit();
    };
    connect(m_pHelper.get(), &QProcess::readyReadStandardOutput, &loop, readAnswers);
    connect(m_pHelper.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
    KVClockedTimeout deadline;
    connect(&deadline, &KVClockedTimeout::signalExpired, &loop, &QEventLoop::quit);
    deadline.start(milliseconds + (m_justStarted ? StartGraceMilliseconds : AnswerGraceMilliseconds));
    readAnswers();
    if (!answered && m_pHelper->state() != QProcess::NotRunning)
        loop.exec();
    // What it wrote before it ended is still to be read.
    if (!answered)
        readAnswers();
    if (!answered) {
        KVLogger::instance()->logWarning(
            m_answers.overflowed() ? QStringLiteral("The formula helper's answer is too long; it is ended")
            : deadline.isActive()  ? QStringLiteral("The formula helper ended while rendering")
                                   : QStringLiteral("The formula helper does not answer; it is ended"));
    }
    return outcome;
}

KVFormulaRendererProcess::Outcome KVFormulaRendererProcess::outcomeOf(const QByteArrayList& fields,
                                                                      QByteArray& svg) const
{
    if (fields.value(0) == "svg" && fields.size() == 3) {
        svg = QByteArray::fromPercentEncoding(fields.at(2));
        return Outcome::Rendered;
    }
    const QByteArray reason = fields.value(2);
    if (reason == "time")
        return Outcome::TimeLimit;
    if (reason == "size")
        return Outcome::TooLarge;
    return Outcome::NotTypeset;
}
