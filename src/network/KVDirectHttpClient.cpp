#include "KVDirectHttpClient.h"

#include <QAbstractSocket>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include "KVDirectHttpReply.h"

namespace {
// As many as the access manager keeps per host.
const int IdleConnectionsPerHost = 6;
}

KVDirectHttpClient::KVDirectHttpClient(QNetworkAccessManager* manager, QObject* parent)
    : QObject(parent)
    , m_pManager(manager)
{
}

// The idle connections are children: they go with the client, without a word.
KVDirectHttpClient::~KVDirectHttpClient()
{
    for (QAbstractSocket* socket : qAsConst(m_idleConnections))
        socket->disconnect(this);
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

QNetworkCookieJar* KVDirectHttpClient::cookieJar() const
{
    return m_pManager ? m_pManager->cookieJar() : nullptr;
}

QAbstractSocket* KVDirectHttpClient::takeIdleConnection(const QUrl& url)
{
    const QString key = connectionKey(url);
    while (m_idleConnections.contains(key)) {
        QAbstractSocket* socket = m_idleConnections.take(key);
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->deleteLater();
    }
    return nullptr;
}

void KVDirectHttpClient::keepIdleConnection(const QUrl& url, QAbstractSocket* socket)
{
    const QString key = connectionKey(url);
    if (m_idleConnections.count(key) >= IdleConnectionsPerHost) {
        socket->disconnectFromHost();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    // A server closes idle connections when it likes; bytes no request asked for spoil one.
    connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { forget(socket); });
    connect(socket, &QIODevice::readyRead, this, [this, socket] { forget(socket); });
    m_idleConnections.insert(key, socket);
}

void KVDirectHttpClient::reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    emit sslErrors(reply, errors);
}

void KVDirectHttpClient::closeIdleConnections()
{
    const QList<QAbstractSocket*> sockets = m_idleConnections.values();
    m_idleConnections.clear();
    for (QAbstractSocket* socket : sockets) {
        socket->disconnect(this);
        socket->disconnectFromHost();
        socket->deleteLater();
    }
}

QString KVDirectHttpClient::connectionKey(const QUrl& url)
{
    const bool tls = url.scheme() == QLatin1String("https");
    return QStringLiteral("%1://%2:%3").arg(url.scheme(), url.host()).arg(url.port(tls ? 443 : 80));
}

void KVDirectHttpClient::forget(QAbstractSocket* socket)
{
    for (auto entry = m_idleConnections.begin(); entry != m_idleConnections.end(); ++entry) {
        if (entry.value() == socket) {
            m_idleConnections.erase(entry);
            break;
        }
    }
    socket->disconnect(this);
    socket->deleteLater();
}
