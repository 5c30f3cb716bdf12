/*
 * Accepts connections on the loopback address, wraps each in a connection object and answers the
 * requests these bring from a table of routes. The server also keeps the accounts its connections
 * share: how many are open, the body bytes reserved and the reply bytes held. Connections change
 * those accounts through the public calls, so each successful reservation needs its release.
 * Accepting pauses at the connection limit or after an error and resumes through acceptBelowLimit.
 */
#include "KVLoopbackServer.h"

#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

#include <QHostAddress>
#include <QSslSocket>
#include <QTimer>

#include "KVLoopbackConnection.h"

namespace {
// Descriptors beside the connections': the store, its journal, the log, the program's own.
const rlim_t ReservedDescriptors = 64;
// After a failed accept, such as at the open-file limit, the server waits this long.
const int AcceptRetryMilliseconds = 200;
}

KVLoopbackServer::KVLoopbackServer(QObject* parent)
    : QTcpServer(parent)
{
    m_limits.maxConnections = defaultMaxConnections();
    connect(this, &QTcpServer::acceptError, this, &KVLoopbackServer::acceptAgainLater);
}

// The connections tell the server of their end, so they go before its members.
KVLoopbackServer::~KVLoopbackServer()
{
    qDeleteAll(findChildren<KVLoopbackConnection*>(QString(), Qt::FindDirectChildrenOnly));
}

bool KVLoopbackServer::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

bool KVLoopbackServer::startTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port)
{
    m_certificate = certificate;
    m_key = key;
    // Set before listening, so that the first connection already gets a TLS socket.
    m_tls = true;
    return start(port);
}

void KVLoopbackServer::setFallback(const Handler& handler)
{
    m_fallback = handler;
}

void KVLoopbackServer::setRecording(bool recording)
{
    m_recording = recording;
}

void KVLoopbackServer::setHeadCheck(const HeadCheck& check)
{
    m_headCheck = check;
}

void KVLoopbackServer::setBodyBound(const BodyBound& bound)
{
    m_bodyBound = bound;
}

void KVLoopbackServer::setLimits(const Limits& limits)
{
    m_limits = limits;
    // From here on the limit is positive, which the comparisons on accepting rely on.
    if (m_limits.maxConnections <= 0)
        m_limits.maxConnections = defaultMaxConnections();
}

const KVLoopbackServer::Limits& KVLoopbackServer::limits() const
{
    return m_limits;
}

// Below the open-file limit, with room for the file each connection may read a reply from.
int KVLoopbackServer::defaultMaxConnections()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1000;
    // Each connection counts for two descriptors. A limit of 1024 leaves 960 and so 480
    // connections; a limit of 100 is not above 128, so half of it, 50, gives 25.
    const rlim_t free = limit.rlim_cur > 2 * ReservedDescriptors ? limit.rlim_cur - ReservedDescriptors
                                                                  : limit.rlim_cur / 2;
    return static_cast<int>(qBound<rlim_t>(1, free / 2, 100000));
}

bool KVLoopbackServer::isTls() const
{
    return m_tls;
}

void KVLoopbackServer::route(const QByteArray& method, const QByteArray& path, const KVLoopbackReply& reply)
{
    // The lambda keeps its own copy of the reply and returns a copy per request; the copies share
    // one bodyDevice.
    route(method, path, [reply](const KVLoopbackRequest&) { return reply; });
}

void KVLoopbackServer::route(const QByteArray& method, const QByteArray& path, const Handler& handler)
{
    // A second route with the same method and path replaces the first.
    m_routes.insert(routeKey(method, path), handler);
}

QUrl KVLoopbackServer::url(const QString& target) const
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(serverPort()).arg(target));
}

QList<KVLoopbackRequest> KVLoopbackServer::requests() const
{
    return m_requests;
}

KVLoopbackReply KVLoopbackServer::answer(const KVLoopbackRequest& request)
{
    if (m_recording)
        m_requests.append(request);
    // The fallback stands in only when no route matches, and an empty one leads to the 404.
    // Working on a copy keeps the handler alive even if it replaces its own route.
    const Handler handler = m_routes.value(routeKey(request.method, request.path), m_fallback);
    return handler ? handler(request) : KVLoopbackReply::status(404);
}

bool KVLoopbackServer::refusesHead(const KVLoopbackRequest& head, KVLoopbackReply& refusal) const
{
    return m_headCheck && m_headCheck(head, refusal);
}

