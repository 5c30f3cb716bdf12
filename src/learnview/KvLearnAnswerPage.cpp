#include "KvLearnAnswerPage.h"

#include <QWebEngineProfile>

#include "KVExternalLinkPolicy.h"
#include "KVLocalOnlyRequestInterceptor.h"

KvLearnAnswerPage::KvLearnAnswerPage(const QString& allowedFolder, QObject* parent)
    : QWebEnginePage(createProfile(allowedFolder), parent)
{
    // The profile is deleted with the page's children, after the page.
    profile()->setParent(this);
}

KvLearnAnswerPage::~KvLearnAnswerPage()
{
    // Window catchers share the profile, which must outlive every page of it.
    if (!m_windowCatcher)
        qDeleteAll(findChildren<KvLearnAnswerPage*>(QString(), Qt::FindDirectChildrenOnly));
}

KvLearnAnswerPage::KvLearnAnswerPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_windowCatcher(true)
{
}

QWebEngineProfile* KvLearnAnswerPage::createProfile(const QString& allowedFolder)
{
    auto* profile = new QWebEngineProfile();
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setUrlRequestInterceptor(new KVLocalOnlyRequestInterceptor(allowedFolder, profile));
    return profile;
}

bool KvLearnAnswerPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (m_windowCatcher)
        return catchWindowAddress(url);
    // setHtml loads the template as a data: document in the main frame.
    return isMainFrame && type == NavigationTypeTyped && url.scheme() == QLatin1String("data");
}

QWebEnginePage* KvLearnAnswerPage::createWindow(WebWindowType)
{
    return new KvLearnAnswerPage(profile(), this);
}

bool KvLearnAnswerPage::catchWindowAddress(const QUrl& url)
{
    KVExternalLinkPolicy::open(url, KVExternalLinkPolicy::WebOnly);
    deleteLater();
    return false;
}
