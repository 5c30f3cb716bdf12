// kv-test: long-running (bodies sent at the least rate a peer may keep)
#include <functional>
#include <memory>

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QTimer>

#include <sys/socket.h>

#include "KVCoarseTimerPhase.h"
#include "KVDirectHttpClient.h"
#include "KVFloodingPeer.h"
#include "KVLoopbackServer.h"
#include "KVTestCertificateAuthority.h"
#include "KVTestMain.h"

namespace {
// The measure of nearly every time in these tests. From it come the trickle interval of 300 ms (a
// fifth), the delayed echo of 1,000 ms (two thirds) and the usual wait of 4,500 ms (three times).
// A change moves all of these together, but not the fixed pauses of 1,500 ms in the idle time
// tests.
const int TimeoutMilliseconds = 1500;
// Ten bytes, and many rows rely on it: they write "Content-Length: 10" by hand, or split the body
// into a chunk of 4 and one of 6 bytes.
const QByteArray Body = "0123456789";
const int HeadLimitOfAnyServer = 64 * 1024;

// Each extra header must bring its own CR LF, because the empty line that ends the head follows
// directly. The length is counted from the body, so the reply is whole by its own account.
QByteArray okReply(const QByteArray& body, const QByteArray& extraHeaders = QByteArray())
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extraHeaders + "\r\n"
           + body;
}

// A server of the test's own on 127.0.0.1. It reads each request of a
// connection (head, and a body by its Content-Length) and hands it to the
// row's answer, which writes what it likes; a server that answers on the
// head hands on the head alone and swallows whatever follows.
class HostileServer : public QTcpServer
{
public:
    using Answer = std::function<void(QTcpSocket* socket, const QByteArray& head, int indexOnConnection)>;

    // Listens at once on a port that the system picks, so serverPort() and url() can be used right
    // after construction. A failure to listen is not reported here; a test that may meet one, as
    // with IPv6, asks isListening().
    explicit HostileServer(Answer answer, bool answersOnHead = false,
                           const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
        : m_answer(std::move(answer))
        , m_answersOnHead(answersOnHead)
    {
        listen(address);
    }

    // The scheme follows the TLS key, so a test has to call speakTls before it asks for the URL.
    // The host goes in as it stands: an IPv6 literal needs its brackets from the caller.
    QUrl url(const QString& path = QStringLiteral("/"), const QString& host = QStringLiteral("127.0.0.1")) const
    {
        return QUrl(QStringLiteral("%1://%2:%3%4")
                        .arg(m_tlsKey.isNull() ? "http" : "https", host)
                        .arg(serverPort())
                        .arg(path));
    }

    // Connections from now on speak TLS with the authority's server certificate.
    void speakTls(const KVTestCertificateAuthority& authority)
    {
        // A key that is not null is the switch for the whole class: url() then says https, and
        // incomingConnection makes a QSslSocket.
        m_tlsCertificate = authority.serverCertificate();
        m_tlsKey = authority.serverKey();
    }

    // As a proxy that is the server too: TLS begins once a CONNECT is answered.
    void speakTlsInsideTunnel(const KVTestCertificateAuthority& authority)
    {
        // The key is set here too, so that each connection is a QSslSocket from its start. It
        // speaks plainly until the CONNECT is answered and can then turn to TLS on the same
        // socket.
        speakTls(authority);
        m_tlsInsideTunnel = true;
    }

    // The request of this index on a connection ends it with a reset once its head came, before its body.
    int abortAtHeadOfRequest = -1;
    // One entry for each request taken, without the empty line at its end and across all
    // connections. A CONNECT counts as well; a request ended by abortAtHeadOfRequest does not,
    // which the counts in the POST test rely on.
    QList<QByteArray> heads;
    int connections = 0;
    int openConnections = 0;
    // The peak of openConnections. The count goes down again as connections end, so the limit for
    // each host can only be checked on the peak.
    int mostOpenConnections = 0;
    qint64 bytesSwallowed = 0;

protected:
    // Makes the socket itself and does not hand it to the queue of pending connections, so the
    // tests work through the answer callback and not through nextPendingConnection(). The socket
    // is a child of the server and goes with it at the end of a test.
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket* socket = m_tlsKey.isNull() ? new QTcpSocket(this) : new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // The certificate and the key have to be set before the handshake starts. With a tunnel
        // the handshake waits for readRequests, which starts it after the answer to the CONNECT.
        if (auto* secure = qobject_cast<QSslSocket*>(socket)) {
            secure->setLocalCertificate(m_tlsCertificate);
            secure->setPrivateKey(m_tlsKey);
            if (!m_tlsInsideTunnel)
                secure->startServerEncryption();
        }
        ++connections;
        mostOpenConnections = qMax(mostOpenConnections, ++openConnections);
        // These three belong to one connection. The lambda below holds them through shared
        // pointers, so they live as long as its connection to the signal, and the index that an
        // answer gets starts at 0 on each new connection.
        auto buffer = std::make_shared<QByteArray>();
        auto requestsSeen = std::make_shared<int>(0);
        auto swallowing = std::make_shared<bool>(false);
        connect(socket, &QTcpSocket::readyRead, this, [=] {
            *buffer += socket->readAll();
            // Once a server has answered on the head, whatever follows on this connection is
            // dropped for good, a further request included. A client that reused such a connection
            // would get no answer.
            if (*swallowing) {
                bytesSwallowed += buffer->size();
                buffer->clear();
                return;
            }
            readRequests(socket, *buffer, *requestsSeen, *swallowing);
        });
        // deleteLater and not delete, because the signal can come while readRequests is still
        // running on this socket, for instance when the answer calls abort().
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --openConnections;
            socket->deleteLater();
        });
    }

private:
    // Takes as many whole requests from the buffer as it holds and leaves a partial one for the
    // next readyRead, which then reads its head again from the start. The references lead back to
    // the state of the connection, so the index and the swallowing outlast the call.
    void readRequests(QTcpSocket* socket, QByteArray& buffer, int& requestsSeen, bool& swallowing)
    {
        for (;;) {
            const int headEnd = buffer.indexOf("\r\n\r\n");
            if (headEnd < 0)
                return;
            const QByteArray head = buffer.left(headEnd);
            const int field = head.toLower().indexOf("content-length: ");
            // The field's name with its colon and space is 16 characters long, so the number
            // starts at field + 16. Lower case does not change the length of the head, so the
            // position found in the lowered copy fits the head itself. A request without the field
            // counts as one without a body.
            const qint64 length = field < 0 ? 0 : head.mid(field + 16).split('\r').first().toLongLong();
            // Comes before the wait for the body and before heads.append: the client gets its
            // reset while the body is still on its way, and the request leaves no trace in heads.
            if (requestsSeen == abortAtHeadOfRequest) {
                socket->abort();
                return;
            }
            if (m_answersOnHead) {
                swallowing = true;
                bytesSwallowed += buffer.size() - headEnd - 4;
                buffer.clear();
            } else if (buffer.size() < headEnd + 4 + length) {
                return;
            } else {
                // The head, the 4 bytes of the empty line and the body go together. With a head of
                // 100 bytes and a length of 10, the branch above waits until 114 bytes are there;
                // anything beyond them is the start of the next request.
                buffer.remove(0, headEnd + 4 + static_cast<int>(length));
            }
            heads.append(head);
            // The answer to the CONNECT is written in the clear before TLS starts on the same
            // socket. The loop then goes on without counting it, so the first request inside the
            // tunnel has index 0.
            if (m_tlsInsideTunnel && head.startsWith("CONNECT ")) {
                socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                static_cast<QSslSocket*>(socket)->startServerEncryption();
                continue;
            }
            m_answer(socket, head, requestsSeen++);
            // The answer may have closed or reset the connection; requests still in the buffer
            // must not be answered after that.
            if (swallowing || socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    Answer m_answer;
    bool m_answersOnHead;
    QSslCertificate m_tlsCertificate;
    QSslKey m_tlsKey;
    bool m_tlsInsideTunnel = false;
};

// Once all is written: with the TLS close (close_notify), or with a bare end
// of the TCP connection, as a cut would look.
void closeWhenWritten(QSslSocket* socket, bool tlsClose)
{
    // Asks every 10 ms until both counts are zero: the plain bytes not yet encrypted and the
    // encrypted ones not yet handed to the system. An earlier shutdown could cut the reply itself,
    // and the test would no longer be about the way of closing. The shutdown goes to the
    // descriptor past Qt, so no close_notify is sent.
    auto* poll = new QTimer(socket);
    QObject::connect(poll, &QTimer::timeout, socket, [socket, poll, tlsClose] {
        if (socket->bytesToWrite() > 0 || socket->encryptedBytesToWrite() > 0)
            return;
        poll->stop();
        if (tlsClose)
            socket->disconnectFromHost();
        else
            ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_RDWR);
    });
    poll->start(10);
}

// Gives the same bytes to each request, whatever its index or path. disconnectFromHost sends what
// is still waiting to be written before it closes, so the bytes arrive whole.
HostileServer::Answer writing(const QByteArray& bytes, bool thenClose = false)
{
    return [bytes, thenClose](QTcpSocket* socket, const QByteArray&, int) {
        socket->write(bytes);
        if (thenClose)
            socket->disconnectFromHost();
    };
}

// The path of the request, as the body of a reply some time later.
HostileServer::Answer echoingPathAfter(int milliseconds)
{
    // The second word of the request line is the path: "POST /3 HTTP/1.1" gives "/3". The timer
    // has the socket as its context, so a connection that is gone by then is not written to.
    return [milliseconds](QTcpSocket* socket, const QByteArray& head, int) {
        const QByteArray path = head.split(' ').value(1);
        QTimer::singleShot(milliseconds, socket, [socket, path] { socket->write(okReply(path)); });
    };
}

// The head at once, then the body in pieces, one each interval, as an honest
// slow line brings it; chunked, each piece is a chunk and the last chunk follows.
HostileServer::Answer pacing(const QByteArray& head, const QByteArray& piece, int pieces, int interval)
{
    const bool chunked = head.contains("chunked");
    // The chunk's size is written in hexadecimal: a piece of 512 bytes goes out as "200", CR LF,
    // the piece, CR LF. For a body with a length the piece goes out bare.
    const QByteArray framed = chunked ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n" : piece;
    return [=](QTcpSocket* socket, const QByteArray&, int) {
        socket->write(head);
        auto* ticker = new QTimer(socket);
        auto written = std::make_shared<int>(0);
        QObject::connect(ticker, &QTimer::timeout, socket, [=] {
            socket->write(framed);
            // The first piece comes after one interval and not with the head, so the body takes
            // pieces times interval in all. The last chunk follows the last piece at once.
            if (++*written < pieces)
                return;
            ticker->stop();
            if (chunked)
                socket->write("0\r\n\r\n");
        });
        ticker->start(interval);
    };
}

// An upload body made as it is read, so that a large one is never held.
class GeneratedBody : public QIODevice
{
public:
    // Opens itself, so it can be handed to the client as it is. A QIODevice counts as
    // random-access unless it says otherwise, so size() can tell the whole length before a byte is
    // read.
    explicit GeneratedBody(qint64 size)
        : m_size(size)
    {
        open(QIODevice::ReadOnly);
    }

    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Never gives more than what is left of the size, and -1 at the end, which tells QIODevice
        // that no more will come. The lower bound of 0 keeps a negative count from becoming a huge
        // size_t.
        const qint64 count = qMin(maxSize, m_size - pos());
        memset(data, 'g', static_cast<size_t>(qMax<qint64>(0, count)));
        return count <= 0 ? -1 : count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
};

// What is left of a reply after wait() has given it up for deletion. An error of -1 means that it
// did not finish in time, which differs from NoError, 0; a status of 0 means that no status was
// taken from a head.
struct Outcome
{
    int error = -1;
    int status = 0;
    QByteArray body;
    int finishedCount = 0;
    QString errorText;
};
}

