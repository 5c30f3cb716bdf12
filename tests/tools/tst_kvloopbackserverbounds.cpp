#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "KVDirectHttpClient.h"
#include "KVLoopbackConnection.h"
#include "KVLoopbackServer.h"
#include "KVLoopbackServerProcess.h"
#include "KVPeakMemory.h"
#include "KVTestMain.h"

namespace {
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("annas-secret");
const int FillerPiece = 64 * 1024;
const qint64 GiB = 1LL << 30;
// The quick server's time-outs.
const int QuickTimeoutMilliseconds = 1000;

// What a peer of the test's own got on one connection.
struct Exchange
{
    QByteArray reply;
    bool closed = false;
    qint64 sentBodyBytes = 0;
};

// Sends the head, then up to bodyBytes of filler as fast as the server takes
// them, none of it held beyond one piece, and reads the answer meanwhile. The
// body stops at the first byte of an answer; the exchange ends when the server
// closes or nothing moves for 20 s before an answer, quietMilliseconds after one.
Exchange exchange(quint16 port, const QByteArray& head, qint64 bodyBytes = 0, int quietMilliseconds = 1000)
{
    const int answerMilliseconds = 20000;
    Exchange result;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(20000))
        return result;
    const QByteArray filler(FillerPiece, 'x');
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto feed = [&] {
        quiet.start(result.reply.isEmpty() ? answerMilliseconds : quietMilliseconds);
        while (result.reply.isEmpty() && result.sentBodyBytes < bodyBytes && socket.bytesToWrite() < FillerPiece) {
            const qint64 piece = qMin<qint64>(FillerPiece, bodyBytes - result.sentBodyBytes);
            socket.write(filler.constData(), piece);
            result.sentBodyBytes += piece;
        }
    };
    QObject::connect(&socket, &QTcpSocket::bytesWritten, feed);
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        result.reply += socket.readAll();
        quiet.start(quietMilliseconds);
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    socket.write(head);
    feed();
    loop.exec();
    if (socket.isOpen())
        result.reply += socket.readAll();
    result.closed = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

QByteArray basicCredentials(const QString& email, const QString& password)
{
    return "Basic " + (email + QLatin1Char(':') + password).toLatin1().toBase64();
}

QByteArray portalSignIn(const QString& email, const QString& password)
{
    const QByteArray form = "email=" + QUrl::toPercentEncoding(email) + "&password=" + QUrl::toPercentEncoding(password);
    return "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: "
           + QByteArray::number(form.size()) + "\r\n\r\n" + form;
}

// The stored password column of the account, read and written with the sqlite3 tool.
QString sqlite(const QString& database, const QString& statement)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {database, statement});
    tool.waitForFinished(20000);
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QFile::Permissions permissionsOf(const QString& path)
{
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                            | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                            | QFile::WriteOther | QFile::ExeOther);
}

bool processEnded(qint64 processId);

// A server the row could not end otherwise.
struct KillAtEnd
{
    qint64 processId = 0;
    ~KillAtEnd()
    {
        if (processId > 0 && !processEnded(processId))
            ::kill(static_cast<pid_t>(processId), SIGKILL);
    }
};

bool processEnded(qint64 processId)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(processId));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}
}

// The loopback server program against peers of the test's own on 127.0.0.1:
// bounded heads, time-outs, refusals on the head, strict framing, bounded
// logs, owner-only data and passwords kept as digests.
class TestKVLoopbackServerBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dataIsForTheOwnerAlone();
    void passwordsAreStoredAsDigests();
    void plainPasswordsOfAnOlderStoreStillSignIn();
    void loggedCredentialsAreMasked_data();
    void loggedCredentialsAreMasked();
    void oversizedHeadsAreRefused_data();
    void oversizedHeadsAreRefused();
    void trickledHeadEndsAtTheHeadTimeout();
    void stillConnectionEndsAtTheIdleTimeout();
    void idleConnectionsDoNotStopTheServer();
    void refusedHeadsAreAnsweredBeforeTheirBodies_data();
    void refusedHeadsAreAnsweredBeforeTheirBodies();
    void wrongCredentialsGet401FromBothClients_data();
    void wrongCredentialsGet401FromBothClients();
    void bodyBytesAreBoundedAcrossConnections();
    void transferCodingsAreTakenStrictly_data();
    void transferCodingsAreTakenStrictly();
    void headEndedByBareLineFeedsIsAnswered();
    void portalRequestLogKeepsTheNewest();
    void serverEndsWithItsParent();

