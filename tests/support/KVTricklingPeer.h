#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpServer>

// A hostile peer of a test's own on 127.0.0.1 that answers every request
// with a head that never ends, one byte each interval, or, given a head,
// with that head at once and then the tick each interval (a byte of the
// body, or of a chunk's size line when the head ends in one); every byte
// comes well within a transfer time-out. Given a number of ticks, it stops
// after them: a slow line that brings a whole body.
class KVTricklingPeer : public QTcpServer
{
public:
    explicit KVTricklingPeer(int interval, const QByteArray& wholeHead = QByteArray(),
                             const QByteArray& tick = QByteArray("s"), int ticks = -1);

    QString baseUrl() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    int m_interval;
    QByteArray m_wholeHead;
    QByteArray m_tick;
    int m_ticks;
};
