#include "KVLoopbackConnection.h"

#include <algorithm>
#include <cctype>

#include <QFile>
#include <QTcpSocket>
#include <QTimer>

#include "KVLoopbackServer.h"

namespace {
const QByteArray HeadEnd = "\r\n\r\n";
const QByteArray LineEnd = "\r\n";
const int ChunkSize = 4096;
const int FilePieceSize = 64 * 1024;
const int TrickledPieces = 6;
const int TricklePauseMilliseconds = 400;
}

const qint64 KVLoopbackConnection::MaxBodySize = 1LL << 30;

KVLoopbackConnection::KVLoopbackConnection(QTcpSocket* socket, KVLoopbackServer* server)
    : QObject(server)
    , m_pSocket(socket)
    , m_pServer(server)
{
    m_pSocket->setParent(this);
    // Small replies must not wait for the client's delayed acknowledgement.
    m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &KVLoopbackConnection::readRequests);
    connect(m_pSocket, &QTcpSocket::bytesWritten, this, &KVLoopbackConnection::writeNextDevicePiece);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

KVLoopbackConnection::~KVLoopbackConnection() = default;

void KVLoopbackConnection::readRequests()
{
    m_buffer += m_pSocket->readAll();
    bool progress = true;
    while (progress) {
        switch (m_state) {
        case State::Head:
            progress = readHead();
            break;
        case State::Body:
            progress = readBody();
            break;
        case State::ChunkedBody:
            progress = readChunkedBody();
            break;
        case State::Answering:
        case State::Closing:
            progress = false;
            break;
        }
    }
}

bool KVLoopbackConnection::readHead()
{
    const int headEnd = m_buffer.indexOf(HeadEnd);
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    m_buffer.remove(0, headEnd + HeadEnd.size());
    m_request = KVLoopbackRequest();
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        m_keepAlive = false;
        writeReply(KVLoopbackReply::status(400));
        return false;
    }
    m_request.method = requestLine.at(0);
    m_request.target = requestLine.at(1);
    const int query = m_request.target.indexOf('?');
    m_request.path = query < 0 ? m_request.target : m_request.target.left(query);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            m_request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
    }
    m_keepAlive = m_request.headers.value("connection").toLower() != "close" && requestLine.at(2) != "HTTP/1.0";
    if (m_request.headers.value("transfer-encoding").toLower() == "chunked") {
        m_state = State::ChunkedBody;
    } else {
        if (!readContentLength(m_request.headers.value("content-length", "0"), m_bodyLength))
            return refuseBody();
        m_state = State::Body;
    }
    return true;
}

// Decimal digits only, and no more than the largest body.
bool KVLoopbackConnection::readContentLength(const QByteArray& value, qint64& length)
{
    const QByteArray digits = value.trimmed();
    const bool decimal = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char character) {
        return std::isdigit(static_cast<unsigned char>(character));
    });
    bool ok = false;
    const qulonglong number = decimal ? digits.toULongLong(&ok) : 0;
    if (!ok || number > static_cast<qulonglong>(MaxBodySize))
        return false;
    length = static_cast<qint64>(number);
    return true;
}

bool KVLoopbackConnection::readBody()
{
    if (m_buffer.size() < m_bodyLength)
        return false;
    m_request.body = m_buffer.left(m_bodyLength);
    m_buffer.remove(0, m_bodyLength);
    answer();
    return m_state == State::Head;
}

bool KVLoopbackConnection::readChunkedBody()
{
    for (;;) {
        const int sizeEnd = m_buffer.indexOf(LineEnd);
        if (sizeEnd < 0)
            return false;
        qint64 size = 0;
        if (!readChunkSize(m_buffer.left(sizeEnd), size) || size > MaxBodySize - m_request.body.size())
            return refuseBody();
        if (size == 0) {
            // The last chunk, then optional trailer lines and an empty line.
            const int trailerEnd = m_buffer.indexOf(HeadEnd, sizeEnd);
            if (trailerEnd < 0)
                return false;
            m_buffer.remove(0, trailerEnd + HeadEnd.size());
            answer();
            return m_state == State::Head;
        }
        const int dataStart = sizeEnd + LineEnd.size();
        if (m_buffer.size() < dataStart + size + LineEnd.size())
            return false;
        const int dataSize = static_cast<int>(size);
        if (m_buffer.mid(dataStart + dataSize, LineEnd.size()) != LineEnd)
            return refuseBody();
        m_request.body += m_buffer.mid(dataStart, dataSize);
        m_buffer.remove(0, dataStart + dataSize + LineEnd.size());
    }
}

// Hexadecimal digits only: no sign, no "0x", nothing that does not fit.
bool KVLoopbackConnection::readChunkSize(const QByteArray& line, qint64& size)
{
    const QByteArray digits = line.split(';').first().trimmed();
    const bool hexadecimal = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char character) {
        return std::isxdigit(static_cast<unsigned char>(character));
    });
    bool ok = false;
    const qulonglong value = hexadecimal ? digits.toULongLong(&ok, 16) : 0;
    if (!ok || value > static_cast<qulonglong>(MaxBodySize))
        return false;
    size = static_cast<qint64>(value);
    return true;
}

bool KVLoopbackConnection::refuseBody()
{
    m_keepAlive = false;
    writeReply(KVLoopbackReply::status(400));
    return false;
}

void KVLoopbackConnection::answer()
{
    m_state = State::Answering;
    writeReply(m_pServer->answer(m_request));
}