private:
    // A server with time-outs of a second, started once.
    bool startQuickServer();
    QJsonArray log(KVLoopbackServerProcess& server, const QString& path);

    KVLoopbackServerProcess m_server;
    KVLoopbackServerProcess m_quickServer;
    qint64 m_annaId = 0;
};

void TestKVLoopbackServerBounds::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    m_annaId = m_server.createAccount(Anna, AnnaPassword, QStringLiteral("registration-anna"));
    QVERIFY(m_annaId > 0);
}

bool TestKVLoopbackServerBounds::startQuickServer()
{
    if (m_quickServer.port() > 0)
        return true;
    const QString timeout = QString::number(QuickTimeoutMilliseconds);
    return m_quickServer.start({QStringLiteral("--head-timeout"), timeout, QStringLiteral("--idle-timeout"), timeout});
}

QJsonArray TestKVLoopbackServerBounds::log(KVLoopbackServerProcess& server, const QString& path)
{
    return QJsonDocument::fromJson(server.control("GET", path)).array();
}

void TestKVLoopbackServerBounds::dataIsForTheOwnerAlone()
{
    const mode_t previous = umask(022);
    KVLoopbackServerProcess server;
    // A folder as a lax umask leaves it.
    QFile::setPermissions(server.dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                   | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const bool started = server.start();
    umask(previous);
    QVERIFY2(started, qPrintable(server.errorText()));
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    const QFile::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    QCOMPARE(permissionsOf(server.dataFolder()), folder);
    QCOMPARE(permissionsOf(server.dataFolder() + QStringLiteral("/media")), folder);
    for (const char* name : {"server.sqlite", "server.sqlite-wal", "server.log"})
        QCOMPARE(permissionsOf(server.dataFolder() + QLatin1Char('/') + QLatin1String(name)), file);
}

void TestKVLoopbackServerBounds::passwordsAreStoredAsDigests()
{
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    server.stop();
    const QString stored = sqlite(server.dataFolder() + QStringLiteral("/server.sqlite"),
                                  QStringLiteral("SELECT password FROM accounts"));
    QVERIFY2(stored.startsWith(QStringLiteral("pbkdf2-sha256$")), qPrintable(stored));
    QVERIFY(!stored.contains(AnnaPassword));
    QVERIFY(server.restart());
    QVERIFY(exchange(server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
    QVERIFY(exchange(server.port(), portalSignIn(Anna, QStringLiteral("wrong"))).reply.startsWith("HTTP/1.1 401 "));
}

// A store from before kept passwords as typed: its accounts still sign in, and the passwords become digests.
void TestKVLoopbackServerBounds::plainPasswordsOfAnOlderStoreStillSignIn()
{
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(), qPrintable(server.errorText()));
    QVERIFY(server.createAccount(Anna, AnnaPassword, QString()) > 0);
    server.stop();
    const QString database = server.dataFolder() + QStringLiteral("/server.sqlite");
    sqlite(database, QStringLiteral("UPDATE accounts SET password = 'typed-long-ago'"));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT password FROM accounts")), QStringLiteral("typed-long-ago"));
    QVERIFY(server.restart());
    QVERIFY(exchange(server.port(), portalSignIn(Anna, QStringLiteral("typed-long-ago"))).reply.startsWith("HTTP/1.1 302 "));
    server.stop();
    QVERIFY(sqlite(database, QStringLiteral("SELECT password FROM accounts")).startsWith(QStringLiteral("pbkdf2-sha256$")));
}

void TestKVLoopbackServerBounds::loggedCredentialsAreMasked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("authorization");
    QTest::addColumn<QString>("cookie");
    const QString sent = QString::fromLatin1(basicCredentials(Anna, AnnaPassword));
    QTest::newRow("as tools/run starts it") << QStringList() << "Basic ***" << "KVSSO=***; theme=***";
    QTest::newRow("told to keep them") << QStringList{"--log-credentials"} << sent << "KVSSO=0123abcd; theme=dark";
}

void TestKVLoopbackServerBounds::loggedCredentialsAreMasked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, authorization);
    QFETCH(QString, cookie);
    KVLoopbackServerProcess server;
    QVERIFY2(server.start(arguments), qPrintable(server.errorText()));
    const QByteArray credentials = "Authorization: " + basicCredentials(Anna, AnnaPassword)
                                   + "\r\nCookie: KVSSO=0123abcd; theme=dark\r\n\r\n";
    QVERIFY(exchange(server.port(), "GET /User/UserID?username=x HTTP/1.1\r\n" + credentials).reply.startsWith("HTTP/1.1 "));
    QVERIFY(exchange(server.port(), "GET /portal/home HTTP/1.1\r\n" + credentials).reply.startsWith("HTTP/1.1 "));
    for (const QString& path : {QStringLiteral("/control/requests"), QStringLiteral("/control/portal-requests")}) {
        const QJsonArray entries = log(server, path);
        QCOMPARE(entries.size(), 1);
        const QJsonObject headers = entries.first().toObject().value(QStringLiteral("headers")).toObject();
        QCOMPARE(headers.value(QStringLiteral("authorization")).toString(), authorization);
        QCOMPARE(headers.value(QStringLiteral("cookie")).toString(), cookie);
    }
}

