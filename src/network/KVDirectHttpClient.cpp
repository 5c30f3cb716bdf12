/*
 * Creates the replies that carry requests and shares out connections among them, at most six per
 * key. A reply is granted a connection at once or queued; when one is given back, its socket is
 * pooled or discarded and the queue is served from the event loop. Each grant must be matched by
 * one giveBackConnection, or the busy count stays up and waiting replies are held back. Pooled
 * sockets belong to the client, whose signals remove them when they close, receive bytes or time
 * out. The hashes have no lock, so calls belong on the client's thread.
 */
#include "KVDirectHttpClient.h"

#include <QAbstractSocket>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>

#include "KVDirectHttpReply.h"

namespace {
// As many as the access manager opens to one host.
const int ConnectionsPerHost = 6;
// The timer that ends a kept connection's idle time, a child of its socket.
const QString IdleLimitName = QStringLiteral("idleLimit");

QTimer* idleLimitOf(const QAbstractSocket* socket)
{
    return socket->findChild<QTimer*>(IdleLimitName, Qt::FindDirectChildrenOnly);
}

bool endsHeaderEarly(const QByteArray& text)
{
    // Searches the full length of the array, so a null character is found like any other and does
    // not end the search.
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}
}

KVDirectHttpClient::KVDirectHttpClient(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , m_pManager(manager)
{
}

// The idle connections are children: they go with the client, without a word.
KVDirectHttpClient::~KVDirectHttpClient()
{
    for (const IdleConnection& idle : qAsConst(m_idleConnections))
        idle.socket->disconnect(this);
    m_idleConnections.clear();
}

QNetworkReply* KVDirectHttpClient::send(const QByteArray& verb, const QNetworkRequest& request,
                                        const QByteArray& body)
{
    return new KVDirectHttpReply(this, verb, request, body, nullptr);
}

QNetworkReply* KVDirectHttpClient::send(const QByteArray& verb, const QNetworkRequest& request, QIODevice* body)
{
    return new KVDirectHttpReply(this, verb, request, QByteArray(), body);
}

QString KVDirectHttpClient::unsafeHeaderError(const QNetworkRequest& request)
{
    for (const QByteArray& name : request.rawHeaderList()) {
        if (endsHeaderEarly(name) || endsHeaderEarly(request.rawHeader(name)))
            return QStringLiteral("The request header \"%1\" holds a line break or a null character and is not sent")
                .arg(QString::fromLatin1(name.toPercentEncoding()));
    }
    return QString();
}

void KVDirectHttpClient::setLeastBodyRate(qint64 leastBytes, int windowMilliseconds)
{
    // For example, 100 bytes in 500 milliseconds is held as 1024 bytes in 1000.
    m_leastBodyBytes = qBound(LowestLeastBodyBytes, leastBytes, HighestLeastBodyBytes);
    m_bodyRateWindow = qBound(ShortestBodyRateWindow, windowMilliseconds, LongestBodyRateWindow);
}

qint64 KVDirectHttpClient::leastBodyBytes() const
{
    return m_leastBodyBytes;
}

int KVDirectHttpClient::bodyRateWindow() const
{
    return m_bodyRateWindow;
}

void KVDirectHttpClient::setBodyDeadlineBounds(int graceMilliseconds, qint64 floorBytesPerSecond)
{
    m_bodyDeadlineGrace = qMax(0, graceMilliseconds);
    // The lower bound also keeps bodyDeadline from dividing by zero.
    m_bodyFloorPace = qMax(LowestFloorBytesPerSecond, floorBytesPerSecond);
}

// Whole seconds first: the length may be as large as 18 digits.
qint64 KVDirectHttpClient::bodyDeadline(qint64 length) const
{
    const qint64 bytes = qMax<qint64>(0, length);
    // Multiplying the length by 1000 first could overflow. With the defaults, 200000 bytes give
    // 600000 + 1 * 1000 + 68928 * 1000 / 131072 = 601525 milliseconds; a negative length gives the
    // grace alone.
    return m_bodyDeadlineGrace + bytes / m_bodyFloorPace * 1000 + bytes % m_bodyFloorPace * 1000 / m_bodyFloorPace;
}

QNetworkCookieJar* KVDirectHttpClient::cookieJar() const
{
    return m_pManager ? m_pManager->cookieJar() : nullptr;
}

void KVDirectHttpClient::requestConnection(KVDirectHttpReply* reply)
{
    const QString key = reply->connectionKey();
    // Room alone is not enough: a place given back is served later from the event loop, and a
    // newcomer must not overtake the replies already waiting for it. A grant may run the reply
    // before this call returns.
    if (hasRoomFor(key) && m_waitingReplies.value(key).isEmpty())
        grantConnection(key, reply);
    else
        m_waitingReplies[key].append(reply);
}

void KVDirectHttpClient::giveBackConnection(const QString& key, QAbstractSocket* keptSocket, int idleMilliseconds)
{
    // The count drops before the socket joins the pool, so one connection is not counted as both
    // busy and idle.
    if (--m_busyConnections[key] <= 0)
        m_busyConnections.remove(key);
    if (keptSocket && idleMilliseconds > 0)
        keepIdleConnection(key, keptSocket, idleMilliseconds);
    else if (keptSocket)
        discardConnection(keptSocket);
    // Later: the reply that gave it back is still finishing.
    serveWaitingRepliesLater(key);
}

void KVDirectHttpClient::forgetWaitingReply(KVDirectHttpReply* reply)
{
    const QString key = reply->connectionKey();
    auto waiting = m_waitingReplies.find(key);
    if (waiting == m_waitingReplies.end())
        return;
    waiting->removeAll(reply);
    // A key stays in the hash only while its list holds entries: serveWaitingReplies takes the
    // first one without checking.
    if (waiting->isEmpty())
        m_waitingReplies.erase(waiting);
}

void KVDirectHttpClient::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    emit sslErrors(reply, errors);
}

