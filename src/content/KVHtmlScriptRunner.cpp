/*
 * Evaluates a script against HTML text and keeps the caller waiting in local event loops until a
 * value or a timeout arrives. run takes a page from the idle list or builds one, has loadPage and
 * startLoad put the document into it, then lets runScript fetch the value. Those loops can start a
 * second run before the first returns, so a page is off the idle list while in use. It goes back
 * after a full success and is deleted after a failure.
 */
#include "KVHtmlScriptRunner.h"

#include <memory>

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include "KVLocalOnlyRequestInterceptor.h"
#include "KVLogger.h"
#include "KVMarkupDeclarations.h"

// In milliseconds. Loading and script each get the full limit, so one run can wait about 60
// seconds.
const int KVHtmlScriptRunner::DefaultTimeout = 30000;

namespace {

// setHtml hands the document over as a base64 data address, which the web
// engine refuses beyond 2 MB; a little below that the file route takes over.
const int LargestDataDocumentBytes = 1400 * 1024;

// What one script run leaves behind; the callback may come after the wait
// has given up, so it holds this and never the waiting loop itself.
struct KVScriptRunState
{
    QPointer<QEventLoop> loop;
    QVariant result;
    // Kept apart from result, because an empty QVariant is also an answer.
    bool finished = false;
};

}

KVHtmlScriptRunner::KVHtmlScriptRunner(QObject* parent)
    : QObject(parent)
    , m_largeDocumentNumber(0)
    , m_pProfile(new QWebEngineProfile())
    , m_timeout(DefaultTimeout)
{
    // With an empty folder name the interceptor refuses file URLs altogether.
    const QString readableFolder = m_largeDocumentFolder.isValid() ? m_largeDocumentFolder.path() : QString();
    m_pProfile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(readableFolder, m_pProfile));
    m_pProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_pProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
}

KVHtmlScriptRunner::~KVHtmlScriptRunner()
{
    // Pages first: a profile must outlive its pages.
    qDeleteAll(m_idlePages);
    qDeleteAll(m_busyPages);
    delete m_pProfile;
}

void KVHtmlScriptRunner::setTimeout(int milliseconds)
{
    m_timeout = milliseconds;
}

// result is written on success alone; a failed run leaves the caller's value as it was.
bool KVHtmlScriptRunner::run(const QString& html, const QString& script, QVariant& result)
{
    QWebEnginePage* page = takeIdlePage();
    m_busyPages << page;
    bool timedOut = false;
    const bool ran = loadPage(page, html, timedOut) && runScript(page, script, result);
    m_busyPages.removeOne(page);
    if (ran) {
        m_idlePages << page;
    } else {
        // A page that did not answer in time may still be busy; a fresh one
        // serves the next run so nothing late can reach it.
        delete page;
        if (timedOut)
            KVLogger::instance()->logWarning(QStringLiteral("HTML page did not load in %1 ms").arg(m_timeout));
    }
    return ran;
}

QWebEnginePage* KVHtmlScriptRunner::takeIdlePage()
{
    if (!m_idlePages.isEmpty())
        return m_idlePages.takeLast();
    auto* page = new QWebEnginePage(m_pProfile);
    QWebEngineSettings* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    return page;
}

bool KVHtmlScriptRunner::loadPage(QWebEnginePage* page, const QString& html, bool& timedOut)
{
    bool finished = false;
    bool loaded = false;
    QEventLoop loop;
    // Connected before the load starts, so that an early loadFinished is not missed. The lambda
    // writes to locals of this call, hence the disconnect on both ways out.
    const QMetaObject::Connection connection
        = connect(page, &QWebEnginePage::loadFinished, &loop, [&](bool success) {
              finished = true;
              loaded = success;
              loop.quit();
          });
    // The loop is the timer's context, so a timer still pending when the loop is destroyed does
    // nothing.
    QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
    QString fileName;
    if (!startLoad(page, html, fileName)) {
        disconnect(connection);
        return false;
    }
    // quit() has no effect on a loop that is not yet running; without this check an early finish
    // would wait out the whole timeout.
    if (!finished)
        loop.exec();
    disconnect(connection);
    if (!fileName.isEmpty())
        QFile::remove(fileName);
    timedOut = !finished;
    if (finished && !loaded)
        KVLogger::instance()->logWarning(QStringLiteral("HTML page failed to load (%1 characters)").arg(html.size()));
    return loaded;
}

bool KVHtmlScriptRunner::startLoad(QWebEnginePage* page, const QString& html, QString& fileName)
{
    const QString loaded = KVMarkupDeclarations::asComments(html);
    const QByteArray document = loaded.toUtf8();
    // Measured in UTF-8 bytes, since base64 turns 3 bytes into 4 characters: 1,433,600 bytes
    // become 1,911,468 characters, still below 2 MB.
    if (document.size() <= LargestDataDocumentBytes) {
        page->setHtml(loaded, QUrl());
        return true;
    }
    if (!m_largeDocumentFolder.isValid()) {
        KVLogger::instance()->logError(QStringLiteral("No temporary folder for a large HTML document"));
        return false;
    }
    // The counter gives each run its own file, from side1.html on, so that a nested run cannot
    // overwrite a document another page is loading.
    fileName = m_largeDocumentFolder.filePath(QStringLiteral("side%1.html").arg(++m_largeDocumentNumber));
    QFile file(fileName);
    // The byte order mark makes the page read the file as UTF-8.
    if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF") != 3 || file.write(document) != document.size()) {
        KVLogger::instance()->logError(QStringLiteral("Large HTML document not written to %1").arg(fileName));
        file.remove();
        fileName.clear();
        return false;
    }
    // Closing writes out the buffered bytes before the page starts to read.
    file.close();
    page->load(QUrl::fromLocalFile(fileName));
    return true;
}

bool KVHtmlScriptRunner::runScript(QWebEnginePage* page, const QString& script, QVariant& result)
{
    auto state = std::make_shared<KVScriptRunState>();
    QEventLoop loop;
    state->loop = &loop;
    QTimer::singleShot(m_timeout, &loop, &QEventLoop::quit);
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& value) {
        state->result = value;
        state->finished = true;
        if (state->loop)
            state->loop->quit();
    });
    if (!state->finished)
        loop.exec();
    // From here a late callback finds no loop and just fills the state, which its own shared
    // pointer keeps alive.
    state->loop = nullptr;
    if (!state->finished) {
        KVLogger::instance()->logWarning(QStringLiteral("HTML script gave no result in %1 ms").arg(m_timeout));
        return false;
    }
    result = state->result;
    return true;
}