void TestKVLoopbackServerBounds::oversizedHeadsAreRefused_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("fillerBytes");
    const QByteArray chunked = "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    QByteArray manyLines = "GET /portal/ HTTP/1.1\r\n";
    QByteArray manyTrailers = chunked + "5\r\nhello\r\n0\r\n";
    for (int i = 0; i <= KVLoopbackConnection::MaxHeadLines; ++i) {
        manyLines += "X-Line-" + QByteArray::number(i) + ": x\r\n";
        manyTrailers += "X-Trailer-" + QByteArray::number(i) + ": x\r\n";
    }
    QTest::newRow("one header line past 64 KB")
        << "GET /portal/ HTTP/1.1\r\nX-Long: " + QByteArray(KVLoopbackConnection::MaxHeadBytes, 'y') + "\r\n\r\n"
        << qint64(0);
    QTest::newRow("201 header lines") << manyLines + "\r\n" << qint64(0);
    QTest::newRow("a head of 1 GiB that never ends, sent fast") << QByteArray("GET /portal/ HTTP/1.1\r\nX-Endless: ")
                                                                << GiB;
    QTest::newRow("a chunk size line past 64 KB, sent fast") << chunked + "5;extension=" << GiB;
    QTest::newRow("201 trailer lines") << manyTrailers + "\r\n" << qint64(0);
}

void TestKVLoopbackServerBounds::oversizedHeadsAreRefused()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, fillerBytes);
    const Exchange result = exchange(m_server.port(), head, fillerBytes);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 431 "), result.reply.left(200).constData());
    QVERIFY(result.closed);
    QVERIFY(result.sentBodyBytes < fillerBytes || fillerBytes == 0);
    // The program is served meanwhile and after.
    QVERIFY(exchange(m_server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
}

// A byte every 100 ms: progress does not restart the head's time-out.
void TestKVLoopbackServerBounds::trickledHeadEndsAtTheHeadTimeout()
{
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    const QByteArray head = "GET /portal/ HTTP/1.1\r\nX-Slow: " + QByteArray(400, 'z') + "\r\n\r\n";
    int sent = 0;
    QByteArray reply;
    while (sent < head.size() && socket.state() == QAbstractSocket::ConnectedState && reply.isEmpty()) {
        socket.write(head.mid(sent++, 1));
        socket.waitForReadyRead(100);
        reply += socket.readAll();
    }
    socket.waitForDisconnected(20000);
    reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 408 "), reply.constData());
    QVERIFY(sent < head.size());
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
}

void TestKVLoopbackServerBounds::stillConnectionEndsAtTheIdleTimeout()
{
    QVERIFY2(startQuickServer(), qPrintable(m_quickServer.errorText()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_quickServer.port());
    QVERIFY(socket.waitForConnected(20000));
    socket.write("GET /portal/ HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY(socket.waitForReadyRead(20000));
    QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 "));
    // Ten time-outs: the server ends the kept connection within them.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState
            || socket.waitForDisconnected(10 * QuickTimeoutMilliseconds));
}

// Under a small open-file limit, more idle connections than it allows: the
// server accepts no more than it can hold, ends them at the head time-out
// and then serves the program.
void TestKVLoopbackServerBounds::idleConnectionsDoNotStopTheServer()
{
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t own = limit.rlim_cur;
    limit.rlim_cur = 64;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    KVLoopbackServerProcess server;
    const bool started = server.start({QStringLiteral("--head-timeout"), QString::number(QuickTimeoutMilliseconds)});
    limit.rlim_cur = own;
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
    QVERIFY2(started, qPrintable(server.errorText()));

    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 80; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server.port());
    }
    const Exchange result = exchange(server.port(), "GET /updates/feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QVERIFY2(result.reply.startsWith("HTTP/1.1 200 "), result.reply.constData());
}

void TestKVLoopbackServerBounds::refusedHeadsAreAnsweredBeforeTheirBodies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("status");
    const QByteArray gibibyte = "Content-Length: " + QByteArray::number(GiB) + "\r\n";
    const QByteArray mediaRoute = "PUT /User/" + QByteArray::number(1) + "/Media/1/data HTTP/1.1\r\n";
    QTest::newRow("media upload without credentials") << mediaRoute + gibibyte + "\r\n" << QByteArray("401");
    QTest::newRow("media upload with a wrong password")
        << mediaRoute + "Authorization: " + basicCredentials(Anna, QStringLiteral("wrong")) + "\r\n" + gibibyte + "\r\n"
        << QByteArray("401");
    QTest::newRow("chunked media upload without credentials")
        << mediaRoute + "Transfer-Encoding: chunked\r\n\r\n40000000\r\n" << QByteArray("401");
    QTest::newRow("unknown route") << "PUT /nowhere HTTP/1.1\r\n" + gibibyte + "\r\n" << QByteArray("404");
    QTest::newRow("control call with a wrong token")
        << "PUT /control/media/1 HTTP/1.1\r\nX-Control-Token: wrong\r\n" + gibibyte + "\r\n" << QByteArray("403");
}