void KVDirectHttpClient::closeIdleConnections()
{
    const QList<IdleConnection> idleConnections = m_idleConnections.values();
    // The pool is emptied before any socket is aborted, so nothing can take one that is closing.
    m_idleConnections.clear();
    for (const IdleConnection& idle : idleConnections)
        drop(idle.socket);
}

bool KVDirectHttpClient::hasRoomFor(const QString& key) const
{
    // Taking an idle connection only moves it to the busy ones, so it always fits. With none idle
    // the busy count decides: at 5 one more may open, at 6 the reply waits.
    return m_idleConnections.contains(key)
           || m_busyConnections.value(key) + m_idleConnections.count(key) < ConnectionsPerHost;
}

void KVDirectHttpClient::grantConnection(const QString& key, KVDirectHttpReply* reply)
{
    // Counted before the reply starts, since it may finish at once and give the connection back
    // within this call.
    ++m_busyConnections[key];
    reply->useGrantedConnection(takeIdleConnection(key));
}

void KVDirectHttpClient::serveWaitingReplies(const QString& key)
{
    while (m_waitingReplies.contains(key) && hasRoomFor(key)) {
        // The entry is taken out and an empty list removed before the grant, which may change the
        // hash and leave this reference dangling; each pass looks the list up anew.
        QList<QPointer<KVDirectHttpReply>>& waiting = m_waitingReplies[key];
        const QPointer<KVDirectHttpReply> reply = waiting.takeFirst();
        if (waiting.isEmpty())
            m_waitingReplies.remove(key);
        // A reply deleted while it waited has become null and uses up no place, so the loop goes
        // on to the next.
        if (reply)
            grantConnection(key, reply);
    }
}

QAbstractSocket* KVDirectHttpClient::takeIdleConnection(const QString& key)
{
    while (m_idleConnections.contains(key)) {
        const IdleConnection idle = m_idleConnections.take(key);
        QAbstractSocket* socket = idle.socket;
        socket->disconnect(this);
        // Can go at once, unlike in drop: forget serves waiting replies through the event loop, so
        // the timer is not inside its own signal here.
        delete idleLimitOf(socket);
        // Checked again because signals may still be pending. Unread bytes would be taken for the
        // start of the next response.
        if (!idle.idleUntil.hasExpired() && socket->state() == QAbstractSocket::ConnectedState
            && socket->bytesAvailable() == 0)
            return socket;
        discardConnection(socket);
    }
    return nullptr;
}

void KVDirectHttpClient::keepIdleConnection(const QString& key, QAbstractSocket* socket, int idleMilliseconds)
{
    socket->setParent(this);
    // A server closes idle connections when it likes; bytes no request asked for spoil one.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QIODevice::readyRead, this, [this, socket] { forget(socket); });
    auto* idleLimit = new QTimer(socket);
    idleLimit->setObjectName(IdleLimitName);
    idleLimit->setSingleShot(true);
    connect(idleLimit, &QTimer::timeout, this, [this, socket] { forget(socket); });
    idleLimit->start(idleMilliseconds);
    m_idleConnections.insert(key, {socket, QDeadlineTimer(idleMilliseconds)});
}

void KVDirectHttpClient::drop(QAbstractSocket* socket)
{
    // Must come before the abort, whose disconnected signal would otherwise lead back into forget.
    socket->disconnect(this);
    // Disconnected, not deleted: this may run in its own signal.
    if (QTimer* idleLimit = idleLimitOf(socket))
        idleLimit->disconnect(this);
    discardConnection(socket);
}

// Deleted from the event loop alone, never with a former owner: it may be
// inside a signal of its own.
void KVDirectHttpClient::discardConnection(QAbstractSocket* socket)
{
    socket->setParent(nullptr);
    // Closes without waiting for unsent bytes.
    socket->abort();
    socket->deleteLater();
}

void KVDirectHttpClient::forget(QAbstractSocket* socket)
{
    QString key;
    // The signal brings only the socket, so its key is searched for by value. The erased iterator
    // is no longer valid, hence the break.
    for (auto entry = m_idleConnections.begin(); entry != m_idleConnections.end(); ++entry) {
        if (entry.value().socket == socket) {
            key = entry.key();
            m_idleConnections.erase(entry);
            break;
        }
    }
    drop(socket);
    // Its place is free for a new connection.
    if (!key.isEmpty())
        serveWaitingRepliesLater(key);
}

// From the event loop: a reply given a connection starts its request, and
// may end at once, which no signal of a socket is to see.
void KVDirectHttpClient::serveWaitingRepliesLater(const QString& key)
{
    // The key is copied, as the caller's string may be gone when this runs. With the client as
    // context, the call is dropped if the client is deleted first.
    QMetaObject::invokeMethod(this, [this, key] { serveWaitingReplies(key); }, Qt::QueuedConnection);
}
