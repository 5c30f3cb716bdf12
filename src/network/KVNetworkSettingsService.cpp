/*
 * Owns one QNetworkAccessManager and the direct client built on it, and applies the stored proxy
 * settings again each time one of them is requested. The proxy is set process-wide as the
 * application proxy, which the manager follows. Settings come from a public and a private
 * registry, the latter for the password. Clearing the access cache is deferred: a flag stays set
 * while a reply runs, and the end of that reply triggers another look.
 */
#include "KVNetworkSettingsService.h"

#include <algorithm>
#include <limits>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkProxyQuery>
#include <QNetworkReply>
#include <QUrl>
#include <QVariant>

#include "KVDirectHttpClient.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemRegistryDAO.h"
#include "texts/network-settings.h"

const QString KVNetworkSettingsService::TagProxyType = QStringLiteral("NetworkProxyType");
const QString KVNetworkSettingsService::TagProxyUrl = QStringLiteral("NetworkProxyURL");
const QString KVNetworkSettingsService::TagProxyPort = QStringLiteral("NetworkProxyPort");
const QString KVNetworkSettingsService::TagProxyRequiresAuthentication =
    QStringLiteral("NetworkProxyRequiresAuthentication");
const QString KVNetworkSettingsService::TagProxyUser = QStringLiteral("NetworkProxyUser");
const QString KVNetworkSettingsService::TagProxyPassword = QStringLiteral("NetworkProxyPassword");
const int KVNetworkSettingsService::DefaultProxyPort = 80;
const int KVNetworkSettingsService::DefaultTransferTimeout = 30000;

// The client is given m_pAccessManager, so that member must be declared first in the class:
// members are initialised in declaration order, not in the order of this list.
KVNetworkSettingsService::KVNetworkSettingsService()
    : m_pAccessManager(new QNetworkAccessManager())
    , m_pDirectHttpClient(new KVDirectHttpClient(m_pAccessManager))
{
    // A proxy of the default kind makes the manager follow the application proxy.
    QNetworkProxy proxy = m_pAccessManager->proxy();
    // Only the host name changes; the type read from the manager must stay the default one, or the
    // manager would stop following the application proxy.
    proxy.setHostName(QStringLiteral(" "));
    m_pAccessManager->setProxy(proxy);
}

KVNetworkSettingsService::~KVNetworkSettingsService()
{
    // The client goes first because it was built on the manager, which must outlive it.
    delete m_pDirectHttpClient;
    delete m_pAccessManager;
}

KVNetworkSettingsService* KVNetworkSettingsService::instance()
{
    static KVNetworkSettingsService service;
    return &service;
}

QNetworkAccessManager& KVNetworkSettingsService::getAccessManager()
{
    return *getAccessManagerPtr();
}

QNetworkAccessManager* KVNetworkSettingsService::getAccessManagerPtr()
{
    // Each request reads the settings anew, so a saved change takes effect here; a caller that
    // keeps the pointer does not trigger this.
    evaluateProxySettings();
    return m_pAccessManager;
}

KVDirectHttpClient* KVNetworkSettingsService::getDirectHttpClient()
{
    evaluateProxySettings();
    // Set on every request, so changed limits reach the existing client without building a new
    // one.
    m_pDirectHttpClient->setLeastBodyRate(leastBodyBytes(), bodyRateWindow());
    return m_pDirectHttpClient;
}

void KVNetworkSettingsService::evaluateProxySettings()
{
    ProxyType type = NoProxy;
    QString url;
    int port = DefaultProxyPort;
    bool requiresAuthentication = false;
    QString user;
    QString password;
    loadProxyConfigFromSettings(type, url, port, requiresAuthentication, user, password);
    // The loader turns a stored number outside the enum's range into NoProxy before it arrives
    // here.
    switch (type) {
    case ManualProxy:
        applyManualProxy(url, port, requiresAuthentication, user, password);
        break;
    case SystemProxy:
        applySystemProxy();
        break;
    case NoProxy:
        // Set explicitly, so that a proxy applied by an earlier call does not stay in force.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        break;
    }
}

int KVNetworkSettingsService::transferTimeout()
{
    return static_cast<int>(positiveSetting(KVTextId::NetworkTransferTimeoutSetting, DefaultTransferTimeout));
}

