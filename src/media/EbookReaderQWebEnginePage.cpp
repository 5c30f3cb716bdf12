#include "EbookReaderQWebEnginePage.h"

#include "KVExternalLinkPolicy.h"
#include "KVLogger.h"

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
