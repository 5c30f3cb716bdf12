#pragma once

#include <QByteArray>
#include <QList>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include "KVClockedTimeout.h"

class QAbstractSocket;
class QIODevice;
class KVDirectHttpClient;

// One request of KVDirectHttpClient, and its response, read into
// memory. Towards its user it behaves as the access manager's replies do:
// status and reason as attributes, the response headers as raw headers, an
// HTTP error status as the same network error, cookies through the shared
// jar, and the request's transfer time-out, restarted with every block
// received or sent (while the body goes out unanswered, sent only), ending it
// with the time-out error. As with the manager, the time-out runs from the
// send, the wait for a connection included. The head must come whole within
// the time-out of the request's end or of its own first byte, whichever is
// earlier, however it trickles. The body must bring the client's least
// bytes in each of its windows, from the head's end on (or what the announced
// length still lacks, when that is less), however each byte restarts the
// time-out; the framing of chunks brings nothing. And it must be whole within
// the client's deadline for its announced length, or, without one, come on
// average as fast as that deadline asks. A reader that holds it back is not
// counted against the server. Each of these bounds is judged by the time that
// has passed, never by a timer alone, which may fire early.
// A request that is not idempotent goes once more on a new connection only
// when the kept one ended before its last byte was written.
// A response that breaks the protocol, uses a transfer coding other than
// chunked, or whose head is longer than any server's, ends it with the
// protocol error.
// The application proxy carries it as with the access manager (never to a
// loopback address): plain HTTP in the absolute form, TLS through a tunnel
// asked for with CONNECT, whose answer has the bounds of any head. With a
// read buffer size set, no more than that waits unread.
class KVDirectHttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    KVDirectHttpReply(KVDirectHttpClient* client, const QByteArray& verb, const QNetworkRequest& request,
                      const QByteArray& body, QIODevice* device);
    ~KVDirectHttpReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override;
    void setReadBufferSize(qint64 size) override;

    // Replies with the same key may share a kept connection.
    QString connectionKey() const;

    // From the client: a kept socket, or null to open a connection of its own.
    void useGrantedConnection(QAbstractSocket* keptSocket);

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    // How the response tells the end of its body.
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Stage { Tunnel, Head, Body, ChunkSize, ChunkData, ChunkTrailer, Done };

    void start();
    void openConnection();
    void useConnection(QAbstractSocket* socket);
    template <typename Socket, typename Signal, typename Handler>
    void takeFromEventLoop(Socket* socket, Signal signal, Handler handler);
    QAbstractSocket* giveUpSocket();
    bool viaHttpProxy() const;
    bool tunnels() const;
    QByteArray proxyAuthorization() const;
    void writeTunnelRequest();
    bool readTunnelAnswer();
    void writeRequest();
    QByteArray requestTarget() const;
    QByteArray hostAndPort() const;
    QByteArray requestHead() const;
    void writeBodyPieces();
    void countWritten(qint64 bytes);
    bool wholeBodyWritten() const;
    bool sendingBody() const;
    void noteArrival(bool anyBytes);
    void startHeadDeadline();
    void startBodyBounds();
    void startBodyWindow();
    void judgeBodyWindow();
    void judgeBodyDeadline();
    qint64 bodyDeadlineLeft() const;

    void readResponse();
    bool holdsBackReading() const;
    void readAgainWhenRoom();
    bool takeLine(QByteArray& line);
    bool takeWholeHead(QList<QByteArray>& lines);
    bool readHead();
    bool addHeadLine(const QByteArray& line);
    bool takeStatusLine(const QByteArray& line);
    bool takeHead(const QList<QByteArray>& lines);
    bool takeFraming();
    void storeCookies(const QByteArray& value);
    bool readLengthBody();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkTrailer();
    void consume(int count);
    void appendBody(const QByteArray& bytes);
    void failProtocol(const QString& text);

    void connectionEnded();
    void connectionFailed();
    bool retryOnFreshConnection();
    bool isIdempotent() const;
    bool mayHaveReachedTheServer() const;
    int keptIdleLimit() const;
    void complete();
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void finish();
    void closeSocket();
    void releaseConnection(bool keep);
    void restartTimeout();
    static QNetworkReply::NetworkError errorOfStatus(int status);

    QPointer<KVDirectHttpClient> m_pClient;
    QNetworkProxy m_proxy;
    QByteArray m_verb;
    QByteArray m_body;
    QIODevice* m_pDevice;
    qint64 m_bodySize = 0;
    qint64 m_bodyQueued = 0;
    qint64 m_headSize = 0;
    qint64 m_written = 0;

    QAbstractSocket* m_pSocket = nullptr;
    // Counts the sockets given up, so that what a former one signalled is not taken.
    quint64 m_socketsGivenUp = 0;
    bool m_holdsConnection = false;
    bool m_reusedConnection = false;
    // Once the connection ended, what it left is read whatever the buffer holds.
    bool m_connectionEnded = false;
    bool m_readAgainDue = false;
    // Restarted by progress.
    KVClockedTimeout m_timeout;
    KVClockedTimeout m_headDeadline;
    // The least the body brings in each window, and what it had at the window's start.
    qint64 m_leastBodyBytes = 0;
    int m_bodyRateWindow = 0;
    KVClockedTimeout m_bodyWindow;
    qint64 m_bodyAtWindowStart = 0;
    // From the head's end; looked at again when due, as the body may still grow.
    QTimer m_bodyDeadline;
    QElapsedTimer m_sinceHead;

    // What arrived and is not yet taken starts at m_incomingTaken; a line
    // end is looked for from m_lineSearchFrom on.
    QByteArray m_incoming;
    int m_incomingTaken = 0;
    int m_lineSearchFrom = 0;
    bool m_responseStarted = false;
    // The lines of the head, or of the trailer, being read, and how much of
    // them came so far, interim heads included.
    QList<QByteArray> m_headLines;
    qint64 m_headBytes = 0;
    int m_headLineCount = 0;
    // The body not yet read by the user starts at m_receivedRead in the first piece.
    QList<QByteArray> m_received;
    int m_receivedRead = 0;
    qint64 m_unread = 0;
    qint64 m_receivedTotal = 0;
    Stage m_stage = Stage::Head;
    Framing m_framing = Framing::None;
    int m_status = 0;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
    bool m_tlsClosed = false;
    bool m_done = false;
};