// In most tests the server lives in the same thread as the client, so both move only while the
// event loop runs: in wait(), in a QTRY macro or in a signal spy. Code between these calls sees a
// standstill, and a test can set up a reply after send() without missing its signals. A flooding
// peer in its own thread stands in where the server must write on its own.
class TestKVDirectHttpClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void replyIsTakenAsTheProtocolSays_data();
    void replyIsTakenAsTheProtocolSays();
    void foldedHeaderLinesAreJoined_data();
    void foldedHeaderLinesAreJoined();
    void requestOnANewConnectionIsSentOnce_data();
    void requestOnANewConnectionIsSentOnce();
    void staleKeptConnectionGetsTheRequestAgain_data();
    void staleKeptConnectionGetsTheRequestAgain();
    void postOnAKeptConnectionGoesAgainOnlyUnwritten_data();
    void postOnAKeptConnectionGoesAgainOnlyUnwritten();
    void keptConnectionIsTakenOnlyWithinItsIdleTime_data();
    void keptConnectionIsTakenOnlyWithinItsIdleTime();
    void keptConnectionPastItsIdleTimeIsNotTakenAfterABusyThread_data();
    void keptConnectionPastItsIdleTimeIsNotTakenAfterABusyThread();
    void connectionWithHalfABodyIsNotKept();
    void replyAfterABodylessStatusIsNotKept_data();
    void replyAfterABodylessStatusIsNotKept();
    void headIsBounded_data();
    void headIsBounded();
    void largeReplyIsReadWholeInPieces();
    void readBufferHoldsTheNetworkBack();
    void connectionsPerHostAreLimited();
    void waitingRequestHasItsTimeOutAgainOnItsConnection();
    void waitingRequestTimesOutInTheQueue();
    void unsafeHeaderIsNotSent_data();
    void unsafeHeaderIsNotSent();
    void slowOrSilentServers_data();
    void slowOrSilentServers();
    void bodyBelowTheLeastRateTimesOut_data();
    void bodyBelowTheLeastRateTimesOut();
    void slowHonestBodyCompletes_data();
    void slowHonestBodyCompletes();
    void leastRateIsJudgedByTheTimeThatPassed_data();
    void leastRateIsJudgedByTheTimeThatPassed();
    void bodyDeadlineIsTheSameAtEverySetting_data();
    void bodyDeadlineIsTheSameAtEverySetting();
    void uploadTheServerStopsReadingEnds_data();
    void uploadTheServerStopsReadingEnds();
    void cookiesAreKept();
    void hostHeaderNamesTheServer_data();
    void hostHeaderNamesTheServer();
    void tlsNeedsATrustedCertificateForItsHost_data();
    void tlsNeedsATrustedCertificateForItsHost();
    void tlsReplyUntilCloseNeedsTheTlsClose_data();
    void tlsReplyUntilCloseNeedsTheTlsClose();
    void proxyCarriesTheRequestWithinTheBounds_data();
    void proxyCarriesTheRequestWithinTheBounds();

private:
    static QNetworkRequest requestTo(const QUrl& url);
    QNetworkReply* post(const QUrl& url, const QByteArray& body = Body,
                        const QList<QPair<QByteArray, QByteArray>>& headers = {});
    // The default of 4,500 ms leaves room for a time-out of 1,500 ms to show as the client's own
    // error and not as an unfinished reply.
    Outcome wait(QNetworkReply* reply, int milliseconds = 3 * TimeoutMilliseconds);
    Outcome exchange(const QUrl& url, const QByteArray& body = Body);
    // Direct, over TLS, through a proxy or through a proxy's tunnel; the proxy is the server too.
    static QUrl aimAt(const QString& way, HostileServer& server, const KVTestCertificateAuthority& authority);

    // The client is built on the pointer to this manager, so the manager must outlive it. The
    // order of the two members and the order in cleanup() both see to that.
    std::unique_ptr<QNetworkAccessManager> m_pManager;
    std::unique_ptr<KVDirectHttpClient> m_pClient;
};

// Runs before each data row, so no row finds a kept connection, a cookie or a body rate that
// another row left behind.
void TestKVDirectHttpClient::init()
{
    m_pManager = std::make_unique<QNetworkAccessManager>();
    m_pClient = std::make_unique<KVDirectHttpClient>(m_pManager.get());
}

void TestKVDirectHttpClient::cleanup()
{
    m_pClient.reset();
    m_pManager.reset();
}

QNetworkRequest TestKVDirectHttpClient::requestTo(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMilliseconds);
    // Copies the default configuration as it is at this moment. A later change of the default does
    // not reach the request, so the tests call trust() on their authority before they build one.
    request.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    return request;
}

QNetworkReply* TestKVDirectHttpClient::post(const QUrl& url, const QByteArray& body,
                                            const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QNetworkRequest request = requestTo(url);
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);
    return m_pClient->send("POST", request, body);
}

Outcome TestKVDirectHttpClient::wait(QNetworkReply* reply, int milliseconds)
{
    Outcome outcome;
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply may have finished before this call, as when several are waited for one after another
    // or a request is refused at once. The spy would then wait for a signal that has already gone
    // by.
    if (!reply->isFinished())
        finished.wait(milliseconds);
    // A second finished would come right after the first.
    QTest::qWait(50);
    // The spy counts from its own start. If it saw nothing and the reply is finished all the same,
    // the signal came before it and counts as one; a second signal within the 50 ms makes the
    // count 2 and fails the test.
    outcome.finishedCount = finished.count() + (finished.isEmpty() && reply->isFinished() ? 1 : 0);
    outcome.error = reply->isFinished() ? reply->error() : -1;
    outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Takes only what nobody has read yet. A test that reads on readyRead must append this rest to
    // its own bytes. The reply itself must not be used after wait(), as it is given up for
    // deletion here.
    outcome.body = reply->readAll();
    outcome.errorText = reply->errorString();
    reply->deleteLater();
    return outcome;
}

Outcome TestKVDirectHttpClient::exchange(const QUrl& url, const QByteArray& body)
{
    return wait(post(url, body));
}

QUrl TestKVDirectHttpClient::aimAt(const QString& way, HostileServer& server,
                                   const KVTestCertificateAuthority& authority)
{
    // The server has to speak TLS before url() is asked, or the scheme would be http. An unknown
    // way falls through to the plain proxy.
    if (way == QLatin1String("direct"))
        return server.url();
    if (way == QLatin1String("tls")) {
        server.speakTls(authority);
        return server.url();
    }
    const bool tunnel = way == QLatin1String("tunnel");
    if (tunnel)
        server.speakTlsInsideTunnel(authority);
    // The application proxy holds for the whole process, so each caller has to set it back to
    // NoProxy before its first check that may return. The host in the URL cannot be resolved, so a
    // request that went past the proxy would fail.
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server.serverPort()));
    return QUrl(QStringLiteral("%1://%2/path")
                    .arg(QLatin1String(tunnel ? "https" : "http"),
                         QLatin1String(KVTestCertificateAuthority::UnresolvableHostName)));
}

