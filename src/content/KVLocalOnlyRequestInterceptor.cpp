/*
 * Judges each request by its scheme, and file URLs also by whether their cleaned path starts with
 * the allowed folder.
 */
#include "KVLocalOnlyRequestInterceptor.h"

#include <QDir>
#include <QUrl>

// The closing slash keeps sibling folders out: "/tmp/ab/" is no prefix of "/tmp/abc/x", while
// "/tmp/ab" would be.
KVLocalOnlyRequestInterceptor::KVLocalOnlyRequestInterceptor(const QString& allowedFolder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_allowedFolder(allowedFolder.isEmpty() ? QString() : QDir::cleanPath(allowedFolder) + QLatin1Char('/'))
{
}

void KVLocalOnlyRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    info.block(!isAllowed(info.requestUrl()));
}

bool KVLocalOnlyRequestInterceptor::isAllowed(const QUrl& url) const
{
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("data") || scheme == QLatin1String("about"))
        return true;
    // A page from a local file names the objects it makes "blob:file:///<id>".
    if (scheme == QLatin1String("blob"))
        return m_allowsLocalBlobUrls && QUrl(url.path()).scheme() == QLatin1String("file");
    if (scheme != QLatin1String("file") || m_allowedFolder.isEmpty())
        return false;
    // Cleaning resolves ".." before the comparison, so "/tmp/ab/../x" is judged as "/tmp/x" and
    // refused.
    return QDir::cleanPath(url.toLocalFile()).startsWith(m_allowedFolder);
}

void KVLocalOnlyRequestInterceptor::allowLocalBlobUrls()
{
    m_allowsLocalBlobUrls = true;
}