// Three such bodies one after the other: each is answered at its head, and the
// server keeps none of them.
void TestKVLoopbackServerBounds::refusedHeadsAreAnsweredBeforeTheirBodies()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, status);
    KVPeakMemory serverMemory(m_server.processId());
    serverMemory.start();
    for (int i = 0; i < 3; ++i) {
        const Exchange result = exchange(m_server.port(), head, GiB);
        QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
        QVERIFY(result.sentBodyBytes < GiB);
    }
    QVERIFY2(serverMemory.growth() < 128 * 1024 * 1024, QByteArray::number(serverMemory.growth()).constData());
    QVERIFY(exchange(m_server.port(), portalSignIn(Anna, AnnaPassword)).reply.startsWith("HTTP/1.1 302 "));
}

void TestKVLoopbackServerBounds::wrongCredentialsGet401FromBothClients_data()
{
    QTest::addColumn<bool>("direct");
    QTest::newRow("direct client") << true;
    QTest::newRow("access manager") << false;
}

// 256 MiB from a sparse file: both clients send it whole and read the answer.
void TestKVLoopbackServerBounds::wrongCredentialsGet401FromBothClients()
{
    QFETCH(bool, direct);
    QTemporaryFile body;
    QVERIFY(body.open());
    QVERIFY(body.resize(256 * 1024 * 1024));
    QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("User/%1/Media/1/data").arg(m_annaId)));
    request.setRawHeader("Authorization", basicCredentials(Anna, QStringLiteral("wrong")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    KVPeakMemory serverMemory(m_server.processId());
    serverMemory.start();
    QNetworkAccessManager manager;
    KVDirectHttpClient client(&manager);
    QNetworkReply* reply = direct ? client.send("PUT", request, &body) : manager.put(request, &body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    QVERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    QVERIFY2(reply->error() == QNetworkReply::AuthenticationRequiredError, qPrintable(reply->errorString()));
    delete reply;
    QVERIFY2(serverMemory.growth() < 128 * 1024 * 1024, QByteArray::number(serverMemory.growth()).constData());
}

// What the connections hold together is bounded: past it a body gets a 503.
void TestKVLoopbackServerBounds::bodyBytesAreBoundedAcrossConnections()
{
    KVLoopbackServer server;
    KVLoopbackServer::Limits limits;
    limits.maxBufferedBodyBytes = 1024 * 1024;
    server.setLimits(limits);
    server.route("POST", "/upload", KVLoopbackReply::status(200));
    QVERIFY(server.start());
    const QByteArray head = "POST /upload HTTP/1.1\r\nContent-Length: " + QByteArray::number(600 * 1024) + "\r\n\r\n";
    // As if another connection held 600 KiB of its body.
    QVERIFY(server.reserveBodyBytes(600 * 1024));
    Exchange result = exchange(server.serverPort(), head, 600 * 1024);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 503 "), result.reply.constData());
    QVERIFY(result.closed);
    server.releaseBodyBytes(600 * 1024);
    result = exchange(server.serverPort(), head, 600 * 1024);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 200 "), result.reply.constData());
    QVERIFY(server.reserveBodyBytes(1024 * 1024));
}

void TestKVLoopbackServerBounds::transferCodingsAreTakenStrictly_data()
{
    QTest::addColumn<QByteArray>("framing");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<bool>("closed");
    const QByteArray chunks = "5\r\nhello\r\n0\r\n\r\n";
    QTest::newRow("gzip, then chunked") << QByteArray("Transfer-Encoding: gzip, chunked\r\n") << chunks
                                        << QByteArray("501") << true;
    QTest::newRow("gzip and chunked on two lines")
        << QByteArray("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n") << chunks << QByteArray("501")
        << true;
    QTest::newRow("chunked, then gzip") << QByteArray("Transfer-Encoding: chunked, gzip\r\n") << chunks
                                        << QByteArray("400") << true;
    QTest::newRow("identity alone") << QByteArray("Transfer-Encoding: identity\r\n") << chunks << QByteArray("400")
                                    << true;
    QTest::newRow("Chunked in capitals") << QByteArray("Transfer-Encoding: CHUNKED\r\n") << chunks << QByteArray("401")
                                         << false;
    QTest::newRow("two differing lengths") << QByteArray("Content-Length: 5\r\nContent-Length: 15\r\n")
                                           << QByteArray("hello") << QByteArray("400") << true;
    QTest::newRow("two equal lengths") << QByteArray("Content-Length: 5\r\nContent-Length: 5\r\n") << QByteArray("hello")
                                       << QByteArray("401") << false;
    QTest::newRow("a length beside chunked") << QByteArray("Content-Length: 50\r\nTransfer-Encoding: chunked\r\n")
                                             << chunks << QByteArray("401") << true;
}

// The route reads its body: a failed sign-in answers 401.
void TestKVLoopbackServerBounds::transferCodingsAreTakenStrictly()
{
    QFETCH(QByteArray, framing);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, status);
    QFETCH(bool, closed);
    const Exchange result =
        exchange(m_server.port(), "POST /portal/login HTTP/1.1\r\nHost: 127.0.0.1\r\n" + framing + "\r\n" + body);
    QVERIFY2(result.reply.startsWith("HTTP/1.1 " + status + ' '), result.reply.left(200).constData());
    // One answer: no part of the body was taken for a request of its own.
    QCOMPARE(result.reply.count("HTTP/1.1 "), 1);
    QCOMPARE(result.closed, closed);
}

void TestKVLoopbackServerBounds::headEndedByBareLineFeedsIsAnswered()
{
    const Exchange bare = exchange(m_server.port(), "GET /portal/?first HTTP/1.1\nHost: 127.0.0.1\n\n");
    QVERIFY2(bare.reply.startsWith("HTTP/1.1 200 "), bare.reply.constData());
    QVERIFY(!bare.closed);
}

void TestKVLoopbackServerBounds::portalRequestLogKeepsTheNewest()
{
    QVERIFY(exchange(m_server.port(), "GET /portal/?first HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").reply.startsWith("HTTP/1.1 200 "));
    QNetworkAccessManager manager;
    int finished = 0;
    const int requests = 1100;
    for (int i = 0; i < requests; ++i) {
        QNetworkRequest request(QUrl(m_server.baseUrl() + QStringLiteral("portal/?sequence=%1").arg(i)));
        request.setRawHeader("X-Padding", QByteArray(1024, 'p'));
        QNetworkReply* reply = manager.get(request);
        connect(reply, &QNetworkReply::finished, reply, [&finished, reply] {
            ++finished;
            reply->deleteLater();
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished, requests, 60000);
    const QJsonArray entries = log(m_server, QStringLiteral("/control/portal-requests"));
    QCOMPARE(entries.size(), 1000);
    QVERIFY(!entries.first().toObject().value(QStringLiteral("target")).toString().endsWith(QLatin1String("?first")));
    QCOMPARE(entries.last().toObject().value(QStringLiteral("headers")).toObject().value(QStringLiteral("x-padding")).toString().size(),
             1024);
}

// The parent is killed, which leaves it no time to stop the server.
void TestKVLoopbackServerBounds::serverEndsWithItsParent()
{
    QTemporaryDir data;
    QProcess parent;
    parent.start(QStringLiteral("bash"),
                 {QStringLiteral("-c"), QStringLiteral("\"$0\" --data \"$1\" --port 0 >/dev/null & echo $!; wait"),
                  KVLoopbackServerProcess::programPath(), data.path()});
    QVERIFY(parent.waitForReadyRead(20000));
    const qint64 serverId = parent.readLine().trimmed().toLongLong();
    QVERIFY(serverId > 0);
    const KillAtEnd guard{serverId};
    QTest::qWait(500);
    QVERIFY(!processEnded(serverId));
    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    parent.waitForFinished(20000);
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(serverId), 10000);
}

KV_TEST_MAIN(TestKVLoopbackServerBounds)
#include "tst_kvloopbackserverbounds.moc"
