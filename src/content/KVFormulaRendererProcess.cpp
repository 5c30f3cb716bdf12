#include "KVFormulaRendererProcess.h"

#include <QEventLoop>
#include <QProcess>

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
// A helper holds a web engine: one unused this long goes.
const int IdleMilliseconds = 60000;
const int EndWaitMilliseconds = 3000;

}

KVFormulaRendererProcess::KVFormulaRendererProcess()
    : m_answers(KVFormulaHelperBounds::MaxAnswerLineBytes)
{
    m_idle.setSingleShot(true);
    m_idle.setInterval(IdleMilliseconds);
    connect(&m_idle, &QTimer::timeout, this, &KVFormulaRendererProcess::stopHelper);
}

KVFormulaRendererProcess::~KVFormulaRendererProcess()
{
    stopHelper();
}

QString KVFormulaRendererProcess::helperName()
{
    return QStringLiteral("FormulaRenderer");
}

int KVFormulaRendererProcess::helperStarts() const
{
    return m_helperStarts;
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
        stopHelper();
    if (!m_pHelper && !startHelper())
        return Outcome::HelperMissing;
    const QByteArray number = QByteArray::number(++m_formulaNumber);
    m_pHelper->write(KVHelperLines::line({"typeset", number, QByteArray::number(milliseconds),
                                               KVHelperLines::encoded(formula)}));
    const Outcome outcome = awaitAnswer(number, milliseconds, svg);
    m_justStarted = false;
    if (outcome == Outcome::HelperEnded)
        stopHelper();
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

void KVFormulaRendererProcess::stopHelper()
{
    if (!m_pHelper)
        return;
    m_idle.stop();
    // It ends when its input does; one that does not is killed.
    m_pHelper->closeWriteChannel();
    if (!m_pHelper->waitForFinished(EndWaitMilliseconds)) {
        m_pHelper->kill();
        m_pHelper->waitForFinished(-1);
    }
    m_pHelper.reset();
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
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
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
