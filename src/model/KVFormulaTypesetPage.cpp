/*
 * Loads a page template into a web engine page and has its script typeset one formula at a time. A
 * request made before the page is loaded waits and is handed over once loading ends. The script
 * answers through a console message with the request's number, which becomes a signal; a refusal
 * or the end of the render process has its own signal. The flags for loading and waiting decide
 * which answers still count.
 */
#include "KVFormulaTypesetPage.h"

#include <QTimer>
#include <QWebEngineProfile>

#include "KVLocalPageSettings.h"
#include "KVScriptLiteral.h"

namespace {

// The number follows the final space: "kv-formula-typeset 7" reports request 7.
const QString TypesetReport = QStringLiteral("kv-formula-typeset ");

}

KVFormulaTypesetPage::KVFormulaTypesetPage(QWebEngineProfile* profile, const QString& pageTemplate,
                                           const QString& rendererFolder, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_page(pageTemplate)
    , m_baseUrl(QUrl::fromLocalFile(rendererFolder))
{
    // Settings and connections come before startLoad(), so they are in place when the load begins
    // and its end is noticed.
    KVLocalPageSettings::apply(settings());
    connect(this, &QWebEnginePage::loadFinished, this, &KVFormulaTypesetPage::slotLoadFinished);
    connect(this, &QWebEnginePage::renderProcessTerminated, this, &KVFormulaTypesetPage::slotRenderProcessTerminated);
    startLoad();
}

// Keeps cache and cookies off the disk. The profile has to outlive the pages that use it.
QWebEngineProfile* KVFormulaTypesetPage::createProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    return profile;
}

void KVFormulaTypesetPage::loadAgain()
{
    // Drops a waiting request without a signal, so the caller has to ask again.
    m_waitsForLoad = m_waitsForReport = false;
    startLoad();
}

void KVFormulaTypesetPage::startLoad()
{
    // Requests wait from here until the load succeeds. The base URL resolves relative paths and
    // needs its final slash: with /a/b/ the name x.js means /a/b/x.js, without it /a/x.js.
    m_loaded = false;
    setHtml(m_page, m_baseUrl);
}

void KVFormulaTypesetPage::typeset(int number, const QString& formula)
{
    // A new request replaces the one before: after 5 and then 6, a late report for 5 no longer
    // matches.
    m_number = number;
    m_formula = formula;
    m_waitsForReport = true;
    m_waiting.start();
    m_waitsForLoad = !m_loaded;
    if (m_loaded)
        handOver();
}

void KVFormulaTypesetPage::handOver()
{
    m_waitsForLoad = false;
    const int number = m_number;
    // The formula is a string literal, never markup or script.
    const QString call = QStringLiteral("typeof kvTypeset === 'function' && (kvTypeset(%1, %2), true)")
                             .arg(QString::number(number), KVScriptLiteral::string(m_formula));
    // The script yields true if kvTypeset exists and was called. A missing function gives false
    // and an exception gives no value, and both count as a refusal.
    runJavaScript(call, [page = m_whole.pointer(), number](const QVariant& handedOver) {
        // The answer comes later, so it counts only if the page still exists and this same request
        // is still waiting.
        if (page && !handedOver.toBool() && page->m_waitsForReport && number == page->m_number) {
            page->m_waitsForReport = false;
            emit page->signalTypesetRefused(number);
        }
    });
}

qint64 KVFormulaTypesetPage::waitingMilliseconds() const
{
    // The time includes waiting for the page to load, as the clock starts in typeset(); -1 means
    // nothing is awaited.
    return m_waitsForReport ? m_waiting.elapsed() : -1;
}

void KVFormulaTypesetPage::slotLoadFinished(bool ok)
{
    m_loaded = ok;
    if (!ok && m_waitsForLoad && m_waitsForReport) {
        // Cleared before the signal, so a slot may call typeset() at once without its new flags
        // being wiped.
        m_waitsForReport = m_waitsForLoad = false;
        emit signalTypesetRefused(m_number);
    } else if (ok && m_waitsForLoad) {
        handOver();
    }
}

void KVFormulaTypesetPage::slotRenderProcessTerminated()
{
    // Saved before the flags are reset; 0 tells the receiver that no formula was lost.
    const int waiting = m_waitsForReport ? m_number : 0;
    m_loaded = m_waitsForLoad = m_waitsForReport = false;
    // Not from within the engine's report of the end.
    QTimer::singleShot(0, this, &KVFormulaTypesetPage::startLoad);
    emit signalRenderProcessGone(waiting);
}

void KVFormulaTypesetPage::javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel,
                                                    const QString& message, int, const QString&)
{
    // Other console output of the page is dropped here.
    if (!message.startsWith(TypesetReport))
        return;
    bool isNumber = false;
    const int number = message.mid(TypesetReport.size()).toInt(&isNumber);
    // Ignores a malformed number, a repeated report and one for a replaced request.
    if (!isNumber || !m_waitsForReport || number != m_number)
        return;
    m_waitsForReport = false;
    emit signalFormulaTypeset(number);
}

bool KVFormulaTypesetPage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                                   bool isMainFrame)
{
    // Only the page's own document, which setHtml hands over as data.
    return isMainFrame && type == QWebEnginePage::NavigationTypeTyped && url.scheme() == QLatin1String("data");
}
