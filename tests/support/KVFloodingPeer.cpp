/*
 * Runs a small HTTP server in a thread of its own that answers the first request head on each
 * connection with a fixed head and a repeated body. The constructor starts the thread and waits
 * until the port is known. From then on readyRead, bytesWritten and, with a pace, a timer all lead
 * to pump, which tops up the socket until the body is out. The test's thread reads the recorded
 * heads under a mutex and the byte count from an atomic.
 */
#include "KVFloodingPeer.h"

#include <memory>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {
// How often a paced body catches up with its pace.
const int PaceTickMilliseconds = 2;
}

class KVFloodingPeerServer : public QTcpServer
{
public:
    explicit KVFloodingPeerServer(KVFloodingPeer& peer)
        : m_peer(peer)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // State of this one connection, shared by the lambdas below, which copy the pointers; left
        // stays -1 until the head is answered.
        auto request = std::make_shared<QByteArray>();
        auto left = std::make_shared<qint64>(-1);
        auto sinceHead = std::make_shared<QElapsedTimer>();
        connect(socket, &QTcpSocket::readyRead, this, [=] {
            *request += socket->readAll();
            const int headEnd = request->indexOf("\r\n\r\n");
            // A head may arrive in several parts. Once it is answered, later bytes only pile up in
            // request, so a connection gets one answer.
            if (*left >= 0 || headEnd < 0)
                return;
            m_peer.addHead(request->left(headEnd));
            *left = m_peer.m_bodySize;
            socket->write(m_peer.m_head);
            sinceHead->start();
            if (m_peer.m_bytesPerSecond > 0) {
                auto* pace = new QTimer(socket);
                pace->setTimerType(Qt::PreciseTimer);
                connect(pace, &QTimer::timeout, socket, [=] { pump(socket, *left, *sinceHead); });
                pace->start(PaceTickMilliseconds);
            }
            pump(socket, *left, *sinceHead);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [=] { pump(socket, *left, *sinceHead); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void pump(QTcpSocket* socket, qint64& left, const QElapsedTimer& sinceHead)
    {
        const QByteArray& piece = m_peer.m_piece;
        // Stops topping up once four pieces wait in the socket, so memory stays bounded however
        // large the body is: with 64 KiB pieces, at 256 KiB.
        while (left > 0 && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 4 * piece.size()) {
            const qint64 allowed = qMin<qint64>(qMin<qint64>(left, piece.size()), paceAllows(left, sinceHead));
            if (allowed <= 0)
                break;
            socket->write(piece.left(static_cast<int>(allowed)));
            left -= allowed;
            // Counts what was handed to the socket, which may still wait in its buffer.
            m_peer.countWritten(allowed);
        }
        // Closes once the whole body has left the socket's buffer; until then bytesWritten calls
        // pump again.
        if (left == 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    // What the pace lets go now of the body still left; all of it without a pace.
    qint64 paceAllows(qint64 left, const QElapsedTimer& sinceHead) const
    {
        if (m_peer.m_bytesPerSecond <= 0)
            return left;
        // With a body of 1000000 bytes at 100000 per second, 500 ms make 50000 due; with 970000
        // left, 30000 are out, so 20000 may go now.
        const qint64 due = m_peer.m_bytesPerSecond * sinceHead.nsecsElapsed() / 1000000000;
        return qMin(m_peer.m_bodySize, due) - (m_peer.m_bodySize - left);
    }

    KVFloodingPeer& m_peer;
};

KVFloodingPeer::KVFloodingPeer(const QByteArray& head, const QByteArray& piece, qint64 bodySize,
                               qint64 bytesPerSecond)
    : m_head(head)
    , m_piece(piece)
    , m_bodySize(bodySize)
    , m_bytesPerSecond(bytesPerSecond)
{
    m_anchor.moveToThread(&m_thread);
    m_thread.start();
    // Blocks until the server exists, so m_port and m_pServer are set before the constructor
    // returns.
    QMetaObject::invokeMethod(
        &m_anchor,
        [this] {
            auto* server = new KVFloodingPeerServer(*this);
            server->listen(QHostAddress::LocalHost);
            m_port = server->serverPort();
            m_pServer = server;
        },
        Qt::BlockingQueuedConnection);
}

// The server and its sockets go in their own thread; the anchor comes back to be destroyed here.
KVFloodingPeer::~KVFloodingPeer()
{
    QThread* home = QThread::currentThread();
    // Qt lets an object be moved only from the thread it lives in, so this must run before quit
    // ends the loop that carries it out.
    QMetaObject::invokeMethod(
        &m_anchor,
        [this, home] {
            delete m_pServer;
            m_anchor.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

quint16 KVFloodingPeer::port() const
{
    return m_port;
}

QString KVFloodingPeer::baseUrl() const
{
    return url(QStringLiteral("/"));
}

QString KVFloodingPeer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QList<QByteArray> KVFloodingPeer::heads() const
{
    QMutexLocker lock(&m_mutex);
    return m_heads;
}

qint64 KVFloodingPeer::bodyBytesWritten() const
{
    return m_bodyBytesWritten;
}

void KVFloodingPeer::addHead(const QByteArray& head)
{
    QMutexLocker lock(&m_mutex);
    m_heads.append(head);
}

void KVFloodingPeer::countWritten(qint64 bytes)
{
    m_bodyBytesWritten += bytes;
}
