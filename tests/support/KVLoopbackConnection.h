#pragma once

#include <QByteArray>
#include <QObject>

#include "KVLoopbackReply.h"
#include "KVLoopbackRequest.h"

class QTcpSocket;
class KVLoopbackServer;

// One client connection of the loopback server: reads one request, writes
// the route's reply and closes (unless the reply stalls). It deletes itself
// and its socket when the connection ends.
class KVLoopbackConnection : public QObject
{
    Q_OBJECT

public:
    KVLoopbackConnection(QTcpSocket* socket, KVLoopbackServer* server);
    ~KVLoopbackConnection() override;

private:
    void readRequest();
    bool parseHead(int headEnd);
    void writeReply(const KVLoopbackReply& reply);
    // How the head tells the end of the body.
    enum Framing { LengthFraming, ChunkedFraming, NoFraming };

    static QByteArray head(const KVLoopbackReply& reply, Framing framing);
    static QByteArray chunkedBody(const QByteArray& body);
    static QByteArray reasonPhrase(int statusCode);

    QTcpSocket* m_pSocket;
    KVLoopbackServer* m_pServer;
    QByteArray m_buffer;
    KVLoopbackRequest m_request;
    bool m_headRead = false;
    int m_bodyLength = 0;
    bool m_answered = false;
};
