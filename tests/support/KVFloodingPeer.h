#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>

// A hostile peer of a test's own on 127.0.0.1, in a thread of its own so that
// it goes on sending while the test's thread is busy. It takes the head of
// each request and answers with the given head and a body of the given size,
// made of one repeated piece and written as fast as the client reads it,
// until the body is out (then it closes) or the client closes. Given a pace,
// the body comes at that steady rate instead, by the peer's own clock from
// the head on: what it sent by any moment is what the pace asks by then,
// within a few milliseconds, however late its timer runs.
class KVFloodingPeer
{
public:
    KVFloodingPeer(const QByteArray& head, const QByteArray& piece, qint64 bodySize, qint64 bytesPerSecond = 0);
    ~KVFloodingPeer();

    quint16 port() const;
    QString baseUrl() const;
    QString url(const QString& path) const;
    // The request heads taken so far, without their blank line.
    QList<QByteArray> heads() const;
    qint64 bodyBytesWritten() const;

private:
    friend class KVFloodingPeerServer;
    void addHead(const QByteArray& head);
    void countWritten(qint64 bytes);

    QByteArray m_head;
    QByteArray m_piece;
    qint64 m_bodySize;
    qint64 m_bytesPerSecond;
    quint16 m_port = 0;
    QThread m_thread;
    QObject m_anchor;
    QObject* m_pServer = nullptr;
    mutable QMutex m_mutex;
    QList<QByteArray> m_heads;
    std::atomic<qint64> m_bodyBytesWritten{0};
};