qint64 KVNetworkSettingsService::leastBodyBytes()
{
    return positiveSetting(KVTextId::NetworkLeastBodyBytesSetting, KVDirectHttpClient::DefaultLeastBodyBytes);
}

int KVNetworkSettingsService::bodyRateWindow()
{
    return static_cast<int>(positiveSetting(KVTextId::NetworkBodyRateWindowSetting,
                                            KVDirectHttpClient::DefaultBodyRateWindow));
}

// Within an int, so that every figure serves as milliseconds of a timer too:
// a larger number, however many digits it has, counts as the largest int.
qint64 KVNetworkSettingsService::positiveSetting(qint64 keyId, qint64 fallback)
{
    const QString stored =
        publicRegistry()->readFromSystemRegistry(KVLanguageText::sys(keyId), fallback).toString().trimmed();
    // One leading plus is skipped, so "+500" gives 500; "-5", "1.5" and "++5" fail the digit test
    // and give the fallback.
    const QStringRef digits = stored.midRef(stored.startsWith(QLatin1Char('+')) ? 1 : 0);
    const auto isDigit = [](QChar character) { return character >= QLatin1Char('0') && character <= QLatin1Char('9'); };
    // The empty check is needed because all_of is true for an empty range.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
        return fallback;
    bool fits = false;
    // With digits only, the conversion can fail only by overflow. 3000000000 fits a qint64 and is
    // cut to 2147483647; a row of twenty nines does not fit and ends at the same figure.
    const qint64 value = digits.toLongLong(&fits);
    // toLongLong also returns 0 on overflow, so fits must be tested, or a huge number would be
    // taken for zero and get the fallback.
    if (fits && value == 0)
        return fallback;
    return fits ? qMin<qint64>(value, std::numeric_limits<int>::max()) : std::numeric_limits<int>::max();
}

void KVNetworkSettingsService::clearAccessCache()
{
    // The request is remembered beyond this call; several requests made while replies run end in a
    // single clear.
    m_accessCacheClearDue = true;
    clearAccessCacheWhenIdle();
}

// Qt 5.15 ends the manager's network thread when it clears the cache: a reply
// still running then never finishes, only its transfer time-out ends it, long
// after the request that failed. So the clear waits for the running replies.
void KVNetworkSettingsService::clearAccessCacheWhenIdle()
{
    // While the awaited reply still runs, its finished signal is already connected, so returning
    // here avoids a second connection for the same reply.
    if (!m_accessCacheClearDue || (m_pAwaitedReply && m_pAwaitedReply->isRunning()))
        return;
    // Searched again on each look: when the awaited reply is done another may be running, and the
    // clear waits for that one too.
    m_pAwaitedReply = runningReply();
    if (m_pAwaitedReply) {
        // Looked at again from the event loop, once the reply has done all its finishing.
        QObject::connect(m_pAwaitedReply, &QNetworkReply::finished, m_pAccessManager,
                         [this] { QMetaObject::invokeMethod(m_pAccessManager, [this] { clearAccessCacheWhenIdle(); },
                                                            Qt::QueuedConnection); });
        return;
    }
    m_accessCacheClearDue = false;
    m_pAccessManager->clearAccessCache();
    m_pDirectHttpClient->closeIdleConnections();
}

// The accessors' replies are the manager's children, those of the direct client too.
QNetworkReply* KVNetworkSettingsService::runningReply() const
{
    // Finished replies stay children until they are deleted, hence the isRunning test. With
    // several running, the first one will do, because the caller looks again after it.
    for (QNetworkReply* reply : m_pAccessManager->findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (reply->isRunning())
            return reply;
    }
    return nullptr;
}

void KVNetworkSettingsService::loadProxyConfigFromSettings(ProxyType& type)
{
    const int stored = publicRegistry()->readFromSystemRegistry(TagProxyType, NoProxy).toInt();
    type = (stored < NoProxy || stored > ManualProxy) ? NoProxy : static_cast<ProxyType>(stored);
}

