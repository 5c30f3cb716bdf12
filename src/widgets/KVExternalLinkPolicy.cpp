/*
 * Checks a link's scheme against the reach the caller grants, and passes it to the desktop only if
 * it fits. Web links fit every reach, mail links all but WebOnly, and the card schemes CardLinks
 * alone.
 */
#include "KVExternalLinkPolicy.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "KVLogger.h"

bool KVExternalLinkPolicy::isAllowed(const QUrl& url, Reach reach)
{
    static const QStringList webSchemes = {QStringLiteral("http"), QStringLiteral("https")};
    static const QStringList cardSchemes = {QStringLiteral("ftp"), QStringLiteral("ftps"), QStringLiteral("news")};
    // An empty link is invalid and ends here. A relative one such as "page.html" can be valid, but
    // its scheme is empty and matches nothing below.
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    return webSchemes.contains(scheme, Qt::CaseInsensitive)
           || (reach != WebOnly && scheme.compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0)
           || (reach == CardLinks && cardSchemes.contains(scheme, Qt::CaseInsensitive));
}

bool KVExternalLinkPolicy::open(const QUrl& url, Reach reach)
{
    if (!isAllowed(url, reach)) {
        // The scheme tells what was refused; the rest of the link may carry personal data.
        KVLogger::instance()->logWarning(
            QStringLiteral("A link with the scheme \"%1\" was not opened").arg(url.scheme()));
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}
