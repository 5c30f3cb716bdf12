#include "KVLoopbackConnection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <sys/socket.h>

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include "KVLoopbackServer.h"

namespace {
const int ChunkSize = 4096;
const int FilePieceSize = 64 * 1024;
const int TrickledPieces = 6;
const int TricklePauseMilliseconds = 400;
// What a connection takes from its socket at a time, and what the socket
// keeps unread for it: the rest waits in the system's buffers.
const int InputPieceSize = 16 * 1024;
const qint64 SocketReadBufferSize = 256 * 1024;
// How long a connection the server ends still reads what the client sends,
// and how much of it at most.
const int LingerMilliseconds = 2000;
const qint64 MaxDiscardedBytes = 64 * 1024 * 1024;
// The answers a connection holds for a client that does not take them: past
// this it reads no further requests until the client takes some.
const qint64 MaxHeldReplyBytes = 1024 * 1024;

// RFC 9110, 5.6.2: the characters of a field name. strchr finds a NUL too, as the end of its text.
bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char character) {
        return std::isalnum(static_cast<unsigned char>(character))
               || (character != '\0' && std::strchr("!#$%&'*+-.^_`|~", character));
    });
}

// No control characters but the tab: a NUL or a bare carriage return is refused, not passed on.
bool isFieldValue(const QByteArray& text)
{
    return std::none_of(text.begin(), text.end(), [](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}
}

const qint64 KVLoopbackConnection::MaxBodySize = 1LL << 30;
const int KVLoopbackConnection::MaxHeadBytes = 64 * 1024;
const int KVLoopbackConnection::MaxHeadLines = 200;

KVLoopbackConnection::KVLoopbackConnection(QTcpSocket* socket, KVLoopbackServer* server)
    : QObject(server)
    , m_pSocket(socket)
    , m_pServer(server)
{
    m_pSocket->setParent(this);
    // Small replies must not wait for the client's delayed acknowledgement.
    m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_pSocket->setReadBufferSize(SocketReadBufferSize);
    connect(m_pSocket, &QTcpSocket::readyRead, this, &KVLoopbackConnection::readRequests);
    connect(m_pSocket, &QTcpSocket::bytesWritten, this, &KVLoopbackConnection::writeNextDevicePiece);
    connect(m_pSocket, &QTcpSocket::bytesWritten, this, &KVLoopbackConnection::lingerOnceWritten);
    connect(m_pSocket, &QTcpSocket::bytesWritten, this, &KVLoopbackConnection::noteRepliesTaken);
    connect(m_pSocket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &KVLoopbackConnection::timeOut);
    // A new connection owes its first head within the head time-out.
    waitFor(m_pServer->limits().headTimeoutMilliseconds, true);
}

KVLoopbackConnection::~KVLoopbackConnection()
{
    releaseBodyBytes();
    m_pServer->forgetConnection(this);
}

// The server holds too many answers its clients do not take, this one's the most.
void KVLoopbackConnection::closeUntaken()
{
    m_state = State::Closing;
    m_pSocket->abort();
    deleteLater();
}

void KVLoopbackConnection::send(const QByteArray& bytes)
{
    m_pSocket->write(bytes);
    m_pServer->noteHeldReplyBytes(this, m_pSocket->bytesToWrite());
}

void KVLoopbackConnection::readRequests()
{
    bool progress = true;
    while (progress) {
        switch (m_state) {
        case State::Head:
            m_holdingRequests = m_pSocket->bytesToWrite() > MaxHeldReplyBytes;
            progress = !m_holdingRequests && readHead();
            break;
        case State::Body:
            progress = readBody();
            break;
        case State::ChunkSize:
            progress = readChunkSize();
            break;
        case State::ChunkData:
            progress = readChunkData();
            break;
        case State::Trailers:
            progress = readTrailers();
            break;
        case State::Closing:
            discardInput();
            progress = false;
            break;
        case State::Answering:
            progress = false;
            break;
        }
    }
}

// Dropped unread, as it comes, so that closing sends no reset over the answer;
// a client that goes on sending past the bound is read no further.
void KVLoopbackConnection::discardInput()
{
    m_discardedBytes += m_input.size() - m_inputStart;
    m_input.clear();
    m_inputStart = m_scanned = 0;
    while (m_discardedBytes < MaxDiscardedBytes) {
        const qint64 dropped = m_pSocket->read(InputPieceSize).size();
        if (dropped == 0)
            break;
        m_discardedBytes += dropped;
    }
}

// The client takes its answers: the idle time-out starts again, and requests
// held back meanwhile are read.
void KVLoopbackConnection::noteRepliesTaken()
{
    m_pServer->noteHeldReplyBytes(this, m_pSocket->bytesToWrite());
    // A body must move by itself: answers taken meanwhile do not keep it.
    if (!m_timingHead && !readingBody() && m_timer.isActive())
        waitFor(m_waitMilliseconds, false);
    if (m_holdingRequests && m_pSocket->bytesToWrite() <= MaxHeldReplyBytes) {
        m_holdingRequests = false;
        QMetaObject::invokeMethod(this, &KVLoopbackConnection::readRequests, Qt::QueuedConnection);
    }
}

void KVLoopbackConnection::waitFor(int milliseconds, bool forHead)
{
    m_timingHead = forHead;
    m_waitMilliseconds = milliseconds;
    m_sinceWaitStart.start();
    m_timer.start(milliseconds);
}

bool KVLoopbackConnection::readingBody() const
{
    return m_state == State::Body || m_state == State::ChunkSize || m_state == State::ChunkData
           || m_state == State::Trailers;
}

// A head or a body begun and not finished in time gets a 408; a still connection just ends.
void KVLoopbackConnection::timeOut()
{
    const qint64 left = m_waitMilliseconds - m_sinceWaitStart.elapsed();
    if (left > 0) {
        m_timer.start(int(left));
        return;
    }
    if (readingBody() || (m_timingHead && (m_input.size() > m_inputStart || m_headBytes > 0))) {
        refuse(408);
        return;
    }
    m_state = State::Closing;
    m_pSocket->abort();
    deleteLater();
}

bool KVLoopbackConnection::readHead()
{
    // The head time-out runs from the head's first byte: progress does not restart it.
    if (!m_timingHead && (m_input.size() > m_inputStart || fillInput(InputPieceSize)))
        waitFor(m_pServer->limits().headTimeoutMilliseconds, true);
    if (!readHeadLines())
        return false;
    const QList<QByteArray> lines = m_headLines;
    m_headLines.clear();
    m_headBytes = 0;
    // An empty line before a request is passed over.
    return lines.isEmpty() || startRequest(lines);
}

// The lines of a head or of a chunked body's trailer section, up to the empty
// line that ends it; false while they are incomplete or when they are refused.
bool KVLoopbackConnection::readHeadLines()
{
    for (;;) {
        QByteArray line;
        const LineResult result = readLine(qMax(0, MaxHeadBytes - m_headBytes), line);
        if (result == LineResult::Incomplete)
            return false;
        if (result == LineResult::TooLong)
            return refuse(431);
        m_headBytes += line.size() + 2;
        if (line.isEmpty())
            return true;
        m_headLines.append(line);
        if (m_headLines.size() > MaxHeadLines || m_headBytes > MaxHeadBytes)
            return refuse(431);
    }
}

// A line ends with CRLF or a bare LF; the search goes on from where the last one stopped.
KVLoopbackConnection::LineResult KVLoopbackConnection::readLine(int maxBytes, QByteArray& line)
{
    for (;;) {
        const int end = m_input.indexOf('\n', m_scanned);
        if (end >= 0) {
            int length = end - m_inputStart;
            if (length > 0 && m_input.at(end - 1) == '\r')
                --length;
            if (length > maxBytes)
                return LineResult::TooLong;
            line = m_input.mid(m_inputStart, length);
            m_inputStart = end + 1;
            m_scanned = m_inputStart;
            return LineResult::Complete;
        }
        m_scanned = m_input.size();
        // One byte more for the carriage return of a line end still to come.
        if (m_input.size() - m_inputStart > maxBytes + 1)
            return LineResult::TooLong;
        if (!fillInput(InputPieceSize))
            return LineResult::Incomplete;
    }
}

// Reads up to the given bytes more from the socket; false when it had none.
bool KVLoopbackConnection::fillInput(int wanted)
{
    if (m_inputStart > 0) {
        m_input.remove(0, m_inputStart);
        m_scanned -= m_inputStart;
        m_inputStart = 0;
    }
    const QByteArray piece = m_pSocket->read(wanted);
    m_input += piece;
    return !piece.isEmpty();
}

// Buffered bytes first, then the socket's.
QByteArray KVLoopbackConnection::takeInput(qint64 maxBytes)
{
    const int buffered = m_input.size() - m_inputStart;
    if (buffered == 0)
        return m_pSocket->read(qMin<qint64>(maxBytes, InputPieceSize));
    const int size = static_cast<int>(qMin<qint64>(maxBytes, buffered));
    const QByteArray piece = m_input.mid(m_inputStart, size);
    m_inputStart += size;
    m_scanned = qMax(m_scanned, m_inputStart);
    return piece;
}

bool KVLoopbackConnection::startRequest(const QList<QByteArray>& lines)
{
    m_request = KVLoopbackRequest();
    // RFC 9112, 3: method, target and version, each after one space and no
    // other white space; the method is a token, and control characters in the
    // target are refused as in field values, not passed on to the calls and the log.
    const QList<QByteArray> requestLine = lines.first().split(' ');
    if (requestLine.size() != 3 || !isToken(requestLine.at(0)) || requestLine.at(1).isEmpty()
        || !isFieldValue(requestLine.at(1)))
        return refuse(400);
    const int versionStatus = statusOfVersion(requestLine.at(2));
    if (versionStatus != 200)
        return refuse(versionStatus);
    m_request.method = requestLine.at(0);
    m_request.target = requestLine.at(1);
    const int query = m_request.target.indexOf('?');
    m_request.path = query < 0 ? m_request.target : m_request.target.left(query);
    int hostLines = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray name = addHeader(lines.at(i));
        if (name.isEmpty())
            return refuse(400);
        hostLines += name == "host" ? 1 : 0;
    }
    // RFC 9112, 3.2: one valid Host, which HTTP/1.0 may leave out.
    const bool http10 = requestLine.at(2) == "HTTP/1.0";
    if (hostLines > 1 || (hostLines == 0 && !http10) || !isHost(m_request.headers.value("host")))
        return refuse(400);
    m_keepAlive = m_request.headers.value("connection").toLower() != "close" && !http10;
    return startBody();
}