// Each reply is written whole after the request; a second request follows on
// the client, so that a connection left in a bad state shows.
void TestKVDirectHttpClient::replyIsTakenAsTheProtocolSays_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("thenClose");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const int none = QNetworkReply::NoError;
    const int protocol = QNetworkReply::ProtocolFailure;
    const QByteArray chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    QTest::newRow("plain") << okReply(Body) << false << none << 200 << Body;
    QTest::newRow("two equal Content-Length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 10\r\n\r\n") + Body << false << none
        << 200 << Body;
    QTest::newRow("equal Content-Length in one header")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10, 10\r\n\r\n") + Body << false << none << 200 << Body;
    // Two lengths that disagree leave no way to tell where the body ends. The status has been read
    // by then and stays 200, but not a byte of the body is handed on; the rows with a negative or
    // signed length expect the same.
    QTest::newRow("differing Content-Length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 12\r\n\r\n") + Body << false
        << protocol << 200 << QByteArray();
    QTest::newRow("negative Content-Length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") + Body
                                             << false << protocol << 200 << QByteArray();
    QTest::newRow("Content-Length with a sign")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: +10\r\n\r\n") + Body << false << protocol << 200
        << QByteArray();
    QTest::newRow("bare line feeds in the head")
        << QByteArray("HTTP/1.1 200 OK\nContent-Length: 10\nX-Other: yes\n\n") + Body << false << none << 200 << Body;
    // The lines end in a bare line feed throughout, an extension follows the second size, and a
    // trailer follows the last chunk. None of it may reach the body, which is 4 and 6 bytes.
    QTest::newRow("bare line feeds in chunks and trailer")
        << QByteArray("HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n4\n0123\n6;ext=1\n456789\n0\nX-Trailer: t\n\n")
        << false << none << 200 << Body;
    // In the rows with a bad status line the status stays 0: the head is refused before a code is
    // taken from it.
    QTest::newRow("status -1") << QByteArray("HTTP/1.1 -1 Odd\r\nContent-Length: 0\r\n\r\n") << false << protocol << 0
                               << QByteArray();
    QTest::newRow("status 099") << QByteArray("HTTP/1.1 099 Odd\r\nContent-Length: 0\r\n\r\n") << false << protocol
                                << 0 << QByteArray();
    QTest::newRow("status of two digits") << QByteArray("HTTP/1.1 99 Odd\r\nContent-Length: 0\r\n\r\n") << false
                                          << protocol << 0 << QByteArray();
    QTest::newRow("garbage status line") << QByteArray("SMTP ready\r\n\r\n") << false << protocol << 0 << QByteArray();
    // Two interim answers come before the real one in a single write. Taking either as the answer
    // would give a status of 100 or 103 and an empty body.
    QTest::newRow("interim hints, then the answer")
        << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n") + okReply(Body)
        << false << none << 200 << Body;
    QTest::newRow("folded header at the head's start")
        << QByteArray("HTTP/1.1 200 OK\r\n folded: x\r\nContent-Length: 10\r\n\r\n") + Body << false << protocol << 0
        << QByteArray();
    QTest::newRow("chunked with extensions and trailers")
        << chunkedHead + "4;name=value\r\n0123\r\n6\r\n456789\r\n0\r\nX-Trailer: t\r\nX-More: m\r\n\r\n" << false
        << none << 200 << Body;
    // The first chunk is whole and the second brings 2 of its 6 bytes, so "012345" stays readable.
    // The error has to tell that more was due, since the close alone looks like a regular end.
    QTest::newRow("chunked, cut") << chunkedHead + "4\r\n0123\r\n6\r\n45" << true
                                  << int(QNetworkReply::RemoteHostClosedError) << 200 << QByteArray("012345");
    QTest::newRow("negative chunk size") << chunkedHead + "-4\r\n0123\r\n0\r\n\r\n" << false << protocol << 200
                                         << QByteArray();
    // The digit 1 with 16 zeros is 2 to the power of 64 in hexadecimal, one more than 64 bits can
    // hold. A parser that wraps round would read a size of 0, the end of the body.
    QTest::newRow("overflowing chunk size") << chunkedHead + "10000000000000000\r\n0123\r\n0\r\n\r\n" << false
                                            << protocol << 200 << QByteArray();
    // After the announced 2 bytes a line end is due, but "23" comes. "01" has been handed on by
    // then and stays; what follows is not guessed at.
    QTest::newRow("chunk longer than its size") << chunkedHead + "2\r\n0123\r\n0\r\n\r\n" << false << protocol << 200
                                                << QByteArray("01");
    QTest::newRow("body until the connection closes") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + Body << true << none
                                                      << 200 << Body;
    QTest::newRow("chunked in capitals")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\n\r\n4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n")
        << false << none << 200 << Body;
    // The bytes after the head are well-formed chunks in each of these rows, so a client that
    // merely looks for "chunked" in the value would accept several of them. Only "chunked" alone,
    // in any case of its letters, is taken; the others must fail without handing on any body.
    for (const QByteArray& coding : {QByteArray("chunked, gzip"), QByteArray("gzip, chunked"), QByteArray("xchunked"),
                                     QByteArray("chunked, chunked"), QByteArray("identity"), QByteArray("gzip")}) {
        QTest::newRow(QByteArray("transfer coding " + coding).constData())
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: " + coding + "\r\n\r\n4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n"
            << true << protocol << 200 << QByteArray();
    }
    QTest::newRow("chunked twice in two headers")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "4\r\n0123\r\n6\r\n456789\r\n0\r\n\r\n")
        << true << protocol << 200 << QByteArray();
    // The redirect is an ordinary reply for the client: no error, status 302, and the request
    // count of 1 shows that it asked nowhere else.
    QTest::newRow("redirect is not followed")
        << QByteArray("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n") << false << none
        << 302 << QByteArray();
    // The error follows from the status, yet the body stays readable for the caller.
    QTest::newRow("server error") << QByteArray("HTTP/1.1 500 Broken\r\nContent-Length: 4\r\n\r\noops") << false
                                  << int(QNetworkReply::InternalServerError) << 500 << QByteArray("oops");
}

void TestKVDirectHttpClient::replyIsTakenAsTheProtocolSays()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, thenClose);
    QFETCH(int, error);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The path decides and not the index, because the second request may come on the same
    // connection or on a new one, depending on how the first reply ended.
    HostileServer server([reply, thenClose](QTcpSocket* socket, const QByteArray& head, int) {
        socket->write(head.contains("/second") ? okReply("second") : reply);
        if (thenClose && !head.contains("/second"))
            socket->disconnectFromHost();
    });
    const Outcome outcome = exchange(server.url());
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.body, body);
    QCOMPARE(outcome.finishedCount, 1);
    // Checked before the second exchange: a broken reply must not make the client send the POST
    // again.
    QCOMPARE(server.heads.size(), 1);

    const Outcome second = exchange(server.url(QStringLiteral("/second")));
    QCOMPARE(second.error, int(QNetworkReply::NoError));
    QCOMPARE(second.body, QByteArray("second"));
}

void TestKVDirectHttpClient::foldedHeaderLinesAreJoined_data()
{
    QTest::addColumn<QByteArray>("headers");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("absentName");
    // Each line break with the white space after it becomes one space, a tab as well. The second
    // row has a colon in its continuation: that line still belongs to X-A and must not make a
    // header X-B.
    QTest::newRow("continuations without a colon")
        << QByteArray("X-Long: one\r\n two\r\n\tthree\r\n") << QByteArray("X-Long") << QByteArray("one two three")
        << QByteArray();
    QTest::newRow("continuation with a colon") << QByteArray("X-A: one\r\n X-B: two\r\n") << QByteArray("X-A")
                                               << QByteArray("one X-B: two") << QByteArray("X-B");
}

void TestKVDirectHttpClient::foldedHeaderLinesAreJoined()
{
    QFETCH(QByteArray, headers);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, absentName);

    HostileServer server(writing(okReply(Body, headers)));
    // Keeps the reply in hand instead of calling wait(), whose Outcome carries no headers, and so
    // deletes it itself at the end.
    QNetworkReply* reply = post(server.url());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(3 * TimeoutMilliseconds));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->rawHeader(name), value);
    if (!absentName.isEmpty())
        QVERIFY(!reply->hasRawHeader(absentName));
    QCOMPARE(reply->readAll(), Body);
    reply->deleteLater();
}

void TestKVDirectHttpClient::requestOnANewConnectionIsSentOnce_data()
{
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("answersOnHead");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("status");

    // 8 MiB, so that the server's answer can come while much of the body is still unwritten. The
    // status of that answer must reach the caller, not a write error from the connection that then
    // closes.
    const int large = 8 * 1024 * 1024;
    QTest::newRow("read whole, closed without an answer")
        << 1024 << QByteArray() << false << int(QNetworkReply::RemoteHostClosedError) << 0;
    QTest::newRow("413 before the body") << large
                                         << QByteArray("HTTP/1.1 413 Too Large\r\nConnection: close\r\n"
                                                       "Content-Length: 0\r\n\r\n")
                                         << true << int(QNetworkReply::UnknownContentError) << 413;
    QTest::newRow("401 before the body") << large
                                         << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n")
                                         << true << int(QNetworkReply::AuthenticationRequiredError) << 401;
    QTest::newRow("500 before the body") << large
                                         << QByteArray("HTTP/1.1 500 Broken\r\nContent-Length: 0\r\n\r\n") << true
                                         << int(QNetworkReply::InternalServerError) << 500;
}

// The server then closes gently after a pause, while the client may still be writing.
void TestKVDirectHttpClient::requestOnANewConnectionIsSentOnce()
{
    QFETCH(int, bodySize);
    QFETCH(QByteArray, answer);
    QFETCH(bool, answersOnHead);
    QFETCH(int, error);
    QFETCH(int, status);

    HostileServer server(
        [answer](QTcpSocket* socket, const QByteArray&, int) {
            socket->write(answer);
            // Without an answer the connection closes at once. With one it stays open for 300 ms
            // more, time for the client to read the status while the server goes on swallowing the
            // body.
            QTimer::singleShot(answer.isEmpty() ? 0 : 300, socket, [socket] { socket->disconnectFromHost(); });
        },
        answersOnHead);
    const Outcome outcome = exchange(server.url(), QByteArray(bodySize, 'b'));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.status, status);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(server.heads.size(), 1);
    // One head on one connection: neither a close without an answer nor an early refusal makes the
    // client try again when the connection was new.
    QCOMPARE(server.connections, 1);
}

void TestKVDirectHttpClient::staleKeptConnectionGetsTheRequestAgain_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("tls");
    for (const bool tls : {false, true}) {
        for (const QByteArray& verb : {QByteArray("GET"), QByteArray("PUT")})
            QTest::addRow("%s, %s", verb.constData(), tls ? "TLS" : "plain") << verb << tls;
    }
}

// The server closes the kept connection as the second request arrives, before
// any byte of an answer: a request that may go twice goes once more on a new
// connection.
void TestKVDirectHttpClient::staleKeptConnectionGetsTheRequestAgain()
{
    QFETCH(QByteArray, verb);
    QFETCH(bool, tls);

    // Index 1 is the second request on the same connection, the one that meets the reset. Sent
    // again on a new connection it has index 0 there and gets its answer.
    HostileServer server([](QTcpSocket* socket, const QByteArray& head, int indexOnConnection) {
        if (indexOnConnection == 1) {
            socket->abort();
            return;
        }
        socket->write(okReply(head.split(' ').value(1)));
    });
    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    if (tls)
        server.speakTls(authority);
    authority.trust();
    const QByteArray body = verb == "GET" ? QByteArray() : Body;
    const Outcome first = wait(m_pClient->send(verb, requestTo(server.url(QStringLiteral("/first"))), body));
    const Outcome second = wait(m_pClient->send(verb, requestTo(server.url(QStringLiteral("/second"))), body));
    authority.distrust();
    QCOMPARE(first.body, QByteArray("/first"));
    QCOMPARE(second.error, int(QNetworkReply::NoError));
    QCOMPARE(second.body, QByteArray("/second"));
    QCOMPARE(server.connections, 2);
    // Three heads for two requests: /first, then /second on the kept connection, then /second on
    // the new one. Two connections show that the first was really kept in between.
    QCOMPARE(server.heads.size(), 3);
}

