/*
 * Serves one HTTP request on an accepted socket. Incoming bytes gather in m_buffer until the head
 * is complete, parseHead takes the head out, and the rest is the body. When the announced length
 * has arrived, the server object supplies a reply and writeReply sends it, whole or deliberately
 * cut short. Closing the socket leads to the deletion of this object.
 */
#include "KVLoopbackConnection.h"

#include <QTcpSocket>

#include "KVLoopbackServer.h"

namespace {
const QByteArray HeadEnd = "\r\n\r\n";
const int ChunkSize = 4096;
const QByteArray LastChunk = "0\r\n\r\n";
}

KVLoopbackConnection::KVLoopbackConnection(QTcpSocket* socket, KVLoopbackServer* server)
    : QObject(server)
    , m_pSocket(socket)
    , m_pServer(server)
{
    // The socket becomes a child of the connection, so the deleteLater below frees both.
    m_pSocket->setParent(this);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &KVLoopbackConnection::readRequest);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

KVLoopbackConnection::~KVLoopbackConnection() = default;

void KVLoopbackConnection::readRequest()
{
    m_buffer += m_pSocket->readAll();
    if (m_answered)
        return;
    if (!m_headRead) {
        const int headEnd = m_buffer.indexOf(HeadEnd);
        // The head may come in several pieces; without the blank line at its end, the next
        // readyRead tries again.
        if (headEnd < 0)
            return;
        if (!parseHead(headEnd)) {
            writeReply(KVLoopbackReply::status(400));
            return;
        }
    }
    // The buffer now holds body bytes alone. With a length of 10 and 4 bytes received, this waits
    // for more.
    if (m_buffer.size() < m_bodyLength)
        return;
    m_request.body = m_buffer.left(m_bodyLength);
    // Set before the reply is written, so bytes that come later lead to no second answer.
    m_answered = true;
    writeReply(m_pServer->answer(m_request));
}

bool KVLoopbackConnection::parseHead(int headEnd)
{
    // Splitting at the line feed leaves a carriage return on each line, which trimmed() removes.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    m_buffer.remove(0, headEnd + HeadEnd.size());
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3)
        return false;
    m_request.method = requestLine.at(0);
    m_request.target = requestLine.at(1);
    const int query = m_request.target.indexOf('?');
    // For "/a?x=1" the target stays whole and the path is "/a".
    m_request.path = query < 0 ? m_request.target : m_request.target.left(query);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        // Skips lines without a name before the colon. If a header is repeated, its last value
        // wins.
        if (colon > 0)
            m_request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    // A missing or non-numeric length counts as 0, so the request is answered without a body.
    m_bodyLength = m_request.headers.value("content-length", "0").toInt();
    m_headRead = true;
    return true;
}

void KVLoopbackConnection::writeReply(const KVLoopbackReply& reply)
{
    const QByteArray firstHalf = reply.body.left(reply.body.size() / 2);
    switch (reply.delivery) {
    case KVLoopbackReply::Whole:
        m_pSocket->write(head(reply, LengthFraming) + reply.body);
        break;
    case KVLoopbackReply::Chunked:
        m_pSocket->write(head(reply, ChunkedFraming) + chunkedBody(reply.body) + LastChunk);
        break;
    case KVLoopbackReply::Truncated:
    case KVLoopbackReply::Stalled:
        // The head announces the full body length but half the body follows. Truncated then
        // closes, while Stalled leaves the client waiting on an open connection.
        m_pSocket->write(head(reply, LengthFraming) + firstHalf);
        break;
    case KVLoopbackReply::TruncatedWithoutLength:
        m_pSocket->write(head(reply, NoFraming) + firstHalf);
        break;
    case KVLoopbackReply::TruncatedChunked:
        // Without the last chunk the client can tell that the body is incomplete.
        m_pSocket->write(head(reply, ChunkedFraming) + chunkedBody(firstHalf));
        break;
    }
    if (reply.delivery != KVLoopbackReply::Stalled)
        m_pSocket->disconnectFromHost();
}

QByteArray KVLoopbackConnection::head(const KVLoopbackReply& reply, Framing framing)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.statusCode) + ' ' + reasonPhrase(reply.statusCode)
                      + "\r\nConnection: close\r\n";
    if (framing == ChunkedFraming)
        text += "Transfer-Encoding: chunked\r\n";
    if (framing == LengthFraming)
        text += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    for (const auto& header : reply.headers)
        text += header.first + ": " + header.second + "\r\n";
    return text + "\r\n";
}

// The chunks without the last, empty chunk that ends the body.
QByteArray KVLoopbackConnection::chunkedBody(const QByteArray& body)
{
    QByteArray text;
    // A body of 5000 bytes gives chunks of 4096 and 904 bytes, with the hexadecimal sizes 1000 and
    // 388. An empty body gives no chunk.
    for (int offset = 0; offset < body.size(); offset += ChunkSize) {
        const QByteArray chunk = body.mid(offset, ChunkSize);
        text += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return text;
}

QByteArray KVLoopbackConnection::reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}