// RFC 9112, 2.3: "HTTP/" digit "." digit; HTTP/1.x is answered as HTTP/1.1,
// other major versions get a 505.
int KVLoopbackConnection::statusOfVersion(const QByteArray& version)
{
    static const QRegularExpression grammar(QRegularExpression::anchoredPattern(QStringLiteral("HTTP/[0-9]\\.[0-9]")));
    if (!grammar.match(QString::fromLatin1(version)).hasMatch())
        return 400;
    return version.at(5) == '1' ? 200 : 505;
}

// RFC 3986, 3.2.2 and 3.2.3: a name or address and an optional port; a list
// of hosts is none.
bool KVLoopbackConnection::isHost(const QByteArray& value)
{
    static const QRegularExpression grammar(QRegularExpression::anchoredPattern(
        QStringLiteral("(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9._~%!$&'()*+;=-]*)(:[0-9]*)?")));
    return grammar.match(QString::fromLatin1(value)).hasMatch();
}

// The field's name in lower case; empty for a line that is no field line
// (RFC 9112, 5.1 and 5.2): no colon, white space before it or a folded
// continuation, a name that is no token, control characters in the value.
// Repeated fields are joined into one list, as they mean one.
QByteArray KVLoopbackConnection::addHeader(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    const QByteArray name = line.left(qMax(0, colon)).toLower();
    const QByteArray rawValue = line.mid(colon + 1);
    if (colon <= 0 || !isToken(name) || !isFieldValue(rawValue))
        return QByteArray();
    const QByteArray value = rawValue.trimmed();
    auto header = m_request.headers.find(name);
    if (header == m_request.headers.end())
        m_request.headers.insert(name, value);
    else
        *header += (name == "cookie" ? "; " : ", ") + value;
    return name;
}

