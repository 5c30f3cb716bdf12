/*
 * Checks how network settings are stored, read back, held within limits and turned into the proxy
 * that Qt uses for the whole application. The proxy cases save through saveProxyConfigToSettings()
 * or write straight into the public registry; then they load the values again or ask for the
 * access manager, the step after which the stored proxy must be in effect. The number cases store
 * texts and read the result from the HTTP client or from transferTimeout(). Settings, environment
 * and application proxy are shared by the whole process, so init() resets all three before each
 * row.
 */
#include <limits>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSettings>
#include <QTest>

#include "KVDirectHttpClient.h"
#include "KVFixedPlatformIdentity.h"
#include "KVLanguageText.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestMain.h"
#include "texts/network-settings.h"

namespace {
// Start values for a load, chosen to differ from all that an empty store must give: no proxy,
// empty texts, port 80 and no authentication. A parameter the loader forgets to write therefore
// shows up as "unset", -1 or true.
struct ProxyConfig
{
    KVNetworkSettingsService::ProxyType type = KVNetworkSettingsService::ManualProxy;
    QString url = QStringLiteral("unset");
    int port = -1;
    bool requiresAuthentication = true;
    QString user = QStringLiteral("unset");
    QString password = QStringLiteral("unset");
};

// Uses the longest form of the loader, which returns its six values through reference parameters.
ProxyConfig loadAll()
{
    ProxyConfig config;
    KVNetworkSettingsService::instance()->loadProxyConfigFromSettings(
        config.type, config.url, config.port, config.requiresAuthentication, config.user, config.password);
    return config;
}

// Gives direct access to the store behind the service, for values that its save methods would not
// write, such as a type of 7 or a number given as text.
KVSystemRegistryDAO* publicStore()
{
    return KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
}
}

class TestKVNetworkSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void nothingStoredMeansNoProxy();
    void storedTypeOutsideRangeReadsAsNone_data();
    void storedTypeOutsideRangeReadsAsNone();
    void manualProxyBecomesApplicationProxy_data();
    void manualProxyBecomesApplicationProxy();
    void proxyPasswordIsStoredEncrypted();
    void shorterSaveRemovesLongerFormsKeys_data();
    void shorterSaveRemovesLongerFormsKeys();
    void systemProxyComesFromThePlatform();
    void noProxyReplacesAnEarlierProxy();
    void managerFollowsTheApplicationProxy();
    void bodyRateSettingsAreHeldWithinBounds_data();
    void bodyRateSettingsAreHeldWithinBounds();
    void transferTimeoutIsAPositiveInt_data();
    void transferTimeoutIsAPositiveInt();
};

void TestKVNetworkSettings::initTestCase()
{
    // The fixed identity is installed before reloadSysId(), so that the reload already meets it
    // and the results do not hang on the machine running the tests.
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
}

void TestKVNetworkSettings::init()
{
    // A default QSettings object opens the same store the service writes to, as the password and
    // key cases below show by reading it directly. Clearing it removes the keys of the previous
    // row.
    QSettings settings;
    settings.clear();
    settings.sync();
    // systemProxyComesFromThePlatform() sets this variable for the process and does not take it
    // back, so it is removed here before the next case.
    qunsetenv("http_proxy");
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

void TestKVNetworkSettings::nothingStoredMeansNoProxy()
{
    const ProxyConfig config = loadAll();
    QCOMPARE(config.type, KVNetworkSettingsService::NoProxy);
    QCOMPARE(config.url, QString());
    // Port 80 is the default for a missing key, and not 0 or the -1 that loadAll() started with.
    QCOMPARE(config.port, 80);
    QCOMPARE(config.requiresAuthentication, false);
    QCOMPARE(config.user, QString());
    QCOMPARE(config.password, QString());
    KVNetworkSettingsService::instance()->evaluateProxySettings();
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
}

void TestKVNetworkSettings::storedTypeOutsideRangeReadsAsNone_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("below range") << -1 << 0;
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("system") << 1 << 1;
    QTest::newRow("manual") << 2 << 2;
    // Only 0, 1 and 2 are proxy types. A number on either side, like -1 or 7, has to be read as 0,
    // no proxy, and not be cast to a type that does not exist.
    QTest::newRow("above range") << 7 << 0;
}