void KVNetworkSettingsService::loadProxyConfigFromSettings(ProxyType& type, QString& url, int& port)
{
    loadProxyConfigFromSettings(type);
    url = publicRegistry()->readFromSystemRegistry(TagProxyUrl, QString()).toString();
    port = publicRegistry()->readFromSystemRegistry(TagProxyPort, DefaultProxyPort).toInt();
}

void KVNetworkSettingsService::loadProxyConfigFromSettings(ProxyType& type, QString& url, int& port,
                                                           bool& requiresAuthentication, QString& user,
                                                           QString& password)
{
    // The three overloads build on each other: each calls the shorter one and then reads the
    // values it adds.
    loadProxyConfigFromSettings(type, url, port);
    requiresAuthentication = publicRegistry()->readFromSystemRegistry(TagProxyRequiresAuthentication, false).toBool();
    user = publicRegistry()->readFromSystemRegistry(TagProxyUser, QString()).toString();
    // The password is kept as UTF-8 bytes, so reading here and writing in
    // saveProxyConfigToSettings must use the same encoding.
    password = QString::fromUtf8(privateRegistry()->readFromSystemRegistry(TagProxyPassword, QVariant()).toByteArray());
}

void KVNetworkSettingsService::saveProxyConfigToSettings(ProxyType type)
{
    // Saving a type alone wipes the details of an earlier proxy. The longer overloads call this
    // one first and write their values afterwards.
    publicRegistry()->writeToSystemRegistry(TagProxyType, static_cast<int>(type));
    // Both registries share the keys: removing through the public one removes the password too.
    for (const QString& key :
         {TagProxyUrl, TagProxyPort, TagProxyRequiresAuthentication, TagProxyUser, TagProxyPassword})
        publicRegistry()->removeKey(key);
}

void KVNetworkSettingsService::saveProxyConfigToSettings(ProxyType type, const QString& url, int port)
{
    saveProxyConfigToSettings(type);
    publicRegistry()->writeToSystemRegistry(TagProxyUrl, url);
    publicRegistry()->writeToSystemRegistry(TagProxyPort, port);
    // Stored as false so that a proxy saved without credentials loads without a login; the longest
    // overload overwrites it right after.
    publicRegistry()->writeToSystemRegistry(TagProxyRequiresAuthentication, false);
}

void KVNetworkSettingsService::saveProxyConfigToSettings(ProxyType type, const QString& url, int port,
                                                         bool requiresAuthentication, const QString& user,
                                                         const QString& password)
{
    // Must come before the writes below, since it removes the user and password keys.
    saveProxyConfigToSettings(type, url, port);
    publicRegistry()->writeToSystemRegistry(TagProxyRequiresAuthentication, requiresAuthentication);
    publicRegistry()->writeToSystemRegistry(TagProxyUser, user);
    privateRegistry()->writeToSystemRegistry(TagProxyPassword, password.toUtf8());
}

KVSystemRegistryDAO* KVNetworkSettingsService::publicRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}

KVSystemRegistryDAO* KVNetworkSettingsService::privateRegistry()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PRIVATE_REGISTRY);
}

void KVNetworkSettingsService::applyManualProxy(const QString& url, int port, bool requiresAuthentication,
                                                const QString& user, const QString& password)
{
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, url, static_cast<quint16>(port));
    // Without this flag the proxy gets no login, even if a user and password were passed in.
    if (requiresAuthentication) {
        proxy.setUser(user);
        proxy.setPassword(password);
    }
    QNetworkProxy::setApplicationProxy(proxy);
}

void KVNetworkSettingsService::applySystemProxy()
{
    // A system can choose its proxy by address, so it is asked about one probe URL, and the answer
    // then serves all connections that follow the application proxy.
    const QNetworkProxyQuery query(QUrl(KVLanguageText::sys(KVTextId::NetworkSystemProxyProbeUrl)),
                                   QNetworkProxyQuery::UrlRequest);
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
    if (proxies.isEmpty())
        return;
    if (proxies.size() > 1)
        KVLogger::instance()->logWarning(
            QStringLiteral("More than one system proxies foundm, only the first one is issued."));
    // Qt lists the system proxies in order of preference, so the first is the preferred one.
    QNetworkProxy::setApplicationProxy(proxies.first());
}
