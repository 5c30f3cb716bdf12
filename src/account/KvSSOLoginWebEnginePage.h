#pragma once

#include <QWebEnginePage>

// The portal's page: it follows the loads the program starts, and form
// submissions and redirects only to the portal's own scheme, host and port.
// A clicked link that leads out of the portal opens in the system's browser.
// As the page of a window that the portal opens, it loads nothing and hands
// its first address to the browser.
class KvSSOLoginWebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    enum Role { PortalPage, NewWindowPage };

    explicit KvSSOLoginWebEnginePage(QObject* parent = nullptr, Role role = PortalPage);

    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;

signals:
    // A page of the new-window role has handed its address on.
    void signalAddressHandedOn();

private:
    static bool isOnPortalOrigin(const QUrl& url);
    static bool staysInPortal(const QUrl& url);

    Role m_role;
    bool m_handedOn = false;
};