// Chunked only as the last transfer coding, which the server knows alone; a
// Content-Length beside it does not count, and the connection ends after the
// answer, as it may have been read otherwise on the way.
bool KVLoopbackConnection::startBody()
{
    const QByteArray transferCodings = m_request.headers.value("transfer-encoding").toLower();
    const bool chunked = m_request.headers.contains("transfer-encoding");
    m_bodyLeft = 0;
    m_bodyRead = 0;
    if (chunked) {
        QList<QByteArray> codings = transferCodings.split(',');
        for (QByteArray& coding : codings)
            coding = coding.trimmed();
        if (codings.last() != "chunked" || codings.count("chunked") > 1)
            return refuse(400);
        if (codings.size() > 1)
            return refuse(501);
        if (m_request.headers.contains("content-length"))
            m_keepAlive = false;
    } else if (!readContentLength(m_request.headers.value("content-length", "0"), m_bodyLeft)) {
        return refuse(400);
    }
    startBodyWindow();
    KVLoopbackReply refusal;
    m_bodyBound = m_pServer->bodyBound(m_request);
    if ((chunked || m_bodyLeft > 0) && m_pServer->refusesHead(m_request, refusal)) {
        m_droppingBody = true;
        send(head(refusal, refusal.body.size(), LengthFraming) + refusal.body);
    } else if (m_bodyLeft > m_bodyBound) {
        return refuse(413);
    } else if (!m_pServer->reserveBodyBytes(m_bodyLeft)) {
        // A body is admitted whole or not at all: bodies sharing what is
        // left would all be refused halfway.
        return refuse(503);
    } else {
        m_reservedBodyBytes = m_bodyLeft;
    }
    m_state = chunked ? State::ChunkSize : State::Body;
    return true;
}

