#include "KVFloodingPeer.h"

#include <memory>

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>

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
        auto request = std::make_shared<QByteArray>();
        auto left = std::make_shared<qint64>(-1);
        connect(socket, &QTcpSocket::readyRead, this, [=] {
            *request += socket->readAll();
            const int headEnd = request->indexOf("\r\n\r\n");
            if (*left >= 0 || headEnd < 0)
                return;
            m_peer.addHead(request->left(headEnd));
            *left = m_peer.m_bodySize;
            socket->write(m_peer.m_head);
            pump(socket, *left);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [=] { pump(socket, *left); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void pump(QTcpSocket* socket, qint64& left)
    {
        const QByteArray& piece = m_peer.m_piece;
        while (left > 0 && socket->state() == QAbstractSocket::ConnectedState
               && socket->bytesToWrite() < 4 * piece.size()) {
            const QByteArray next = left < piece.size() ? piece.left(static_cast<int>(left)) : piece;
            socket->write(next);
            left -= next.size();
            m_peer.countWritten(next.size());
        }
        if (left == 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    }

    KVFloodingPeer& m_peer;
};

KVFloodingPeer::KVFloodingPeer(const QByteArray& head, const QByteArray& piece, qint64 bodySize)
    : m_head(head)
    , m_piece(piece)
    , m_bodySize(bodySize)
{
    m_anchor.moveToThread(&m_thread);
    m_thread.start();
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
