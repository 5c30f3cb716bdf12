/*
 * Drives the loopback server through the program's REST client, the portal's login form and bare
 * sockets, and checks what the client reports against what the server logged or stored. One server
 * with two accounts lives for the whole run, so stored objects pile up from test to test, whereas
 * settings, sign-in, cookie jar and client are renewed before each test function call. A typical
 * test sends a request, reads the client's events, completions or errors, and then asks the server
 * for its last logged request. Tests that provoke faults or malformed requests send an ordinary
 * one afterwards to show that the server still answers.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QSet>
#include <QSettings>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "KVErrorService.h"
#include "KVInterceptionHelpers.h"
#include "KVLoopbackConnection.h"
#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestAccount.h"
#include "KVTestMain.h"
#include "KVTestRestClient.h"
#include "KVUpdate.h"
#include "KVUpdateLoader.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
// Beyond ASCII, so that Latin-1 and UTF-8 credentials differ.
const QString AnnaPassword = QStringLiteral("pass\u00A7w\u00F6rd");
const QString AnnaRegistrationId = QStringLiteral("registration-anna");
const QString Bob = QStringLiteral("bob@example.org");
const QString BobPassword = QStringLiteral("bobs-secret");
// Not the password of either account. The server takes it just when the request also carries a
// portal session of the same account, as the rows of credentialsAreChecked_data() lay down.
const QString PlaceholderPassword = QStringLiteral("fixed-pwd");

// What portalLogIn() keeps of an answer. The status is 0 when no HTTP answer came, and the cookie
// is empty when the server set none, which is how a refused sign-in is recognised.
struct PortalReply
{
    int status = 0;
    QByteArray cookie;
    QString body;
};

QByteArray categoryList(qint64 cloudId, const QString& title)
{
    // QJsonObject keeps its keys sorted, so equal arguments give equal bytes and a downloaded body
    // can be compared with a second call. For id 5 and title "neu" the result is
    // [{"category":{"cloudID":5,"lastModified":1234567,"title":"neu"}}]; with id 0 the cloudID is
    // missing.
    QJsonObject category{{QStringLiteral("title"), title}, {QStringLiteral("lastModified"), 1234567}};
    if (cloudId > 0)
        category.insert(QStringLiteral("cloudID"), cloudId);
    return QJsonDocument(QJsonArray{QJsonObject{{QStringLiteral("category"), category}}})
        .toJson(QJsonDocument::Compact);
}
}

// The test functions run in the order of their declaration against the same stored data. A test
// that counts objects or compares a whole list therefore uses a type that no other test here
// writes, as with lessons and file cards, or asks for changes since a moment it noted itself, as
// with categories.
class TestKVLoopbackServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void programsHeadersArriveAtTheServer_data();
    void programsHeadersArriveAtTheServer();
    void mediaDataArriveInBlocks();
    void encryptedUploadDecryptsOnTheServer_data();
    void encryptedUploadDecryptsOnTheServer();
    void reservedObjectAppearsOnlyOnceUpdated();
    void downloadSinceATimeAndItsMarkedReply();
    void restartKeepsAccountObjectAndReservation();
    void acceptsConnectionsOnLoopbackOnly();
    void credentialsAreChecked_data();
    void credentialsAreChecked();
    void credentialsAreDecodedAsLatin1_data();
    void credentialsAreDecodedAsLatin1();
    void portalSessionSignsTheAccountIn();
    void failedPortalSignInShowsTheFormAgain_data();
    void failedPortalSignInShowsTheFormAgain();
    void updateFeedOffersNoNewerVersion();
    void maintenanceSwitchTurnsThePreCall();
    void programsHeadersAreChecked_data();
    void programsHeadersAreChecked();
    void faultsReachTheClient_data();
    void faultsReachTheClient();
    void badContentLengthsAreRefused_data();
    void badContentLengthsAreRefused();
    void badChunkSizesAreRefused_data();
    void badChunkSizesAreRefused();
    void requestLogKeepsTheNewest_data();
    void requestLogKeepsTheNewest();

private:
    // Sends as the signed-in user with the usual user and hardware parameters added. The function
    // type is an int so that data rows can supply it, and params is a copy that can be extended.
    // True does not mean that the server agreed: tests that expect an error also require true, and
    // the outcome is read from the client's events.
    bool send(KVConnection::KVRequestMethod method, int functionType, const QByteArray& body = QByteArray(),
              QHash<QString, QString> params = {}, const QDateTime& modifiedSince = QDateTime());
    PortalReply portalLogIn(const QString& email, const QString& password);
    QJsonObject lastLoggedRequest();
    QByteArray rawExchange(const QByteArray& request, bool& closed);

    KVLoopbackServerProcess m_server;
    KVTestRestClient* m_pClient = nullptr;
    qint64 m_annaId = 0;
};

void TestKVLoopbackServer::initTestCase()
{
    // The base URL exists only once the server has started, and it has to be set before the first
    // request goes out. Anna's id is kept because the sign-in before each test needs it; Bob is
    // there for the row with another account's session.
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_annaId = m_server.createAccount(Anna, AnnaPassword, AnnaRegistrationId);
    QVERIFY(m_annaId > 0);
    QVERIFY(m_server.createAccount(Bob, BobPassword, QStringLiteral("registration-bob")) > 0);
}

void TestKVLoopbackServer::init()
{
    // Emptied before language and sign-in are set up, so that nothing carries over from the
    // previous test and nothing set here is wiped again.
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVTestAccount::signIn(Anna, AnnaPassword, AnnaRegistrationId, QString::number(m_annaId));
    // A portal session lives in the cookie jar of the program's shared access manager and would
    // otherwise sign later tests in. The manager takes ownership of the new jar and deletes the
    // one it owned before.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    m_pClient = new KVTestRestClient;
}

void TestKVLoopbackServer::cleanup()
{
    delete m_pClient;
    m_pClient = nullptr;
    QCOMPARE(KVServiceAccessor::liveAccessorCount(), 0);
}

bool TestKVLoopbackServer::send(KVConnection::KVRequestMethod method, int functionType, const QByteArray& body,
                                QHash<QString, QString> params, const QDateTime& modifiedSince)
{
    QHash<QString, QString> headers;
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    return m_pClient->send(method, KVConnection::KVRequestServiceTypeUser,
                           static_cast<KVConnection::KVFunctionType>(functionType), params, headers, body,
                           modifiedSince);
}

QJsonObject TestKVLoopbackServer::lastLoggedRequest()
{
    const QJsonArray requests = m_server.requests();
    // With an empty log the result is an empty object, so a lookup in it yields an undefined value
    // and the caller's comparison fails instead of the test crashing.
    return requests.isEmpty() ? QJsonObject() : requests.last().toObject();
}

// Through the program's access manager, whose cookie jar then holds the session.
PortalReply TestKVLoopbackServer::portalLogIn(const QString& email, const QString& password)
{
    QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("portal/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    // Without the encoding a "&" or "+" in a value would change the form's fields. It works on
    // UTF-8, so the "ö" of Anna's password travels as %C3%B6 here, while the Basic header of the
    // REST requests carries it as the single Latin-1 byte F6.
    const QByteArray form = "email=" + QUrl::toPercentEncoding(email) + "&password=" + QUrl::toPercentEncoding(password);
    QNetworkReply* reply = KVNetworkSettingsService::instance()->getAccessManager().post(request, form);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 20 seconds if the server stays silent; the status then reads 0. The loop
    // is the timer's receiver, so a timer still pending when this function returns is dropped
    // along with it.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    PortalReply answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.cookie = reply->rawHeader("Set-Cookie");
    answer.body = QString::fromUtf8(reply->readAll());
    reply->deleteLater();
    return answer;
}

void TestKVLoopbackServer::programsHeadersArriveAtTheServer_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<bool>("withCredentials");
    QTest::newRow("4 download user") << 4 << true;
    QTest::newRow("59 user name by cookie") << 59 << false;
}

void TestKVLoopbackServer::programsHeadersArriveAtTheServer()
{
    QFETCH(int, functionType);
    QFETCH(bool, withCredentials);

    QVERIFY(send(KVConnection::KVRequestMethodGet, functionType));
    const QJsonObject headers = lastLoggedRequest().value(QStringLiteral("headers")).toObject();
    QStringList expected{"accept-language", "content-type", "db_version", "device-type", "hardwareid",
                         "mandantenid", "registration_id", "requestfunctionidentifier", "user-agent"};
    if (withCredentials)
        expected.append(QStringLiteral("authorization"));
    QStringList received = headers.keys();
    // These three come from the HTTP layer and not from the program. The remaining names must
    // match exactly, so a header the program newly sends fails the test just as a missing one
    // does. The log has the names in lower case, and keys() returns them sorted, hence the sort of
    // the expected list.
    for (const char* transport : {"host", "connection", "accept-encoding"})
        received.removeAll(QString::fromLatin1(transport));
    expected.sort();
    QCOMPARE(received, expected);
    QCOMPARE(headers.value(QStringLiteral("requestfunctionidentifier")).toString(), QString::number(functionType));
    QCOMPARE(headers.value(QStringLiteral("registration_id")).toString(), AnnaRegistrationId);
    // The header is sent but empty. toString() would give the same for a missing header; that it
    // is present follows from the comparison of names above.
    QCOMPARE(headers.value(QStringLiteral("mandantenid")).toString(), QString());
}

void TestKVLoopbackServer::mediaDataArriveInBlocks()
{
    const qint64 mediaId = m_server.seedObject(Anna, QStringLiteral("Media"));
    QByteArray data;
    for (int i = 0; data.size() < 300000; ++i)
        data += QByteArray::number(i) + ';';
    int status = 0;
    m_server.control("PUT", QStringLiteral("/control/media/%1").arg(mediaId), data, &status);
    QCOMPARE(status, 200);

    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadMediaEntityAsOctet,
                 QByteArray(), {{QStringLiteral("mediaID"), QString::number(mediaId)},
                                {QStringLiteral("blocksize"), QStringLiteral("16384")}}));
    QVERIFY(m_pClient->events.count(QStringLiteral("block")) >= 1);
    QCOMPARE(m_pClient->events.last(), QStringLiteral("completion"));
    QByteArray received;
    for (const KVTestRestClient::Completion& completion : qAsConst(m_pClient->completions)) {
        // Blocks are reported under function type 33 and the end of the download under 30, the
        // type that was asked for. The last entry is recognised by its address, which works
        // because the loop variable is a reference; a copy would never match.
        QCOMPARE(completion.functionType, &completion == &m_pClient->completions.last() ? 30 : 33);
        received += completion.body;
    }
    QCOMPARE(received, data);
}

void TestKVLoopbackServer::encryptedUploadDecryptsOnTheServer_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("reservedType");
    QTest::addColumn<bool>("encrypted");
    // An update names an object that must have been reserved before, so this row seeds one. The
    // plain row has no type, which leaves the id at 0 and the cloudID out of the JSON.
    QTest::newRow("13 category update, encrypted") << 13 << "Category" << true;
    QTest::newRow("46 learning methods, plain") << 46 << QString() << false;
}

void TestKVLoopbackServer::encryptedUploadDecryptsOnTheServer()
{
    QFETCH(int, functionType);
    QFETCH(QString, reservedType);
    QFETCH(bool, encrypted);

    const qint64 cloudId = reservedType.isEmpty() ? 0 : m_server.seedObject(Anna, reservedType);
    const QByteArray json = categoryList(cloudId, QStringLiteral("Übungen"));
    QVERIFY(send(KVConnection::KVRequestMethodPost, functionType, json));
    QCOMPARE(m_pClient->events, QStringList{"completion"});

    const QJsonObject logged = lastLoggedRequest();
    const QJsonObject headers = logged.value(QStringLiteral("headers")).toObject();
    // The log holds the body twice, both in Base64: as it came over the wire and as the server
    // read it. For a plain request the two are equal; for an encrypted one the first must differ
    // from the JSON while the second must still match it, including the two-byte "Ü".
    const QByteArray received = QByteArray::fromBase64(logged.value(QStringLiteral("body")).toString().toLatin1());
    const QByteArray decrypted =
        QByteArray::fromBase64(logged.value(QStringLiteral("decryptedBody")).toString().toLatin1());
    QCOMPARE(headers.contains(QStringLiteral("kvencryptiontype")), encrypted);
    QCOMPARE(received == json, !encrypted);
    QCOMPARE(decrypted, json);
}

void TestKVLoopbackServer::reservedObjectAppearsOnlyOnceUpdated()
{
    // Creating lessons reserves ids without content. Two are reserved but only the first is filled
    // later, so the final list must hold exactly one lesson: the unfilled id stays invisible even
    // after its neighbour has appeared.
    QVERIFY(send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeCreateLessons, QByteArray(),
                 {{QStringLiteral("number"), QStringLiteral("2")}}));
    QCOMPARE(m_pClient->completions.first().status, 201);
    const QJsonArray ids = QJsonDocument::fromJson(m_pClient->completions.first().body).array();
    QCOMPARE(ids.size(), 2);
    QVERIFY(ids.at(1).toVariant().toLongLong() > ids.at(0).toVariant().toLongLong());
    QVERIFY(!m_pClient->completions.first().body.contains(' '));

    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadLessonListOnlyModified));
    QCOMPARE(m_pClient->events, QStringList{"not-modified"});

    const QJsonObject lesson{{QStringLiteral("lesson"),
                              QJsonObject{{QStringLiteral("cloudID"), ids.at(0)}, {QStringLiteral("title"), "L1"}}}};
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateLessonList,
                 QJsonDocument(QJsonArray{lesson}).toJson(QJsonDocument::Compact)));
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadLessonListOnlyModified));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(QJsonDocument::fromJson(m_pClient->completions.first().body).array(), QJsonArray{lesson});
}

void TestKVLoopbackServer::downloadSinceATimeAndItsMarkedReply()
{
    // Noted before the update, so that the category which encryptedUploadDecryptsOnTheServer()
    // stored earlier lies before this moment and stays out of the reply. The body can then be
    // compared as a whole with the one category written here.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const qint64 cloudId = m_server.seedObject(Anna, QStringLiteral("Category"));
    QVERIFY(send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateCategoryList,
                 categoryList(cloudId, QStringLiteral("neu"))));
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified,
                 QByteArray(), {}, QDateTime::fromMSecsSinceEpoch(before, Qt::UTC)));
    // The time travels as milliseconds since 1970 and not as an HTTP date.
    QCOMPARE(lastLoggedRequest().value(QStringLiteral("headers")).toObject().value(QStringLiteral("if-modified-since")),
             QString::number(before));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    // The mark says that the body was encrypted on the wire. By the time the client hands it over
    // it is plain JSON again, as the next comparison shows.
    QVERIFY(KVInterceptionHelpers::containsMatchingHeaderKV(QStringLiteral("KVEncryptionType"),
                                                            QStringLiteral("message-body"),
                                                            m_pClient->completions.first().headers));
    QCOMPARE(m_pClient->completions.first().body, categoryList(cloudId, QStringLiteral("neu")));

    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadCategoryListOnlyModified,
                 QByteArray(), {}, QDateTime::currentDateTimeUtc().addSecs(60)));
    QCOMPARE(m_pClient->events, QStringList{"not-modified"});
}

void TestKVLoopbackServer::restartKeepsAccountObjectAndReservation()
{
    const qint64 stored = m_server.seedObject(Anna, QStringLiteral("FileCard"),
                                              QJsonObject{{QStringLiteral("textCard"),
                                                           QJsonObject{{QStringLiteral("question"), "Frage"}}}});
    // Seeded without content, so it is a reservation and is missing from the list of one card
    // after the restart. Filling it below must succeed and bring the list to two, which needs a
    // server that still knows the id.
    const qint64 reserved = m_server.seedObject(Anna, QStringLiteral("FileCard"));
    // The base URL is not set again, so the restarted server has to answer at its old address.
    QVERIFY2(m_server.restart(), qPrintable(m_server.errorText()));

    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUser));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    const QJsonArray cards = m_server.objects(Anna, QStringLiteral("FileCard"));
    QCOMPARE(cards.size(), 1);
    QCOMPARE(cards.at(0).toObject().value(QStringLiteral("cloudID")).toVariant().toLongLong(), stored);

    const QJsonObject card{{QStringLiteral("textCard"),
                            QJsonObject{{QStringLiteral("cloudID"), reserved}, {QStringLiteral("question"), "Q"}}}};
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodPost, KVConnection::KVFunctionTypeUpdateFilecardList,
                 QJsonDocument(QJsonArray{card}).toJson(QJsonDocument::Compact)));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(m_server.objects(Anna, QStringLiteral("FileCard")).size(), 2);
}

void TestKVLoopbackServer::acceptsConnectionsOnLoopbackOnly()
{
    // The last IPv4 address outside loopback is taken. The connection must be refused outright; a
    // mere timeout would fail the test, as it would not show that nobody listens there.
    QHostAddress outside;
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            outside = address;
    }
    if (outside.isNull())
        QSKIP("This machine has no address outside the loopback interface.");
    QTcpSocket socket;
    socket.connectToHost(outside, m_server.port());
    QVERIFY(!socket.waitForConnected(5000));
    QCOMPARE(socket.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestKVLoopbackServer::credentialsAreChecked_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("portalAccount");
    QTest::addColumn<QString>("lastEvent");

    QTest::newRow("own password") << AnnaPassword << QString() << "completion";
    QTest::newRow("wrong password") << QStringLiteral("wrong") << QString() << "error";
    QTest::newRow("empty password") << QString() << QString() << "error";
    // The next three rows differ in the session alone: none, Anna's or Bob's. The placeholder
    // counts just with Anna's, so a session does not open another account.
    QTest::newRow("placeholder without portal session") << PlaceholderPassword << QString() << "error";
    QTest::newRow("placeholder with own portal session") << PlaceholderPassword << Anna << "completion";
    QTest::newRow("placeholder with another account's session") << PlaceholderPassword << Bob << "error";
}

void TestKVLoopbackServer::credentialsAreChecked()
{
    QFETCH(QString, password);
    QFETCH(QString, portalAccount);
    QFETCH(QString, lastEvent);

    if (!portalAccount.isEmpty())
        QVERIFY(!portalLogIn(portalAccount, portalAccount == Anna ? AnnaPassword : BobPassword).cookie.isEmpty());
    KVTestAccount::signIn(Anna, password, AnnaRegistrationId, QString::number(m_annaId));
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUserRegistrationID));
    QCOMPARE(m_pClient->events, QStringList{lastEvent});
    if (lastEvent == QLatin1String("error")) {
        QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("BAD_CREDENTIALS"));
    } else {
        QCOMPARE(QJsonDocument::fromJson(m_pClient->completions.first().body).object().value(QStringLiteral("regID")),
                 AnnaRegistrationId);
    }
}

void TestKVLoopbackServer::credentialsAreDecodedAsLatin1_data()
{
    QTest::addColumn<QByteArray>("credentials");
    QTest::addColumn<QString>("lastEvent");
    // In Latin-1 the two special characters are the single bytes A7 and F6; in UTF-8 they are C2
    // A7 and C3 B6. A server that decodes as Latin-1 reads the second form as a longer, wrong
    // password.
    QTest::newRow("Latin-1 bytes") << QByteArray("anna@example.org:pass\xA7w\xF6rd") << "completion";
    QTest::newRow("UTF-8 bytes of the same password") << (Anna + QLatin1Char(':') + AnnaPassword).toUtf8() << "error";
}

void TestKVLoopbackServer::credentialsAreDecodedAsLatin1()
{
    QFETCH(QByteArray, credentials);
    QFETCH(QString, lastEvent);

    QHash<QString, QString> params;
    QHash<QString, QString> headers;
    m_pClient->setUserID(params);
    m_pClient->setHardwareID(headers);
    // A caller's header replaces the accessor's own.
    headers.insert(QStringLiteral("Authorization"), QString::fromLatin1("Basic " + credentials.toBase64()));
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            KVConnection::KVFunctionTypeDownloadUserRegistrationID, params, headers));
    QCOMPARE(m_pClient->events, QStringList{lastEvent});
    if (lastEvent == QLatin1String("error"))
        QCOMPARE(m_pClient->errors.first().getMessage(), QStringLiteral("BAD_CREDENTIALS"));
}

void TestKVLoopbackServer::portalSessionSignsTheAccountIn()
{
    const QByteArray cookie = portalLogIn(Anna, AnnaPassword).cookie;
    QVERIFY(cookie.startsWith("KVSSO="));
    QVERIFY(cookie.contains("HttpOnly"));
    QVERIFY(cookie.contains("Expires="));
    const QList<QNetworkCookie> stored = KVNetworkSettingsService::instance()->getAccessManager().cookieJar()
                                             ->cookiesForUrl(QUrl(m_server.baseUrl()));
    QCOMPARE(stored.size(), 1);
    QVERIFY(!stored.first().isSessionCookie());

    // Signed out in the program, so the cookie is all that can tell the server who is asking. The
    // check for a missing authorization header makes sure of that.
    KVTestAccount::signIn(QString(), QString(), QString());
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeLoadUserNameByCookie));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
    QCOMPARE(m_pClient->completions.first().body, Anna.toUtf8());
    QVERIFY(!lastLoggedRequest().value(QStringLiteral("headers")).toObject().contains(QStringLiteral("authorization")));

    // The counter-check: the same request with an empty jar has to fail, which shows that the
    // cookie alone made the first one succeed.
    KVNetworkSettingsService::instance()->getAccessManager().setCookieJar(new QNetworkCookieJar);
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeLoadUserNameByCookie));
    QCOMPARE(m_pClient->events, QStringList{"error"});
}

void TestKVLoopbackServer::failedPortalSignInShowsTheFormAgain_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("shownEmail");
    QTest::newRow("wrong password") << Anna << "falsch" << Anna;
    QTest::newRow("unknown account") << "nobody@example.org" << AnnaPassword << "nobody@example.org";
    QTest::newRow("empty form") << QString() << QString() << QString();
    // The typed address is put back into the form's value attribute. Unescaped, the quote would
    // end the attribute and the tag would become part of the page, so the quote and both brackets
    // must come back as entities.
    QTest::newRow("markup in the address") << "x\"><b>@example.org" << "falsch" << "x&quot;&gt;&lt;b&gt;@example.org";
}

void TestKVLoopbackServer::failedPortalSignInShowsTheFormAgain()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, shownEmail);
    const PortalReply reply = portalLogIn(email, password);
    QCOMPARE(reply.status, 401);
    QVERIFY(reply.cookie.isEmpty());
    const int message = reply.body.indexOf(QStringLiteral("Die Anmeldung ist fehlgeschlagen."));
    const int form = reply.body.indexOf(QStringLiteral("<form method=\"post\" action=\"/portal/login\">"));
    QVERIFY2(message >= 0 && form > message, qPrintable(reply.body));
    QVERIFY2(reply.body.contains(QStringLiteral("name=\"email\" type=\"email\" value=\"%1\"").arg(shownEmail)),
             qPrintable(reply.body));
    QVERIFY(reply.body.contains(QStringLiteral("name=\"password\" type=\"password\">")));
    QVERIFY(!reply.body.contains(QStringLiteral("<b>")));
    // The form signs in from there.
    QVERIFY(portalLogIn(Anna, AnnaPassword).cookie.startsWith("KVSSO="));
}

// What the run command's program reads at each start: its own version is the newest.
void TestKVLoopbackServer::updateFeedOffersNoNewerVersion()
{
    // A manager of its own, so the feed is fetched without the program's cookies or sign-in.
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(m_server.baseUrl() + QStringLiteral("updates/feed.xml"))));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    KVUpdateLoader loader;
    loader.parseXml(QString::fromUtf8(reply->readAll()));
    reply->deleteLater();
    // The feed does list a version, the running one. It is found but not newer, so the loader has
    // no latest update to offer; an empty feed would pass the last check but not this one.
    QCOMPARE(loader.getFoundUpdates()->size(), 1);
    QCOMPARE(loader.getFoundUpdates()->first()->getVersionNumberString(),
             KVSystemInformation::instance()->getProgramVersionString());
    QVERIFY(!loader.getLatestUpdate());
}

void TestKVLoopbackServer::maintenanceSwitchTurnsThePreCall()
{
    // The order matters: the switch belongs to the server all tests share, and ending with false
    // leaves it off for the tests that follow.
    for (const bool on : {true, false}) {
        QVERIFY(m_server.setMaintenance(on));
        m_pClient->clear();
        QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeIsServerInMaintenanceMode));
        QCOMPARE(QJsonDocument::fromJson(m_pClient->completions.value(0).body)
                     .object()
                     .value(QStringLiteral("is_maintenance"))
                     .toBool(),
                 on);
    }
}

void TestKVLoopbackServer::programsHeadersAreChecked_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("code");

    QTest::newRow("no hardware id") << "hardwareID" << QString() << "HARDWARE_ID_MISSING" << 400;
    QTest::newRow("other database version") << "db_version" << "DB_VERSION_0.1" << "DB_VERSION_INCOMPATIBLE" << 406;
}

void TestKVLoopbackServer::programsHeadersAreChecked()
{
    QFETCH(QString, header);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(int, code);

    QHash<QString, QString> params;
    m_pClient->setUserID(params);
    // A valid hardware id goes in first and the row's header is inserted over it. In the first row
    // the same key is replaced by an empty value; in the second the id stays valid, so that the
    // database version is the one thing the server can object to.
    QHash<QString, QString> headers{{QStringLiteral("hardwareID"), KVSystemInformation::instance()->getUniqueSystemIdentifierAsString()}};
    headers.insert(header, value);
    QVERIFY(m_pClient->send(KVConnection::KVRequestMethodGet, KVConnection::KVRequestServiceTypeUser,
                            KVConnection::KVFunctionTypeDownloadUser, params, headers));
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getMessage(), error);
    QCOMPARE(m_pClient->errors.first().getErrorCode(), code);
}

void TestKVLoopbackServer::faultsReachTheClient_data()
{
    QTest::addColumn<QJsonObject>("fault");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("code");

    // Function type 4 is the user download that faultsReachTheClient() sends. A fault aimed at
    // another type would not meet that request.
    auto fault = [](const char* kind) {
        return QJsonObject{{QStringLiteral("functionType"), 4}, {QStringLiteral("kind"), QString::fromLatin1(kind)}};
    };
    QJsonObject bodiless = fault("status");
    bodiless.insert(QStringLiteral("status"), 401);
    bodiless.insert(QStringLiteral("withBody"), false);
    QJsonObject notFound = fault("status");
    notFound.insert(QStringLiteral("status"), 404);
    QJsonObject serverError = fault("error");
    serverError.insert(QStringLiteral("error"), QStringLiteral("USER_DEACIVATED"));
    // The code is the client's own and need not be the HTTP status: a bodiless 401 arrives as 204
    // and a 404 as 203, and a cut and a dropped connection both give 2. An empty message column
    // means that the text is not compared.
    QTest::newRow("bodiless 401") << bodiless << QString() << 204;
    QTest::newRow("404 with a body") << notFound << QString() << 203;
    QTest::newRow("error name") << serverError << "USER_DEACIVATED" << 410;
    QTest::newRow("cut body") << fault("cut") << QString() << 2;
    QJsonObject dropped = fault("drop");
    // Once on a kept connection and once on a new one.
    dropped.insert(QStringLiteral("times"), 2);
    QTest::newRow("dropped connection") << dropped << QString() << 2;
    QTest::newRow("body that does not decrypt") << fault("undecryptable") << "ENCRYPTION_FAILED" << 299;
}

void TestKVLoopbackServer::faultsReachTheClient()
{
    QFETCH(QJsonObject, fault);
    QFETCH(QString, message);
    QFETCH(int, code);

    QVERIFY(m_server.injectFault(fault));
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUser));
    QCOMPARE(m_pClient->events, QStringList{"error"});
    QCOMPARE(m_pClient->errors.first().getErrorCode(), code);
    if (!message.isEmpty())
        QCOMPARE(m_pClient->errors.first().getMessage(), message);

    // The same request now has to succeed, so the fault is used up. For the dropped connection
    // this also means that both drops were spent on the single call above.
    m_pClient->clear();
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUser));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
}

// What the server answers on a connection of its own, until it closes it or
// five seconds pass.
QByteArray TestKVLoopbackServer::rawExchange(const QByteArray& request, bool& closed)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    // closed is not touched on this path, so callers set it to false beforehand.
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    QByteArray reply;
    QElapsedTimer clock;
    clock.start();
    // Waiting in slices of 100 ms lets the loop notice both a closed connection and the end of the
    // five seconds; a slice without data is normal. When the server keeps the connection open, as
    // it must after a well-formed request, the call takes the full five seconds.
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 5000) {
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    // Takes what was still buffered when the connection closed.
    reply += socket.readAll();
    closed = socket.state() != QAbstractSocket::ConnectedState;
    return reply;
}

void TestKVLoopbackServer::badContentLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("length");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refused");

    const QByteArray bytesBehind = "hello" + QByteArray(64 * 1024, 'x');
    QTest::newRow("well-formed") << QByteArray("5") << QByteArray("hello") << false;
    // Exactly the limit is allowed and one more is not. Just five bytes of the announced body
    // follow, so the server goes on waiting: no refusal, no close and no complete request.
    QTest::newRow("the whole limit, never sent") << QByteArray::number(KVLoopbackConnection::MaxBodySize)
                                                 << QByteArray("hello") << false;
    QTest::newRow("negative") << QByteArray("-5") << bytesBehind << true;
    QTest::newRow("over the limit") << QByteArray::number(KVLoopbackConnection::MaxBodySize + 1) << bytesBehind
                                    << true;
    // Twenty digits, above the 18446744073709551615 that 64 bits can hold, so a parser that wraps
    // around would take some other length for it.
    QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << bytesBehind << true;
    QTest::newRow("not a number") << QByteArray("five") << bytesBehind << true;
    QTest::newRow("with a sign") << QByteArray("+5") << QByteArray("hello") << true;
}

void TestKVLoopbackServer::badContentLengthsAreRefused()
{
    QFETCH(QByteArray, length);
    QFETCH(QByteArray, body);
    QFETCH(bool, refused);

    bool closed = false;
    const QByteArray reply =
        rawExchange("POST /sized HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + length + "\r\n\r\n" + body, closed);
    QCOMPARE(reply.startsWith("HTTP/1.1 400 "), refused);
    QCOMPARE(closed, refused);
    // Only this request is complete and must get an answer. The one that announces the whole limit
    // is still short of its body, so an empty reply is right for it.
    if (length == "5")
        QVERIFY(reply.startsWith("HTTP/1.1 "));

    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUser));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
}

void TestKVLoopbackServer::badChunkSizesAreRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refused");

    const QByteArray overTheLimit = QByteArray::number(KVLoopbackConnection::MaxBodySize + 1, 16);
    const QByteArray theWholeLimit = QByteArray::number(KVLoopbackConnection::MaxBodySize, 16);
    // The part after the semicolon is a chunk extension and the line after the last chunk a
    // trailer; both are legal and must not disturb the body.
    QTest::newRow("well-formed") << QByteArray("5;name=value\r\nhello\r\n0\r\nTrailer: x\r\n\r\n") << false;
    QTest::newRow("negative") << QByteArray("-6\r\n") << true;
    QTest::newRow("negative with bytes behind")
        << QByteArray("-6\r\n") + QByteArray(64 * 1024, 'x') + "\r\n0\r\n\r\n" << true;
    // The value fits a signed 64-bit number, but adding it to a size already read would overflow,
    // so the limit has to be checked without such a sum.
    QTest::newRow("largest signed 64-bit") << QByteArray("7fffffffffffffff\r\nabc\r\n0\r\n\r\n") << true;
    QTest::newRow("beyond 64 bits") << QByteArray("10000000000000000\r\nabc\r\n") << true;
    QTest::newRow("not hexadecimal") << QByteArray("zz\r\n") << true;
    QTest::newRow("with a sign") << QByteArray("+5\r\nhello\r\n0\r\n\r\n") << true;
    QTest::newRow("over the limit") << overTheLimit + "\r\n" << true;
    // Each chunk is within the limit taken alone, but one byte plus the whole limit is one byte
    // too many. The size line is enough for the refusal, as no data follows it.
    QTest::newRow("over the limit in sum") << "1\r\nx\r\n" + theWholeLimit + "\r\n" << true;
    // After the two announced bytes "ab" a line end has to follow, and here comes "c".
    QTest::newRow("data longer than its size") << QByteArray("2\r\nabc\r\n0\r\n\r\n") << true;
}

void TestKVLoopbackServer::badChunkSizesAreRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, refused);

    bool closed = false;
    // A route that reads its body: an unknown one is answered on the head alone.
    const QByteArray reply = rawExchange(
        "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + body, closed);
    QCOMPARE(reply.startsWith("HTTP/1.1 400 "), refused);
    QVERIFY(reply.startsWith("HTTP/1.1 "));
    QCOMPARE(closed, refused);

    // Other clients are still answered.
    QVERIFY(send(KVConnection::KVRequestMethodGet, KVConnection::KVFunctionTypeDownloadUser));
    QCOMPARE(m_pClient->events, QStringList{"completion"});
}

void TestKVLoopbackServer::requestLogKeepsTheNewest_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<int>("kept");
    // The log is bounded in two ways. Small requests run into a maximum of 1000 entries, while
    // bodies of 1 MiB stop at 64, long before that count.
    QTest::newRow("1,100 small requests") << 1100 << 16 << 1000;
    QTest::newRow("80 bodies of 1 MiB") << 80 << 1024 * 1024 << 64;
}

void TestKVLoopbackServer::requestLogKeepsTheNewest()
{
    QFETCH(int, requests);
    QFETCH(int, bodySize);
    QFETCH(int, kept);
    QVERIFY(send(KVConnection::KVRequestMethodPost, 13, categoryList(0, QStringLiteral("Protokoll"))));
    // The client's own request is sent just to learn from the log which address function 13 has.
    // The log is cleared afterwards, so that this request does not count among the kept ones.
    const QUrl target = QUrl(m_server.baseUrl()).resolved(QUrl(lastLoggedRequest().value(QStringLiteral("target")).toString()));
    m_server.clearRequests();
    // Signed in but refused for their missing headers, and logged as they arrive.
    QNetworkAccessManager manager;
    int finished = 0;
    const auto post = [&](const QByteArray& sequence) {
        QNetworkRequest request(target);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Basic " + (Anna + QLatin1Char(':') + AnnaPassword).toLatin1().toBase64());
        request.setRawHeader("x-sequence", sequence);
        // The body is the sequence number filled up with dots, for example "7" and fifteen dots at
        // size 16. A logged body can thus be checked against the header of its own entry.
        QNetworkReply* reply = manager.post(request, sequence.leftJustified(bodySize, '.'));
        // finished also fires for refused requests, so the counter reaches the full number
        // although none of them succeeds.
        connect(reply, &QNetworkReply::finished, reply, [&finished, reply]() {
            ++finished;
            reply->deleteLater();
        });
    };
    for (int i = 0; i < requests - 1; ++i)
        post(QByteArray::number(i));
    // The final request waits until all others are done. Sent along with them it could overtake
    // some, and the newest entry would not be known.
    QTRY_COMPARE_WITH_TIMEOUT(finished, requests - 1, 60000);
    post("last");
    QTRY_COMPARE_WITH_TIMEOUT(finished, requests, 20000);

    const QJsonArray log = m_server.requests();
    QCOMPARE(log.size(), kept);
    QCOMPARE(log.last().toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-sequence")).toString(),
             QStringLiteral("last"));
    // With 1100 requests and 1000 kept, strict order would leave the numbers 100 to 1098 and
    // "last"; the check below allows down to 92. For the large bodies the figures are 16 and 8.
    // The set shows that no request was logged twice, since its size must equal the number kept.
    QSet<QString> sequences;
    for (const QJsonValue& entry : log) {
        const QJsonObject logged = entry.toObject();
        const QString sequence = logged.value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-sequence")).toString();
        QCOMPARE(QByteArray::fromBase64(logged.value(QStringLiteral("body")).toString().toLatin1()),
                 sequence.toLatin1().leftJustified(bodySize, '.'));
        // The connections run side by side, so the oldest kept one is not exactly known.
        QVERIFY2(sequence == QLatin1String("last") || sequence.toInt() >= requests - kept - 8, qPrintable(sequence));
        sequences.insert(sequence);
    }
    QCOMPARE(sequences.size(), kept);
    // The test's own next request is there.
    QVERIFY(send(KVConnection::KVRequestMethodGet, 4));
    QCOMPARE(lastLoggedRequest().value(QStringLiteral("headers")).toObject().value(QStringLiteral("requestfunctionidentifier")).toString(),
             QStringLiteral("4"));
}

KV_TEST_MAIN(TestKVLoopbackServer)
#include "tst_kvloopbackserver.moc"