// Decimal digits only, no more than the largest body, and copies of one value alike.
bool KVLoopbackConnection::readContentLength(const QByteArray& value, qint64& length)
{
    qint64 first = -1;
    for (const QByteArray& copy : value.split(',')) {
        const QByteArray digits = copy.trimmed();
        const bool decimal = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](char character) {
            return std::isdigit(static_cast<unsigned char>(character));
        });
        bool ok = false;
        const qulonglong number = decimal ? digits.toULongLong(&ok) : 0;
        if (!ok || number > static_cast<qulonglong>(MaxBodySize))
            return false;
        if (first >= 0 && static_cast<qint64>(number) != first)
            return false;
        first = static_cast<qint64>(number);
    }
    length = first;
    return true;
}

bool KVLoopbackConnection::readBody()
{
    while (m_bodyLeft > 0) {
        const QByteArray piece = takeInput(m_bodyLeft);
        if (piece.isEmpty())
            return false;
        m_bodyLeft -= piece.size();
        if (!keepBodyPiece(piece))
            return false;
    }
    return endOfBody();
}

bool KVLoopbackConnection::readChunkSize()
{
    QByteArray line;
    const LineResult result = readLine(MaxHeadBytes, line);
    if (result == LineResult::Incomplete)
        return false;
    if (result == LineResult::TooLong)
        return refuse(431);
    qint64 size = 0;
    if (!readChunkSize(line, size) || size > MaxBodySize - m_bodyRead)
        return refuse(400);
    if (!m_droppingBody && size > m_bodyBound - m_bodyRead)
        return refuse(413);
    m_bodyLeft = size;
    m_state = size == 0 ? State::Trailers : State::ChunkData;
    return true;
}