void TestKVDirectHttpClient::postOnAKeptConnectionGoesAgainOnlyUnwritten_data()
{
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<int>("bodySize");
    QTest::addColumn<bool>("readWhole");
    QTest::addColumn<int>("error");

    const int closed = QNetworkReply::RemoteHostClosedError;
    // 32 MiB, far more than the body of the other rows, so that most of it is still unwritten when
    // the reset comes at the head. Only then is it certain that the server cannot have acted on
    // the whole request.
    const int large = 32 * 1024 * 1024;
    QTest::newRow("plain, read whole, reset") << false << true << Body.size() << true << closed;
    QTest::newRow("TLS, read whole, reset") << true << true << Body.size() << true << closed;
    QTest::newRow("plain, read whole, closed") << false << false << Body.size() << true << closed;
    QTest::newRow("TLS, read whole, closed") << true << false << Body.size() << true << closed;
    QTest::newRow("plain, reset at its head, its body unwritten")
        << false << true << large << false << int(QNetworkReply::NoError);
}

// A keep-alive server takes the second POST on a connection and ends the
// connection before any byte of its answer: the POST may have done its work
// there and is not sent again; its caller learns of the failure. One whose
// last byte could not be written yet goes again on a new connection.
void TestKVDirectHttpClient::postOnAKeptConnectionGoesAgainOnlyUnwritten()
{
    QFETCH(bool, tls);
    QFETCH(bool, reset);
    QFETCH(int, bodySize);
    QFETCH(bool, readWhole);
    QFETCH(int, error);

    // Only the first request of a connection is answered. In the last row the POST goes again on a
    // new connection, is the first there and gets its path back.
    HostileServer server([reset](QTcpSocket* socket, const QByteArray& head, int indexOnConnection) {
        if (indexOnConnection == 0) {
            socket->write(okReply(head.split(' ').value(1)));
            return;
        }
        if (reset)
            socket->abort();
        else
            socket->disconnectFromHost();
    });
    if (!readWhole)
        server.abortAtHeadOfRequest = 1;
    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    if (tls)
        server.speakTls(authority);
    authority.trust();
    const Outcome first = exchange(server.url(QStringLiteral("/first")));
    const Outcome second = wait(post(server.url(QStringLiteral("/second")), QByteArray(bodySize, 'b')),
                                10 * TimeoutMilliseconds);
    authority.distrust();
    QCOMPARE(first.body, QByteArray("/first"));
    QCOMPARE(second.error, error);
    QCOMPARE(second.finishedCount, 1);
    // The whole requests the server read: the first, and the second once.
    QCOMPARE(server.heads.size(), 2);
    QVERIFY(server.heads.last().startsWith("POST /second "));
    // heads holds 2 entries in either case, for different reasons: a request read whole is
    // recorded once and not repeated, while one reset at its head is not recorded and its
    // repetition is. The connections tell the two apart.
    QCOMPARE(server.connections, readWhole ? 1 : 2);
    if (error == QNetworkReply::NoError)
        QCOMPARE(second.body, QByteArray("/second"));
}

void TestKVDirectHttpClient::keptConnectionIsTakenOnlyWithinItsIdleTime_data()
{
    QTest::addColumn<QByteArray>("keepAlive");
    QTest::addColumn<bool>("keptAfterAWhile");
    // The client must give up the connection on its own here, since the server never closes it:
    // with a given time before that time ends, without one after its own default.
    QTest::newRow("the server gives 2 s") << QByteArray("Keep-Alive: timeout=2\r\n") << false;
    QTest::newRow("the server gives 1 s") << QByteArray("Keep-Alive: timeout=1, max=100\r\n") << false;
    QTest::newRow("the server gives no time") << QByteArray() << false;
    QTest::newRow("the server gives a minute") << QByteArray("Keep-Alive: max=100, timeout=60\r\n") << true;
}

// The server keeps its connections for ever, but says it keeps them for the
// time given: the client closes an idle one before, and the next request
// opens a new one.
void TestKVDirectHttpClient::keptConnectionIsTakenOnlyWithinItsIdleTime()
{
    QFETCH(QByteArray, keepAlive);
    QFETCH(bool, keptAfterAWhile);

    HostileServer server([keepAlive](QTcpSocket* socket, const QByteArray& head, int) {
        socket->write(okReply(head.split(' ').value(1), keepAlive));
    });
    QCOMPARE(exchange(server.url(QStringLiteral("/first"))).body, QByteArray("/first"));
    if (keptAfterAWhile) {
        // Longer than the short times of the other rows, so a client that ignored the minute and
        // used one of those would have closed by now.
        QTest::qWait(1500);
        QCOMPARE(server.openConnections, 1);
    } else {
        // Runs the event loop until the server has seen the close. The second request is sent
        // after that, so it meets no race with the close and has to open connection number 2.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections, 0, 3 * KVDirectHttpClient::DefaultKeptIdleMilliseconds);
    }
    const Outcome second = exchange(server.url(QStringLiteral("/second")));
    QCOMPARE(second.error, int(QNetworkReply::NoError));
    QCOMPARE(second.body, QByteArray("/second"));
    QCOMPARE(server.connections, keptAfterAWhile ? 1 : 2);
}

void TestKVDirectHttpClient::keptConnectionPastItsIdleTimeIsNotTakenAfterABusyThread_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("serverClosedIt");
    QTest::newRow("GET, the server still keeps it") << QByteArray("GET") << false;
    QTest::newRow("POST, the server closed it") << QByteArray("POST") << true;
}

// The server gives 2 s; the thread is held past the client's 1 s after the
// reply, so that no timer of the client runs meanwhile: the next request
// takes a new connection. A server whose time ended reads a request that
// comes late on the old one and closes it unanswered, as a POST must not go
// twice.
void TestKVDirectHttpClient::keptConnectionPastItsIdleTimeIsNotTakenAfterABusyThread()
{
    QFETCH(QByteArray, verb);
    QFETCH(bool, serverClosedIt);

    HostileServer server([serverClosedIt](QTcpSocket* socket, const QByteArray& head, int indexOnConnection) {
        if (serverClosedIt && indexOnConnection > 0)
            socket->disconnectFromHost();
        else
            socket->write(okReply(head.split(' ').value(1), "Keep-Alive: timeout=2\r\n"));
    });
    const QByteArray body = verb == "GET" ? QByteArray() : Body;
    const Outcome first = wait(m_pClient->send(verb, requestTo(server.url(QStringLiteral("/first"))), body));
    QCOMPARE(first.body, QByteArray("/first"));
    // Blocks the thread without its event loop, and with it the server, which lives here too. A
    // timer that should have closed the connection has not fired when send() is called, so send()
    // itself has to compare the time that passed.
    QThread::msleep(1500);
    const Outcome second = wait(m_pClient->send(verb, requestTo(server.url(QStringLiteral("/second"))), body));
    QVERIFY2(second.error == QNetworkReply::NoError, qPrintable(second.errorText));
    QCOMPARE(second.body, QByteArray("/second"));
    QCOMPARE(server.connections, 2);
    // Two heads on two connections: the second request went straight to a new connection and was
    // not first tried on the old one.
    QCOMPARE(server.heads.size(), 2);
}

// The server answers on the head and keeps the connection while an upload
// device is still being written: the rest of the body must not become the
// start of the next request.
void TestKVDirectHttpClient::connectionWithHalfABodyIsNotKept()
{
    // The server answers on the head and then swallows for good, so a request sent on the old
    // connection would be taken for more of the body and run into the time-out.
    HostileServer server(writing(okReply("early")), true);
    QBuffer device;
    device.setData(QByteArray(8 * 1024 * 1024, 'u'));
    device.open(QIODevice::ReadOnly);
    QNetworkRequest request(server.url());
    request.setTransferTimeout(TimeoutMilliseconds);
    // The device lives on this stack frame and is read while the event loop runs, so it must stay
    // in place until wait() returns.
    const Outcome upload = wait(m_pClient->send("PUT", request, &device));
    QCOMPARE(upload.error, int(QNetworkReply::NoError));
    QCOMPARE(upload.body, QByteArray("early"));

    const Outcome next = exchange(server.url());
    QCOMPARE(next.error, int(QNetworkReply::NoError));
    QCOMPARE(next.body, QByteArray("early"));
    QCOMPARE(server.connections, 2);
}

void TestKVDirectHttpClient::replyAfterABodylessStatusIsNotKept_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("204 with a body") << 204;
    QTest::newRow("304 with a body") << 304;
}

// The late body is not taken as the answer to the next request.
void TestKVDirectHttpClient::replyAfterABodylessStatusIsNotKept()
{
    QFETCH(int, status);
    // Counts over all connections, unlike the index on a connection, so that the good answer goes
    // to whichever request comes second.
    auto answered = std::make_shared<int>(0);
    HostileServer server([status, answered](QTcpSocket* socket, const QByteArray&, int) {
        if (++*answered > 1) {
            socket->write(okReply("on a new connection"));
            return;
        }
        // The 12 bytes announced as a body are "HTTP/1.1 200". The rest comes 50 ms later and
        // completes them to a well-formed reply with the body "late", which a client that kept the
        // connection would take as the answer to its next request.
        socket->write("HTTP/1.1 " + QByteArray::number(status)
                      + " Nothing\r\nContent-Length: 12\r\n\r\nHTTP/1.1 200");
        QTimer::singleShot(50, socket, [socket] { socket->write(" OK\r\nContent-Length: 4\r\n\r\nlate"); });
    });
    const Outcome first = exchange(server.url());
    QCOMPARE(first.status, status);
    QCOMPARE(first.body, QByteArray());
    const Outcome second = exchange(server.url());
    QCOMPARE(second.error, int(QNetworkReply::NoError));
    QCOMPARE(second.status, 200);
    QCOMPARE(second.body, QByteArray("on a new connection"));
    QCOMPARE(server.connections, 2);
}

