/*
 * Drives the program's service accessors through a test REST client and checks what reaches a
 * local peer and which completion, block, error and disconnect events come back. Before each row
 * init clears the settings, signs Anna in and aims the base URL at the loopback server; cleanup
 * deletes the client. Well-formed replies are routed on that server, while floods, trickles and
 * broken framing come from peers a test makes for itself and reaches directly or as a proxy.
 * Proxy, time-out, body rate and reply bounds outlive a client, so a test that changes them has to
 * put them back whether it passes or fails.
 */
#include <memory>

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <QSettings>
#include <QThread>
#include <QTest>
#include <QTimer>

#include "KVApplicationSettings.h"
#include "KVCommunicationUserService.h"
#include "KVCryptoService.h"
#include "KVFloodingPeer.h"
#include "KVGzipBomb.h"
#include "KVLanguageText.h"
#include "KVLoopbackServer.h"
#include "KVNetworkSettingsService.h"
#include "KVPeakMemory.h"
#include "KVReferenceCipher.h"
#include "KVRegistryDAOAccessor.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVTestAccount.h"
#include "KVTestCertificateAuthority.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"
#include "KVTricklingPeer.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/network-settings.h"

// kv-test: bounds-memory

Q_DECLARE_METATYPE(KVLoopbackReply)

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Beyond ASCII, so that Latin-1 and UTF-8 credentials differ.
const QString AnnaPassword = QStringLiteral("pass\u00A7w\u00F6rd");
// init signs Anna in with this id and keyText asks for the key of the same id. Both uses have to
// agree, or the cipher texts the tests expect no longer match what the program sends and reads.
const QString AnnaRegistrationId = QStringLiteral("registration-1");
// Stored instead of a real id in one row of the header test. That row expects the registration_id
// header to be present but empty, so the placeholder itself must not travel.
const QString PlaceholderRegistrationId = QStringLiteral("placeholderEnrolmentId");

QString systemIdentifier()
{
    return KVSystemInformation::instance()->getUniqueSystemIdentifierAsString();
}

QByteArray keyText()
{
    return KVCryptoService::instance()->getEncryptionKey(AnnaRegistrationId, systemIdentifier());
}

// The server's side of the cipher, computed by the openssl tool.
QByteArray serverCipherText(const QByteArray& plain)
{
    // The key text is cut in two: bytes 8 to 39 are the first argument and bytes 0 to 7 the
    // second. It therefore has to hold at least 40 bytes, since left and mid return shorter pieces
    // without complaint.
    return KVReferenceCipher::encrypt(keyText().mid(8, 32), keyText().left(8), plain);
}

// Builds the server's error JSON. For "ENTITY_ID_NOT_FOUND" and 7 it gives
// {"error":{"message":"ENTITY_ID_NOT_FOUND","reference":"ref-1","code":7,"user_message":"Server
// says no"}}. The name goes in unescaped, so it must not hold a quote or a backslash.
QByteArray errorBody(const char* name, int code)
{
    return QByteArray(R"({"error":{"message":")") + name + R"(","reference":"ref-1","code":)"
           + QByteArray::number(code) + R"(,"user_message":"Server says no"}})";
}

// Adds the header that announces an encrypted body, but leaves the body as given: the caller
// passes cipher text, or bytes that cannot decrypt on purpose. The mark has to stay the last
// header, because markedReplyIsDecryptedOrFails_data overwrites headers.last() to change it.
KVLoopbackReply marked(const QByteArray& body)
{
    KVLoopbackReply reply = KVLoopbackReply::ok(body, "application/json");
    reply.headers.append(qMakePair(QByteArray("KVEncryptionType"), QByteArray("message-body")));
    return reply;
}

// The headers Qt adds of its own.
const QSet<QByteArray> TransportHeaders = {"host", "connection", "accept-encoding", "content-length"};

// Past what a QByteArray holds.
const qint64 HugeBody = 2200LL * 1000 * 1000;
// One MiB of filler, also the unit in which the scaled bounds and the limits on written bytes are
// counted. It holds no line break, so sent after an open header line it keeps that line open,
// which headThatNeverEndsIsRefused needs.
const QByteArray Piece(1024 * 1024, 'j');
// A server whose name resolves nowhere: only a proxy reaches it.
const QByteArray UnresolvableServer = "http://kv-server.invalid/";
// These two, 2 MiB and 8 MiB, are computed from Piece at start-up. Objects of one source file are
// initialised in the order they stand, so Piece has to stay defined above them.
const qint64 ScaledJsonBound = 2 * Piece.size();
const qint64 ScaledCardListBound = 8 * Piece.size();

// Builds the head of a 200 reply including the blank line that ends it. A negative length leaves
// Content-Length out and announces a close instead, so the body lasts until the connection ends;
// zero is still announced. Extra headers must bring their own CR LF, or they run into the line
// that follows.
QByteArray replyHead(qint64 announcedLength, const QByteArray& extraHeaders = QByteArray())
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + extraHeaders;
    if (announcedLength >= 0)
        head += "Content-Length: " + QByteArray::number(announcedLength) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

}

// Qt Test calls each private slot as a test function, once for every row that the slot of the same
// name with _data adds. A renamed test therefore needs its _data slot renamed with it. The helpers
// stand under plain private so that they are not run as tests.
class TestKVServiceAccessor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestCarriesTheProgramsHeaders_data();
    void requestCarriesTheProgramsHeaders();
    void modifiedSinceTravelsAsMilliseconds_data();
    void modifiedSinceTravelsAsMilliseconds();
    void encryptedFunctionTypesTravelEncrypted_data();
    void encryptedFunctionTypesTravelEncrypted();
    void markedReplyIsDecryptedOrFails_data();
    void markedReplyIsDecryptedOrFails();
    void blockDownloadReportsBlocksThenCompletion_data();
    void blockDownloadReportsBlocksThenCompletion();
    void replyIsClassified_data();
    void replyIsClassified();
    void failureLeavesTheRunningRequestsAlone_data();
    void failureLeavesTheRunningRequestsAlone();
    void uploadDeviceIsReleased_data();
    void uploadDeviceIsReleased();
    void deviceFormOfAnotherFunctionTypeSendsNothing();
    void bodyThatCannotBeEncryptedIsNotSent();
    void headerWithALineBreakIsNotSent_data();
    void headerWithALineBreakIsNotSent();
    void tlsNeedsATrustedCertificate_data();
    void tlsNeedsATrustedCertificate();
    void bodiesGoThroughTheProxySetting_data();
    void bodiesGoThroughTheProxySetting();
    void oversizedReplyIsRefused_data();
    void oversizedReplyIsRefused();
    void cardListHasABoundOfItsOwn_data();
    void cardListHasABoundOfItsOwn();
    void wholeReadStaysWithinItsBoundWhileTheThreadIsBusy_data();
    void wholeReadStaysWithinItsBoundWhileTheThreadIsBusy();
    void replyThatBreaksItsFramingIsAnError_data();
    void replyThatBreaksItsFramingIsAnError();
    void streamedDownloadGoesOnPastTheJsonBound_data();
    void streamedDownloadGoesOnPastTheJsonBound();
    void mediaDataHaveTheMediaStoresBound_data();
    void mediaDataHaveTheMediaStoresBound();
    void compressedReplyIsTakenAsItCame();
    void trickledHeadTimesOut_data();
    void trickledHeadTimesOut();
    void trickledBodyTimesOut_data();
    void trickledBodyTimesOut();
    void slowHonestBodyComes_data();
    void slowHonestBodyComes();
    void headThatNeverEndsIsRefused_data();
    void headThatNeverEndsIsRefused();
    void accessorServiceHandsOutAndForgetsAccessors();
    void userIdParameterIsInsertedEvenWhenUnknown();

private:
    QHash<QString, QString> userParams(const QString& extra = QString()) const;
    // Sends through a proxy at the peer to a server whose name resolves nowhere, or to the peer itself.
    void aimAt(const KVFloodingPeer& peer, bool throughProxy);
    void sendThroughProxyAt(quint16 port);
    void forgetTheProxy();
    void setLeastBodyRate(qint64 leastBytes, int windowMilliseconds);
    void forgetTheLeastBodyRate();
    // A GET from the trickling peer, direct or through a proxy at it, at the
    // least body rate scaled down to 1 KiB a second; whether it ended.
    bool getAtTheLeastRate(const KVTricklingPeer& peer, bool throughProxy, int functionType, const QString& params);
    QMap<QByteArray, QByteArray> lastHeaders() const;
    void verifyNothingIsLeft();

    // Started once and shared by the whole run. Neither init nor cleanup clears its routes or
    // recorded requests, so tests look at the last request or compare the count with one taken
    // beforehand, and set a route again when they need another reply.
    KVLoopbackServer m_server;
    // Owned by the fixture: made in init and deleted in cleanup, so each row starts with a client
    // that has recorded no events.
    KVTestRestClient* m_pClient = nullptr;
};