// The chunk's data, then nothing but the line end.
bool KVLoopbackConnection::readChunkData()
{
    while (m_bodyLeft > 0) {
        const QByteArray piece = takeInput(m_bodyLeft);
        if (piece.isEmpty())
            return false;
        m_bodyLeft -= piece.size();
        if (!keepBodyPiece(piece))
            return false;
    }
    QByteArray line;
    const LineResult result = readLine(0, line);
    if (result == LineResult::Incomplete)
        return false;
    if (result == LineResult::TooLong)
        return refuse(400);
    m_state = State::ChunkSize;
    return true;
}

// Optional trailer lines and the empty line after the last chunk.
bool KVLoopbackConnection::readTrailers()
{
    if (!readHeadLines())
        return false;
    m_headLines.clear();
    m_headBytes = 0;
    return endOfBody();
}

// The idle time-out starts again once the body has brought its least bytes
// within it: a trickle does not keep it. The bytes the connections hold
// together are bounded by the server. A chunked body announces no length:
// its bytes are reserved as they come.
bool KVLoopbackConnection::keepBodyPiece(const QByteArray& piece)
{
    m_bodyRead += piece.size();
    const KVLoopbackServer::Limits& limits = m_pServer->limits();
    if (m_bodyRead - m_bodyReadAtWindowStart >= limits.minBodyBytesPerSecond * limits.idleTimeoutMilliseconds / 1000)
        startBodyWindow();
    if (m_droppingBody)
        return true;
    if (m_state == State::ChunkData) {
        if (!m_pServer->reserveBodyBytes(piece.size()))
            return refuse(503);
        m_reservedBodyBytes += piece.size();
    }
    m_request.body += piece;
    return true;
}

void KVLoopbackConnection::startBodyWindow()
{
    m_bodyReadAtWindowStart = m_bodyRead;
    waitFor(m_pServer->limits().idleTimeoutMilliseconds, false);
}