void TestKVDirectHttpClient::headIsBounded_data()
{
    // The start is sent once, then the piece over and over. The rows differ in what would have to
    // be bounded: the length of lines, their number, a single line, a folded value, or whole
    // interim heads.
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("piece");

    QTest::newRow("long header lines") << QByteArray("HTTP/1.1 200 OK\r\n")
                                       << "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    QTest::newRow("many short lines") << QByteArray("HTTP/1.1 200 OK\r\n") << QByteArray("X-A: 1\r\n");
    QTest::newRow("one endless line") << QByteArray("HTTP/1.1 200 OK\r\nX-Endless: ") << QByteArray(1000, 'e');
    QTest::newRow("folded without end") << QByteArray("HTTP/1.1 200 OK\r\nX-Folded: a\r\n")
                                        << QByteArray(" and more\r\n");
    // Each piece is a complete head, so a bound that starts afresh with every interim answer would
    // never be reached; it has to count across them.
    QTest::newRow("interim answers without end") << QByteArray() << QByteArray("HTTP/1.1 100 Continue\r\n\r\n");
}

// The server writes a head without end, a piece every few milliseconds, so
// that the stall time-out never comes.
void TestKVDirectHttpClient::headIsBounded()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, piece);

    const int piecesPerTick = 200;
    HostileServer server([start, piece](QTcpSocket* socket, const QByteArray&, int) {
        socket->write(start);
        auto* ticker = new QTimer(socket);
        connect(ticker, &QTimer::timeout, socket, [socket, piece] {
            // Stops adding once 1 MiB is waiting, so the test's own memory stays bounded when the
            // client has stopped reading.
            if (socket->bytesToWrite() < 1024 * 1024)
                socket->write(piece.repeated(piecesPerTick));
        });
        ticker->start(5);
    });
    const Outcome outcome = exchange(server.url());
    // ProtocolFailure and not TimeoutError shows that the size of the head ended the exchange.
    QCOMPARE(outcome.error, int(QNetworkReply::ProtocolFailure));
    QCOMPARE(outcome.finishedCount, 1);
}

// Read as the accessor reads, piece by piece while it arrives.
void TestKVDirectHttpClient::largeReplyIsReadWholeInPieces()
{
    QByteArray large(12 * 1024 * 1024, Qt::Uninitialized);
    // The pattern repeats every 251 bytes, which does not divide the usual block sizes. A block of
    // 4,096 bytes lost, doubled or swapped shifts it by 80 places and so shows in the comparison,
    // which equal blocks would hide.
    for (int i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i % 251);
    HostileServer server(writing(okReply(large)));
    QNetworkReply* reply = post(server.url());
    QByteArray read;
    connect(reply, &QNetworkReply::readyRead, this, [&read, reply] {
        // 7,000 bytes fit no power of two, so the reads cross the borders of the blocks that
        // arrive. The loop empties the reply on each signal; what comes after the last one is
        // appended from the outcome below.
        char piece[7000];
        qint64 count = 0;
        while ((count = reply->read(piece, sizeof piece)) > 0)
            read.append(piece, static_cast<int>(count));
    });
    const Outcome outcome = wait(reply, 20000);
    QCOMPARE(outcome.error, int(QNetworkReply::NoError));
    read += outcome.body;
    QCOMPARE(read.size(), large.size());
    QVERIFY(read == large);
}

// A streamed download's receiver takes its blocks as they come; until it
// reads, the peer (in a thread of its own) gets no further than what the
// socket buffers hold.
void TestKVDirectHttpClient::readBufferHoldsTheNetworkBack()
{
    const int bufferSize = 64 * 1024;
    const QByteArray piece(1024 * 1024, 'p');
    // 64 MiB, far more than the socket buffers should take. The check on the peer allows 16 MiB, a
    // quarter of it, as the sizes of those buffers depend on the system.
    const qint64 bodySize = 64 * piece.size();
    KVFloodingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(bodySize) + "\r\n\r\n", piece,
                        bodySize);
    QNetworkRequest request(QUrl(peer.url(QStringLiteral("/"))));
    request.setTransferTimeout(20000);
    QNetworkReply* reply = m_pClient->send("GET", request, QByteArray());
    // Set right after send(), before the event loop has run, so the limit holds from the first
    // byte of the body.
    reply->setReadBufferSize(bufferSize);
    QTRY_VERIFY_WITH_TIMEOUT(reply->bytesAvailable() >= bufferSize, 20000);
    // Gives a client that reads on past the limit the time to show it. Up to twice the buffer, 128
    // KiB, is allowed, since a last block may come on top of a nearly full buffer.
    QTest::qWait(300);
    QVERIFY2(reply->bytesAvailable() <= 2 * bufferSize, qPrintable(QString::number(reply->bytesAvailable())));
    QVERIFY2(peer.bodyBytesWritten() < 16 * piece.size(), qPrintable(QString::number(peer.bodyBytesWritten())));
    qint64 read = 0;
    // The slot is connected before the first readAll(), which frees the full buffer and sets the
    // transfer going again. Without that read no new data would arrive and so no readyRead would
    // come.
    connect(reply, &QNetworkReply::readyRead, this, [&read, reply] { read += reply->readAll().size(); });
    read += reply->readAll().size();
    QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 20000);
    read += reply->readAll().size();
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(read, bodySize);
    reply->deleteLater();
}

void TestKVDirectHttpClient::connectionsPerHostAreLimited()
{
    HostileServer server(echoingPathAfter(20));
    // All 40 are sent before the event loop runs, so they compete for connections at once. Each
    // path comes back as the body, which shows that no reply went to another request.
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 40; ++i)
        replies.append(post(server.url(QStringLiteral("/%1").arg(i))));
    for (int i = 0; i < replies.size(); ++i) {
        const Outcome outcome = wait(replies.at(i), 10000);
        QCOMPARE(outcome.error, int(QNetworkReply::NoError));
        QCOMPARE(outcome.body, QStringLiteral("/%1").arg(i).toLatin1());
        QCOMPARE(outcome.finishedCount, 1);
    }
    QCOMPARE(server.heads.size(), 40);
    // The peak and not the number of connections is bounded: closed ones may be replaced, but no
    // more than 6 may be open together.
    QVERIFY2(server.mostOpenConnections <= 6, qPrintable(QString::number(server.mostOpenConnections)));
}

// Two rounds of six, each answered after most of the time-out: the second
// round waits for a connection less than the time-out, takes longer than it
// in all, and still succeeds.
void TestKVDirectHttpClient::waitingRequestHasItsTimeOutAgainOnItsConnection()
{
    // Each answer takes 1,000 ms. With six connections the second six wait about 1,000 ms and then
    // take 1,000 ms more, some 2,000 ms in all against a time-out of 1,500 ms. They succeed only
    // if the time starts again once a request has its connection.
    HostileServer server(echoingPathAfter(TimeoutMilliseconds * 2 / 3));
    QList<QNetworkReply*> replies;
    for (int i = 0; i < 12; ++i)
        replies.append(post(server.url(QStringLiteral("/%1").arg(i))));
    for (int i = 0; i < replies.size(); ++i) {
        const Outcome outcome = wait(replies.at(i), 10000);
        QCOMPARE(outcome.error, int(QNetworkReply::NoError));
        QCOMPARE(outcome.body, QStringLiteral("/%1").arg(i).toLatin1());
    }
}

// Six requests with a long time-out hold every connection to a server that
// never answers; the seventh, with a short one, ends in the queue.
void TestKVDirectHttpClient::waitingRequestTimesOutInTheQueue()
{
    HostileServer server([](QTcpSocket*, const QByteArray&, int) {});
    QList<QNetworkReply*> holding;
    for (int i = 0; i < 6; ++i) {
        QNetworkRequest request(server.url());
        // 60 s, so that these six surely outlast the seventh and hold their connections the whole
        // time. They are checked to be unfinished below, then aborted, as nothing else would end
        // them soon.
        request.setTransferTimeout(60000);
        holding.append(m_pClient->send("POST", request, Body));
    }
    QNetworkReply* waiting = post(server.url(QStringLiteral("/waiting")));
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isFinished(), 10 * TimeoutMilliseconds);
    QCOMPARE(waiting->error(), QNetworkReply::TimeoutError);
    // Six heads: the seventh request never reached the server, so its time-out came while it was
    // queued.
    QCOMPARE(server.heads.size(), 6);
    for (QNetworkReply* reply : qAsConst(holding)) {
        QVERIFY(!reply->isFinished());
        reply->abort();
        reply->deleteLater();
    }
    waiting->deleteLater();
}

void TestKVDirectHttpClient::unsafeHeaderIsNotSent_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("CR LF in a value") << QByteArray("hardwareID") << QByteArray("abc\r\nX-Injected: 1");
    QTest::newRow("LF in a value") << QByteArray("hardwareID") << QByteArray("abc\nX-Injected: 1");
    QTest::newRow("CR in a value") << QByteArray("hardwareID") << QByteArray("abc\rX-Injected: 1");
    // The length is given, because a QByteArray made from the bare literal would end at the NUL
    // and the row would test the harmless value "abc".
    QTest::newRow("NUL in a value") << QByteArray("hardwareID") << QByteArray("abc\0def", 7);
    QTest::newRow("LF in a name") << QByteArray("X-Injected: 1\nhardwareID") << QByteArray("abc");
}

void TestKVDirectHttpClient::unsafeHeaderIsNotSent()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);

    HostileServer server(writing(okReply(Body)));
    const Outcome outcome = wait(post(server.url(), Body, {{name, value}}));
    QCOMPARE(outcome.error, int(QNetworkReply::ProtocolInvalidOperationError));
    QCOMPARE(outcome.finishedCount, 1);
    // The refusal comes before any connection is opened, so not even the valid part of the request
    // leaves the client. It still arrives as a finished reply with an error, like any other
    // failure.
    QCOMPARE(server.connections, 0);
    QVERIFY(server.heads.isEmpty());
}

