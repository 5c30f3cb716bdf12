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
    case NavigationTypeFormSubmitted:
    // The portal answers its form with a redirect to its home page.
    case NavigationTypeRedirect:
        return true;
    case NavigationTypeLinkClicked:
        if (!staysInPortal(url))
            KVExternalLinkPolicy::open(url);
        return false;
    default:
        return false;
    }
}

bool KvSSOLoginWebEnginePage::staysInPortal(const QUrl& url)
{
    const QString portal = KVSSOPortalUrl::get();
    const QString address = url.toString();
    return address == portal || address.contains(portal + QStringLiteral("browse"))
           || address.contains(portal + QStringLiteral("home"));
}