bool KVLoopbackConnection::endOfBody()
{
    if (m_droppingBody) {
        m_droppingBody = false;
        finishReply();
    } else {
        answer();
    }
    return m_state == State::Head;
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

// Answers and ends the connection; a request answered on its head already
// gets no second answer.
bool KVLoopbackConnection::refuse(int statusCode)
{
    m_keepAlive = false;
    releaseBodyBytes();
    if (m_droppingBody) {
        m_droppingBody = false;
        finishReply();
    } else {
        writeReply(KVLoopbackReply::status(statusCode));
    }
    return false;
}

void KVLoopbackConnection::answer()
{
    m_state = State::Answering;
    // The answer must move within the idle time-out, as the request had to.
    waitFor(m_pServer->limits().idleTimeoutMilliseconds, false);
    const KVLoopbackReply reply = m_pServer->answer(m_request);
    m_request.body.clear();
    releaseBodyBytes();
    writeReply(reply);
}

void KVLoopbackConnection::releaseBodyBytes()
{
    m_pServer->releaseBodyBytes(m_reservedBodyBytes);
    m_reservedBodyBytes = 0;
}

void KVLoopbackConnection::writeReply(const KVLoopbackReply& reply)
{
    if (reply.delivery == KVLoopbackReply::Dropped) {
        m_state = State::Closing;
        m_pSocket->abort();
        deleteLater();
        return;
    }
    if (const std::shared_ptr<QIODevice> device = bodyDeviceOf(reply)) {
        if (device->isOpen() || device->open(QIODevice::ReadOnly)) {
            m_pReplyDevice = device;
            m_replyDeviceChunked = reply.delivery == KVLoopbackReply::Chunked;
            send(head(reply, device->size(), m_replyDeviceChunked ? ChunkedFraming : LengthFraming));
            writeNextDevicePiece();
            return;
        }
        m_keepAlive = false;
        send(head(KVLoopbackReply::status(500), 0, LengthFraming));
        finishReply();
        return;
    }
    switch (reply.delivery) {
    case KVLoopbackReply::Whole:
        send(head(reply, reply.body.size(), LengthFraming) + reply.body);
        break;
    case KVLoopbackReply::Chunked:
        send(head(reply, 0, ChunkedFraming) + chunks(reply.body) + chunk(QByteArray()));
        break;
    case KVLoopbackReply::TruncatedChunked:
        // The chunks of half the body, and no last chunk.
        m_keepAlive = false;
        send(head(reply, 0, ChunkedFraming) + chunks(reply.body.left(reply.body.size() / 2)));
        break;
    case KVLoopbackReply::TruncatedWithoutLength:
        m_keepAlive = false;
        send(head(reply, 0, NoFraming) + reply.body.left(reply.body.size() / 2));
        break;
    case KVLoopbackReply::Truncated:
    case KVLoopbackReply::Stalled:
        m_keepAlive = false;
        send(head(reply, reply.body.size(), LengthFraming) + reply.body.left(reply.body.size() / 2));
        if (reply.delivery == KVLoopbackReply::Stalled) {
            waitForTheClientToGiveUp();
            return;
        }
        break;
    case KVLoopbackReply::Silent:
        waitForTheClientToGiveUp();
        return;
    case KVLoopbackReply::HeadOnly:
        send(head(reply, reply.body.size(), LengthFraming));
        waitForTheClientToGiveUp();
        return;
    case KVLoopbackReply::Trickled:
        send(head(reply, reply.body.size(), LengthFraming));
        m_trickledRest = reply.body;
        m_trickledPieceSize = qMax(1, (reply.body.size() + TrickledPieces - 1) / TrickledPieces);
        writeNextTrickledPiece();
        return;
    case KVLoopbackReply::Dropped:
        break;
    }
    finishReply();
}

// The faults a test injects to see the client's own time-out: the server's does not end them.
void KVLoopbackConnection::waitForTheClientToGiveUp()
{
    m_state = State::Closing;
    m_timer.stop();
}

void KVLoopbackConnection::writeNextTrickledPiece()
{
    if (m_trickledRest.isEmpty()) {
        finishReply();
        return;
    }
    QTimer::singleShot(TricklePauseMilliseconds, this, [this] {
        send(m_trickledRest.left(m_trickledPieceSize));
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
        send(m_replyDeviceChunked ? chunk(piece) : piece);
        return;
    }
    if (m_replyDeviceChunked)
        send(chunk(QByteArray()));
    m_pReplyDevice.reset();
    finishReply();
}

void KVLoopbackConnection::finishReply()
{
    if (!m_keepAlive) {
        closeAfterAnswer();
        return;
    }
    m_state = State::Head;
    waitFor(m_pServer->limits().idleTimeoutMilliseconds, false);
    if (m_input.size() > m_inputStart || m_pSocket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &KVLoopbackConnection::readRequests, Qt::QueuedConnection);
}

// A close with unread bytes resets the connection, and the client may lose the
// answer with them: the server sends its end once the answer is out, reads on
// for a while and closes when the client does (RFC 9112, 9.6). TLS ends as usual.
void KVLoopbackConnection::closeAfterAnswer()
{
    m_state = State::Closing;
    // A client that does not take the answer does not keep the connection.
    waitFor(m_pServer->limits().idleTimeoutMilliseconds, false);
    if (m_pServer->isTls()) {
        m_pSocket->disconnectFromHost();
        return;
    }
    m_lingering = true;
    m_pSocket->flush();
    lingerOnceWritten();
}

void KVLoopbackConnection::lingerOnceWritten()
{
    if (!m_lingering || m_pSocket->bytesToWrite() > 0)
        return;
    m_lingering = false;
    ::shutdown(static_cast<int>(m_pSocket->socketDescriptor()), SHUT_WR);
    waitFor(LingerMilliseconds, false);
    readRequests();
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
    case 413: return "Content Too Large";
    case 408: return "Request Timeout";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}
