/*
 * Refuses every navigation, so that no page loads, and passes the first address alone to the link
 * policy, whose result the signal carries.
 */
#include "KVWindowAddressCatcher.h"

#include <QWebEngineSettings>

KVWindowAddressCatcher::KVWindowAddressCatcher(QWebEngineProfile* profile, KVExternalLinkPolicy::Reach reach,
                                               QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_reach(reach)
{
    // A javascript: address would run in the catcher itself.
    settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
}

bool KVWindowAddressCatcher::acceptNavigationRequest(const QUrl& url, NavigationType, bool)
{
    if (m_caught)
        return false;
    // Set before the signal, so that a navigation a receiver starts is already refused.
    m_caught = true;
    emit signalAddressCaught(KVExternalLinkPolicy::open(url, m_reach));
    return false;
}
