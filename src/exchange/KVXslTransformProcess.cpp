/*
 * Runs a helper process to its end and settles on one Outcome. run() starts it; its standard
 * output then goes through slotResultArrived() into the caller's file, while its standard error
 * goes line by line through handleMessage(), which keeps the refusal and the library error. A
 * cancel, the deadline or an oversized result ends in stop(), whose reason outranks the exit code.
 * message() and carriedError() are meant for after run(). The counters and m_stopped are not
 * reset, so each run needs an object of its own.
 */
#include "KVXslTransformProcess.h"

#include <QFileDevice>
#include <QProcess>
#include <QProcessEnvironment>

#include <libxml/xmlerror.h>

#include "KVClockedTimeout.h"
#include "KVDialogPresenter.h"
#include "KVFileRefusal.h"
#include "KVHelperLines.h"
#include "KVHelperProgram.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVXslProgressDialog.h"
#include "texts/exchange-xml.h"

namespace {

// What the helper answers with (see its main.cpp).
enum HelperExit { HelperTransformed = 0, HelperRefused = 1, HelperOutOfMemory = 3 };

// A quick transformation ends before any dialog appears.
const int DialogDelayMilliseconds = 400;
// A style sheet may write endless diagnostics: the log takes the first ones.
const int MaxLoggedLines = 200;
const int MaxMessageLineBytes = 64 * 1024;
const QString HelperName = QStringLiteral("XslTransformer");
// The fields after the word "error": six numbers at 1 to 6, then five texts at 7 to 11.
const int ErrorFieldCount = 11;
const qint64 MegaByte = 1024 * 1024;

KVXslTransformProcess::Limits s_limits = KVXslTransformProcess::defaultLimits();

// In a sanitizer build the helper's small blocks lie in memory the sanitizer
// reserved before main, which no address-space bound reaches: the sanitizer
// bounds its resident size too, and an allocation past a bound fails as it
// does without the sanitizer, so that the helper reports the memory.
QProcessEnvironment helperEnvironment(qint64 memoryBytes)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef __SANITIZE_ADDRESS__
    // Options already set are kept in front of ours. The option counts in megabytes, so the
    // default bound gives soft_rss_limit_mb=512.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS"))
                           + QStringLiteral(":allocator_may_return_null=1:soft_rss_limit_mb=%1")
                                 .arg(memoryBytes / MegaByte));
#else
    Q_UNUSED(memoryBytes)
#endif
    return environment;
}

}

KVXslTransformProcess::KVXslTransformProcess()
    : m_messages(MaxMessageLineBytes)
{
}

// Defined here because deleting m_pError needs the full type, which the header only declares.
KVXslTransformProcess::~KVXslTransformProcess() = default;

KVXslTransformProcess::Limits KVXslTransformProcess::defaultLimits()
{
    // In the order of the struct's fields: time, memory, result size. The last two have the same
    // type, so swapping them would still compile.
    return {30 * 1000, 512 * MegaByte, 256 * MegaByte};
}

KVXslTransformProcess::Limits KVXslTransformProcess::limits()
{
    return s_limits;
}

void KVXslTransformProcess::setLimits(const Limits& limits)
{
    s_limits = limits;
}

KVXslTransformProcess::Outcome KVXslTransformProcess::run(const QString& stylePath, const QString& documentPath,
                                                          const QStringList& readableFolders, QFileDevice& result)
{
    // One copy, so that the helper's arguments and the deadline agree. The defaults give 35
    // processor seconds (30000 / 1000 + 5) against a deadline of 30, so the deadline normally
    // strikes first.
    const Limits bounds = s_limits;
    QProcess process;
    m_pProcess = &process;
    m_pResult = &result;
    connect(&process, &QProcess::readyReadStandardOutput, this, &KVXslTransformProcess::slotResultArrived);
    connect(&process, &QProcess::readyReadStandardError, this, &KVXslTransformProcess::slotMessagesArrived);
    // The processor limit backs the clock up; the helper ends with us.
    const QStringList arguments = QStringList{QString::number(bounds.memoryBytes),
                                              QString::number(bounds.milliseconds / 1000 + 5), stylePath, documentPath}
        + readableFolders;
    process.setProcessEnvironment(helperEnvironment(bounds.memoryBytes));
    // m_outcome still has its initial value Failed here, so message() agrees with what is
    // returned.
    if (!KVHelperProgram::start(process, HelperName, arguments, QIODevice::ReadOnly))
        return Outcome::Failed;
    KVClockedTimeout deadline;
    connect(&deadline, &KVClockedTimeout::signalExpired, this, [this]() { stop(Outcome::TimeLimit); });
    deadline.start(bounds.milliseconds);
    // Also false when the helper has already ended, which is why waitWithProgress() checks again
    // before it shows anything.
    if (!process.waitForFinished(DialogDelayMilliseconds))
        waitWithProgress(process);
    waitForTheEnd(process);
    // The process is a local object about to go; with a null pointer a late stop() does nothing.
    m_pProcess = nullptr;
    m_pResult = nullptr;
    return m_outcome;
}