qint64 KVLoopbackServer::bodyBound(const KVLoopbackRequest& head) const
{
    // The bound set from outside can lower a connection's share but not raise it.
    const qint64 share = m_limits.maxConnectionBodyBytes;
    return m_bodyBound ? qMin(share, m_bodyBound(head)) : share;
}

bool KVLoopbackServer::reserveBodyBytes(qint64 bytes)
{
    // A refused reservation changes nothing, so only a true result may be paid back with
    // releaseBodyBytes.
    if (m_bufferedBodyBytes + bytes > m_limits.maxBufferedBodyBytes)
        return false;
    m_bufferedBodyBytes += bytes;
    return true;
}

void KVLoopbackServer::releaseBodyBytes(qint64 bytes)
{
    m_bufferedBodyBytes -= bytes;
}

void KVLoopbackServer::noteHeldReplyBytes(KVLoopbackConnection* connection, qint64 bytes)
{
    // The bytes are the connection's new total, not an addition, so its old entry goes first: 10
    // noted and then 4 leaves 4.
    forgetConnection(connection);
    if (bytes <= 0)
        return;
    m_heldReplyBytes.insert(connection, bytes);
    m_totalHeldReplyBytes += bytes;
    if (m_totalHeldReplyBytes > m_limits.maxHeldReplyBytes)
        closeFattestPastTheBound();
}

void KVLoopbackServer::forgetConnection(KVLoopbackConnection* connection)
{
    // An unknown connection yields 0 here, so forgetting twice does not upset the total.
    m_totalHeldReplyBytes -= m_heldReplyBytes.take(connection);
}

qint64 KVLoopbackServer::heldReplyBytes() const
{
    return m_totalHeldReplyBytes;
}

// The connections holding the most are closed until the rest fit; one
// answer alone is let through, however large.
void KVLoopbackServer::closeFattestPastTheBound()
{
    while (m_totalHeldReplyBytes > m_limits.maxHeldReplyBytes && m_heldReplyBytes.size() > 1) {
        auto fattest = std::max_element(m_heldReplyBytes.begin(), m_heldReplyBytes.end());
        KVLoopbackConnection* connection = fattest.key();
        // Taken off the account at once although the closing comes later; otherwise the loop would
        // pick the same connection again and not end.
        forgetConnection(connection);
        // Later: the connection may be inside a write of its own.
        QMetaObject::invokeMethod(connection, &KVLoopbackConnection::closeUntaken, Qt::QueuedConnection);
    }
}

void KVLoopbackServer::incomingConnection(qintptr descriptor)
{
    // Qt goes on accepting what waits after the pause below: past the limit
    // a connection is closed at once.
    if (m_connections >= m_limits.maxConnections) {
        ::close(static_cast<int>(descriptor));
        return;
    }
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    // The connection is not counted yet, so a failure has only the socket to clean up.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (++m_connections >= m_limits.maxConnections)
        pauseAccepting();
    if (m_tls) {
        auto* sslSocket = static_cast<QSslSocket*>(socket);
        // Certificate and key must be in place before the handshake starts.
        sslSocket->setLocalCertificate(m_certificate);
        sslSocket->setPrivateKey(m_key);
        sslSocket->startServerEncryption();
    }
    // The count falls when the connection object is destroyed, once for each one counted above.
    connect(new KVLoopbackConnection(socket, this), &QObject::destroyed, this, &KVLoopbackServer::connectionEnded);
}

void KVLoopbackServer::connectionEnded()
{
    --m_connections;
    acceptBelowLimit();
}

// Qt stops accepting after an error such as the open-file limit.
void KVLoopbackServer::acceptAgainLater()
{
    pauseAccepting();
    QTimer::singleShot(AcceptRetryMilliseconds, this, &KVLoopbackServer::acceptBelowLimit);
}

void KVLoopbackServer::acceptBelowLimit()
{
    // If the server is still full when the retry timer fires, it stays paused until a connection
    // ends and calls this again.
    if (isListening() && m_connections < m_limits.maxConnections)
        resumeAccepting();
}

QByteArray KVLoopbackServer::routeKey(const QByteArray& method, const QByteArray& path)
{
    // The method matches in any case, the path only exactly: "get" and "/A" give "GET /A".
    return method.toUpper() + ' ' + path;
}