void TestKVDirectHttpClient::slowOrSilentServers_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    QTest::newRow("never accepts") << "never accepts" << int(QNetworkReply::TimeoutError);
    QTest::newRow("never answers") << "never answers" << int(QNetworkReply::TimeoutError);
    QTest::newRow("stalls after the head") << "stalls" << int(QNetworkReply::TimeoutError);
    QTest::newRow("head trickles a byte at a time") << "trickled head" << int(QNetworkReply::TimeoutError);
    QTest::newRow("body trickles slower than the time-out in all") << "trickled body" << int(QNetworkReply::NoError);
}

// Each trickled piece comes well within the time-out, so that only a bound of
// the whole head can end it. Every bound ends once its time has passed, not
// when a timer that may fire early says so.
void TestKVDirectHttpClient::slowOrSilentServers()
{
    QFETCH(QString, kind);
    QFETCH(int, error);

    const QByteArray whole = okReply(Body);
    // Decides by the kind of the row. "never answers" falls through all branches and writes
    // nothing, and "stalls" leaves out the last 4 of the 10 body bytes.
    HostileServer server([kind, whole](QTcpSocket* socket, const QByteArray&, int) {
        if (kind == QLatin1String("stalls"))
            socket->write(whole.left(whole.size() - 4));
        if (kind == QLatin1String("trickled head")) {
            socket->write("HTTP/1.1 200 OK\r\nX-Slow: ");
            auto* ticker = new QTimer(socket);
            connect(ticker, &QTimer::timeout, socket, [socket] { socket->write("s"); });
            ticker->start(TimeoutMilliseconds / 5);
        }
        if (kind != QLatin1String("trickled body"))
            return;
        socket->write(whole.left(whole.size() - Body.size()));
        // Five pieces of 2 bytes at 500, 1,000, 1,500, 2,000 and 2,500 ms. Each gap is a third of
        // the time-out while the whole takes longer than it, so a time-out that did not start
        // again with each piece would fail this row.
        for (int i = 0; i < Body.size(); i += 2) {
            QTimer::singleShot((i / 2 + 1) * TimeoutMilliseconds / 3, socket,
                               [socket, piece = Body.mid(i, 2)] { socket->write(piece); });
        }
    });
    // The system still completes the TCP connection for a listening socket, so the client sees
    // itself connected and waits for an answer that nobody will write.
    if (kind == QLatin1String("never accepts"))
        server.pauseAccepting();
    KVCoarseTimerPhase::waitForEarlyEnds();
    QElapsedTimer sinceSend;
    sinceSend.start();
    QNetworkReply* reply = post(server.url());
    qint64 took = -1;
    // Taken in the signal itself: wait() adds 50 ms of its own, and that could hide an end that
    // came too early. Qt's coarse timers may be off by 5 %, so one of 1,500 ms might fire after
    // 1,425 ms.
    connect(reply, &QNetworkReply::finished, this, [&] { took = sinceSend.elapsed(); });
    const Outcome outcome = wait(reply);
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.finishedCount, 1);
    if (error == QNetworkReply::NoError)
        QCOMPARE(outcome.body, Body);
    else
        QVERIFY2(took >= TimeoutMilliseconds, qPrintable(QStringLiteral("%1 ms: %2").arg(took).arg(outcome.errorText)));
}

void TestKVDirectHttpClient::bodyBelowTheLeastRateTimesOut_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("tick");
    // The window in milliseconds. The ending is a part of the error text and tells which of two
    // bounds has to end the row: the least in each window, or the deadline for the whole body.
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("ending");

    const QByteArray ok = "HTTP/1.1 200 OK\r\n";
    const QByteArray announced = ok + "Content-Length: 1000\r\n\r\n";
    const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const QString belowTheLeast = QStringLiteral("fewer than the least of");
    const QString tooSlow = QStringLiteral("too slow for its length");
    // A tick of 4 KiB each 300 ms brings the least of a window many times over.
    const QByteArray piece(4096, 'p');
    const QByteArray chunk = QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
    QTest::newRow("direct, a length announced") << "direct" << announced << QByteArray("s") << 1000 << belowTheLeast;
    QTest::newRow("direct, until the connection closes")
        << "direct" << ok + "Connection: close\r\n\r\n" << QByteArray("s") << 1000 << belowTheLeast;
    QTest::newRow("direct, in chunks") << "direct" << chunked << QByteArray("1\r\ns\r\n") << 1000 << belowTheLeast;
    QTest::newRow("plain HTTP through a proxy") << "proxy" << announced << QByteArray("s") << 1000 << belowTheLeast;
    QTest::newRow("TLS through a proxy's tunnel") << "tunnel" << announced << QByteArray("s") << 1000 << belowTheLeast;
    // The framing of chunks trickled: a size line, an extension or a trailer that never ends.
    for (const QString& way : {"direct", "tls", "proxy", "tunnel"}) {
        // Zeros before a size do not change its value, so the line can grow for ever without an
        // error. Like the extension and the trailer below, these bytes must not keep the body
        // alive as if they were content.
        QTest::addRow("%s, a chunk's size line trickled", qPrintable(way))
            << way << chunked << QByteArray("0") << 1000 << belowTheLeast;
        QTest::addRow("%s, a chunk extension trickled", qPrintable(way))
            << way << chunked + "4;name=" << QByteArray("v") << 1000 << belowTheLeast;
        QTest::addRow("%s, the trailer trickled", qPrintable(way))
            << way << chunked + "0\r\nX-Trailer: " << QByteArray("t") << 1000 << belowTheLeast;
    }
    // Above the least, but far below what the deadline of the size asks.
    for (const QString& way : {"direct", "tunnel"}) {
        // 4,096 bytes every 300 ms bring about 20 KiB in a window of 1,500 ms, well over the least
        // of 1,024. The whole 1 MiB would take 256 ticks, nearly 77 s, so only the deadline can
        // end the row.
        QTest::addRow("%s, 1 MiB announced, just above the least", qPrintable(way))
            << way << ok + "Content-Length: 1048576\r\n\r\n" << piece << 1500 << tooSlow;
        QTest::addRow("%s, in chunks, just above the least", qPrintable(way))
            << way << chunked << chunk << 1500 << tooSlow;
    }
}

// The whole head at once, then the tick each 300 ms, well within the
// time-out; the window is scaled down to a second or so.
void TestKVDirectHttpClient::bodyBelowTheLeastRateTimesOut()
{
    QFETCH(QString, way);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, tick);
    QFETCH(int, window);
    QFETCH(QString, ending);

    HostileServer server([head, tick](QTcpSocket* socket, const QByteArray&, int) {
        socket->write(head);
        auto* ticker = new QTimer(socket);
        connect(ticker, &QTimer::timeout, socket, [socket, tick] { socket->write(tick); });
        ticker->start(TimeoutMilliseconds / 5);
    });
    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    const QUrl url = aimAt(way, server, authority);
    authority.trust();
    // At least 1,024 bytes in each window. A tick of one byte every 300 ms brings about 3 in 1,000
    // ms; the stall time-out of 1,500 ms never comes, as some byte arrives before it.
    m_pClient->setLeastBodyRate(1024, window);
    // Its grace and floor pace would make a row last many minutes.
    m_pClient->setBodyDeadlineBounds(4 * window, 1024 * 1024);
    QNetworkReply* reply = post(url);
    QSignalSpy metaData(reply, &QNetworkReply::metaDataChanged);
    const Outcome outcome =
        wait(reply, static_cast<int>(m_pClient->bodyDeadline(1024 * 1024)) + 3 * TimeoutMilliseconds);
    // The trust and the proxy are undone before the first check on the outcome. A failed QCOMPARE
    // returns from the function, and the proxy of the process would then stay set for the rows
    // that follow.
    authority.distrust();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // The head was taken, once, so the time-out that follows belongs to the body.
    QCOMPARE(metaData.count(), 1);
    QCOMPARE(outcome.error, int(QNetworkReply::TimeoutError));
    QCOMPARE(outcome.finishedCount, 1);
    QVERIFY2(outcome.errorText.contains(ending), qPrintable(outcome.errorText));
}

void TestKVDirectHttpClient::slowHonestBodyCompletes_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<qint64>("leastBytes");
    QTest::addColumn<bool>("chunked");

    const qint64 lowest = KVDirectHttpClient::LowestLeastBodyBytes;
    const qint64 defaultLeast = KVDirectHttpClient::DefaultLeastBodyBytes;
    QTest::newRow("direct, the least of 1 KiB") << "direct" << lowest << false;
    QTest::newRow("direct, the default least") << "direct" << defaultLeast << false;
    QTest::newRow("direct, in chunks, the least of 1 KiB") << "direct" << lowest << true;
    QTest::newRow("direct, in chunks, the default least") << "direct" << defaultLeast << true;
    QTest::newRow("TLS, the least of 1 KiB") << "tls" << lowest << false;
    QTest::newRow("TLS through a proxy's tunnel, the default least") << "tunnel" << defaultLeast << false;
}

// At the shortest window the body comes at four times the least for six
// seconds or so: it keeps the least in every window, and is far within any
// deadline of its size that does not follow the window.
void TestKVDirectHttpClient::slowHonestBodyCompletes()
{
    QFETCH(QString, way);
    QFETCH(qint64, leastBytes);
    QFETCH(bool, chunked);

    const int window = KVDirectHttpClient::ShortestBodyRateWindow;
    // Eight pieces of half the least come in each window, which makes four times the least. 48
    // pieces last six windows. The room of four times is there so that a late tick on a busy
    // machine does not push a window below the least.
    const int interval = window / 8;
    const QByteArray piece(static_cast<int>(leastBytes / 2), 'p');
    const int pieces = 48;
    const QByteArray framing = chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                                       : "Content-Length: " + QByteArray::number(piece.size() * pieces) + "\r\n";
    HostileServer server(pacing("HTTP/1.1 200 OK\r\n" + framing + "\r\n", piece, pieces, interval));
    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    const QUrl url = aimAt(way, server, authority);
    authority.trust();
    m_pClient->setLeastBodyRate(leastBytes, window);
    const Outcome outcome = wait(post(url), 60 * 1000);
    authority.distrust();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QVERIFY2(outcome.error == QNetworkReply::NoError, qPrintable(outcome.errorText));
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.body, piece.repeated(pieces));
}

