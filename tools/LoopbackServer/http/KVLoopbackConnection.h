#pragma once

#include <memory>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "KVLoopbackReply.h"
#include "KVLoopbackRequest.h"

class QIODevice;
class QTcpSocket;
class KVLoopbackServer;

// One client connection of the loopback server, HTTP/1.1: reads requests
// (bodies by Content-Length or chunked), answers each with what the server
// makes of it and keeps the connection for the next request unless either
// side asks to close it. Heads and the lines of chunked bodies are bounded as
// the program's client bounds them, a head must be complete within the head
// time-out and a still connection ends after the idle time-out, as does one
// whose answers do not move or whose body trickles. Past a bound of answers
// the client leaves untaken, no further request is read until it takes them.
// The request line and field lines are taken as strictly as RFC 9112 asks of
// a server. A head the server refuses is answered at once and its body read
// past and dropped; a body with a length is admitted whole within what the
// server may hold and the request may bring, or refused. It deletes itself and its socket when the connection ends.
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
    // A head, and the trailer lines of a chunked body, past these bounds get
    // a 431 and the connection ends; so does a chunk size line past the bytes.
    static const int MaxHeadBytes;
    static const int MaxHeadLines;

    // Ends the connection at once, answers untaken.
    void closeUntaken();

private:
    enum class State { Head, Body, ChunkSize, ChunkData, Trailers, Answering, Closing };
    enum class LineResult { Complete, Incomplete, TooLong };

    void readRequests();
    bool readHead();
    bool startRequest(const QList<QByteArray>& lines);
    static int statusOfVersion(const QByteArray& version);
    static bool isHost(const QByteArray& value);
    QByteArray addHeader(const QByteArray& line);
    bool startBody();
    bool readBody();
    bool readChunkSize();
    bool readChunkData();
    bool readTrailers();
    void startBodyWindow();
    bool readingBody() const;
    bool endOfBody();
    bool keepBodyPiece(const QByteArray& piece);
    LineResult readLine(int maxBytes, QByteArray& line);
    bool readHeadLines();
    bool fillInput(int wanted);
    QByteArray takeInput(qint64 maxBytes);
    static bool readContentLength(const QByteArray& value, qint64& length);
    static bool readChunkSize(const QByteArray& line, qint64& size);
    bool refuse(int statusCode);
    void answer();
    void send(const QByteArray& bytes);
    void writeReply(const KVLoopbackReply& reply);
    void writeNextDevicePiece();
    void writeNextTrickledPiece();
    static std::shared_ptr<QIODevice> bodyDeviceOf(const KVLoopbackReply& reply);
    void finishReply();
    void closeAfterAnswer();
    void lingerOnceWritten();
    void releaseBodyBytes();
    void discardInput();
    void noteRepliesTaken();
    void waitForTheClientToGiveUp();
    void waitFor(int milliseconds, bool forHead);
    void timeOut();
    // How the head tells the end of the body.
    enum Framing { LengthFraming, ChunkedFraming, NoFraming };

    QByteArray head(const KVLoopbackReply& reply, qint64 bodySize, Framing framing) const;
    // The chunks of a body, without the last, empty chunk that ends it.
    static QByteArray chunks(const QByteArray& body);
    static QByteArray chunk(const QByteArray& bytes);
    static QByteArray reasonPhrase(int statusCode);

    QTcpSocket* m_pSocket;
    KVLoopbackServer* m_pServer;
    // Bytes read from the socket and not yet taken, from m_inputStart on;
    // a line is searched for from m_scanned on, where the last search stopped.
    QByteArray m_input;
    int m_inputStart = 0;
    int m_scanned = 0;
    // The lines and bytes of the head or trailer section being read.
    QList<QByteArray> m_headLines;
    int m_headBytes = 0;
    KVLoopbackRequest m_request;
    State m_state = State::Head;
    // What is left of the body, or of the current chunk.
    qint64 m_bodyLeft = 0;
    qint64 m_bodyRead = 0;
    // Where the body stood when the idle time-out last started.
    qint64 m_bodyReadAtWindowStart = 0;
    // The largest body the request may bring.
    qint64 m_bodyBound = 0;
    // The server's share of the body bytes this connection holds.
    qint64 m_reservedBodyBytes = 0;
    // Refused on its head: the body is read and dropped.
    bool m_droppingBody = false;
    bool m_keepAlive = true;
    // A coarse timer fires up to 5 % early: the clock says when the wait is over.
    QTimer m_timer;
    QElapsedTimer m_sinceWaitStart;
    int m_waitMilliseconds = 0;
    bool m_timingHead = false;
    bool m_lingering = false;
    // Requests are not read while the client leaves too many answers untaken.
    bool m_holdingRequests = false;
    qint64 m_discardedBytes = 0;
    std::shared_ptr<QIODevice> m_pReplyDevice;
    bool m_replyDeviceChunked = false;
    QByteArray m_trickledRest;
    int m_trickledPieceSize = 1;
};