void TestKVServiceAccessor::initTestCase()
{
    KVTestAccount::installFixedMachine();
    // When this fails, Qt Test runs none of the test functions, so they need not check that the
    // server listens.
    QVERIFY(m_server.start());
}

void TestKVServiceAccessor::init()
{
    // Clearing comes first so that nothing written by the lines below is lost. Those lines fix
    // values the tests count on: "DE" comes back in the accept-language header, and "17" is the
    // user id in the routed paths. Setting the base URL here also undoes the aim a previous test
    // took at its own peer.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVTestAccount::signIn(Anna, AnnaPassword, AnnaRegistrationId, QStringLiteral("17"));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.url(QStringLiteral("/")).toString());
    m_pClient = new KVTestRestClient;
}

// Qt Test calls this after a failed row too, so the client is freed even where an assertion
// returned early from the test.
void TestKVServiceAccessor::cleanup()
{
    delete m_pClient;
    m_pClient = nullptr;
}

// Turns the compact text of a data row into request parameters on top of Anna's user id. For
// example "mediaID=5;blocksize=100" gives userID 17, mediaID 5 and blocksize 100. A pair named
// userID would replace the 17, as insert overwrites.
QHash<QString, QString> TestKVServiceAccessor::userParams(const QString& extra) const
{
    QHash<QString, QString> params{{QStringLiteral("userID"), QStringLiteral("17")}};
    // Skipping empty parts makes an empty text add nothing instead of a parameter with an empty
    // name. Each pair is split at its first equals sign only, so a value may contain further ones,
    // but not a semicolon.
    for (const QString& pair : extra.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        params.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    return params;
}

void TestKVServiceAccessor::aimAt(const KVFloodingPeer& peer, bool throughProxy)
{
    // A caller that goes through the proxy has to call forgetTheProxy before its first assertion,
    // since a failed assertion returns at once and would leave the proxy set for later tests. The
    // direct way changes nothing but the base URL.
    if (throughProxy)
        sendThroughProxyAt(peer.port());
    else
        KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
}

void TestKVServiceAccessor::sendThroughProxyAt(quint16 port)
{
    // The proxy setting and the unresolvable server belong together: a request that passed the
    // proxy by would fail on the name lookup, instead of reaching the peer and letting the test
    // pass for the wrong reason.
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(KVNetworkSettingsService::ManualProxy,
                                                                   QStringLiteral("127.0.0.1"), port);
    KVServerUrlProvider::instance()->setBaseUrl(QString::fromLatin1(UnresolvableServer));
}

// Puts the program back to no proxy and drops the cached connections, so that a later request does
// not travel on one opened through the old proxy. The base URL still names the unresolvable server
// afterwards; init replaces it before the next row.
void TestKVServiceAccessor::forgetTheProxy()
{
    KVNetworkSettingsService::instance()->saveProxyConfigToSettings(KVNetworkSettingsService::NoProxy);
    KVNetworkSettingsService::instance()->getAccessManager().clearConnectionCache();
}

// The two settings form one rate: at least so many bytes within each window. 1024 bytes and 1000
// ms make 1 KiB a second. Writing only one of them would combine it with whatever the other
// happens to be.
void TestKVServiceAccessor::setLeastBodyRate(qint64 leastBytes, int windowMilliseconds)
{
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkLeastBodyBytesSetting), leastBytes);
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkBodyRateWindowSetting), windowMilliseconds);
}

// Removes the keys instead of writing the usual numbers back, so the program returns to its own
// defaults and the tests need no copy of them.
void TestKVServiceAccessor::forgetTheLeastBodyRate()
{
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkLeastBodyBytesSetting));
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkBodyRateWindowSetting));
}

bool TestKVServiceAccessor::getAtTheLeastRate(const KVTricklingPeer& peer, bool throughProxy, int functionType,
                                              const QString& params)
{
    if (throughProxy)
        sendThroughProxyAt(peer.serverPort());
    else
        KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    // The scaled rate is set just before the request and removed as soon as it ends. Nothing in
    // between asserts, so there is no early return that could leave the rate or the proxy behind;
    // the caller checks the result once both are undone.
    setLeastBodyRate(1024, 1000);
    const bool ended = m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                                       static_cast<KVConnection::KVFunctionType>(functionType), userParams(params));
    forgetTheLeastBodyRate();
    // Called for the direct way as well, where it merely writes the no-proxy setting again and
    // drops the cached connections.
    forgetTheProxy();
    return ended;
}

// Gives an empty map when no request has come, because last() must not be called on an empty list.
// The tests look the names up in lower case, whatever case the program wrote them in.
QMap<QByteArray, QByteArray> TestKVServiceAccessor::lastHeaders() const
{
    return m_server.requests().isEmpty() ? QMap<QByteArray, QByteArray>() : m_server.requests().last().headers;
}

// The accessor count is static and so covers other clients too, such as the failing one of
// failureLeavesTheRunningRequestsAlone. A failed check returns from this helper only, not from the
// test, which is why tests call it as their last step.
void TestKVServiceAccessor::verifyNothingIsLeft()
{
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
    QVERIFY(m_pClient->currentAccessors().isEmpty());
}

void TestKVServiceAccessor::requestCarriesTheProgramsHeaders_data()
{
    // Method and function type are kept as plain ints and cast back to their enums in the test, so
    // a row can name a function type by its number alone.
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("contentType");
    QTest::addColumn<QString>("storedRegistrationId");
    QTest::addColumn<QByteArray>("expectedContentType");
    QTest::addColumn<QByteArray>("expectedRegistrationId");
    QTest::addColumn<bool>("withCredentials");

    QTest::newRow("download") << 0 << 4 << QString() << AnnaRegistrationId << QByteArray("application/json")
                              << AnnaRegistrationId.toUtf8() << true;
    QTest::newRow("registration") << 1 << 1 << QString() << AnnaRegistrationId << QByteArray("application/json")
                                  << AnnaRegistrationId.toUtf8() << true;
    QTest::newRow("password recovery") << 0 << 9 << QString() << AnnaRegistrationId
                                       << QByteArray("application/json") << AnnaRegistrationId.toUtf8() << true;
    // A content type given by the caller has to travel as it is. The other rows give none and
    // expect application/json in its place.
    QTest::newRow("octet stream given") << 2 << 8 << QStringLiteral("application/octet-stream") << AnnaRegistrationId
                                        << QByteArray("application/octet-stream") << AnnaRegistrationId.toUtf8()
                                        << true;
    QTest::newRow("placeholder registration id") << 0 << 4 << QString() << PlaceholderRegistrationId
                                                 << QByteArray("application/json") << QByteArray() << true;
    // This call must go out without credentials: the authorization header is then missing from the
    // expected names, so sending it anyway fails the row just as leaving it out fails the others.
    QTest::newRow("user name by cookie") << 0 << 59 << QString() << AnnaRegistrationId
                                         << QByteArray("application/json") << AnnaRegistrationId.toUtf8() << false;
}

void TestKVServiceAccessor::requestCarriesTheProgramsHeaders()
{
    QFETCH(int, method);
    QFETCH(int, functionType);
    QFETCH(QString, contentType);
    QFETCH(QString, storedRegistrationId);
    QFETCH(QByteArray, expectedContentType);
    QFETCH(QByteArray, expectedRegistrationId);
    QFETCH(bool, withCredentials);

    // Replaces the id that init signed in with, so the row decides which one the request finds.
    KVUserSettingsService::setRegId(Anna, storedRegistrationId);
    QHash<QString, QString> headers;
    m_pClient->setHardwareID(headers);
    if (!contentType.isEmpty())
        headers.insert(QStringLiteral("Content-Type"), contentType);
    QVERIFY(m_pClient->send(static_cast<KVConnection::KVRequestMethod>(method), KVConnection::KVRequestServiceTypeUser,
                            static_cast<KVConnection::KVFunctionType>(functionType), userParams(), headers));

    // The complete set of headers the program sends, not a selection: a header too many fails the
    // test as much as a missing one. Names with an empty value, such as mandantenid, must still be
    // present.
    QMap<QByteArray, QByteArray> expected{
        {"requestfunctionidentifier", QByteArray::number(functionType)},
        {"mandantenid", QByteArray()},
        {"db_version", KVApplicationSettings::instance()->getGeneralDatabaseVersion().toUtf8()},
        {"device-type", "DESKTOP_OSX"},
        {"registration_id", expectedRegistrationId},
        {"hardwareid", systemIdentifier().toUtf8()},
        {"accept-language", "DE"},
        {"content-type", expectedContentType},
        {"user-agent", "Kalvorin2"}};
    // The credentials are expected in Latin-1, where the two special characters are the single
    // bytes A7 and F6. UTF-8 would make them C2 A7 and C3 B6 and so give another Base64 text.
    if (withCredentials)
        expected.insert("authorization", "Basic " + QByteArray("anna@example.org:pass\xA7w\xF6rd").toBase64());
    QMap<QByteArray, QByteArray> received = lastHeaders();
    // Host, connection, encoding and length belong to the transport and vary with port and body,
    // so they are taken out before the comparison.
    for (const QByteArray& name : TransportHeaders)
        received.remove(name);
    // Names are compared before values, so a header that is missing or too many shows up as such
    // and not as a wrong value. QMap returns its keys sorted, hence the order on the wire does not
    // matter.
    QCOMPARE(received.keys(), expected.keys());
    for (const QByteArray& name : expected.keys())
        QCOMPARE(received.value(name), expected.value(name));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::modifiedSinceTravelsAsMilliseconds_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("UTC") << QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 250), Qt::UTC) << QByteArray("250");
    // 01:00:00.250 at an offset of 3600 seconds is 00:00:00.250 in UTC, so 250 ms again. A
    // conversion that ignored the offset would send 3600250.
    QTest::newRow("an hour east of UTC") << QDateTime(QDate(1970, 1, 1), QTime(1, 0, 0, 250), Qt::OffsetFromUTC, 3600)
                                         << QByteArray("250");
    // An invalid time stands for no condition at all; the empty expectation means that the header
    // must be left out.
    QTest::newRow("invalid") << QDateTime() << QByteArray();
}