void TestKVDirectHttpClient::leastRateIsJudgedByTheTimeThatPassed_data()
{
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("completes");
    // Each second brings more than the least of 1,024 bytes, or fewer.
    QTest::newRow("just above the least, 1,070 bytes a second") << qint64(1070) << true;
    QTest::newRow("below the least, 900 bytes a second") << qint64(900) << false;
}

// Each window begins where a coarse timer of a second would end 50 ms early,
// when a body just above the least has brought fewer than the least. The
// body comes from a thread of its own at a steady pace, so that a busy test
// thread only lengthens a window, and with it what the window holds.
void TestKVDirectHttpClient::leastRateIsJudgedByTheTimeThatPassed()
{
    // At 1,070 bytes a second a window that ended after 950 ms would hold about 1,016 bytes, fewer
    // than the least of 1,024, and would fail an honest body. After the full second it holds
    // 1,070. At 900 bytes a second the full window falls short as well.
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, completes);

    const int window = KVDirectHttpClient::ShortestBodyRateWindow;
    const qint64 least = KVDirectHttpClient::LowestLeastBodyBytes;
    // Three windows long.
    const qint64 length = 3 * bytesPerSecond;
    KVFloodingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n", "p", length,
                        bytesPerSecond);
    m_pClient->setLeastBodyRate(least, window);
    QElapsedTimer sinceHead;
    qint64 headToEnd = -1;
    // Comes directly before the request, since the place in the timer's phase is lost with any
    // further delay.
    KVCoarseTimerPhase::waitForEarlyEnds();
    QNetworkReply* reply = post(QUrl(peer.baseUrl()));
    // The clock starts when the head is reported, which is where the body's time begins; headToEnd
    // stays -1 if no head came.
    connect(reply, &QNetworkReply::metaDataChanged, this, [&sinceHead] { sinceHead.start(); });
    connect(reply, &QNetworkReply::finished, this, [&] { headToEnd = sinceHead.isValid() ? sinceHead.elapsed() : -1; });
    const Outcome outcome = wait(reply, 60 * 1000);
    QCOMPARE(outcome.finishedCount, 1);
    if (completes) {
        QVERIFY2(outcome.error == QNetworkReply::NoError, qPrintable(outcome.errorText));
        QCOMPARE(outcome.body, QByteArray(int(length), 'p'));
        return;
    }
    QCOMPARE(outcome.error, int(QNetworkReply::TimeoutError));
    QVERIFY2(outcome.errorText.contains(QStringLiteral("fewer than the least of %1").arg(least)),
             qPrintable(outcome.errorText));
    // The time the message names passed within the body's own time.
    const QRegularExpressionMatch named =
        QRegularExpression(QStringLiteral("within (\\d+) ms")).match(outcome.errorText);
    QVERIFY2(named.hasMatch(), qPrintable(outcome.errorText));
    const qint64 windowTook = named.captured(1).toLongLong();
    QVERIFY2(windowTook >= window, qPrintable(outcome.errorText));
    QVERIFY2(headToEnd >= windowTook,
             qPrintable(QStringLiteral("%1 ms after the head: %2").arg(headToEnd).arg(outcome.errorText)));
}

void TestKVDirectHttpClient::bodyDeadlineIsTheSameAtEverySetting_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("bytesPerSecond");
    QTest::addColumn<bool>("comesInTime");

    const qint64 KiB = 1024;
    const qint64 MiB = 1024 * KiB;
    // The rows take, in their order, 50 s, about 240 s, 512 s, 40 s and 2,048 s, and must come in
    // time. The last takes about 87,400 s, a little over a day, and must not.
    QTest::newRow("100 KiB at 2 KiB/s") << 100 * KiB << 2 * KiB << true;
    QTest::newRow("256 KiB at 1,092 B/s") << 256 * KiB << qint64(1092) << true;
    QTest::newRow("1 MiB at 2 KiB/s") << MiB << 2 * KiB << true;
    QTest::newRow("40 MB at 1 MB/s") << qint64(40000000) << qint64(1000000) << true;
    QTest::newRow("500 MiB at 256 KB/s") << 500 * MiB << qint64(256000) << true;
    // A day at a trickle: the deadline ends it within hours.
    QTest::newRow("1 GiB at 12 KiB/s") << 1024 * MiB << 12 * KiB << false;
}

// The shortest, the default and the longest window, each with the lowest,
// the default and the highest least: the deadline is one and the same.
void TestKVDirectHttpClient::bodyDeadlineIsTheSameAtEverySetting()
{
    QFETCH(qint64, length);
    QFETCH(qint64, bytesPerSecond);
    QFETCH(bool, comesInTime);

    const qint64 takes = length * 1000 / bytesPerSecond;
    const qint64 threeHours = 3 * 3600 * 1000;
    // Nine settings in all. Nothing is sent: the client is only asked for its deadline after each
    // change, so the rows with large bodies cost no time.
    for (const int window : {KVDirectHttpClient::ShortestBodyRateWindow, KVDirectHttpClient::DefaultBodyRateWindow,
                             KVDirectHttpClient::LongestBodyRateWindow}) {
        for (const qint64 least : {KVDirectHttpClient::LowestLeastBodyBytes, KVDirectHttpClient::DefaultLeastBodyBytes,
                                   KVDirectHttpClient::HighestLeastBodyBytes}) {
            m_pClient->setLeastBodyRate(least, window);
            const qint64 deadline = m_pClient->bodyDeadline(length);
            const QByteArray where = QStringLiteral("window %1 ms, least %2 bytes: %3 ms for what takes %4 ms")
                                         .arg(window)
                                         .arg(least)
                                         .arg(deadline)
                                         .arg(takes)
                                         .toUtf8();
            // The deadline must lie beyond the time the body takes exactly when the row says so,
            // and below three hours in every case. The text names the setting, as the row's name
            // alone would not tell which of the nine failed.
            QVERIFY2((deadline > takes) == comesInTime, where.constData());
            QVERIFY2(deadline < threeHours, where.constData());
        }
    }
}

void TestKVDirectHttpClient::uploadTheServerStopsReadingEnds_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("tricklesHead");
    QTest::newRow("POST, a head trickled a byte at a time") << QByteArray("POST") << true;
    QTest::newRow("PUT, a head trickled a byte at a time") << QByteArray("PUT") << true;
    QTest::newRow("PUT, silent") << QByteArray("PUT") << false;
}

// The server reads the request's head only, so the body, far larger than
// the sockets' buffers, stops moving; each trickled byte of the head comes
// well within the time-out.
void TestKVDirectHttpClient::uploadTheServerStopsReadingEnds()
{
    QFETCH(QByteArray, verb);
    QFETCH(bool, tricklesHead);

    HostileServer server(
        [tricklesHead](QTcpSocket* socket, const QByteArray&, int) {
            // Both steps are needed to stop reading. Without the slot nobody empties the socket,
            // and with a buffer of one byte Qt stops fetching from the system, so the system's own
            // buffers fill up and the client's writes come to a halt.
            disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            socket->setReadBufferSize(1);
            if (!tricklesHead)
                return;
            socket->write("HTTP/1.1 200 OK\r\nX-Slow: ");
            auto* ticker = new QTimer(socket);
            connect(ticker, &QTimer::timeout, socket, [socket] { socket->write("s"); });
            ticker->start(TimeoutMilliseconds / 5);
        },
        true);
    // 60 MiB made on the fly, so the test holds none of it. The device must outlive the reply,
    // which wait() ensures by returning after the end.
    GeneratedBody body(60 * 1024 * 1024);
    QNetworkRequest request(server.url());
    request.setTransferTimeout(TimeoutMilliseconds);
    const Outcome outcome = wait(m_pClient->send(verb, request, &body), 10 * TimeoutMilliseconds);
    QCOMPARE(outcome.error, int(QNetworkReply::TimeoutError));
    QCOMPARE(outcome.finishedCount, 1);
    // The position stayed short of the end, so the body really was stuck; otherwise the time-out
    // might have come from the wait for an answer to a whole upload.
    QVERIFY(body.pos() < body.size());
}

void TestKVDirectHttpClient::cookiesAreKept()
{
    HostileServer server([](QTcpSocket* socket, const QByteArray& head, int) {
        // The line break before the name keeps it from matching inside another header. With it,
        // the colon and the space it is 10 characters long, where the value starts. The value
        // comes back as the body, so the test reads from the reply what the client sent.
        const int field = head.indexOf("\r\nCookie: ");
        socket->write(okReply(field < 0 ? QByteArray() : head.mid(field + 10).split('\r').first(),
                              "Set-Cookie: session=s1; Path=/\r\nSet-Cookie: other=o2; Path=/\r\n"));
    });
    QCOMPARE(exchange(server.url()).body, QByteArray());
    // Two cookies from two headers of the same name: the client must keep the headers apart, as
    // joined into one value they could not be told apart reliably.
    QCOMPARE(m_pManager->cookieJar()->cookiesForUrl(server.url()).size(), 2);
    const QByteArray sent = exchange(server.url()).body;
    QVERIFY2(sent.contains("session=s1") && sent.contains("other=o2"), sent.constData());
}

void TestKVDirectHttpClient::hostHeaderNamesTheServer_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("IPv4 literal") << "127.0.0.1" << "127.0.0.1";
    // The address for listening has no brackets, while the host in the URL and in the Host header
    // needs them to separate it from the port.
    QTest::newRow("IPv6 literal") << "::1" << "[::1]";
}

// A strict server: a Host header other than the URL's authority gets 400.
void TestKVDirectHttpClient::hostHeaderNamesTheServer()
{
    QFETCH(QString, address);
    QFETCH(QString, host);

    HostileServer server(
        [host](QTcpSocket* socket, const QByteArray& head, int) {
            const int field = head.indexOf("\r\nHost: ");
            // "Host: " with the line break before it is 8 characters long. The port is part of the
            // expected value, since it is not the default one of the scheme.
            const QByteArray sent = field < 0 ? QByteArray() : head.mid(field + 8).split('\r').first();
            const QByteArray expected = host.toLatin1() + ':' + QByteArray::number(socket->localPort());
            socket->write(sent == expected ? okReply(sent)
                                           : QByteArray("HTTP/1.1 400 Bad Host\r\nContent-Length: 0\r\n\r\n"));
        },
        false, QHostAddress(address));
    // A machine without IPv6 cannot listen on ::1. That says nothing about the client, so the row
    // is skipped and not failed.
    if (!server.isListening())
        QSKIP("This machine has no loopback address of this kind");
    const Outcome outcome = exchange(server.url(QStringLiteral("/"), host));
    QCOMPARE(outcome.status, 200);
    QCOMPARE(outcome.body, host.toLatin1() + ':' + QByteArray::number(server.serverPort()));
}

