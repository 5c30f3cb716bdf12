#pragma once

#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class KVDirectHttpClient;
class KVSystemRegistryDAO;

// Owns the one network access manager of the program, whose cookie jar every
// request shares, and our own client that sends them all, and applies the
// user's proxy choice as the application proxy each time either is handed
// out, so that a changed choice takes effect with the next request.
class KVNetworkSettingsService
{
public:
    enum ProxyType { NoProxy = 0, SystemProxy = 1, ManualProxy = 2 };

    static KVNetworkSettingsService* instance();

    QNetworkAccessManager& getAccessManager();
    QNetworkAccessManager* getAccessManagerPtr();
    // Sends every request, through the proxy of the user's choice, applied
    // here as for the manager, and with the least body rate; shares the
    // manager's cookies.
    KVDirectHttpClient* getDirectHttpClient();
    void evaluateProxySettings();
    // Milliseconds a request may go without a byte moving; 30 s unless the
    // public registry holds a positive whole number (one past an int counts
    // as the largest int).
    int transferTimeout();
    // The least bytes a reply body brings in each window of so many
    // milliseconds; the client's defaults unless the public registry holds
    // positive values, which the client holds within its bounds.
    qint64 leastBodyBytes();
    int bodyRateWindow();
    // Drops the manager's kept connections and credentials and the direct
    // client's idle connections, once no reply of the manager is running.
    void clearAccessCache();

    // A stored type outside 0 to 2 reads as no proxy.
    void loadProxyConfigFromSettings(ProxyType& type);
    void loadProxyConfigFromSettings(ProxyType& type, QString& url, int& port);
    void loadProxyConfigFromSettings(ProxyType& type, QString& url, int& port, bool& requiresAuthentication,
                                     QString& user, QString& password);
    // Each shorter form removes the keys that the longer forms write.
    void saveProxyConfigToSettings(ProxyType type);
    void saveProxyConfigToSettings(ProxyType type, const QString& url, int port);
    void saveProxyConfigToSettings(ProxyType type, const QString& url, int port, bool requiresAuthentication,
                                   const QString& user, const QString& password);

    static const QString TagProxyType;
    static const QString TagProxyUrl;
    static const QString TagProxyPort;
    static const QString TagProxyRequiresAuthentication;
    static const QString TagProxyUser;
    static const QString TagProxyPassword;
    static const int DefaultProxyPort;
    static const int DefaultTransferTimeout;

private:
    KVNetworkSettingsService();
    ~KVNetworkSettingsService();
    KVNetworkSettingsService(const KVNetworkSettingsService&) = delete;
    KVNetworkSettingsService& operator=(const KVNetworkSettingsService&) = delete;

    static KVSystemRegistryDAO* publicRegistry();
    static KVSystemRegistryDAO* privateRegistry();
    static qint64 positiveSetting(qint64 keyId, qint64 fallback);
    static void applyManualProxy(const QString& url, int port, bool requiresAuthentication, const QString& user,
                                 const QString& password);
    static void applySystemProxy();
    void clearAccessCacheWhenIdle();
    QNetworkReply* runningReply() const;

    QNetworkAccessManager* m_pAccessManager;
    KVDirectHttpClient* m_pDirectHttpClient;
    bool m_accessCacheClearDue = false;
    QPointer<QNetworkReply> m_pAwaitedReply;
};