void TestKVServiceAccessor::modifiedSinceTravelsAsMilliseconds()
{
    QFETCH(QDateTime, time);
    QFETCH(QByteArray, expected);

    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified, userParams(), {},
                            QByteArray(), time));
    // The value of a missing header is empty as well, so the value alone could not tell a header
    // left out from one sent empty. Presence is checked for that reason.
    QCOMPARE(lastHeaders().contains("if-modified-since"), !expected.isEmpty());
    QCOMPARE(lastHeaders().value("if-modified-since"), expected);
}

void TestKVServiceAccessor::encryptedFunctionTypesTravelEncrypted_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<bool>("securityEnabled");
    QTest::addColumn<bool>("encrypted");

    // Types 14 and 46 have to stay plain although security is on, so encrypting every body fails
    // this table just as encrypting none does. The last row shows that the switch overrides the
    // function type.
    QTest::newRow("13 category update") << 13 << true << true;
    QTest::newRow("38 predelete") << 38 << true << true;
    QTest::newRow("14 category create") << 14 << true << false;
    QTest::newRow("46 learning methods") << 46 << true << false;
    QTest::newRow("13 with security off") << 13 << false << false;
}

void TestKVServiceAccessor::encryptedFunctionTypesTravelEncrypted()
{
    QFETCH(int, functionType);
    QFETCH(bool, securityEnabled);
    QFETCH(bool, encrypted);

    const QByteArray json = R"([{"category":{"title":"Vokabeln \u00e4","cloudID":5}}])";
    m_pClient->setSecurityEnabled(securityEnabled);
    QVERIFY(m_pClient->sendUserRequest(KVConnection::KVRequestMethodPost,
                                       static_cast<KVConnection::KVFunctionType>(functionType), json));
    const KVLoopbackRequest request = m_server.requests().last();
    QCOMPARE(request.headers.contains("kvencryptiontype"), encrypted);
    if (encrypted) {
        QCOMPARE(request.headers.value("kvencryptiontype"), QByteArray("message-body"));
        // The server's cipher text is computed apart from the program's own cipher code. Comparing
        // byte for byte checks key, cipher mode and padding together, which decrypting with the
        // program's own code would not do.
        QCOMPARE(request.body, serverCipherText(json));
    } else {
        QCOMPARE(request.body, json);
    }
}

void TestKVServiceAccessor::markedReplyIsDecryptedOrFails_data()
{
    QTest::addColumn<KVLoopbackReply>("reply");
    QTest::addColumn<bool>("securityEnabled");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QByteArray>("body");

    const QByteArray json = R"([{"lesson":{"title":"Kapitel 1"}}])";
    // Not a whole number of cipher blocks, so it can never decrypt.
    const QByteArray undecryptable = serverCipherText(json).left(16) + "x";
    QTest::newRow("marked") << marked(serverCipherText(json)) << true << QStringList{"completion"} << json;
    QTest::newRow("unmarked") << KVLoopbackReply::ok(json) << true << QStringList{"completion"} << json;
    KVLoopbackReply otherMark = marked(json);
    // Changes the value of the mark that marked() appended last. The body is plain JSON, so the
    // row passes only if a mark with an unknown value leaves the body untouched.
    otherMark.headers.last().second = "whole-body";
    QTest::newRow("other marker value") << otherMark << true << QStringList{"completion"} << json;
    QTest::newRow("marked but not decryptable") << marked(undecryptable) << true << QStringList{"error"}
                                                << QByteArray();
    // With security off the mark is ignored: the 17 bytes that fail to decrypt in the row above
    // are handed on here exactly as they came.
    QTest::newRow("security off") << marked(undecryptable) << false << QStringList{"completion"} << undecryptable;
}

void TestKVServiceAccessor::markedReplyIsDecryptedOrFails()
{
    QFETCH(KVLoopbackReply, reply);
    QFETCH(bool, securityEnabled);
    QFETCH(QStringList, events);
    QFETCH(QByteArray, body);

    m_server.route("GET", "/User/17/Lesson", reply);
    m_pClient->setSecurityEnabled(securityEnabled);
    QVERIFY(m_pClient->sendUserRequest(KVConnection::KVRequestMethodGet,
                                       KVConnection::KVFunctionTypeDownloadLessonListOnlyModified));
    // The whole list is compared, so a reply that fails to decrypt must not give a completion
    // beside its error, nor the other way round.
    QCOMPARE(m_pClient->events, events);
    if (events.first() == QLatin1String("completion"))
        QCOMPARE(m_pClient->completions.first().body, body);
    else
        QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("ENCRYPTION_FAILED"));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::blockDownloadReportsBlocksThenCompletion_data()
{
    QTest::addColumn<bool>("securityEnabled");
    QTest::newRow("security on") << true;
    QTest::newRow("security off") << false;
}

void TestKVServiceAccessor::blockDownloadReportsBlocksThenCompletion()
{
    QFETCH(bool, securityEnabled);

    QByteArray data;
    // Counting numbers make a lost, repeated or misplaced block visible, which a uniform filler
    // would not. The 40000 numbers have 188890 digits and as many commas as numbers, 228890 bytes
    // in all, far more than one block of 16384.
    for (int i = 0; i < 40000; ++i)
        data += QByteArray::number(i) + ',';
    m_server.route("GET", "/User/17/Media/5/data", KVLoopbackReply::ok(data, "application/octet-stream",
                                                                      KVLoopbackReply::Chunked));
    m_pClient->setSecurityEnabled(securityEnabled);
    QVERIFY(m_pClient->sendUserRequest(KVConnection::KVRequestMethodGet,
                                       KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, QByteArray(),
                                       {{"mediaID", "5"}, {"blocksize", "16384"}}));
    // At least one block and the closing completion; a single completion would mean that the data
    // came in one piece.
    QVERIFY(m_pClient->completions.size() >= 2);
    QByteArray received;
    // All completions but the last must carry type 33, the last carries type 30 and may still
    // bring data. Joining the bodies in the order they came checks both their order and that
    // nothing is missing.
    for (int i = 0; i < m_pClient->completions.size() - 1; ++i) {
        QCOMPARE(m_pClient->completions.at(i).functionType, 33);
        received += m_pClient->completions.at(i).body;
    }
    QCOMPARE(m_pClient->completions.last().functionType, 30);
    received += m_pClient->completions.last().body;
    QCOMPARE(received, data);
    // The media id ends up in the path, while blocksize travels to the server under the name
    // writeblocksize.
    QCOMPARE(m_server.requests().last().target, QByteArray("/User/17/Media/5/data?writeblocksize=16384"));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::replyIsClassified_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");
    QTest::addColumn<KVLoopbackReply>("reply");
    QTest::addColumn<QString>("lastEvent");
    QTest::addColumn<int>("code");

    // An error body counts even under status 200, and the code reported is the body's 7, not the
    // HTTP status.
    QTest::newRow("error body at 200") << 4 << QString() << KVLoopbackReply::status(200, errorBody("ENTITY_ID_NOT_FOUND", 7))
                                       << "error" << 7;
    // Without an error body the code is Qt's network error, not the HTTP status: 203 for 404, and
    // below 201 for 403 and 204 for 401.
    QTest::newRow("404 without error body") << 4 << QString() << KVLoopbackReply::status(404, "gone") << "error" << 203;
    // Qt has no error of its own for 422 and reports 299, its unknown content error. This row
    // expects such a reply to complete, with the HTTP status and the body handed on.
    QTest::newRow("status reported as 299") << 4 << QString() << KVLoopbackReply::status(422, "partial")
                                            << "completion" << 422;
    // Function type 67 reports the HTTP status 403 itself, where the next row gets Qt's 201 for
    // the same reply.
    QTest::newRow("validateUser refused") << 67 << QString() << KVLoopbackReply::status(403) << "error" << 403;
    QTest::newRow("other call refused") << 4 << QString() << KVLoopbackReply::status(403) << "error" << 201;
    QTest::newRow("bodiless 401") << 4 << QString() << KVLoopbackReply::status(401) << "error" << 204;
    // The reply is cut off before its end, which Qt reports as 2, the remote host closing. Blocks
    // that came before the cut may already have been handed on.
    QTest::newRow("cut block download") << 30 << "mediaID=5;blocksize=100"
                                        << KVLoopbackReply::ok(QByteArray(50000, 'm'), "application/octet-stream",
                                                               KVLoopbackReply::Truncated)
                                        << "error" << 2;
    QTest::newRow("server error of a block download")
        << 30 << "mediaID=5;blocksize=100" << KVLoopbackReply::status(500, errorBody("DEFAULT_MASKED_ERROR_MESSAGE", 500))
        << "error" << 500;
}

