#include "EbookReaderQWebEnginePage.h"

#include "KVEbookArchive.h"
#include "KVExternalLinkPolicy.h"
#include "KVLogger.h"

namespace {

const QString FailureReport = QStringLiteral("kv-ebook-failed:");

}

EbookReaderQWebEnginePage::EbookReaderQWebEnginePage(QWebEngineProfile* profile, const QUrl& readerUrl,
                                                     QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_readerUrl(readerUrl)
{
}

EbookReaderQWebEnginePage::~EbookReaderQWebEnginePage() = default;

bool EbookReaderQWebEnginePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (isOwnNavigation(url, isMainFrame))
        return true;
    if (type == NavigationTypeLinkClicked) {
        KVExternalLinkPolicy::open(url);
        return false;
    }
    // The scheme tells what was refused; a book's addresses stay out of the log.
    KVLogger::instance()->logWarning(
        QStringLiteral("The e-book page refused a navigation to a \"%1\" address").arg(url.scheme()));
    return false;
}

void EbookReaderQWebEnginePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                                         int lineNumber, const QString& sourceID)
{
    // Only the reader's own script reports; chapters run no scripts.
    const bool fromReader = sourceID == m_readerUrl.resolved(QUrl(QStringLiteral("js/reader.js"))).toString();
    if (!fromReader || !message.startsWith(FailureReport)) {
        QWebEnginePage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
        return;
    }
    emit signalBookFailed(KVEbookArchive::word(KVEbookArchive::faultOfWord(message.mid(FailureReport.size()))));
}

void EbookReaderQWebEnginePage::loadReader(const QByteArray& html)
{
    m_readerLoadPending = true;
    setContent(html, QStringLiteral("text/html"), m_readerUrl);
}

bool EbookReaderQWebEnginePage::isOwnNavigation(const QUrl& url, bool isMainFrame)
{
    if (url.toString() == QLatin1String("about:blank"))
        return true;
    // The parts of the book, made by the reader page from a local file.
    if (url.toString().startsWith(QLatin1String("blob:file:")))
        return true;
    // The page given from memory arrives as a data: document, once.
    if (m_readerLoadPending && isMainFrame && url.scheme() == QLatin1String("data")) {
        m_readerLoadPending = false;
        return true;
    }
    return false;
}