void TestKVNetworkSettings::storedTypeOutsideRangeReadsAsNone()
{
    QFETCH(int, stored);
    QFETCH(int, expected);
    publicStore()->writeToSystemRegistry(KVNetworkSettingsService::TagProxyType, stored);
    // Starts at 2, so in every row but "manual" a loader that leaves the parameter alone is
    // noticed.
    KVNetworkSettingsService::ProxyType type = KVNetworkSettingsService::ManualProxy;
    KVNetworkSettingsService::instance()->loadProxyConfigFromSettings(type);
    QCOMPARE(static_cast<int>(type), expected);
}

void TestKVNetworkSettings::manualProxyBecomesApplicationProxy_data()
{
    QTest::addColumn<bool>("storePort");
    QTest::addColumn<bool>("requiresAuthentication");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");
    QTest::newRow("without stored port") << false << false << 80 << QString() << QString();
    // The test saves a user and a password in this row too; without the authentication flag
    // neither may reach the proxy, hence the two empty texts.
    QTest::newRow("without authentication") << true << false << 3128 << QString() << QString();
    // The accented letter makes the password more than plain ASCII, so it only comes back equal if
    // saving and loading use the same text encoding.
    QTest::newRow("with authentication") << true << true << 3128 << "proxyuser" << QString::fromUtf8("gehéim");
}

void TestKVNetworkSettings::manualProxyBecomesApplicationProxy()
{
    QFETCH(bool, storePort);
    QFETCH(bool, requiresAuthentication);
    QFETCH(int, expectedPort);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);
    KVNetworkSettingsService* service = KVNetworkSettingsService::instance();
    service->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.test"), 3128,
                                       requiresAuthentication, QStringLiteral("proxyuser"),
                                       QString::fromUtf8("gehéim"));
    // Saving in this form writes the port as well, so the case of a missing port is made by
    // removing the key afterwards. The proxy must then use 80 instead of the 3128 just saved.
    if (!storePort)
        publicStore()->removeKey(KVNetworkSettingsService::TagProxyPort);

    // Called for its side effect: asking for the manager brings the saved settings into the
    // application proxy, which init() had set to none. It has to follow the save and the key
    // removal.
    service->getAccessManager();

    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("proxy.test"));
    QCOMPARE(static_cast<int>(proxy.port()), expectedPort);
    QCOMPARE(proxy.user(), expectedUser);
    QCOMPARE(proxy.password(), expectedPassword);
}

void TestKVNetworkSettings::proxyPasswordIsStoredEncrypted()
{
    const QString password = QStringLiteral("Proxy-Secret-42");
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(
        KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.test"), 3128, true, QStringLiteral("u"), password);
    QSettings settings;
    // Read past the service, to see the value as it lies in the store.
    const QString stored = settings.value(KVNetworkSettingsService::TagProxyPassword).toString();
    QVERIFY(!stored.isEmpty());
    QVERIFY(!stored.contains(password));
    // Also rules out a password that was merely Base64 encoded. fromLatin1() maps every decoded
    // byte to one character, so the ASCII password would be found if it were there.
    QVERIFY(!QString::fromLatin1(QByteArray::fromBase64(stored.toLatin1())).contains(password));
    // The other half of the check: what is unreadable in the store must still load as the original
    // text.
    QCOMPARE(loadAll().password, password);
}

void TestKVNetworkSettings::shorterSaveRemovesLongerFormsKeys_data()
{
    // Says which form of saveProxyConfigToSettings() follows the full save: 1 passes the type
    // only, 3 the type, address and port.
    QTest::addColumn<int>("arguments");
    QTest::addColumn<QStringList>("remainingKeys");
    const QString type = KVNetworkSettingsService::TagProxyType;
    QTest::newRow("type only") << 1 << QStringList{type};
    QTest::newRow("type, address and port")
        << 3
        << QStringList{type, KVNetworkSettingsService::TagProxyUrl, KVNetworkSettingsService::TagProxyPort,
                       KVNetworkSettingsService::TagProxyRequiresAuthentication};
}

void TestKVNetworkSettings::shorterSaveRemovesLongerFormsKeys()
{
    QFETCH(int, arguments);
    QFETCH(QStringList, remainingKeys);
    KVNetworkSettingsService* service = KVNetworkSettingsService::instance();
    // The full form writes the user and password keys as well. Without this first save there would
    // be nothing left over for the shorter forms to remove.
    service->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.test"), 3128,
                                       true, QStringLiteral("proxyuser"), QStringLiteral("secret"));
    if (arguments == 1)
        service->saveProxyConfigToSettings(KVNetworkSettingsService::SystemProxy);
    else
        service->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.test"), 3128);

    QSettings settings;
    // Narrows the list to the proxy keys. Their order carries no meaning, so both lists are sorted
    // before they are compared.
    QStringList keys = settings.allKeys().filter(QStringLiteral("NetworkProxy"));
    keys.sort();
    remainingKeys.sort();
    QCOMPARE(keys, remainingKeys);
    const ProxyConfig config = loadAll();
    QCOMPARE(config.requiresAuthentication, false);
    QCOMPARE(config.user, QString());
    QCOMPARE(config.password, QString());
    // The type-only form drops address and port too, so both load as their defaults. After the
    // three-argument form they are still stored, and the key list above has covered them.
    if (arguments == 1) {
        QCOMPARE(config.url, QString());
        QCOMPARE(config.port, 80);
    }
}