void TestKVServiceAccessor::replyIsClassified()
{
    QFETCH(int, functionType);
    QFETCH(QString, params);
    QFETCH(KVLoopbackReply, reply);
    QFETCH(QString, lastEvent);
    QFETCH(int, code);

    // The path is taken from the program's own URL provider, so a row needs only its function type
    // and parameters. The route is matched by path alone, hence the query is cut off.
    const QString url = KVServerUrlProvider::instance()->getUrlForRequest(
        KVConnection::KVRequestServiceTypeUser, static_cast<KVConnection::KVFunctionType>(functionType),
        userParams(params));
    m_server.route("GET", QUrl(url).path().toUtf8(), reply);
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            static_cast<KVConnection::KVFunctionType>(functionType), userParams(params)));

    QCOMPARE(m_pClient->events.last(), lastEvent);
    // Besides being the last event it must be the only one of its kind, so that a failure noticed
    // in two places is not reported twice.
    QCOMPARE(m_pClient->events.count(lastEvent), 1);
    if (lastEvent == QLatin1String("error")) {
        // A block download may have handed on blocks before it failed. What must not have come is
        // the closing completion, so the last one, if there is any, has to be a type 33 block.
        QVERIFY(m_pClient->completions.isEmpty() || m_pClient->completions.last().functionType == 33);
        QCOMPARE(m_pClient->errors.first().getErrorCode(), code);
    } else {
        QCOMPARE(m_pClient->completions.last().status, code);
        QCOMPARE(m_pClient->completions.last().body, reply.body);
    }
    if (functionType == 30)
        QCOMPARE(m_pClient->events.count(QStringLiteral("disconnect")), 1);
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::failureLeavesTheRunningRequestsAlone_data()
{
    QTest::addColumn<int>("failingMethod");
    QTest::addColumn<KVLoopbackReply>("failure");

    KVLoopbackReply dropped = KVLoopbackReply::status(200);
    // The status is a good 200, so the error this row expects can come only from the way the reply
    // is delivered.
    dropped.delivery = KVLoopbackReply::Dropped;
    const KVLoopbackReply errorReply = KVLoopbackReply::status(500, errorBody("DEFAULT_MASKED_ERROR_MESSAGE", 500));
    QTest::newRow("error reply to a GET") << int(KVConnection::KVRequestMethodGet) << errorReply;
    QTest::newRow("dropped GET") << int(KVConnection::KVRequestMethodGet) << dropped;
    QTest::newRow("error reply to a POST") << int(KVConnection::KVRequestMethodPost) << errorReply;
    QTest::newRow("dropped POST") << int(KVConnection::KVRequestMethodPost) << dropped;
}

// A failed request clears the access cache; a download running beside it goes on to its end.
void TestKVServiceAccessor::failureLeavesTheRunningRequestsAlone()
{
    QFETCH(int, failingMethod);
    QFETCH(KVLoopbackReply, failure);

    const auto method = static_cast<KVConnection::KVRequestMethod>(failingMethod);
    const auto runningType = KVConnection::KVFunctionTypeDownloadUser;
    const auto failingType = KVConnection::KVFunctionTypeDownloadUserRegistrationID;
    auto pathOf = [this](KVConnection::KVFunctionType functionType) {
        return QUrl(KVServerUrlProvider::instance()->getUrlForRequest(KVConnection::KVRequestServiceTypeUser,
                                                                        functionType, userParams()))
            .path()
            .toUtf8();
    };
    // If both types led to the same path, the route set for the failing GET would replace that of
    // the slow download, and the test would no longer have a request that survives.
    QVERIFY(pathOf(runningType) != pathOf(failingType));
    // Slow but never still for long: 2.4 s in pieces, each well within the time-out.
    const QByteArray slowBody(3000, 's');
    m_server.route("GET", pathOf(runningType),
                   KVLoopbackReply::ok(slowBody, "application/json", KVLoopbackReply::Trickled));
    m_server.route(method == KVConnection::KVRequestMethodGet ? "GET" : "POST", pathOf(failingType), failure);
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    // A transfer time-out of 5 s, well above the 2.4 s the slow body takes, so that the running
    // download cannot end on the time-out.
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), 5000);

    KVTestRestClient failingClient;
    bool failingEnded = false;
    // Fires from the event loop in which the send below waits, 300 ms into the 2.4 s download, so
    // the failure falls while that transfer runs. The references it captures stay valid because
    // the outer send returns only after this inner one has.
    QTimer::singleShot(300, &failingClient, [&] {
        failingEnded = failingClient.send(method, KVConnection::KVRequestServiceTypeUser, failingType, userParams(),
                                          {}, QByteArray("{}"));
    });
    const bool runningEnded =
        m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser, runningType,
                        userParams());
    // Removed before the assertions, so that a failing one does not leave the time-out behind for
    // later tests.
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting));

    QVERIFY(runningEnded);
    QVERIFY(failingEnded);
    QCOMPARE(failingClient.events, QStringList{"error"});
    QCOMPARE(m_pClient->completions.size(), 1);
    QCOMPARE(m_pClient->completions.first().functionType, int(runningType));
    QCOMPARE(m_pClient->completions.first().body, slowBody);
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::uploadDeviceIsReleased_data()
{
    QTest::addColumn<KVLoopbackReply>("reply");
    QTest::addColumn<QString>("lastEvent");

    QTest::newRow("accepted") << KVLoopbackReply::status(200) << "completion";
    QTest::newRow("refused") << KVLoopbackReply::status(500) << "error";
    QTest::newRow("error reply") << KVLoopbackReply::status(400, errorBody("ENTITY_NOT_VALID", 400)) << "error";
}

void TestKVServiceAccessor::uploadDeviceIsReleased()
{
    QFETCH(KVLoopbackReply, reply);
    QFETCH(QString, lastEvent);

    m_server.route("PUT", "/User/17/Media/5/unencrypted_data", reply);
    // Created without a parent and never deleted here: sendDevice takes it over. The QPointer
    // beside it turns null once the device is destroyed, which lets the test observe the release
    // without touching freed memory.
    auto* device = new QBuffer;
    device->setData(QByteArray(70000, 'p'));
    QPointer<QBuffer> watched(device);
    QVERIFY(m_pClient->sendDevice(KVConnection::KVRequestMethodPut,
                                  KVConnection::KVFunctionTypeUpdateMediaEntityAsOctetUnencrypted,
                                  userParams("mediaID=5"), device));
    QCOMPARE(m_pClient->events.last(), lastEvent);
    QCOMPARE(m_server.requests().last().body.size(), 70000);
    // A deleteLater takes effect only when its event is delivered, and the test does not return to
    // an event loop before the check. Pending deletions are therefore carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(watched.isNull());
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::deviceFormOfAnotherFunctionTypeSendsNothing()
{
    const int requestsBefore = m_server.requests().size();
    // On the stack, unlike the device of the upload test: a call that sends nothing must not take
    // ownership, as deleting this buffer would be an error.
    QBuffer device;
    device.setData("data");
    // The call returns true although no request goes out, and it reports neither completion nor
    // error. The request count and the empty event list are what show that nothing happened.
    QVERIFY(m_pClient->sendDevice(KVConnection::KVRequestMethodPost,
                                  KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, userParams("mediaID=5"),
                                  &device));
    QCOMPARE(m_server.requests().size(), requestsBefore);
    QVERIFY(m_pClient->events.isEmpty());
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::bodyThatCannotBeEncryptedIsNotSent()
{
    // Only the name of the signed-in user changes, after init has signed Anna in. The body of this
    // function type then cannot be encrypted, and the request has to end in an error instead of
    // travelling in plain text.
    KVUserController::instance()->getCurrentUser()->setName(QStringLiteral("nobody@example.org"));
    const int requestsBefore = m_server.requests().size();
    QVERIFY(m_pClient->sendUserRequest(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateCategoryList,
                                       R"([{"category":{"title":"geheim"}}])"));
    QCOMPARE(m_server.requests().size(), requestsBefore);
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("ENCRYPTION_FAILED"));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::headerWithALineBreakIsNotSent_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("value");
    QTest::newRow("GET, CR LF") << int(KVConnection::KVRequestMethodGet) << QStringLiteral("id\r\nX-Injected: 1");
    // QStringLiteral takes the length from the literal, so the text after the NUL stays part of
    // the value and is not cut off at it.
    QTest::newRow("GET, NUL") << int(KVConnection::KVRequestMethodGet) << QStringLiteral("id\u0000X-Injected: 1");
    QTest::newRow("POST, LF") << int(KVConnection::KVRequestMethodPost) << QStringLiteral("id\nX-Injected: 1");
    QTest::newRow("PUT, CR") << int(KVConnection::KVRequestMethodPut) << QStringLiteral("id\rX-Injected: 1");
}

void TestKVServiceAccessor::headerWithALineBreakIsNotSent()
{
    QFETCH(int, method);
    QFETCH(QString, value);
    // The three routes would answer a request with success. An error together with an unchanged
    // request count can then come only from a check made before sending.
    m_server.route("GET", "/Ping", KVLoopbackReply::ok("{}", "application/json"));
    m_server.route("POST", "/Ping", KVLoopbackReply::ok("{}", "application/json"));
    m_server.route("PUT", "/Ping", KVLoopbackReply::ok("{}", "application/json"));
    const int requestsBefore = m_server.requests().size();

    QVERIFY(m_pClient->send(static_cast<KVConnection::KVRequestMethod>(method), KVConnection::KVRequestServiceTypeBase,
                            KVConnection::KVFunctionTypePing, {}, {{QStringLiteral("hardwareID"), value}}, "{}"));
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolInvalidOperationError));
    // The message has to name the offending header, so that whoever reads the error can tell which
    // value was refused.
    QVERIFY(m_pClient->errors.first().getMessage().contains(QLatin1String("hardwareID")));
    QCOMPARE(m_server.requests().size(), requestsBefore);
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::tlsNeedsATrustedCertificate_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("GET") << int(KVConnection::KVRequestMethodGet);
    QTest::newRow("POST") << int(KVConnection::KVRequestMethodPost);
    QTest::newRow("PUT") << int(KVConnection::KVRequestMethodPut);
}

