#include "KVNotePage.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "KVLocalOnlyRequestInterceptor.h"

KVNotePage::KVNotePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
{
    // Only the editor's own scripts run, in their own world.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
}

QWebEngineProfile* KVNotePage::createProfile(QObject* parent)
{
    auto* profile = new QWebEngineProfile(parent);
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(QString(), profile));
    return profile;
}

bool KVNotePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    // The editor's own setHtml arrives as a data: document; anything else
    // is a link or a redirect the note asked for.
    if (type == NavigationTypeLinkClicked)
        return false;
    return url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
}

QWebEnginePage* KVNotePage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    return nullptr;
}