// A cancel stops the helper; its end, or the deadline, closes the dialog.
void KVXslTransformProcess::waitWithProgress(QProcess& process)
{
    const auto running = [&process]() { return process.state() != QProcess::NotRunning; };
    KVXslProgressDialog dialog;
    // Connected before the state is checked: a helper that ended unnoticed would leave the dialog
    // open with nothing to close it.
    connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &dialog, &QDialog::accept);
    // The second check lets a helper that ended just as the user cancelled keep its own outcome.
    if (running() && KVDialogPresenter::active()->present(dialog) == QDialog::Rejected && running())
        stop(Outcome::Cancelled);
}

// A presenter that answered at once leaves the helper running until its
// deadline stops it. The window's thread is never blocked on it: a stopped
// helper never ends by itself.
void KVXslTransformProcess::waitForTheEnd(QProcess& process)
{
    KVHelperProgram::awaitEnd(process);
    // Takes what is left in the pipes. Both reads must come before outcomeOf(), as the last bytes
    // can still break the result bound and the last line can hold the refusal.
    slotResultArrived();
    slotMessagesArrived();
    // A helper killed by stop() would look like a crash, so the reason given there stands.
    if (!m_stopped)
        m_outcome = outcomeOf(process);
    if (m_outcome != Outcome::Transformed)
        KVLogger::instance()->logError(QStringLiteral("XSLT: the style sheet's run ended without a result (%1, exit %2)")
                                           .arg(int(m_outcome))
                                           .arg(process.exitCode()));
}

KVXslTransformProcess::Outcome KVXslTransformProcess::outcomeOf(const QProcess& process) const
{
    // Asked first, so that a helper that reported the memory counts as such however it ended.
    if (m_refusal == QLatin1String("memory"))
        return Outcome::MemoryLimit;
    // The exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit)
        return Outcome::Failed;
    switch (process.exitCode()) {
    case HelperTransformed:
        return Outcome::Transformed;
    case HelperRefused:
        return Outcome::Refused;
    case HelperOutOfMemory:
        return Outcome::MemoryLimit;
    default:
        return Outcome::Failed;
    }
}

void KVXslTransformProcess::stop(Outcome reason)
{
    // The first reason wins: a deadline that passes after a cancel changes nothing.
    if (m_stopped || !m_pProcess)
        return;
    m_stopped = true;
    m_outcome = reason;
    // Returns before the helper is gone; waitForTheEnd() collects its end.
    m_pProcess->kill();
}

void KVXslTransformProcess::slotResultArrived()
{
    // Read even after a stop, so that the pipe is emptied; the bytes are then dropped.
    const QByteArray bytes = m_pProcess->readAllStandardOutput();
    if (m_stopped || bytes.isEmpty())
        return;
    m_resultBytes += bytes.size();
    // Counted before writing, so the chunk that breaks the bound never reaches the file. What was
    // written earlier stays there.
    if (m_resultBytes > s_limits.resultBytes)
        stop(Outcome::ResultLimit);
    else if (m_pResult->write(bytes) != bytes.size())
        stop(Outcome::Failed);
}

void KVXslTransformProcess::slotMessagesArrived()
{
    m_messages.append(m_pProcess->readAllStandardError());
    QByteArray line;
    // One read may bring several lines or only part of one.
    while (m_messages.takeLine(line))
        handleMessage(line);
}

