#include "KvSSOLoginWebEnginePage.h"

#include "KVExternalLinkPolicy.h"
#include "KVSSOPortalUrl.h"

KvSSOLoginWebEnginePage::KvSSOLoginWebEnginePage(QObject* parent, Role role)
    : QWebEnginePage(parent)
    , m_role(role)
{
}

bool KvSSOLoginWebEnginePage::acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type,
                                                      bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    if (m_role == NewWindowPage) {
        if (!m_handedOn) {
            m_handedOn = true;
            KVExternalLinkPolicy::open(url);
            emit signalAddressHandedOn();
        }
        return false;
    }
    switch (type) {
    case NavigationTypeTyped:
        return true;
    // The portal answers its form with a redirect to its home page; a page
    // may send the view nowhere else, not even through a meta refresh or a
    // script, which also count as redirects.
    case NavigationTypeFormSubmitted:
    case NavigationTypeRedirect:
        return isOnPortalOrigin(url);
    case NavigationTypeLinkClicked:
        if (!staysInPortal(url))
            KVExternalLinkPolicy::open(url);
        return false;
    default:
        return false;
    }
}

bool KvSSOLoginWebEnginePage::isOnPortalOrigin(const QUrl& url)
{
    const QUrl portal(KVSSOPortalUrl::get());
    const int defaultPort = portal.scheme() == QLatin1String("https") ? 443 : 80;
    return url.scheme() == portal.scheme() && url.host() == portal.host()
           && url.port(defaultPort) == portal.port(defaultPort);
}

bool KvSSOLoginWebEnginePage::staysInPortal(const QUrl& url)
{
    const QString portal = KVSSOPortalUrl::get();
    const QString address = url.toString();
    return address == portal || address.contains(portal + QStringLiteral("browse"))
           || address.contains(portal + QStringLiteral("home"));
}
