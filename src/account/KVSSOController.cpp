#include "KVSSOController.h"

#include <QBoxLayout>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QUrl>
#include <QUuid>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "KVLogger.h"
#include "KVLoginMainView.h"
#include "KVNetworkSettingsService.h"
#include "KVRestfulCommunicationService.h"
#include "KVSSOPortalUrl.h"
#include "KVSSOWindow.h"
#include "KVScreenFit.h"
#include "KVSettingsService.h"
#include "KvSSOLoginWebEnginePage.h"
#include "KvSSOLoginWebEngineView.h"

const QByteArray KVSSOController::CookieName = QByteArrayLiteral("KVSSO");
// A loaded machine brings the stored cookies up late; the sign-in waits that long at most.
int KVSSOController::StoredSessionTimeout = 30000;

namespace {
const QByteArray EmptyingMarkerName = QByteArrayLiteral("KVSSOStoreEmptying");
const QByteArray LookUpMarkerName = QByteArrayLiteral("KVSSOStoreLookUp");
const QByteArray NeverStoredName = QByteArrayLiteral("KVSSOStoreWrite");
const char* const ErrorSlot = SLOT(slotHandleError(ErrorObject*));
const QSize WindowSize(1024, 768);
}

KVSSOController::KVSSOController(QObject* parent)
    : KVLoginBaseController(parent)
{
}

KVSSOController::~KVSSOController()
{
    cleanupController();
}

void KVSSOController::setAutoLogin(bool autoLogin)
{
    m_autoLogin = autoLogin;
}

bool KVSSOController::execute()
{
    if (m_autoLogin)
        return signInWithTheStoredSession();
    startProfileNetwork();
    emptyCookieStoreAndLoadPortal();
    waitForSignal(m_pWebView, SIGNAL(loadFinished(bool)), PortalTimeout);
    return true;
}

// The value is emptied before the profile starts: a stored session that
// comes up meanwhile counts. Only a store that answered without a session
// switches the automatic sign-in off; one that did not answer in time (a
// loaded machine) leaves the user's choice for the next start.
bool KVSSOController::signInWithTheStoredSession()
{
    m_currentCookie.clear();
    startProfileNetwork();
    const StoredSession session = lookUpStoredSession();
    if (session == StoredSession::Found) {
        loginWindow()->doAutoLoginFromSSOController();
        return true;
    }
    if (session == StoredSession::None) {
        KVSettingsService::setAutologin(false);
    } else {
        KVLogger::instance()->logWarning(
            QStringLiteral("KVSSOController: The stored session did not come up within %1 ms; the automatic "
                           "sign-in stays on.")
                .arg(StoredSessionTimeout));
    }
    m_autoLogin = false;
    loadPortal();
    waitForSignal(m_pWebView, SIGNAL(loadFinished(bool)), ServerAnswerTimeout);
    showSSOWindow();
    loginWindow()->show();
    return false;
}

// A marker cookie set after asking for all stored cookies is reported only
// once the stored cookies of the portal's host have come up: with it and
// without a session, none is stored.
KVSSOController::StoredSession KVSSOController::lookUpStoredSession()
{
    if (!m_currentCookie.isEmpty())
        return StoredSession::Found;
    cookieStore()->loadAllCookies();
    m_storedCookiesUp = false;
    m_lookingUpStoredSession = true;
    const QNetworkCookie marker = putMarker(LookUpMarkerName);
    waitForSignal(this, SIGNAL(signalStoredSessionLookedUp()), StoredSessionTimeout);
    m_lookingUpStoredSession = false;
    cookieStore()->deleteCookie(marker, QUrl(KVSSOPortalUrl::get()));
    if (!m_currentCookie.isEmpty())
        return StoredSession::Found;
    return m_storedCookiesUp ? StoredSession::None : StoredSession::NotInTime;
}