void KVXslTransformProcess::handleMessage(const QByteArray& line)
{
    // Texts are percent-encoded, so a blank only ever separates fields: "refused memory " gives
    // "refused", "memory" and an empty third field. value() yields an empty field where a line is
    // too short.
    const QByteArrayList fields = line.split(' ');
    const QByteArray kind = fields.value(0);
    if (kind == "log" && m_loggedLines < MaxLoggedLines) {
        // The last place goes to the notice: 199 diagnostics are logged, then this line, then
        // nothing.
        if (++m_loggedLines == MaxLoggedLines)
            KVLogger::instance()->logError(QStringLiteral("XSLT: further diagnostics of the style sheet are left out"));
        else
            KVLogger::instance()->logError(KVHelperLines::decodedText(fields.value(1)));
    } else if (kind == "refused") {
        m_refusal = QString::fromUtf8(fields.value(1));
        m_refusalArgument = KVHelperLines::decodedText(fields.value(2));
    } else if (kind == "error" && fields.size() == ErrorFieldCount + 1) {
        // carryError() reads its fields without a check, so the exact count, 12 with the leading
        // word, is required here.
        carryError(fields);
    }
}

void KVXslTransformProcess::carryError(const QByteArrayList& fields)
{
    m_errorTexts.clear();
    // All five texts are stored before any pointer to them is taken. m_errorTexts must stay
    // unchanged as long as m_pError is in use.
    for (int index = 7; index <= ErrorFieldCount; ++index)
        m_errorTexts.append(QByteArray::fromPercentEncoding(fields.at(index)));
    // Starts zeroed, so the members that are not carried over stay null or 0.
    m_pError = std::make_unique<xmlError>();
    m_pError->domain = fields.at(1).toInt();
    m_pError->code = fields.at(2).toInt();
    m_pError->level = xmlErrorLevel(fields.at(3).toInt());
    m_pError->line = fields.at(4).toInt();
    m_pError->int1 = fields.at(5).toInt();
    m_pError->int2 = fields.at(6).toInt();
    // A text that was null in the helper arrives as an empty string, so none of these pointers is
    // null.
    m_pError->file = m_errorTexts[0].data();
    m_pError->str1 = m_errorTexts[1].data();
    m_pError->str2 = m_errorTexts[2].data();
    m_pError->str3 = m_errorTexts[3].data();
    m_pError->message = m_errorTexts[4].data();
}

const _xmlError* KVXslTransformProcess::carriedError() const
{
    // Owned by this object and valid no longer than it.
    return m_pError.get();
}

QString KVXslTransformProcess::message() const
{
    switch (m_outcome) {
    case Outcome::Transformed:
        return QString();
    case Outcome::Refused:
        if (m_refusal == QLatin1String("entity"))
            return KVLanguageText::ui(KVTextId::XmlImportEntityDeclared);
        if (m_refusal == QLatin1String("special"))
            return KVFileRefusal::notRegular(m_refusalArgument);
        if (m_refusal == QLatin1String("unreadable"))
            return KVLanguageText::ui(KVTextId::XmlFileNotReadable).arg(m_refusalArgument);
        if (m_refusal == QLatin1String("noresult"))
            return KVLanguageText::ui(KVTextId::XmlTransformNoResult);
        // An empty text sends the caller to carriedError(); without such an error the general text
        // has to do.
        return m_pError ? QString() : KVLanguageText::ui(KVTextId::XmlTransformNoResult);
    case Outcome::TimeLimit:
        // Divided as a real number, so that a bound of 1500 milliseconds reads 1.5 and not 1.
        return KVLanguageText::ui(KVTextId::XmlTransformTimeLimit).arg(s_limits.milliseconds / 1000.0);
    case Outcome::MemoryLimit:
        return KVLanguageText::ui(KVTextId::XmlTransformMemoryLimit).arg(s_limits.memoryBytes / MegaByte);
    case Outcome::ResultLimit:
        return KVLanguageText::ui(KVTextId::XmlTransformResultLimit).arg(s_limits.resultBytes / MegaByte);
    case Outcome::Cancelled:
        return KVLanguageText::ui(KVTextId::XmlTransformCancelled);
    case Outcome::Failed:
        break;
    }
    return KVLanguageText::ui(KVTextId::XmlTransformFailed);
}