void TestKVServiceAccessor::tlsNeedsATrustedCertificate()
{
    QFETCH(int, method);
    // Each row makes an authority of its own, which nobody trusts until trust() is called. The
    // first request has to fail for that reason alone, as the server behind it works and has its
    // routes set.
    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    KVLoopbackServer tlsServer;
    QVERIFY(tlsServer.startTls(authority.serverCertificate(), authority.serverKey()));
    for (const QByteArray& verb : {QByteArray("GET"), QByteArray("POST"), QByteArray("PUT")})
        tlsServer.route(verb, "/Ping", KVLoopbackReply::ok(R"({"current_time":5})", "application/json"));
    KVServerUrlProvider::instance()->setBaseUrl(tlsServer.url(QStringLiteral("/")).toString());
    const auto requestMethod = static_cast<KVConnection::KVRequestMethod>(method);

    QVERIFY(m_pClient->send(requestMethod, KVConnection::KVRequestServiceTypeBase, KVConnection::KVFunctionTypePing,
                            {}, {}, "{}"));
    QCOMPARE(m_pClient->events, QStringList{"error"});
    // 6 is Qt's failed TLS handshake. That the server recorded no request shows that no header,
    // and so no credentials, went out before the certificate was checked.
    QCOMPARE(m_pClient->errors.first().getErrorCode(), 6);
    QVERIFY(tlsServer.requests().isEmpty());

    authority.trust();
    // A cached connection would keep the outcome of the first handshake out of play; clearing the
    // cache makes the second request shake hands anew. The recorded events are cleared too, so the
    // comparison below sees the second request only.
    KVNetworkSettingsService::instance()->getAccessManager().clearConnectionCache();
    m_pClient->clear();
    QVERIFY(m_pClient->send(requestMethod, KVConnection::KVRequestServiceTypeBase, KVConnection::KVFunctionTypePing,
                            {}, {}, "{}"));
    // Trust is withdrawn before the results are compared, and the cache is cleared once more so
    // that no connection opened under that trust serves a later test.
    authority.distrust();
    KVNetworkSettingsService::instance()->getAccessManager().clearConnectionCache();
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(m_pClient->completions.first().body, QByteArray(R"({"current_time":5})"));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::bodiesGoThroughTheProxySetting_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("verb");
    QTest::newRow("POST") << int(KVConnection::KVRequestMethodPost) << QByteArray("POST");
    QTest::newRow("PUT") << int(KVConnection::KVRequestMethodPut) << QByteArray("PUT");
    QTest::newRow("GET, read whole") << int(KVConnection::KVRequestMethodGet) << QByteArray("GET");
}

// Requests go out on sockets of their own only when no proxy is set. The
// server's name resolves nowhere (and Qt never sends loopback addresses
// through a proxy): only the proxy reaches it.
void TestKVServiceAccessor::bodiesGoThroughTheProxySetting()
{
    QFETCH(int, method);
    QFETCH(QByteArray, verb);
    KVLoopbackServer proxy;
    QVERIFY(proxy.start());
    // A fallback answers whatever is asked, because a proxy is sent a whole URL as the target and
    // not a path that a route could name.
    proxy.setFallback([](const KVLoopbackRequest&) { return KVLoopbackReply::ok("[]", "application/json"); });
    sendThroughProxyAt(proxy.serverPort());
    const bool sent = m_pClient->sendUserRequest(static_cast<KVConnection::KVRequestMethod>(method),
                                                 KVConnection::KVFunctionTypeCreateCategories, "[]");
    forgetTheProxy();
    QVERIFY(sent);
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(proxy.requests().size(), 1);
    QCOMPARE(proxy.requests().first().method, verb);
    // On plain HTTP a client writes the full URL in the request line only when it talks to a
    // proxy. This proves the way taken, beyond the mere arrival of the request.
    QVERIFY(proxy.requests().first().target.startsWith(UnresolvableServer));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::oversizedReplyIsRefused_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<qint64>("bound");

    // 268435456 bytes, the number the test looks for in the error message. Media data fetched in
    // one piece have twice that, 536870912, in the last row.
    const qint64 json = 256LL * 1024 * 1024;
    const int get = KVConnection::KVRequestMethodGet;
    const int post = KVConnection::KVRequestMethodPost;
    const int put = KVConnection::KVRequestMethodPut;
    const int lessons = KVConnection::KVFunctionTypeDownloadLessonListOnlyModified;
    const int categories = KVConnection::KVFunctionTypeCreateCategories;
    const int media = KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet;
    QTest::newRow("POST, announced") << post << categories << QString() << true << json;
    QTest::newRow("POST, until the connection closes") << post << categories << QString() << false << json;
    QTest::newRow("PUT, announced") << put << categories << QString() << true << json;
    QTest::newRow("GET, announced") << get << lessons << QString() << true << json;
    QTest::newRow("GET, until the connection closes") << get << lessons << QString() << false << json;
    QTest::newRow("GET of media data in one piece, announced") << get << media << "mediaID=5" << true
                                                                << 512LL * 1024 * 1024;
}

// An announced length past the bound ends the request before its body.
void TestKVServiceAccessor::oversizedReplyIsRefused()
{
    QFETCH(int, method);
    QFETCH(int, functionType);
    QFETCH(QString, params);
    QFETCH(bool, announced);
    QFETCH(qint64, bound);

    // Announced or not, the peer is ready to send the same 2.2 GB. Without a length in the head
    // the client cannot know the size beforehand and has to notice the bound while it reads.
    KVFloodingPeer peer(replyHead(announced ? HugeBody : -1), Piece, HugeBody);
    KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    QVERIFY(m_pClient->send(static_cast<KVConnection::KVRequestMethod>(method), KVConnection::KVRequestServiceTypeUser,
                            static_cast<KVConnection::KVFunctionType>(functionType), userParams(params), {}, "{}"));
    QVERIFY(m_pClient->completions.isEmpty());
    QCOMPARE(m_pClient->errors.size(), 1);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolFailure));
    QVERIFY2(m_pClient->errors.first().getMessage().contains(QStringLiteral("larger than %1 bytes").arg(bound)),
             qPrintable(m_pClient->errors.first().getMessage()));
    QCOMPARE(m_pClient->errors.first().getFunctionType(), functionType);
    // Only an announced length can be refused from the head alone; in the other rows the full
    // bound is read first. The 64 MiB leave room for what sockets and buffers take in before the
    // connection is closed.
    if (announced)
        QVERIFY2(peer.bodyBytesWritten() < 64 * Piece.size(), qPrintable(QString::number(peer.bodyBytesWritten())));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::wholeReadStaysWithinItsBoundWhileTheThreadIsBusy_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QByteArray>("head");

    // The chunk's size is 2 to the power of 63 less 1, the largest signed 64-bit number. Its end
    // is never reached, so a reader that waited for a complete chunk before counting would go past
    // the bound.
    const QByteArray endlessChunk =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n";
    QTest::newRow("direct, until the connection closes") << false << replyHead(-1);
    QTest::newRow("direct, one endless chunk") << false << endlessChunk;
    QTest::newRow("through a proxy, until the connection closes") << true << replyHead(-1);
    QTest::newRow("through a proxy, one endless chunk") << true << endlessChunk;
}