void KVSSOController::initController()
{
    m_reauthenticating = false;
    m_pWindow = new KVSSOWindow;
    m_pWebView = new KvSSOLoginWebEngineView(m_pWindow);
    m_pWebView->setPage(new KvSSOLoginWebEnginePage(m_pWebView));
    m_pWebView->initWebViewSettings();
    m_pWindow->setObjectName(QStringLiteral("webview_sso"));
    m_pWindow->hide();
    m_pWindowLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_pWindow);
    m_pWindowLayout->setContentsMargins(0, 0, 0, 0);
    m_pWindowLayout->addWidget(m_pWebView);
    m_pWindow->resize(WindowSize);
    centreWindow();
    connect(cookieStore(), &QWebEngineCookieStore::cookieAdded, this, &KVSSOController::handleCookieAdded);
    connect(cookieStore(), &QWebEngineCookieStore::cookieRemoved, this, &KVSSOController::handleCookieRemoved);
    connect(m_pWebView, &QWebEngineView::loadFinished, this, &KVSSOController::finishLoading);
    connect(m_pWebView, &QWebEngineView::loadProgress, this, &KVSSOController::setProgress);
    connect(m_pWindow, &KVSSOWindow::signalHideSSOWindowClicked, this, &KVSSOController::hideSSOWindow);
    beginStep(ErrorSlot);
}

void KVSSOController::cleanupController()
{
    disconnect(cookieStore(), nullptr, this, nullptr);
    delete m_pWindowLayout;
    m_pWindowLayout = nullptr;
    delete m_pWebView;
    m_pWebView = nullptr;
    delete m_pWindow;
    m_pWindow = nullptr;
    endStep(ErrorSlot);
}

void KVSSOController::showSSOWindow()
{
    if (!m_pWindow)
        return;
    m_pWindow->setVisible(true);
    centreWindow();
    m_pWindow->show();
}

void KVSSOController::hideSSOWindow()
{
    if (!m_pWindow)
        return;
    emit signalDisableButtonSSOLogin();
    m_pWindow->hide();
    emptyCookieStoreAndLoadPortal();
    emit signalEnableButtonSSOLogin();
}

void KVSSOController::doLogoutAndShowSSODialog()
{
    loadPortal();
    if (m_pWebView)
        m_pWebView->hide();
    if (m_pWindow)
        m_pWindow->show();
}

void KVSSOController::reauthSSO()
{
    m_currentCookie.clear();
    m_reauthenticating = true;
    loadPortal();
}

QString KVSSOController::getCurrentCookie() const
{
    return m_currentCookie;
}

void KVSSOController::deleteAllCookies()
{
    m_currentCookie.clear();
    cookieStore()->deleteAllCookies();
}

// The stored cookies come up only with the profile's network side, which a
// first load starts; an empty page sends nothing anywhere. Its end is waited
// for, so that a later wait for a page ends with that page.
void KVSSOController::startProfileNetwork()
{
    m_pWebView->load(QUrl(QStringLiteral("about:blank")));
    waitForSignal(m_pWebView, SIGNAL(loadFinished(bool)), PortalTimeout);
}

// A stored session cookie may still come up from disk after a deletion was
// asked for. So a marker cookie goes in first; once the store has taken it,
// the store is emptied, which it does only when all stored cookies have
// come up, and the marker's removal tells that the store is empty. Until
// then an added session cookie is ignored, and the portal loads only then,
// so that its request carries no old session.
void KVSSOController::emptyCookieStoreAndLoadPortal()
{
    m_deletingCookies = true;
    m_currentCookie.clear();
    putMarker(EmptyingMarkerName);
    waitForSignal(this, SIGNAL(signalCookieStoreEmptied()), PortalTimeout);
}

// The store takes a cookie of the portal's host only after the stored
// cookies of that host have come up, and reports them first.
QNetworkCookie KVSSOController::putMarker(const QByteArray& name)
{
    m_markerValue = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    QNetworkCookie marker(name, m_markerValue);
    marker.setPath(QStringLiteral("/"));
    cookieStore()->setCookie(marker, QUrl(KVSSOPortalUrl::get()));
    return marker;
}

bool KVSSOController::isMarker(const QNetworkCookie& cookie, const QByteArray& name) const
{
    return cookie.name() == name && cookie.value() == m_markerValue;
}

bool KVSSOController::isEmptyingMarker(const QNetworkCookie& cookie) const
{
    return m_deletingCookies && isMarker(cookie, EmptyingMarkerName);
}

