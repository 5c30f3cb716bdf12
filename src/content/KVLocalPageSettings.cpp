/*
 * Writes one fixed set of web engine attributes into the settings object it is given, so that
 * pages sharing the rule do not depend on the engine's defaults.
 */
#include "KVLocalPageSettings.h"

#include <QWebEngineSettings>

// web must not be null. Attributes not listed here keep the value they had.
void KVLocalPageSettings::apply(QWebEngineSettings* web)
{
    web->setAttribute(QWebEngineSettings::AutoLoadImages, true);
    web->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    web->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    web->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    web->setAttribute(QWebEngineSettings::LinksIncludedInFocusChain, true);
    // Pages cannot keep data in local storage, so nothing they do there carries over to a later
    // visit.
    web->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    // The renderer files are local; formulas from outside get no road out.
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    web->setAttribute(QWebEngineSettings::XSSAuditingEnabled, false);
    web->setAttribute(QWebEngineSettings::SpatialNavigationEnabled, false);
    // Lets a page loaded from a file URL fetch other local files, such as the scripts and style
    // sheets beside it.
    web->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    web->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    web->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, true);
    // A failed navigation shows the engine's own error page instead of leaving the view blank.
    web->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    web->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    web->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    web->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    web->setAttribute(QWebEngineSettings::WebGLEnabled, true);
    web->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, true);
    web->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, true);
    web->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    web->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, true);
    // Background colours and images are printed too, so paper matches the screen.
    web->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    web->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    web->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    web->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    web->setAttribute(QWebEngineSettings::ShowScrollBars, true);
}
