#include "KVTricklingPeer.h"

#include <memory>

#include <QTcpSocket>
#include <QTimer>

KVTricklingPeer::KVTricklingPeer(int interval, const QByteArray& wholeHead, const QByteArray& tick)
    : m_interval(interval)
    , m_wholeHead(wholeHead)
    , m_tick(tick)
{
    listen(QHostAddress::LocalHost);
}

QString KVTricklingPeer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort());
}

void KVTricklingPeer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        socket->readAll();
        if (socket->findChild<QTimer*>())
            return;
        socket->write(m_wholeHead);
        const QByteArray trickled = m_wholeHead.isEmpty() ? QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") : QByteArray();
        auto* ticker = new QTimer(socket);
        auto written = std::make_shared<int>(0);
        const QByteArray tick = m_tick;
        connect(ticker, &QTimer::timeout, socket, [socket, written, trickled, tick] {
            socket->write(*written < trickled.size() ? trickled.mid((*written)++, 1) : tick);
        });
        ticker->start(m_interval);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
