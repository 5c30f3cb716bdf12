#include "KVExternalLinkPolicy.h"

#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

#include "KVLogger.h"

bool KVExternalLinkPolicy::isAllowed(const QUrl& url)
{
    static const QStringList allowedSchemes = {QStringLiteral("http"), QStringLiteral("https"),
                                               QStringLiteral("mailto")};
    return url.isValid() && allowedSchemes.contains(url.scheme(), Qt::CaseInsensitive);
}

bool KVExternalLinkPolicy::open(const QUrl& url)
{
    if (!isAllowed(url)) {
        // The scheme tells what was refused; the rest of the link may carry personal data.
        KVLogger::instance()->logWarning(
            QStringLiteral("A link with the scheme \"%1\" was not opened").arg(url.scheme()));
        return false;
    }
    QDesktopServices::openUrl(url);
    return true;
}
