/*
 * Shows documents without letting their links replace them. The settings are applied separately,
 * by whoever owns the view, while the check on navigation runs by itself for each request.
 */
#include "KVExternalLinkWebPage.h"

#include <QWebEngineSettings>

#include "KVExternalLinkPolicy.h"

KVExternalLinkWebPage::KVExternalLinkWebPage(QObject* parent)
    : QWebEnginePage(parent)
{
}

void KVExternalLinkWebPage::applyStaticDocumentSettings(QWebEngineSettings* settings)
{
    // Each attribute is set explicitly, so the outcome for these does not depend on the engine's
    // defaults; one that is not listed keeps its default. WebGL may stay on because only scripts
    // can use it, and they are off.
    const struct
    {
        QWebEngineSettings::WebAttribute attribute;
        bool on;
    } attributes[] = {
        {QWebEngineSettings::AutoLoadImages, true},
        {QWebEngineSettings::JavascriptEnabled, false},
        {QWebEngineSettings::JavascriptCanOpenWindows, false},
        {QWebEngineSettings::JavascriptCanAccessClipboard, false},
        {QWebEngineSettings::LinksIncludedInFocusChain, true},
        {QWebEngineSettings::LocalStorageEnabled, false},
        {QWebEngineSettings::LocalContentCanAccessRemoteUrls, false},
        {QWebEngineSettings::XSSAuditingEnabled, false},
        {QWebEngineSettings::SpatialNavigationEnabled, false},
        {QWebEngineSettings::LocalContentCanAccessFileUrls, false},
        {QWebEngineSettings::HyperlinkAuditingEnabled, false},
        {QWebEngineSettings::ScrollAnimatorEnabled, true},
        {QWebEngineSettings::ErrorPageEnabled, true},
        {QWebEngineSettings::PluginsEnabled, false},
        {QWebEngineSettings::FullScreenSupportEnabled, true},
        {QWebEngineSettings::ScreenCaptureEnabled, false},
        {QWebEngineSettings::WebGLEnabled, true},
        {QWebEngineSettings::Accelerated2dCanvasEnabled, true},
        {QWebEngineSettings::AutoLoadIconsForPage, true},
        {QWebEngineSettings::TouchIconsEnabled, false},
        {QWebEngineSettings::FocusOnNavigationEnabled, true},
        {QWebEngineSettings::PrintElementBackgrounds, true},
        {QWebEngineSettings::AllowRunningInsecureContent, false},
    };
    for (const auto& entry : attributes)
        settings->setAttribute(entry.attribute, entry.on);
}

bool KVExternalLinkWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame)
    if (type != NavigationTypeLinkClicked)
        return true;
    // The default reach applies: a mailto link is passed on, an ftp link is refused. Either way
    // the result is false and the page stays where it is. Loads that the program starts, such as
    // setHtml, are not clicks and must be accepted above, or the view would stay empty.
    KVExternalLinkPolicy::open(url);
    return false;
}