void TestKVDirectHttpClient::tlsNeedsATrustedCertificateForItsHost_data()
{
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<int>("error");
    const int refused = QNetworkReply::SslHandshakeFailedError;
    QTest::newRow("trusted authority") << "authority" << "127.0.0.1" << true << int(QNetworkReply::NoError);
    QTest::newRow("untrusted authority") << "authority" << "127.0.0.1" << false << refused;
    // The name leads to the same server and the authority is trusted, so the mismatch between the
    // host and the certificate is the one thing that can fail.
    QTest::newRow("another host's certificate") << "authority" << "localhost" << true << refused;
    QTest::newRow("self-signed") << "self-signed" << "127.0.0.1" << true << refused;
    QTest::newRow("expired") << "expired" << "127.0.0.1" << true << refused;
}

void TestKVDirectHttpClient::tlsNeedsATrustedCertificateForItsHost()
{
    QFETCH(QString, certificate);
    QFETCH(QString, host);
    QFETCH(bool, trusted);
    QFETCH(int, error);

    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    QSslCertificate serverCertificate = authority.serverCertificate();
    QSslKey serverKey = authority.serverKey();
    QTemporaryDir folder;
    if (certificate == QLatin1String("self-signed")) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                       "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", folder.filePath("key.pem"), "-out",
                       folder.filePath("certificate.pem")});
        QVERIFY(openssl.waitForFinished(60000) && openssl.exitCode() == 0);
        QFile certificateFile(folder.filePath("certificate.pem"));
        QFile keyFile(folder.filePath("key.pem"));
        QVERIFY(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        serverCertificate = QSslCertificate(&certificateFile);
        serverKey = QSslKey(&keyFile, QSsl::Rsa);
    }
    if (certificate == QLatin1String("expired")) {
        serverCertificate = authority.expiredServerCertificate();
        QVERIFY2(!serverCertificate.isNull(), qPrintable(authority.errorText()));
        // The certificate may still be valid when it is made, so the test waits until its end has
        // passed. A handshake before that could succeed.
        QTRY_VERIFY(QDateTime::currentDateTimeUtc() > serverCertificate.expiryDate());
    }
    KVLoopbackServer server;
    QVERIFY(server.startTls(serverCertificate, serverKey));
    server.route("POST", "/", KVLoopbackReply::ok(Body));
    if (trusted)
        authority.trust();
    int reported = 0;
    connect(m_pClient.get(), &KVDirectHttpClient::sslErrors, this, [&reported] { ++reported; });
    QUrl address = server.url(QStringLiteral("/"));
    address.setHost(host);
    const Outcome outcome = exchange(address);
    authority.distrust();
    QCOMPARE(outcome.error, error);
    // sslErrors has to be reported exactly when the exchange fails: a refusal without the signal
    // would leave its listeners unaware, and a signal on success would be a false alarm.
    QCOMPARE(reported == 0, error == QNetworkReply::NoError);
    // With a refused certificate no request arrives at the server, so the body was not sent to a
    // peer that could not prove who it is.
    QCOMPARE(server.requests().size(), error == QNetworkReply::NoError ? 1 : 0);
    if (error == QNetworkReply::NoError)
        QCOMPARE(outcome.body, Body);
}

void TestKVDirectHttpClient::tlsReplyUntilCloseNeedsTheTlsClose_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("tlsClose");
    QTest::addColumn<int>("error");
    const QByteArray untilClose = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Body;
    QTest::newRow("until the close, TLS close") << untilClose << true << int(QNetworkReply::NoError);
    QTest::newRow("until the close, bare close") << untilClose << false << int(QNetworkReply::RemoteHostClosedError);
    // The length tells that the body is whole, so the missing close_notify does not matter.
    // Without a length the end of the connection is the only mark, and over TLS it counts only if
    // the peer confirmed it.
    QTest::newRow("with its length, bare close") << okReply(Body) << false << int(QNetworkReply::NoError);
}

void TestKVDirectHttpClient::tlsReplyUntilCloseNeedsTheTlsClose()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, tlsClose);
    QFETCH(int, error);

    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    HostileServer server([reply, tlsClose](QTcpSocket* socket, const QByteArray&, int) {
        socket->write(reply);
        // The cast holds because speakTls below is called before the first connection, so every
        // socket of this server is a QSslSocket.
        closeWhenWritten(static_cast<QSslSocket*>(socket), tlsClose);
    });
    server.speakTls(authority);
    authority.trust();
    const Outcome outcome = exchange(server.url());
    authority.distrust();
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.finishedCount, 1);
    QCOMPARE(outcome.status, 200);
    // What came stays readable; the error tells that it may be cut.
    QCOMPARE(outcome.body, Body);
}

void TestKVDirectHttpClient::proxyCarriesTheRequestWithinTheBounds_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QByteArray>("proxyAnswer");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("firstHeadStart");

    const QByteArray server = KVTestCertificateAuthority::UnresolvableHostName;
    // A plain request names the whole URL to the proxy. For TLS the first head is a CONNECT with
    // host and port, 443 as the URL gives none, and it shows the proxy neither path nor method of
    // the real request.
    const QByteArray absolute = "POST http://" + server + "/path HTTP/1.1\r\nHost: " + server + "\r\n";
    const QByteArray tunnel = "CONNECT " + server + ":443 HTTP/1.1\r\nHost: " + server + ":443\r\n";
    // 262,144 filler bytes and no end of the line. As the proxy then falls silent, the expected
    // ProtocolFailure shows that the size of its head ended the wait and not the time-out.
    const QByteArray endless = "HTTP/1.1 200 OK\r\nX-Endless: " + QByteArray(4 * HeadLimitOfAnyServer, 'e');
    // Empty, and so the mark for the row in which the proxy opens the tunnel and is the server at
    // its end as well; the test reads it as tunnelEnd.
    const QByteArray tunnelEnd;
    QTest::newRow("plain HTTP, in the absolute form") << "http" << okReply(Body) << int(QNetworkReply::NoError)
                                                      << absolute;
    QTest::newRow("plain HTTP, a head that never ends")
        << "http" << endless << int(QNetworkReply::ProtocolFailure) << absolute;
    QTest::newRow("TLS through the tunnel") << "https" << tunnelEnd << int(QNetworkReply::NoError) << tunnel;
    QTest::newRow("TLS, the tunnel's answer never ends")
        << "https" << endless << int(QNetworkReply::ProtocolFailure) << tunnel;
    QTest::newRow("TLS, the proxy asks for other credentials")
        << "https" << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
        << int(QNetworkReply::ProxyAuthenticationRequiredError) << tunnel;
    QTest::newRow("TLS, the proxy refuses the tunnel")
        << "https" << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
        << int(QNetworkReply::ProxyConnectionRefusedError) << tunnel;
    // Nothing may follow the answer to a CONNECT before the client has begun the handshake. Bytes
    // already there are not part of the TLS stream, and taken for the reply they would come from
    // the proxy and not from the server.
    QTest::newRow("TLS, bytes behind the tunnel's answer")
        << "https" << QByteArray("HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 200 OK\r\n") << int(QNetworkReply::ProtocolFailure)
        << tunnel;
}

// The application proxy at a server of the test's own; only the proxy
// reaches the server's name. The credentials go to the proxy alone.
void TestKVDirectHttpClient::proxyCarriesTheRequestWithinTheBounds()
{
    QFETCH(QString, scheme);
    QFETCH(QByteArray, proxyAnswer);
    QFETCH(int, error);
    QFETCH(QByteArray, firstHeadStart);

    KVTestCertificateAuthority authority;
    QVERIFY2(authority.isValid(), qPrintable(authority.errorText()));
    const bool tunnelEnd = proxyAnswer.isEmpty();
    // For a working tunnel the server class answers the CONNECT itself, so this reply goes to the
    // request inside. In the other rows it answers the CONNECT or the plain request directly.
    HostileServer proxy(writing(tunnelEnd ? okReply(Body) : proxyAnswer));
    if (tunnelEnd)
        proxy.speakTlsInsideTunnel(authority);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                     proxy.serverPort(), QStringLiteral("proxy-user"),
                                                     QStringLiteral("proxy-pass")));
    authority.trust();
    const Outcome outcome =
        exchange(QUrl(QStringLiteral("%1://%2/path").arg(scheme, KVTestCertificateAuthority::UnresolvableHostName)));
    authority.distrust();
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    QCOMPARE(outcome.error, error);
    QCOMPARE(outcome.finishedCount, 1);
    QVERIFY(!proxy.heads.isEmpty());
    // Basic credentials are the Base64 form of user, colon and password. They have to be in the
    // first head already, since the client sends them unasked here and the proxy records just what
    // it got.
    const QByteArray credentials = "\r\nProxy-Authorization: Basic " + QByteArray("proxy-user:proxy-pass").toBase64();
    QVERIFY2(proxy.heads.first().startsWith(firstHeadStart), proxy.heads.first().constData());
    QVERIFY2(proxy.heads.first().contains(credentials), proxy.heads.first().constData());
    if (error == QNetworkReply::NoError)
        QCOMPARE(outcome.body, Body);
    if (!tunnelEnd)
        return;
    // The CONNECT and the request inside the tunnel. The inner one has the short path and no proxy
    // credentials: it is read by the server at the far end, which has no business with them.
    QCOMPARE(proxy.heads.size(), 2);
    const QByteArray inside =
        "POST /path HTTP/1.1\r\nHost: " + QByteArray(KVTestCertificateAuthority::UnresolvableHostName);
    QVERIFY2(proxy.heads.last().startsWith(inside), proxy.heads.last().constData());
    QVERIFY(!proxy.heads.last().contains("Proxy-Authorization"));
}

KV_TEST_MAIN(TestKVDirectHttpClient)
#include "tst_kvdirecthttpclient.moc"