// The peer sends from a thread of its own, while this one is busy for a
// while, as a busy window is: the reply must not be read on meanwhile.
void TestKVServiceAccessor::wholeReadStaysWithinItsBoundWhileTheThreadIsBusy()
{
    QFETCH(bool, throughProxy);
    QFETCH(QByteArray, head);

    KVFloodingPeer peer(head, Piece, HugeBody);
    aimAt(peer, throughProxy);
    KVPeakMemory memory;
    memory.start();
    // Busy once the body flows, as the reply is read.
    QTimer busy;
    // Stays -1 if the busy stretch never takes place. The check at the end demands at least 0, so
    // the test cannot pass without having been busy.
    qint64 readWhileBusy = -1;
    // Polls every 5 ms from the event loop of the send below until 8 MiB have been written, which
    // shows that the body flows. It then stops its own timer, so the busy stretch happens once.
    connect(&busy, &QTimer::timeout, [&] {
        if (peer.bodyBytesWritten() < 8 * Piece.size())
            return;
        busy.stop();
        const qint64 before = peer.bodyBytesWritten();
        // Blocks this thread and its event loop for 1.5 s while the peer goes on writing from its
        // own. Whatever the peer gets rid of meanwhile either fits the buffers or was read by
        // another thread, and the latter has to stay limited.
        QThread::msleep(1500);
        readWhileBusy = peer.bodyBytesWritten() - before;
    });
    busy.start(5);
    const bool ended = m_pClient->sendUserRequest(KVConnection::KVRequestMethodGet,
                                                  KVConnection::KVFunctionTypeDownloadLessonListOnlyModified);
    // Taken right after the request, before the checks build strings of their own. The proxy is
    // also forgotten before the first assertion.
    const qint64 growth = memory.growth();
    forgetTheProxy();
    QVERIFY(ended);
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolFailure));
    QVERIFY2(m_pClient->errors.first().getMessage().contains(QStringLiteral("larger than 268435456 bytes")),
             qPrintable(m_pClient->errors.first().getMessage()));
    // While busy, no more than what the sockets' buffers hold; the bound's 256 MiB held once.
    QVERIFY2(readWhileBusy >= 0 && readWhileBusy < 64 * Piece.size(), qPrintable(QString::number(readWhileBusy)));
    QVERIFY2(growth < 640LL * 1024 * 1024, qPrintable(QString::number(growth)));
    // A second head would mean that the request was sent again after the refusal, and the flood
    // read twice.
    QCOMPARE(peer.heads().size(), 1);
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::replyThatBreaksItsFramingIsAnError_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");

    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    // In the status column 0 stands for an expected error; any other number is the status of a
    // reply that must complete with the body "ab".
    const int refused = 0;
    // In hex this is 2 to the power of 64 plus 2. Cut down to 64 bits it becomes 2, exactly the
    // length of "ab", so a parser that overflows unnoticed would take the reply for a good one.
    QTest::newRow("chunk size of 17 hex digits") << false << chunked + "10000000000000002\r\nab\r\n0\r\n\r\n"
                                                 << refused;
    QTest::newRow("negative chunk size") << false << chunked + "-2\r\nab\r\n0\r\n\r\n" << refused;
    QTest::newRow("length of 20 digits") << false << ok + "Content-Length: 99999999999999999999\r\n\r\nab"
                                         << refused;
    // Either length gives a plausible body, "ab" or "abcde". As nothing tells which one is right,
    // the reply has to be refused instead of one being picked.
    QTest::newRow("two different lengths") << false << ok + "Content-Length: 2\r\nContent-Length: 5\r\n\r\nabcde"
                                           << refused;
    // Many number parsers accept the sign and read 2, which fits the body; the header's grammar
    // allows digits only.
    QTest::newRow("length with a sign") << false << ok + "Content-Length: +2\r\n\r\nab" << refused;
    // An interim head has no body and is followed by the real one. Status 200 and "ab" have to
    // come from the second head, not from the 102.
    QTest::newRow("interim head, then the answer")
        << false << "HTTP/1.1 102 Processing\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nab" << 200;
    QTest::newRow("through a proxy, interim head, then the answer")
        << true << "HTTP/1.1 102 Processing\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nab" << 200;
    QTest::newRow("through a proxy, two different lengths")
        << true << ok + "Content-Length: 2\r\nContent-Length: 5\r\n\r\nabcde" << refused;
}

// Whatever came before the end is never taken for the whole reply.
void TestKVServiceAccessor::replyThatBreaksItsFramingIsAnError()
{
    QFETCH(bool, throughProxy);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);

    // The whole reply is passed as the head and the body size is 0, so the peer adds no filler and
    // the framing on the wire is exactly that of the row.
    KVFloodingPeer peer(reply, Piece, 0);
    aimAt(peer, throughProxy);
    const bool ended = m_pClient->sendUserRequest(KVConnection::KVRequestMethodGet,
                                                  KVConnection::KVFunctionTypeDownloadLessonListOnlyModified);
    forgetTheProxy();
    QVERIFY(ended);
    if (status == 0) {
        QCOMPARE(m_pClient->events, QStringList{"error"});
        QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolFailure));
    } else {
        QCOMPARE(m_pClient->events, QStringList{"completion"});
        QCOMPARE(m_pClient->completions.first().status, status);
        QCOMPARE(m_pClient->completions.first().body, QByteArray("ab"));
    }
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::cardListHasABoundOfItsOwn_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<qint64>("refusedPast");

    const int cards = KVConnection::KVFunctionTypeDownloadFilecardListOnlyModified;
    const int lessons = KVConnection::KVFunctionTypeDownloadLessonListOnlyModified;
    // One piece past each bound, 3 MiB and 9 MiB. The first lies between the two bounds, so a card
    // list completes with it while a lesson list is refused.
    const qint64 pastJson = ScaledJsonBound + Piece.size();
    const qint64 pastCards = ScaledCardListBound + Piece.size();
    // A last column of 0 means that the reply must complete; otherwise it is the bound that the
    // error message has to name.
    QTest::newRow("card list past the JSON bound, announced") << cards << true << pastJson << qint64(0);
    QTest::newRow("card list past the JSON bound, until the close") << cards << false << pastJson << qint64(0);
    QTest::newRow("lesson list past the JSON bound") << lessons << true << pastJson << ScaledJsonBound;
    QTest::newRow("card list past its own bound") << cards << true << pastCards << ScaledCardListBound;
    QTest::newRow("card list past its own bound, until the close")
        << cards << false << pastCards << ScaledCardListBound;
}

// With both bounds scaled down: a first synchronisation's card list may be
// larger than any other JSON reply, and has a bound still.
void TestKVServiceAccessor::cardListHasABoundOfItsOwn()
{
    QFETCH(int, functionType);
    QFETCH(bool, announced);
    QFETCH(qint64, bodySize);
    QFETCH(qint64, refusedPast);

    KVServiceAccessor::setJsonReplyBounds(ScaledJsonBound, ScaledCardListBound);
    // A failed assertion returns at once, so the bounds go back through a guard on every way out.
    // The numbers, 256 MiB and 1 GiB, are written out here and have to follow the program's own
    // when those change. The guard needs a name, as an unnamed one would run at once.
    const auto programBounds = qScopeGuard([] { KVServiceAccessor::setJsonReplyBounds(256LL << 20, 1LL << 30); });
    KVFloodingPeer peer(replyHead(announced ? bodySize : -1), Piece, bodySize);
    KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            static_cast<KVConnection::KVFunctionType>(functionType), userParams()));
    if (refusedPast == 0) {
        QVERIFY(m_pClient->errors.isEmpty());
        QCOMPARE(m_pClient->events, QStringList{"completion"});
        QCOMPARE(qint64(m_pClient->completions.first().body.size()), bodySize);
    } else {
        QVERIFY(m_pClient->completions.isEmpty());
        QCOMPARE(m_pClient->errors.size(), 1);
        QVERIFY2(m_pClient->errors.first().getMessage().contains(QStringLiteral("larger than %1 bytes").arg(refusedPast)),
                 qPrintable(m_pClient->errors.first().getMessage()));
    }
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::streamedDownloadGoesOnPastTheJsonBound_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");
    QTest::addColumn<qint64>("announced");
    // Past the bound of a reply read whole, within the media store's.
    QTest::newRow("media data in blocks") << int(KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet)
                                          << "mediaID=5;blocksize=16384" << 400LL * 1024 * 1024;
    // The export announces more than either the JSON or the media bound allows and must be let
    // through all the same.
    QTest::newRow("cloud export") << int(KVConnection::KVFunctionTypeCloudExportAll) << "blocksize=16384"
                                  << HugeBody;
}