void TestKVNetworkSettings::systemProxyComesFromThePlatform()
{
    // Qt can take the system proxy from this environment variable. It has to be set before the
    // access manager is asked for, since that call evaluates the settings.
    qputenv("http_proxy", "http://system-proxy.test:8080");
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(KVNetworkSettingsService::SystemProxy);
    KVNetworkSettingsService::instance()->getAccessManagerPtr();
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
    QCOMPARE(proxy.hostName(), QStringLiteral("system-proxy.test"));
    QCOMPARE(static_cast<int>(proxy.port()), 8080);
}

void TestKVNetworkSettings::noProxyReplacesAnEarlierProxy()
{
    KVNetworkSettingsService* service = KVNetworkSettingsService::instance();
    service->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy, QStringLiteral("proxy.test"), 3128);
    service->getAccessManager();
    // Proves that a proxy was really in effect; otherwise the checks after the second save would
    // pass on the state left by init().
    QCOMPARE(QNetworkProxy::applicationProxy().type(), QNetworkProxy::HttpProxy);
    service->saveProxyConfigToSettings(KVNetworkSettingsService::NoProxy);
    service->getAccessManager();
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    // Type, host and port are all compared, so nothing of the manual proxy may linger: the host is
    // empty and the port 0.
    QCOMPARE(proxy.type(), QNetworkProxy::NoProxy);
    QCOMPARE(proxy.hostName(), QString());
    QCOMPARE(static_cast<int>(proxy.port()), 0);
}

void TestKVNetworkSettings::managerFollowsTheApplicationProxy()
{
    KVNetworkSettingsService* service = KVNetworkSettingsService::instance();
    QCOMPARE(service->getAccessManagerPtr(), &service->getAccessManager());
    // A manager whose own proxy is DefaultProxy uses the application proxy. Setting a proxy on the
    // manager itself would override that, and later changes of the application proxy would no
    // longer reach it.
    QCOMPARE(service->getAccessManagerPtr()->proxy().type(), QNetworkProxy::DefaultProxy);
}