// The profile writes a new cookie to disk only about 30 s later, and not
// reliably as the program ends then: a session taken just before a quit
// was lost for the next start. A deletion has the store write every change
// at once, even one that deletes nothing.
void KVSSOController::writeCookiesToDisk()
{
    QNetworkCookie neverStored(NeverStoredName);
    neverStored.setPath(QStringLiteral("/"));
    cookieStore()->deleteCookie(neverStored, QUrl(KVSSOPortalUrl::get()));
}

void KVSSOController::handleCookieAdded(const QNetworkCookie& cookie)
{
    if (isEmptyingMarker(cookie))
        deleteAllCookies();
    if (m_lookingUpStoredSession && isMarker(cookie, LookUpMarkerName)) {
        m_storedCookiesUp = true;
        emit signalStoredSessionLookedUp();
    }
    if (cookie.name() != CookieName || m_deletingCookies)
        return;
    if (!isFromPortal(cookie)) {
        KVLogger::instance()->logWarning(
            QStringLiteral("KVSSOController: A session cookie of the domain %1 was ignored.").arg(cookie.domain()));
        return;
    }
    if (m_pWindow)
        m_pWindow->hide();
    // The jar first: the sign-in's first request, for the user name, needs the cookie.
    setCookieKVSSOToNetworkAccessManager(QString::fromLatin1(cookie.value()));
    const bool cookieWasKnown = !m_currentCookie.isEmpty();
    m_currentCookie = QString::fromLatin1(cookie.value());
    writeCookiesToDisk();
    if (!m_reauthenticating && !m_autoLogin && !cookieWasKnown)
        loginWindow()->doLoginFromSSOController();
    emit signalCookieKVSSOAdded();
    if (m_lookingUpStoredSession)
        emit signalStoredSessionLookedUp();
}

void KVSSOController::handleCookieRemoved(const QNetworkCookie& cookie)
{
    if (cookie.name() == CookieName)
        emit signalCookieKVSSORemoved();
    if (!isEmptyingMarker(cookie))
        return;
    m_deletingCookies = false;
    loadPortal();
    emit signalCookieStoreEmptied();
}

void KVSSOController::setCookieKVSSOToNetworkAccessManager(QString value)
{
    const QUrl restUrl(KVRestfulCommunicationService::instance()->getBaseUrl());
    QNetworkCookie cookie(CookieName, value.toLatin1());
    cookie.setDomain(restUrl.host(QUrl::FullyDecoded));
    cookie.setPath(restUrl.path(QUrl::FullyDecoded));
    // The session must never travel in clear to an https server.
    cookie.setSecure(restUrl.scheme() == QLatin1String("https"));
    KVNetworkSettingsService::instance()->getAccessManager().cookieJar()->setCookiesFromUrl({cookie}, restUrl);
}

void KVSSOController::finishLoading(bool ok)
{
    if (m_pWebView)
        m_pWebView->setVisible(true);
    if (ok && m_reauthenticating) {
        loginWindow()->startSyncFromSSOController();
        m_reauthenticating = false;
    }
}

void KVSSOController::setProgress(int progress)
{
    Q_UNUSED(progress)
}

void KVSSOController::slotHandleError(ErrorObject* error_obj)
{
    Q_UNUSED(error_obj)
}

KVLoginMainView* KVSSOController::loginWindow() const
{
    return qobject_cast<KVLoginMainView*>(parent());
}

QWebEngineCookieStore* KVSSOController::cookieStore()
{
    return QWebEngineProfile::defaultProfile()->cookieStore();
}

void KVSSOController::loadPortal()
{
    if (m_pWebView)
        m_pWebView->load(QUrl(KVSSOPortalUrl::get()));
}

// A screen lower than the portal's page gets the window at its own height, title bar on the screen.
void KVSSOController::centreWindow()
{
    KVScreenFit::centreOnItsScreen(*m_pWindow, m_pWindow->size());
}

bool KVSSOController::isFromPortal(const QNetworkCookie& cookie)
{
    const QString portalHost = QUrl(KVSSOPortalUrl::get()).host().toLower();
    QString domain = cookie.domain().toLower();
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    if (domain.isEmpty())
        return false;
    if (domain == portalHost)
        return true;
    // A parent domain, never of an address or above a top-level domain.
    return QHostAddress(portalHost).isNull() && domain.contains(QLatin1Char('.'))
           && portalHost.endsWith(QLatin1Char('.') + domain);
}