// Its blocks go on to the receiver as they come, whatever the announced
// length; here the server closes after a few megabytes, a cut transfer.
void TestKVServiceAccessor::streamedDownloadGoesOnPastTheJsonBound()
{
    QFETCH(int, functionType);
    QFETCH(QString, params);
    QFETCH(qint64, announced);

    const qint64 sent = 8 * Piece.size();
    // The peer announces far more than the 8 MiB it sends and then closes. The test therefore
    // expects the remote host closing; a protocol failure instead would mean that the announced
    // length was refused.
    KVFloodingPeer peer(replyHead(announced), Piece, sent);
    KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            static_cast<KVConnection::KVFunctionType>(functionType), userParams(params)));
    QVERIFY(m_pClient->events.contains(QStringLiteral("block")));
    QCOMPARE(m_pClient->errors.size(), 1);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::RemoteHostClosedError));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::mediaDataHaveTheMediaStoresBound_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("blocksHandedOn");

    const QString inBlocks = QStringLiteral("mediaID=5;blocksize=16384");
    const QByteArray endlessChunk =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n";
    QTest::newRow("in blocks, until the connection closes") << false << inBlocks << replyHead(-1) << true;
    QTest::newRow("in blocks, one endless chunk") << false << inBlocks << endlessChunk << true;
    // The head alone gives the excess away, so not a single block may have gone to the receiver.
    // The last row expects none either, as data asked for in one piece are handed on only when
    // complete.
    QTest::newRow("in blocks, announced past the bound") << false << inBlocks << replyHead(HugeBody) << false;
    QTest::newRow("through a proxy, in blocks, until the connection closes")
        << true << inBlocks << replyHead(-1) << true;
    QTest::newRow("in one piece, until the connection closes") << false << "mediaID=5" << replyHead(-1) << false;
}

// An endless body with the bound scaled down: what went on of it stays within
// the bound, and the request ends with the bound's error.
void TestKVServiceAccessor::mediaDataHaveTheMediaStoresBound()
{
    QFETCH(bool, throughProxy);
    QFETCH(QString, params);
    QFETCH(QByteArray, head);
    QFETCH(bool, blocksHandedOn);

    const qint64 bound = 4 * Piece.size();
    KVServiceAccessor::setMediaDataReplyBound(bound);
    // Restores 512 MiB on every way out, including a failed assertion. Like the JSON bounds, the
    // number has to match the program's own.
    const auto programBound = qScopeGuard([] { KVServiceAccessor::setMediaDataReplyBound(512LL << 20); });
    KVFloodingPeer peer(head, Piece, HugeBody);
    aimAt(peer, throughProxy);
    const bool ended = m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                                       KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet, userParams(params));
    forgetTheProxy();
    QVERIFY(ended);
    qint64 handedOn = 0;
    for (const KVTestRestClient::Completion& completion : qAsConst(m_pClient->completions)) {
        // The transfer never finishes, so the only completions allowed are data blocks; the
        // closing one would carry the type of the download itself.
        QCOMPARE(completion.functionType, int(KVConnection::KVFunctionTypeMediaEntityDataBlock));
        handedOn += completion.body.size();
    }
    QCOMPARE(m_pClient->events.contains(QStringLiteral("block")), blocksHandedOn);
    // Bytes already handed on cannot be taken back, so the bound has to be checked before a block
    // is passed on, not after. Their sum may reach 4 MiB but not exceed it.
    QVERIFY2(handedOn <= bound, qPrintable(QString::number(handedOn)));
    QCOMPARE(m_pClient->errors.size(), 1);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolFailure));
    QVERIFY2(m_pClient->errors.first().getMessage().contains(QStringLiteral("larger than %1 bytes").arg(bound)),
             qPrintable(m_pClient->errors.first().getMessage()));
    QVERIFY2(peer.bodyBytesWritten() < 64 * Piece.size(), qPrintable(QString::number(peer.bodyBytesWritten())));
    verifyNothingIsLeft();
}

// A server that sends a compressed body it was not asked for: the body is
// taken as it came, never inflated.
void TestKVServiceAccessor::compressedReplyIsTakenAsItCame()
{
    // Compressed zeros of 2.2 GB. If the reply were inflated anywhere on its way, the body would
    // no longer have the size of the compressed data, or would not fit a QByteArray at all.
    const QByteArray gzip = KVGzipBomb::ofZeros(HugeBody);
    KVFloodingPeer peer(replyHead(gzip.size(), "Content-Encoding: gzip\r\n"), gzip, gzip.size());
    KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    QVERIFY(m_pClient->sendUserRequest(KVConnection::KVRequestMethodGet,
                                       KVConnection::KVFunctionTypeDownloadLessonListOnlyModified));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(m_pClient->completions.first().body.size(), gzip.size());
    QVERIFY(m_pClient->completions.first().body == gzip);
    QCOMPARE(peer.heads().size(), 1);
    // Asking for identity tells the server not to compress. With Qt it does more: a request that
    // sets Accept-Encoding itself switches the automatic decompression off.
    QVERIFY2(peer.heads().first().contains("\r\nAccept-Encoding: identity"), peer.heads().first().constData());
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::trickledHeadTimesOut_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("GET") << int(KVConnection::KVRequestMethodGet);
    QTest::newRow("POST") << int(KVConnection::KVRequestMethodPost);
}

// Every byte comes well within the time-out; the head never ends.
void TestKVServiceAccessor::trickledHeadTimesOut()
{
    QFETCH(int, method);
    const int timeout = 1000;
    // One byte every 200 ms against a time-out of 1000 ms. A time-out that starts anew with each
    // byte would never fire, so only a limit on the head as a whole can end this request.
    KVTricklingPeer peer(timeout / 5);
    KVServerUrlProvider::instance()->setBaseUrl(peer.baseUrl());
    KVSystemRegistryDAO* registry = KVRegistryDAOAccessor::instance()->getSystemRegistryDAO(PUBLIC_REGISTRY);
    registry->writeToSystemRegistry(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting), timeout);
    const bool ended = m_pClient->sendUserRequest(static_cast<KVConnection::KVRequestMethod>(method),
                                                  KVConnection::KVFunctionTypeCreateCategories, "[]");
    registry->removeKey(KVLanguageText::sys(KVTextId::NetworkTransferTimeoutSetting));
    QVERIFY(ended);
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::TimeoutError));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::trickledBodyTimesOut_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tick");

    const int lessons = KVConnection::KVFunctionTypeDownloadLessonListOnlyModified;
    const int media = KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet;
    const int cloudExport = KVConnection::KVFunctionTypeCloudExportAll;
    // At one byte each 200 ms the 1000 announced bytes would take 200 seconds, so a request
    // without a least rate would hang on long past the test's patience.
    const QByteArray announced = replyHead(1000);
    // The framing of chunks trickled: a size line that never ends.
    const QByteArray chunked = replyHead(-1, "Transfer-Encoding: chunked\r\n");
    const QByteArray body("s");
    // A size line of zeros without end: bytes keep coming, but no body byte is ever among them.
    // Bytes of the framing must not keep the request alive either.
    const QByteArray sizeLine("0");
    for (const bool throughProxy : {false, true}) {
        const char* way = throughProxy ? "through a proxy" : "direct";
        QTest::addRow("%s, a list read whole", way) << throughProxy << lessons << QString() << announced << body;
        QTest::addRow("%s, media data in blocks", way)
            << throughProxy << media << "mediaID=5;blocksize=16384" << announced << body;
        QTest::addRow("%s, media data in one piece", way) << throughProxy << media << "mediaID=5" << announced << body;
        QTest::addRow("%s, the cloud export", way)
            << throughProxy << cloudExport << "blocksize=16384" << announced << body;
        QTest::addRow("%s, a list, a chunk's size line trickled", way)
            << throughProxy << lessons << QString() << chunked << sizeLine;
        QTest::addRow("%s, media data in blocks, a chunk's size line trickled", way)
            << throughProxy << media << "mediaID=5;blocksize=16384" << chunked << sizeLine;
        // The chunk's size, 4, is complete, but the extension after it never ends, so the chunk's
        // data never begin.
        QTest::addRow("%s, media data in one piece, a chunk's extension trickled", way)
            << throughProxy << media << "mediaID=5" << chunked + "4;name=" << body;
        // The chunk of size 0 ends the data, so the body is complete; what never ends is the
        // trailer line. The request still must not complete before the trailer does.
        QTest::addRow("%s, the cloud export, the trailer trickled", way)
            << throughProxy << cloudExport << "blocksize=16384" << chunked + "0\r\nX-Trailer: "
            << body;
    }
}

