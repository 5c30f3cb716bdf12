/*
 * Configures the portal's view together with the default web profile, and deals with windows the
 * portal asks for. The profile is shared by the process, so its interceptor, cookie policy and
 * folders also apply to other pages that use it. A requested window becomes a hidden, short-lived
 * view that exists only to learn the address.
 */
#include "KvSSOLoginWebEngineView.h"

#include <QDir>
#include <QFile>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "KVLogger.h"
#include "KvSSOLoginWebEnginePage.h"
#include "WebUrlRequestInterceptor.h"

KvSSOLoginWebEngineView::KvSSOLoginWebEngineView(QWidget* parent)
    : QWebEngineView(parent)
{
}

void KvSSOLoginWebEngineView::initWebViewSettings()
{
    using Settings = QWebEngineSettings;
    // With JavascriptCanOpenWindows on, a window that a script opens without a click also reaches
    // createWindow and so ends up in the browser.
    const QList<QPair<Settings::WebAttribute, bool>> attributes{
        {Settings::AutoLoadImages, true},
        {Settings::JavascriptEnabled, true},
        {Settings::JavascriptCanOpenWindows, true},
        {Settings::JavascriptCanAccessClipboard, false},
        {Settings::LinksIncludedInFocusChain, true},
        {Settings::LocalStorageEnabled, false},
        {Settings::LocalContentCanAccessRemoteUrls, true},
        {Settings::XSSAuditingEnabled, false},
        {Settings::SpatialNavigationEnabled, false},
        {Settings::LocalContentCanAccessFileUrls, true},
        {Settings::HyperlinkAuditingEnabled, false},
        {Settings::ScrollAnimatorEnabled, true},
        {Settings::ErrorPageEnabled, true},
        {Settings::PluginsEnabled, false},
        {Settings::FullScreenSupportEnabled, true},
        {Settings::ScreenCaptureEnabled, false},
        {Settings::WebGLEnabled, true},
        {Settings::Accelerated2dCanvasEnabled, true},
        {Settings::AutoLoadIconsForPage, true},
        {Settings::TouchIconsEnabled, false},
        {Settings::FocusOnNavigationEnabled, true},
        {Settings::PrintElementBackgrounds, true},
        {Settings::AllowRunningInsecureContent, false},
        {Settings::AllowGeolocationOnInsecureOrigins, false},
        {Settings::AllowWindowActivationFromJavaScript, false},
        {Settings::ShowScrollBars, true}};
    // The settings belong to the view's current page, so the page must be set before this runs;
    // one set later would start without these values.
    for (const auto& attribute : attributes)
        settings()->setAttribute(attribute.first, attribute.second);
    setContextMenuPolicy(Qt::NoContextMenu);
    initDefaultProfile();
}

void KvSSOLoginWebEngineView::initDefaultProfile()
{
    // One interceptor serves the whole process.
    static WebUrlRequestInterceptor interceptor;
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    // The profile does not take ownership of the interceptor, hence the static object, which stays
    // alive after this function returns.
    profile->setUrlRequestInterceptor(&interceptor);
    // Cookies marked as persistent are written to disk, while session cookies stay in memory.
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    // The name is appended without a separator, so the log path must end with a slash: "/data/"
    // gives "/data/cache", but "/data" gives "/datacache".
    const QString cachePath = privateFolder(KVLogger::instance()->logPath() + QStringLiteral("cache"));
    const QString cookiePath = privateFolder(cookieFolder());
    KVLogger::instance()->logNotice(QStringLiteral("cachePath=%1").arg(cachePath));
    KVLogger::instance()->logNotice(QStringLiteral("cookiePath=%1").arg(cookiePath));
    profile->setCachePath(cachePath);
    profile->setPersistentStoragePath(cookiePath);
}

QString KvSSOLoginWebEngineView::cookieFolder()
{
    return KVLogger::instance()->logPath() + QStringLiteral("cookies");
}

QString KvSSOLoginWebEngineView::privateFolder(const QString& path)
{
    // mkpath also succeeds for an existing folder, so the permissions are set again on each call.
    // The owner needs the execute right to enter the folder. A failure is logged and the path is
    // returned all the same.
    if (!QDir().mkpath(path)
        || !QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        KVLogger::instance()->logError(QStringLiteral("The folder %1 could not be made private.").arg(path));
    return path;
}

// The window is never shown and loads nothing: its page hands the address
// of its first navigation to the system's browser, then the window goes.
QWebEngineView* KvSSOLoginWebEngineView::createWindow(QWebEnginePage::WebWindowType type)
{
    Q_UNUSED(type)
    auto* window = new QWebEngineView;
    // As a child of the window, the page is destroyed with it.
    auto* page = new KvSSOLoginWebEnginePage(window, KvSSOLoginWebEnginePage::NewWindowPage);
    window->setPage(page);
    // The signal is emitted inside the page's acceptNavigationRequest; deleting the window at once
    // would destroy the page while that function still runs, so the deletion waits for the event
    // loop.
    connect(page, &KvSSOLoginWebEnginePage::signalAddressHandedOn, window, &QObject::deleteLater);
    return window;
}
