#include "KVLoopbackServer.h"

#include <QHostAddress>
#include <QSslSocket>

#include "KVLoopbackConnection.h"

KVLoopbackServer::KVLoopbackServer(QObject* parent)
    : QTcpServer(parent)
{
}

KVLoopbackServer::~KVLoopbackServer() = default;

bool KVLoopbackServer::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

bool KVLoopbackServer::startTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port)
{
    m_certificate = certificate;
    m_key = key;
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

bool KVLoopbackServer::isTls() const
{
    return m_tls;
}

void KVLoopbackServer::route(const QByteArray& method, const QByteArray& path, const KVLoopbackReply& reply)
{
    route(method, path, [reply](const KVLoopbackRequest&) { return reply; });
}

void KVLoopbackServer::route(const QByteArray& method, const QByteArray& path, const Handler& handler)
{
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
    const Handler handler = m_routes.value(routeKey(request.method, request.path), m_fallback);
    return handler ? handler(request) : KVLoopbackReply::status(404);
}

void KVLoopbackServer::incomingConnection(qintptr descriptor)
{
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (m_tls) {
        auto* sslSocket = static_cast<QSslSocket*>(socket);
        sslSocket->setLocalCertificate(m_certificate);
        sslSocket->setPrivateKey(m_key);
        sslSocket->startServerEncryption();
    }
    new KVLoopbackConnection(socket, this);
}

QByteArray KVLoopbackServer::routeKey(const QByteArray& method, const QByteArray& path)
{
    return method.toUpper() + ' ' + path;
}