// The whole head at once, then a tick each 200 ms, far within the time-out;
// the least body rate is scaled down to 1 KiB a second.
void TestKVServiceAccessor::trickledBodyTimesOut()
{
    QFETCH(bool, throughProxy);
    QFETCH(int, functionType);
    QFETCH(QString, params);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tick);

    KVTricklingPeer peer(200, head, tick);
    // The peer manages 5 bytes a second where 1024 are asked for, so the request has to end by
    // itself although the connection is never silent for long.
    QVERIFY(getAtTheLeastRate(peer, throughProxy, functionType, params));
    QVERIFY(!m_pClient->events.contains(QStringLiteral("completion")));
    QCOMPARE(m_pClient->errors.size(), 1);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::TimeoutError));
    // An ordinary transfer time-out has the same error code. The text shows that it was the least
    // rate that ended the request.
    QVERIFY2(m_pClient->errors.first().getMessage().contains(QStringLiteral("fewer than the least of")),
             qPrintable(m_pClient->errors.first().getMessage()));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::slowHonestBodyComes_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");

    const int lessons = KVConnection::KVFunctionTypeDownloadLessonListOnlyModified;
    const int media = KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet;
    for (const bool throughProxy : {false, true}) {
        const char* way = throughProxy ? "through a proxy" : "direct";
        QTest::addRow("%s, a list read whole", way) << throughProxy << lessons << QString();
        QTest::addRow("%s, media data in blocks", way) << throughProxy << media << "mediaID=5;blocksize=16384";
    }
}

// At the least body rate of 1 KiB a second the body comes at four times the
// least for six seconds: it completes, whatever the window's setting.
void TestKVServiceAccessor::slowHonestBodyComes()
{
    QFETCH(bool, throughProxy);
    QFETCH(int, functionType);
    QFETCH(QString, params);

    // 512 bytes every 125 ms are 4096 bytes a second, four times the least. 48 ticks make 24576
    // bytes in 6 seconds, six windows of 1000 ms, so the rate is judged several times and not just
    // at the start.
    const QByteArray tick(512, 's');
    const int ticks = 48;
    KVTricklingPeer peer(125, replyHead(tick.size() * ticks), tick, ticks);
    QVERIFY(getAtTheLeastRate(peer, throughProxy, functionType, params));
    // The message is evaluated even when the check holds, and the list is empty then. value(0)
    // gives a default error in that case, where first() must not be called.
    QVERIFY2(m_pClient->errors.isEmpty(), qPrintable(m_pClient->errors.value(0).getMessage()));
    QByteArray body;
    // A list comes as one completion, media data as several blocks; joining the bodies lets one
    // comparison serve both.
    for (const KVTestRestClient::Completion& completion : qAsConst(m_pClient->completions))
        body += completion.body;
    QCOMPARE(body, tick.repeated(ticks));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::headThatNeverEndsIsRefused_data()
{
    QTest::addColumn<bool>("throughProxy");
    QTest::addColumn<QString>("baseUrl");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");

    const QString plain = QString::fromLatin1(UnresolvableServer);
    // An https address makes the client ask the proxy for a tunnel first. The endless head is then
    // the proxy's answer to that request, before any TLS begins.
    const QString tunnelled = QStringLiteral("https://%1/").arg(KVTestCertificateAuthority::UnresolvableHostName);
    const int get = KVConnection::KVRequestMethodGet;
    const int lessons = KVConnection::KVFunctionTypeDownloadLessonListOnlyModified;
    const int media = KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet;
    const int cloudExport = KVConnection::KVFunctionTypeCloudExportAll;
    const QString inBlocks = QStringLiteral("mediaID=5;blocksize=16384");
    const QString exportBlocks = QStringLiteral("blocksize=16384");
    QTest::newRow("through a proxy, a list read whole") << true << plain << get << lessons << QString();
    QTest::newRow("through a proxy, a POST") << true << plain << int(KVConnection::KVRequestMethodPost)
                                             << int(KVConnection::KVFunctionTypeCreateCategories) << QString();
    QTest::newRow("through a proxy, media data in blocks") << true << plain << get << media << inBlocks;
    QTest::newRow("through a proxy, the cloud export") << true << plain << get << cloudExport << exportBlocks;
    QTest::newRow("through a proxy's tunnel, a list read whole") << true << tunnelled << get << lessons << QString();
    QTest::newRow("through a proxy's tunnel, media data in blocks") << true << tunnelled << get << media << inBlocks;
    // An empty base URL keeps the one that aimAt set, the peer itself.
    QTest::newRow("direct, media data in blocks") << false << QString() << get << media << inBlocks;
    QTest::newRow("direct, the cloud export") << false << QString() << get << cloudExport << exportBlocks;
}

// The peer, as the server or as the proxy (whose answer to a tunnel's
// request never ends then), sends header bytes as fast as they are read.
void TestKVServiceAccessor::headThatNeverEndsIsRefused()
{
    QFETCH(bool, throughProxy);
    QFETCH(QString, baseUrl);
    QFETCH(int, method);
    QFETCH(int, functionType);
    QFETCH(QString, params);

    // The header line is left open and the filler has no line break, so the head never ends. The
    // peer stops after 256 MiB, which keeps a client without a limit from running for ever and
    // still fails the check on written bytes.
    KVFloodingPeer peer("HTTP/1.1 200 OK\r\nX-Endless: ", Piece, 256 * Piece.size());
    aimAt(peer, throughProxy);
    // Has to follow aimAt, which sets the plain unresolvable address for the proxy rows; the
    // tunnel rows replace it with the https one here.
    if (!baseUrl.isEmpty())
        KVServerUrlProvider::instance()->setBaseUrl(baseUrl);
    KVPeakMemory memory;
    memory.start();
    const bool ended = m_pClient->send(static_cast<KVConnection::KVRequestMethod>(method),
                                       KVConnection::KVRequestServiceTypeUser,
                                       static_cast<KVConnection::KVFunctionType>(functionType), userParams(params), {},
                                       "[]");
    const qint64 growth = memory.growth();
    forgetTheProxy();
    QVERIFY(ended);
    QVERIFY(m_pClient->completions.isEmpty());
    QCOMPARE(m_pClient->errors.size(), 1);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), int(QNetworkReply::ProtocolFailure));
    // Of the 256 MiB on offer fewer than 32 may have left the peer, and memory may grow by less
    // than 64 MiB. Together they show that the head was given up early and not gathered first and
    // judged afterwards.
    QVERIFY2(peer.bodyBytesWritten() < 32 * Piece.size(), qPrintable(QString::number(peer.bodyBytesWritten())));
    QVERIFY2(growth < 64 * Piece.size(), qPrintable(QString::number(growth)));
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::accessorServiceHandsOutAndForgetsAccessors()
{
    // 3 is no request method the service knows: it must return null and leave no entry in the list
    // of current accessors.
    QVERIFY(!m_pClient->prepareAcessor(static_cast<KVConnection::KVRequestMethod>(3), m_pClient));
    QVERIFY(m_pClient->currentAccessors().isEmpty());
    QCOMPARE(m_pClient->getCurrentLegalVersion(), -1);
    QVERIFY(!m_pClient->getCurrentLegalVersionConfirmed());

    // The security switch is copied into an accessor when it is prepared. The one made before the
    // change stays encrypted, the one made after it does not, so a running request is not altered
    // midway.
    KVServiceAccessor* before = m_pClient->prepareAcessor(KVConnection::KVRequestMethodGet, m_pClient);
    m_pClient->setSecurityEnabled(false);
    KVServiceAccessor* after = m_pClient->prepareAcessor(KVConnection::KVRequestMethodPut, m_pClient);
    QVERIFY(before->isSecurityEnabled());
    QVERIFY(!after->isSecurityEnabled());
    QCOMPARE(after->getRequestMethod(), KVConnection::KVRequestMethodPut);
    QCOMPARE(m_pClient->currentAccessors().size(), 2);

    // The first call takes the accessor off the list and says so; the second finds nothing and
    // returns false. It does not delete the object, hence the two deletes below, without which the
    // count of live accessors would not return to 0.
    QVERIFY(m_pClient->freeCurrentAccessor(before, m_pClient));
    QVERIFY(!m_pClient->freeCurrentAccessor(before, m_pClient));
    QCOMPARE(m_pClient->currentAccessors(), QList<KVServiceAccessor*>{after});
    delete before;
    delete after;
    verifyNothingIsLeft();
}

void TestKVServiceAccessor::userIdParameterIsInsertedEvenWhenUnknown()
{
    KVCommunicationUserService::getInstance()->setUserCloudID(QString());
    QHash<QString, QString> params;
    m_pClient->setUserID(params);
    // QHash gives an empty string for a missing key too, so the value alone could not show that
    // the parameter was inserted.
    QVERIFY(params.contains(QStringLiteral("userID")));
    QCOMPARE(params.value(QStringLiteral("userID")), QString());

    KVCommunicationUserService::getInstance()->setUserCloudID(QStringLiteral("42"));
    // The same hash is used again, so this also shows that a known id replaces the empty one from
    // before.
    m_pClient->setUserID(params);
    QCOMPARE(params.value(QStringLiteral("userID")), QStringLiteral("42"));
}

// The moc include after this line is needed because the class with Q_OBJECT is declared in a
// source file and not in a header; without it the meta-object code would not be linked in.
KV_TEST_MAIN(TestKVServiceAccessor)
#include "tst_kvserviceaccessor.moc"
