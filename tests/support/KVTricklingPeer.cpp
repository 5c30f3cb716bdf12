/*
 * Listens on a loopback port and answers each connection slowly. The first data from a client
 * starts a timer that sends a made-up head byte by byte, if no whole head was given, and then the
 * ticks. Counters are kept per connection, and the timer is a child of the socket, so both go on
 * disconnect.
 */
#include "KVTricklingPeer.h"

#include <memory>

#include <QTcpSocket>
#include <QTimer>

KVTricklingPeer::KVTricklingPeer(int interval, const QByteArray& wholeHead, const QByteArray& tick, int ticks)
    : m_interval(interval)
    , m_wholeHead(wholeHead)
    , m_tick(tick)
    , m_ticks(ticks)
{
    // No port is given, so the system picks a free one, which baseUrl() reports.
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
        // A request may arrive in pieces; an existing timer shows that the answer has begun, so
        // later data is dropped.
        if (socket->findChild<QTimer*>())
            return;
        socket->write(m_wholeHead);
        const QByteArray trickled = m_wholeHead.isEmpty() ? QByteArray("HTTP/1.1 200 OK\r\nX-Slow: ") : QByteArray();
        auto* ticker = new QTimer(socket);
        auto written = std::make_shared<int>(0);
        const QByteArray tick = m_tick;
        auto ticksLeft = std::make_shared<int>(m_ticks);
        connect(ticker, &QTimer::timeout, socket, [socket, ticker, written, trickled, tick, ticksLeft] {
            if (*written < trickled.size()) {
                socket->write(trickled.mid((*written)++, 1));
                return;
            }
            socket->write(tick);
            // A count of 3 stops after the third tick; the default of -1 moves away from zero and
            // keeps ticking.
            if (--*ticksLeft == 0)
                ticker->stop();
        });
        ticker->start(m_interval);
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