void KVLoopbackConnection::writeReply(const KVLoopbackReply& reply)
{
    if (reply.delivery == KVLoopbackReply::Dropped) {
        m_state = State::Closing;
        m_pSocket->abort();
        return;
    }
    if (const std::shared_ptr<QIODevice> device = bodyDeviceOf(reply)) {
        if (device->isOpen() || device->open(QIODevice::ReadOnly)) {
            m_pReplyDevice = device;
            m_replyDeviceChunked = reply.delivery == KVLoopbackReply::Chunked;
            m_pSocket->write(head(reply, device->size(), m_replyDeviceChunked ? ChunkedFraming : LengthFraming));
            writeNextDevicePiece();
            return;
        }
        m_keepAlive = false;
        m_pSocket->write(head(KVLoopbackReply::status(500), 0, LengthFraming));
        finishReply();
        return;
    }
    switch (reply.delivery) {
    case KVLoopbackReply::Whole:
        m_pSocket->write(head(reply, reply.body.size(), LengthFraming) + reply.body);
        break;
    case KVLoopbackReply::Chunked:
        m_pSocket->write(head(reply, 0, ChunkedFraming) + chunks(reply.body) + chunk(QByteArray()));
        break;
    case KVLoopbackReply::TruncatedChunked:
        // The chunks of half the body, and no last chunk.
        m_keepAlive = false;
        m_pSocket->write(head(reply, 0, ChunkedFraming) + chunks(reply.body.left(reply.body.size() / 2)));
        break;
    case KVLoopbackReply::TruncatedWithoutLength:
        m_keepAlive = false;
        m_pSocket->write(head(reply, 0, NoFraming) + reply.body.left(reply.body.size() / 2));
        break;
    case KVLoopbackReply::Truncated:
    case KVLoopbackReply::Stalled:
        m_keepAlive = false;
        m_pSocket->write(head(reply, reply.body.size(), LengthFraming) + reply.body.left(reply.body.size() / 2));
        if (reply.delivery == KVLoopbackReply::Stalled) {
            m_state = State::Closing;
            return;
        }
        break;
    case KVLoopbackReply::Silent:
        m_state = State::Closing;
        return;
    case KVLoopbackReply::HeadOnly:
        m_state = State::Closing;
        m_pSocket->write(head(reply, reply.body.size(), LengthFraming));
        return;
    case KVLoopbackReply::Trickled:
        m_pSocket->write(head(reply, reply.body.size(), LengthFraming));
        m_trickledRest = reply.body;
        m_trickledPieceSize = qMax(1, (reply.body.size() + TrickledPieces - 1) / TrickledPieces);
        writeNextTrickledPiece();
        return;
    case KVLoopbackReply::Dropped:
        break;
    }
    finishReply();
}

void KVLoopbackConnection::writeNextTrickledPiece()
{
    if (m_trickledRest.isEmpty()) {
        finishReply();
        return;
    }
    QTimer::singleShot(TricklePauseMilliseconds, this, [this] {
        m_pSocket->write(m_trickledRest.left(m_trickledPieceSize));
        m_trickledRest.remove(0, m_trickledPieceSize);
        writeNextTrickledPiece();
    });
}

std::shared_ptr<QIODevice> KVLoopbackConnection::bodyDeviceOf(const KVLoopbackReply& reply)
{
    if (reply.bodyDevice)
        return reply.bodyDevice;
    if (!reply.bodyFilePath.isEmpty())
        return std::make_shared<QFile>(reply.bodyFilePath);
    return nullptr;
}

void KVLoopbackConnection::writeNextDevicePiece()
{
    if (!m_pReplyDevice || m_pSocket->bytesToWrite() > FilePieceSize)
        return;
    const QByteArray piece = m_pReplyDevice->read(FilePieceSize);
    if (!piece.isEmpty()) {
        m_pSocket->write(m_replyDeviceChunked ? chunk(piece) : piece);
        return;
    }
    if (m_replyDeviceChunked)
        m_pSocket->write(chunk(QByteArray()));
    m_pReplyDevice.reset();
    finishReply();
}

void KVLoopbackConnection::finishReply()
{
    if (!m_keepAlive) {
        m_state = State::Closing;
        m_pSocket->disconnectFromHost();
        return;
    }
    m_state = State::Head;
    if (!m_buffer.isEmpty())
        QMetaObject::invokeMethod(this, &KVLoopbackConnection::readRequests, Qt::QueuedConnection);
}

QByteArray KVLoopbackConnection::head(const KVLoopbackReply& reply, qint64 bodySize, Framing framing) const
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(reply.statusCode) + ' ' + reasonPhrase(reply.statusCode)
                      + "\r\nConnection: " + (m_keepAlive ? "keep-alive" : "close") + "\r\n";
    if (framing == ChunkedFraming)
        text += "Transfer-Encoding: chunked\r\n";
    if (framing == LengthFraming)
        text += "Content-Length: " + QByteArray::number(bodySize) + "\r\n";
    for (const auto& header : reply.headers)
        text += header.first + ": " + header.second + "\r\n";
    return text + "\r\n";
}

QByteArray KVLoopbackConnection::chunks(const QByteArray& body)
{
    QByteArray text;
    for (int offset = 0; offset < body.size(); offset += ChunkSize)
        text += chunk(body.mid(offset, ChunkSize));
    return text;
}

QByteArray KVLoopbackConnection::chunk(const QByteArray& bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

QByteArray KVLoopbackConnection::reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}
