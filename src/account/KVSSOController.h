#pragma once

#include <QNetworkCookie>
#include <QString>

#include "KVLoginBaseController.h"

class KVLoginMainView;
class KVSSOWindow;
class KvSSOLoginWebEngineView;
class QBoxLayout;
class QWebEngineCookieStore;

// Drives the single-sign-on portal: shows it in a window of its own, takes
// the portal's session cookie "KVSSO" from the default web profile into the
// shared cookie jar, and tells the login window, its Qt parent, when to sign
// in, to sign in automatically or to synchronise after a re-authentication.
class KVSSOController : public KVLoginBaseController
{
    Q_OBJECT

public:
    explicit KVSSOController(QObject* parent = nullptr);
    ~KVSSOController() override;

    bool execute() override;
    void initController() override;
    void cleanupController() override;

    void setAutoLogin(bool autoLogin);
    void showSSOWindow();
    void doLogoutAndShowSSODialog();
    void reauthSSO();
    QString getCurrentCookie() const;
    void deleteAllCookies();
    void handleCookieAdded(const QNetworkCookie& cookie);
    void handleCookieRemoved(const QNetworkCookie& cookie);
    void setCookieKVSSOToNetworkAccessManager(QString value);

    static const QByteArray CookieName;
    // How long an automatic sign-in waits for the stored session, in milliseconds; tests shorten it.
    static int StoredSessionTimeout;

signals:
    void signalCookieKVSSORemoved();
    void signalCookieKVSSOAdded();
    void signalDisableButtonSSOLogin();
    void signalEnableButtonSSOLogin();
    // The web profile has no cookie left, stored ones included.
    void signalCookieStoreEmptied();
    // The stored session came up, or the store told that none is stored.
    void signalStoredSessionLookedUp();

public slots:
    void slotHandleError(ErrorObject* error_obj);
    void finishLoading(bool ok);
    void setProgress(int progress);
    void hideSSOWindow();

private:
    enum class StoredSession { Found, None, NotInTime };

    bool signInWithTheStoredSession();
    StoredSession lookUpStoredSession();
    KVLoginMainView* loginWindow() const;
    static QWebEngineCookieStore* cookieStore();
    void loadPortal();
    void startProfileNetwork();
    // Empties the profile's cookie store, stored cookies included, then
    // loads the portal; waits a little for the store. Until the store is
    // empty an added session cookie is ignored.
    void emptyCookieStoreAndLoadPortal();
    // A cookie of its own in the store, whose report tells that the store got that far.
    QNetworkCookie putMarker(const QByteArray& name);
    bool isMarker(const QNetworkCookie& cookie, const QByteArray& name) const;
    bool isEmptyingMarker(const QNetworkCookie& cookie) const;
    // Has the profile write its cookies to disk now rather than later.
    static void writeCookiesToDisk();
    void centreWindow();
    // Only the portal's host, or a domain above it, may set the session.
    static bool isFromPortal(const QNetworkCookie& cookie);

    bool m_autoLogin = false;
    bool m_reauthenticating = false;
    KvSSOLoginWebEngineView* m_pWebView = nullptr;
    KVSSOWindow* m_pWindow = nullptr;
    QString m_currentCookie;
    QBoxLayout* m_pWindowLayout = nullptr;
    // From the start of an emptying of the cookie store until the store is empty.
    bool m_deletingCookies = false;
    // From asking for the stored cookies until they came up or the wait ended.
    bool m_lookingUpStoredSession = false;
    bool m_storedCookiesUp = false;
    QByteArray m_markerValue;
};
