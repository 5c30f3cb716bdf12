#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>

#include "KVLoopbackReply.h"
#include "KVLoopbackRequest.h"

class QIODevice;
class QTcpSocket;
class KVLoopbackServer;

// One client connection of the loopback server, HTTP/1.1: reads requests
// (bodies by Content-Length or chunked), answers each with what the server
// makes of it and keeps the connection for the next request unless either
// side asks to close it. It deletes itself and its socket when the
// connection ends.
class KVLoopbackConnection : public QObject
{
    Q_OBJECT

public:
    KVLoopbackConnection(QTcpSocket* socket, KVLoopbackServer* server);
    ~KVLoopbackConnection() override;

    // The largest request body: a larger one, a Content-Length that is not
    // plain decimal or a chunk size that is not plain hexadecimal gets a 400
    // and the connection ends.
    static const qint64 MaxBodySize;

private:
    enum class State { Head, Body, ChunkedBody, Answering, Closing };

    void readRequests();
    bool readHead();
    bool readBody();
    bool readChunkedBody();
    static bool readContentLength(const QByteArray& value, qint64& length);
    static bool readChunkSize(const QByteArray& line, qint64& size);
    bool refuseBody();
    void answer();
    void writeReply(const KVLoopbackReply& reply);
    void writeNextDevicePiece();
    void writeNextTrickledPiece();
    static std::shared_ptr<QIODevice> bodyDeviceOf(const KVLoopbackReply& reply);
    void finishReply();
    // How the head tells the end of the body.
    enum Framing { LengthFraming, ChunkedFraming, NoFraming };

    QByteArray head(const KVLoopbackReply& reply, qint64 bodySize, Framing framing) const;
    // The chunks of a body, without the last, empty chunk that ends it.
    static QByteArray chunks(const QByteArray& body);
    static QByteArray chunk(const QByteArray& bytes);
    static QByteArray reasonPhrase(int statusCode);

    QTcpSocket* m_pSocket;
    KVLoopbackServer* m_pServer;
    QByteArray m_buffer;
    KVLoopbackRequest m_request;
    State m_state = State::Head;
    qint64 m_bodyLength = 0;
    bool m_keepAlive = true;
    std::shared_ptr<QIODevice> m_pReplyDevice;
    bool m_replyDeviceChunked = false;
    QByteArray m_trickledRest;
    int m_trickledPieceSize = 1;
};