void TestKVNetworkSettings::bodyRateSettingsAreHeldWithinBounds_data()
{
    // Stored as texts, because several rows hold numbers that fit no int or are no numbers at all.
    QTest::addColumn<QString>("storedLeast");
    QTest::addColumn<QString>("storedWindow");
    QTest::addColumn<qint64>("least");
    QTest::addColumn<int>("window");
    const qint64 defaultLeast = KVDirectHttpClient::DefaultLeastBodyBytes;
    const int defaultWindow = KVDirectHttpClient::DefaultBodyRateWindow;
    QTest::newRow("nothing stored") << QString() << QString() << defaultLeast << defaultWindow;
    QTest::newRow("within the bounds") << "2048" << "5000" << qint64(2048) << 5000;
    // Positive values are clamped, not refused: the window to 1000 to 120000 ms and the least
    // amount to 1024 to 262144 bytes. So 1 ms becomes 1000, while the unset least amount keeps its
    // default.
    QTest::newRow("a window of 1 ms") << QString() << "1" << defaultLeast << 1000;
    QTest::newRow("the longest window there is") << QString() << "2147483647" << defaultLeast << 120000;
    QTest::newRow("a least of a byte") << "1" << QString() << qint64(1024) << defaultWindow;
    QTest::newRow("a least of 2 GiB") << "2147483647" << QString() << qint64(256 * 1024) << defaultWindow;
    // Zero, negative numbers and words fall back to the default and not to the lower bound.
    QTest::newRow("zero and below") << "0" << "-5" << defaultLeast << defaultWindow;
    QTest::newRow("not numbers") << "much" << "long" << defaultLeast << defaultWindow;
    QTest::newRow("just past an int") << "2147483648" << "2147483648" << qint64(256 * 1024) << 120000;
    // Too large for 64 bits, yet still recognised as a large positive number, with or without a
    // plus sign, and held at the upper bound. The row below shows the opposite: a negative number
    // of that length gives the default.
    QTest::newRow("past 64 bits") << "99999999999999999999" << "+99999999999999999999" << qint64(256 * 1024)
                                  << 120000;
    QTest::newRow("far below zero") << "-99999999999999999999" << "-2147483649" << defaultLeast << defaultWindow;
}

// A window of a millisecond fails every body, one of weeks bounds none.
void TestKVNetworkSettings::bodyRateSettingsAreHeldWithinBounds()
{
    QFETCH(QString, storedLeast);
    QFETCH(QString, storedWindow);
    QFETCH(qint64, least);
    QFETCH(int, window);
    // An empty cell means that the key is not written at all, which is different from storing an
    // empty text.
    if (!storedLeast.isEmpty())
        publicStore()->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkLeastBodyBytesSetting), storedLeast);
    if (!storedWindow.isEmpty())
        publicStore()->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkBodyRateWindowSetting), storedWindow);
    // Fetched only after the settings are written, because the values are expected to be those in
    // the store at this call.
    const KVDirectHttpClient* client = KVNetworkSettingsService::instance()->getDirectHttpClient();
    QCOMPARE(client->leastBodyBytes(), least);
    QCOMPARE(client->bodyRateWindow(), window);
}

void TestKVNetworkSettings::transferTimeoutIsAPositiveInt_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("timeout");
    const int longest = std::numeric_limits<int>::max();
    QTest::newRow("nothing stored") << QString() << KVNetworkSettingsService::DefaultTransferTimeout;
    QTest::newRow("a positive number") << "5000" << 5000;
    QTest::newRow("the largest int") << "2147483647" << longest;
    // 2147483648 is one more than an int can hold. It must become 2147483647 and neither wrap to a
    // negative number nor count as unreadable.
    QTest::newRow("just past an int") << "2147483648" << longest;
    QTest::newRow("past 64 bits") << "99999999999999999999" << longest;
    QTest::newRow("zero") << "0" << KVNetworkSettingsService::DefaultTransferTimeout;
    QTest::newRow("below zero") << "-2147483649" << KVNetworkSettingsService::DefaultTransferTimeout;
    // A fraction is not rounded or cut to 1; it counts as no whole number and gives the default,
    // as zero and negative numbers do.
    QTest::newRow("a fraction") << "1.5" << KVNetworkSettingsService::DefaultTransferTimeout;
}

// A time-out too long for an int is as long as an int's milliseconds go, not the short default.
void TestKVNetworkSettings::transferTimeoutIsAPositiveInt()
{
    QFETCH(QString, stored);
    QFETCH(int, timeout);
    if (!stored.isEmpty())
        publicStore()->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), stored);
    QCOMPARE(KVNetworkSettingsService::instance()->transferTimeout(), timeout);
}

// As the class with Q_OBJECT is defined in this .cpp file, the moc output included next has to
// stay below it.
KV_TEST_MAIN(TestKVNetworkSettings)
#include "tst_kvnetworksettings.moc"
