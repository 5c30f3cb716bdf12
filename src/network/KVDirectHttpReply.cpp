#include "KVDirectHttpReply.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <utility>

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTcpSocket>

#include "KVBasicCredentials.h"
#include "KVDirectHttpClient.h"

namespace {
const QByteArray LineEnd = "\r\n";
const qint64 DevicePieceSize = 64 * 1024;
// Far beyond any server's head; an endless one would otherwise fill memory
// while every block restarts the time-out.
const int MaxHeadBytes = 64 * 1024;
const int MaxHeadLines = 200;
// Digits of a length that surely fits.
const int MaxLengthDigits = 18;
// Enough queued to keep the socket busy, little enough to follow the network.
const qint64 QueuedBodyLimit = 4 * DevicePieceSize;

int timerInterval(qint64 milliseconds)
{
    return static_cast<int>(qBound<qint64>(0, milliseconds, std::numeric_limits<int>::max()));
}

bool isTls(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
}

// Qt tells a TLS close (close_notify) from a bare end of the connection only
// by the text of the error it reports first.
bool endedByTlsClose(const QAbstractSocket* socket)
{
    return qobject_cast<const QSslSocket*>(socket)
           && socket->errorString() == QSslSocket::tr("The TLS/SSL connection has been closed");
}

// As with the access manager: the application proxy, and none for a loopback address.
QNetworkProxy proxyFor(const QUrl& url)
{
    const QNetworkProxy proxy = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url)).value(0);
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
    case QNetworkProxy::Socks5Proxy:
        return proxy;
    default:
        return QNetworkProxy(QNetworkProxy::NoProxy);
    }
}

bool isNumber(const QByteArray& text, int base)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [base](char character) {
        const auto byte = static_cast<unsigned char>(character);
        return base == 16 ? std::isxdigit(byte) != 0 : std::isdigit(byte) != 0;
    });
}

// Copies of the header are joined by commas; every copy must give the same length.
bool parseContentLength(const QByteArray& joined, qint64& length)
{
    length = -1;
    for (const QByteArray& copy : joined.split(',')) {
        const QByteArray digits = copy.trimmed();
        if (!isNumber(digits, 10) || digits.size() > MaxLengthDigits)
            return false;
        const qint64 value = digits.toLongLong();
        if (length >= 0 && value != length)
            return false;
        length = value;
    }
    return true;
}
}

KVDirectHttpReply::KVDirectHttpReply(KVDirectHttpClient* client, const QByteArray& verb,
                                     const QNetworkRequest& request, const QByteArray& body, QIODevice* device)
    : QNetworkReply(client)
    , m_pClient(client)
    , m_verb(verb)
    , m_body(body)
    , m_pDevice(device)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(verb == "GET"    ? QNetworkAccessManager::GetOperation
                 : verb == "POST" ? QNetworkAccessManager::PostOperation
                 : verb == "PUT"  ? QNetworkAccessManager::PutOperation
                                  : QNetworkAccessManager::CustomOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_bodySize = m_pDevice ? m_pDevice->size() - m_pDevice->pos() : m_body.size();
    connect(&m_timeout, &KVClockedTimeout::signalExpired, this, [this] {
        const QString text = sendingBody() ? QStringLiteral("The server took no byte of the request body for %1 ms")
                                           : QStringLiteral("No byte moved for %1 ms");
        fail(QNetworkReply::TimeoutError, text.arg(this->request().transferTimeout()));
    });
    connect(&m_headDeadline, &KVClockedTimeout::signalExpired, this, [this] {
        fail(QNetworkReply::TimeoutError,
             QStringLiteral("The server's reply head did not come whole within %1 ms of the request")
                 .arg(this->request().transferTimeout()));
    });
    if (client) {
        m_leastBodyBytes = client->leastBodyBytes();
        m_bodyRateWindow = client->bodyRateWindow();
        connect(&m_bodyWindow, &KVClockedTimeout::signalExpired, this, &KVDirectHttpReply::judgeBodyWindow);
        m_bodyDeadline.setSingleShot(true);
        connect(&m_bodyDeadline, &QTimer::timeout, this, &KVDirectHttpReply::judgeBodyDeadline);
    }
    // Signals go out from the event loop, after the caller has connected to them.
    QMetaObject::invokeMethod(this, &KVDirectHttpReply::start, Qt::QueuedConnection);
}

KVDirectHttpReply::~KVDirectHttpReply()
{
    releaseConnection(false);
}

void KVDirectHttpReply::abort()
{
    if (!m_done)
        fail(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

qint64 KVDirectHttpReply::bytesAvailable() const
{
    return m_unread + QNetworkReply::bytesAvailable();
}

bool KVDirectHttpReply::isSequential() const
{
    return true;
}

void KVDirectHttpReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    if (m_pSocket)
        m_pSocket->setReadBufferSize(size);
}

QString KVDirectHttpReply::connectionKey() const
{
    const QUrl address = url();
    QString key = QStringLiteral("%1://%2:%3")
                      .arg(address.scheme(), address.host())
                      .arg(address.port(isTls(address) ? 443 : 80));
    if (m_proxy.type() != QNetworkProxy::NoProxy)
        key += QStringLiteral(" via %1 %2@%3:%4")
                   .arg(m_proxy.type())
                   .arg(m_proxy.user(), m_proxy.hostName())
                   .arg(m_proxy.port());
    return key;
}

void KVDirectHttpReply::useGrantedConnection(QAbstractSocket* keptSocket)
{
    m_holdsConnection = true;
    if (!keptSocket) {
        openConnection();
        return;
    }
    m_reusedConnection = true;
    useConnection(keptSocket);
    writeRequest();
}

// The body is kept in the pieces it came in: each byte is copied once more, to the reader.
qint64 KVDirectHttpReply::readData(char* data, qint64 maxSize)
{
    if (m_unread == 0 && m_done)
        return -1;
    qint64 count = 0;
    while (count < maxSize && !m_received.isEmpty()) {
        const QByteArray& piece = m_received.first();
        const qint64 taken = qMin<qint64>(maxSize - count, piece.size() - m_receivedRead);
        memcpy(data + count, piece.constData() + m_receivedRead, static_cast<size_t>(taken));
        count += taken;
        m_receivedRead += static_cast<int>(taken);
        if (m_receivedRead == piece.size()) {
            m_received.removeFirst();
            m_receivedRead = 0;
        }
    }
    m_unread -= count;
    readAgainWhenRoom();
    return count;
}

void KVDirectHttpReply::start()
{
    if (m_done)
        return;
    const QUrl address = url();
    if (!m_pClient || !address.isValid() || address.host().isEmpty()
        || (address.scheme() != QLatin1String("http") && !isTls(address))) {
        fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("Protocol \"%1\" is unknown").arg(address.scheme()));
        return;
    }
    const QString unsafeHeader = KVDirectHttpClient::unsafeHeaderError(request());
    if (!unsafeHeader.isEmpty()) {
        fail(QNetworkReply::ProtocolInvalidOperationError, unsafeHeader);
        return;
    }
    m_proxy = proxyFor(address);
    restartTimeout();
    m_pClient->requestConnection(this);
}

void KVDirectHttpReply::openConnection()
{
    const QUrl address = url();
    const bool tls = isTls(address);
    QAbstractSocket* socket = tls ? new QSslSocket : new QTcpSocket;
    // A SOCKS proxy is the socket's own; an HTTP proxy is spoken to here.
    socket->setProxy(m_proxy.type() == QNetworkProxy::Socks5Proxy ? m_proxy : QNetworkProxy(QNetworkProxy::NoProxy));
    useConnection(socket);
    takeFromEventLoop(socket, &QAbstractSocket::connected, [this] {
        m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        restartTimeout();
    });
    const QString host = viaHttpProxy() ? m_proxy.hostName() : address.host();
    const quint16 port = viaHttpProxy() ? m_proxy.port() : static_cast<quint16>(address.port(tls ? 443 : 80));
    m_stage = tunnels() ? Stage::Tunnel : Stage::Head;
    if (!tls) {
        takeFromEventLoop(socket, &QAbstractSocket::connected, [this] { writeRequest(); });
        socket->connectToHost(host, port);
        return;
    }
    auto* secure = static_cast<QSslSocket*>(socket);
    secure->setSslConfiguration(request().sslConfiguration());
    takeFromEventLoop(secure, &QSslSocket::encrypted, [this] { writeRequest(); });
    // Reported only, and at once: an error that no one ignores within the
    // signal ends the handshake.
    connect(secure, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError>& errors) {
                if (m_pClient)
                    m_pClient->reportSslErrors(this, errors);
            });
    if (tunnels()) {
        // The server's certificate is checked once the tunnel stands.
        secure->setPeerVerifyName(address.host());
        takeFromEventLoop(secure, &QAbstractSocket::connected, [this] { writeTunnelRequest(); });
        secure->connectToHost(host, port);
        return;
    }
    secure->connectToHostEncrypted(address.host(), port);
}

void KVDirectHttpReply::useConnection(QAbstractSocket* socket)
{
    m_pSocket = socket;
    m_connectionEnded = false;
    socket->setParent(this);
    socket->setReadBufferSize(readBufferSize());
    takeFromEventLoop(socket, &QIODevice::readyRead, [this] { readResponse(); });
    takeFromEventLoop(socket, &QIODevice::bytesWritten, [this](qint64 bytes) { countWritten(bytes); });
    takeFromEventLoop(socket, &QAbstractSocket::disconnected, [this] { connectionEnded(); });
    takeFromEventLoop(socket, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError) {
        connectionFailed();
    });
}

// What the socket signals is taken from the event loop, never inside the
// socket's own signal: it reaches the reply's user, whose handler may run a
// modal loop. Inside its own readyRead a socket tells of no further bytes,
// so the next request on the kept connection would never read its answer,
// and a socket deleted there is used again once the loop ends. What a
// socket signalled after the reply gave it up is not taken.
template <typename Socket, typename Signal, typename Handler>
void KVDirectHttpReply::takeFromEventLoop(Socket* socket, Signal signal, Handler handler)
{
    connect(socket, signal, this, [this, handler](auto... arguments) {
        const quint64 socketsGivenUp = m_socketsGivenUp;
        QMetaObject::invokeMethod(
            this,
            [this, handler, socketsGivenUp, arguments...] {
                if (socketsGivenUp == m_socketsGivenUp)
                    handler(arguments...);
            },
            Qt::QueuedConnection);
    });
}

QAbstractSocket* KVDirectHttpReply::giveUpSocket()
{
    QAbstractSocket* socket = std::exchange(m_pSocket, nullptr);
    ++m_socketsGivenUp;
    if (socket)
        socket->disconnect(this);
    return socket;
}

bool KVDirectHttpReply::viaHttpProxy() const
{
    return m_proxy.type() == QNetworkProxy::HttpProxy || m_proxy.type() == QNetworkProxy::HttpCachingProxy;
}

bool KVDirectHttpReply::tunnels() const
{
    return viaHttpProxy() && isTls(url());
}

// Sent unasked: a proxy that wants other credentials answers 407.
QByteArray KVDirectHttpReply::proxyAuthorization() const
{
    if (m_proxy.user().isEmpty())
        return QByteArray();
    return "Proxy-Authorization: " + KVBasicCredentials::headerValue(m_proxy.user(), m_proxy.password()) + "\r\n";
}

// The tunnel's request has no body: its answer's deadline runs from now.
void KVDirectHttpReply::writeTunnelRequest()
{
    if (m_done)
        return;
    const QUrl address = url();
    const QByteArray authority = hostAndPort() + ':' + QByteArray::number(address.port(443));
    m_pSocket->write("CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + proxyAuthorization()
                     + "\r\n");
    startHeadDeadline();
}

// A success opens the tunnel, in which TLS begins; anything else is the
// proxy's refusal. Nothing may follow the answer before the handshake.
bool KVDirectHttpReply::readTunnelAnswer()
{
    QList<QByteArray> lines;
    if (!takeWholeHead(lines) || !takeStatusLine(lines.value(0)))
        return false;
    if (m_status == 407) {
        fail(QNetworkReply::ProxyAuthenticationRequiredError, QStringLiteral("The proxy asks for other credentials"));
        return false;
    }
    if (m_status < 200 || m_status > 299) {
        fail(QNetworkReply::ProxyConnectionRefusedError,
             QStringLiteral("The proxy refused the tunnel with the status %1").arg(m_status));
        return false;
    }
    if (m_incomingTaken < m_incoming.size()) {
        failProtocol(QStringLiteral("The proxy sent bytes behind its answer to the tunnel's request"));
        return false;
    }
    m_status = 0;
    m_headBytes = 0;
    m_headLineCount = 0;
    m_headDeadline.stop();
    m_stage = Stage::Head;
    static_cast<QSslSocket*>(m_pSocket)->startClientEncryption();
    return false;
}

void KVDirectHttpReply::writeRequest()
{
    if (m_done)
        return;
    const QByteArray head = requestHead();
    m_headSize = head.size();
    m_written = 0;
    if (m_pDevice) {
        m_bodyQueued = 0;
        m_pSocket->write(head);
        writeBodyPieces();
        return;
    }
    // One write: a body written apart waits for the acknowledgement of the head.
    m_bodyQueued = m_body.size();
    m_pSocket->write(head + m_body);
}

// A proxy that carries plain HTTP takes the whole address.
QByteArray KVDirectHttpReply::requestTarget() const
{
    QUrl target = url();
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    QUrl::FormattingOptions parts(QUrl::RemoveUserInfo | QUrl::RemoveFragment | QUrl::NormalizePathSegments
                                  | QUrl::FullyEncoded);
    if (!viaHttpProxy() || isTls(target))
        parts |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
    return target.toEncoded(parts);
}

// An IPv6 literal goes in brackets, as in the URL.
QByteArray KVDirectHttpReply::hostAndPort() const
{
    const QByteArray host = url().host(QUrl::FullyEncoded).toLatin1();
    return host.contains(':') ? '[' + host + ']' : host;
}

QByteArray KVDirectHttpReply::requestHead() const
{
    const QUrl address = url();
    QByteArray head = m_verb + ' ' + requestTarget() + " HTTP/1.1\r\n";
    const int defaultPort = isTls(address) ? 443 : 80;
    head += "Host: " + hostAndPort();
    if (address.port(defaultPort) != defaultPort)
        head += ':' + QByteArray::number(address.port());
    head += "\r\nConnection: keep-alive\r\n";
    if (viaHttpProxy() && !isTls(address))
        head += proxyAuthorization();
    // A GET carries no body, and says nothing of one.
    if (m_verb != "GET" || m_bodySize > 0)
        head += "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
    QNetworkCookieJar* jar = m_pClient ? m_pClient->cookieJar() : nullptr;
    const QList<QNetworkCookie> cookies = jar ? jar->cookiesForUrl(address) : QList<QNetworkCookie>();
    if (!cookies.isEmpty() && !request().hasRawHeader("Cookie")) {
        QList<QByteArray> pairs;
        for (const QNetworkCookie& cookie : cookies)
            pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        head += "Cookie: " + pairs.join("; ") + "\r\n";
    }
    for (const QByteArray& name : request().rawHeaderList())
        head += name + ": " + request().rawHeader(name) + "\r\n";
    return head + "\r\n";
}

void KVDirectHttpReply::writeBodyPieces()
{
    while (m_bodyQueued < m_bodySize && m_pSocket->bytesToWrite() < QueuedBodyLimit) {
        const QByteArray piece = m_pDevice->read(qMin(DevicePieceSize, m_bodySize - m_bodyQueued));
        if (piece.isEmpty()) {
            fail(QNetworkReply::UnknownNetworkError, QStringLiteral("The upload device ended early"));
            return;
        }
        m_bodyQueued += piece.size();
        m_pSocket->write(piece);
    }
}

void KVDirectHttpReply::countWritten(qint64 bytes)
{
    restartTimeout();
    if (m_stage == Stage::Tunnel)
        return;
    m_written += bytes;
    const qint64 bodyWritten = qBound<qint64>(0, m_written - m_headSize, m_bodySize);
    if (m_bodySize > 0)
        emit uploadProgress(bodyWritten, m_bodySize);
    if (m_pDevice)
        writeBodyPieces();
    if (m_stage == Stage::Head && wholeBodyWritten() && !m_headDeadline.isActive())
        startHeadDeadline();
}

// Progress restarts the time-out, so a head trickled a byte at a time would
// never end without a deadline of its own. It runs from the request's last
// byte, or from the head's first one when that comes earlier; an interim
// answer that ends while the body still goes out takes its deadline along,
// so that early answers do not end a long upload.
void KVDirectHttpReply::startHeadDeadline()
{
    if (request().transferTimeout() > 0)
        m_headDeadline.start(request().transferTimeout());
}

// From the head's end: a chunk's size line, its extensions and the trailer
// bring no body, so trickling them is as slow as trickling nothing.
void KVDirectHttpReply::startBodyBounds()
{
    if (!m_pClient)
        return;
    m_sinceHead.start();
    m_bodyDeadline.start(timerInterval(bodyDeadlineLeft()));
    startBodyWindow();
}

void KVDirectHttpReply::startBodyWindow()
{
    m_bodyAtWindowStart = m_receivedTotal;
    if (m_leastBodyBytes > 0)
        m_bodyWindow.start(m_bodyRateWindow);
}

// What the socket holds is taken first: a busy thread may have left it unread.
void KVDirectHttpReply::judgeBodyWindow()
{
    readResponse();
    if (m_done)
        return;
    const qint64 brought = m_receivedTotal - m_bodyAtWindowStart;
    const qint64 least =
        m_framing == Framing::Length ? qMin(m_leastBodyBytes, brought + m_remaining) : m_leastBodyBytes;
    if (brought < least && !holdsBackReading()) {
        fail(QNetworkReply::TimeoutError,
             QStringLiteral("The server's reply body brought %1 bytes within %2 ms, fewer than the least of %3")
                 .arg(brought)
                 .arg(m_bodyWindow.elapsed())
                 .arg(least));
        return;
    }
    startBodyWindow();
}

// The deadline of the announced length; without one, of what came so far,
// so that such a body too comes on average as fast as a slow line brings one.
// A reader that holds the body back gets another window.
void KVDirectHttpReply::judgeBodyDeadline()
{
    readResponse();
    if (m_done || !m_pClient)
        return;
    const qint64 left = bodyDeadlineLeft();
    if (left > 0 || holdsBackReading()) {
        m_bodyDeadline.start(left > 0 ? timerInterval(left) : m_bodyRateWindow);
        return;
    }
    fail(QNetworkReply::TimeoutError,
         QStringLiteral("The server's reply body brought %1 of %2 bytes within %3 ms of its head, too slow for its "
                        "length")
             .arg(m_receivedTotal)
             .arg(m_framing == Framing::Length ? QString::number(m_receivedTotal + m_remaining)
                                               : QStringLiteral("unknown"))
             .arg(m_sinceHead.elapsed()));
}

qint64 KVDirectHttpReply::bodyDeadlineLeft() const
{
    const qint64 length = m_framing == Framing::Length ? m_receivedTotal + m_remaining : m_receivedTotal;
    return m_pClient->bodyDeadline(length) - m_sinceHead.elapsed();
}

bool KVDirectHttpReply::wholeBodyWritten() const
{
    return m_pSocket && m_bodyQueued == m_bodySize && m_pSocket->bytesToWrite() == 0;
}

bool KVDirectHttpReply::sendingBody() const
{
    return m_pSocket && m_stage == Stage::Head && !wholeBodyWritten();
}

// While the body goes out and the answer has not begun, only the body's
// progress restarts the time-out: a server that stops reading it and
// trickles a head instead must not keep the upload alive.
void KVDirectHttpReply::noteArrival(bool anyBytes)
{
    if (!anyBytes)
        return;
    m_responseStarted = true;
    if (m_stage == Stage::Head && !m_headDeadline.isActive())
        startHeadDeadline();
    if (!sendingBody())
        restartTimeout();
}

void KVDirectHttpReply::readResponse()
{
    if (m_done || !m_pSocket || holdsBackReading())
        return;
    const QByteArray arrived = m_pSocket->readAll();
    noteArrival(!arrived.isEmpty());
    m_incoming += arrived;
    bool progress = true;
    while (progress && !m_done) {
        switch (m_stage) {
        case Stage::Tunnel:
            progress = readTunnelAnswer();
            break;
        case Stage::Head:
            progress = readHead();
            break;
        case Stage::Body:
            progress = readLengthBody();
            break;
        case Stage::ChunkSize:
            progress = readChunkSize();
            break;
        case Stage::ChunkData:
            progress = readChunkData();
            break;
        case Stage::ChunkTrailer:
            progress = readChunkTrailer();
            break;
        case Stage::Done:
            progress = false;
            break;
        }
    }
    // What stays is a line or a head not yet whole, at most the head's bound.
    // Emptied whole, the next arrival is taken over without a copy.
    if (m_incomingTaken == m_incoming.size())
        m_incoming.clear();
    else
        m_incoming.remove(0, m_incomingTaken);
    m_lineSearchFrom -= m_incomingTaken;
    m_incomingTaken = 0;
}

// Unread body up to the buffer size holds the rest back in the socket, whose
// own buffer has that size too, so that the network waits for the reader.
bool KVDirectHttpReply::holdsBackReading() const
{
    return !m_connectionEnded && readBufferSize() > 0 && m_unread >= readBufferSize();
}

// Later: the reader is still reading, and the socket says nothing of bytes it already holds.
void KVDirectHttpReply::readAgainWhenRoom()
{
    if (m_readAgainDue || !m_pSocket || m_pSocket->bytesAvailable() == 0 || holdsBackReading())
        return;
    m_readAgainDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readAgainDue = false;
            readResponse();
        },
        Qt::QueuedConnection);
}

// A line ends with CR LF or with a bare LF; the search goes on from where
// the last one ended.
bool KVDirectHttpReply::takeLine(QByteArray& line)
{
    const int end = m_incoming.indexOf('\n', m_lineSearchFrom);
    if (end < 0) {
        m_lineSearchFrom = m_incoming.size();
        if (m_incoming.size() - m_incomingTaken > MaxHeadBytes)
            failProtocol(QStringLiteral("The server sent a line longer than %1 bytes").arg(MaxHeadBytes));
        return false;
    }
    line = m_incoming.mid(m_incomingTaken, end - m_incomingTaken);
    if (line.endsWith('\r'))
        line.chop(1);
    m_incomingTaken = end + 1;
    m_lineSearchFrom = m_incomingTaken;
    return true;
}

void KVDirectHttpReply::consume(int count)
{
    m_incomingTaken += count;
    m_lineSearchFrom = qMax(m_lineSearchFrom, m_incomingTaken);
}

// The lines of one head, once its blank line came.
bool KVDirectHttpReply::takeWholeHead(QList<QByteArray>& lines)
{
    QByteArray line;
    while (!m_done && takeLine(line)) {
        if (line.isEmpty()) {
            lines = std::exchange(m_headLines, QList<QByteArray>());
            return true;
        }
        if (!addHeadLine(line))
            return false;
    }
    return false;
}

bool KVDirectHttpReply::readHead()
{
    QList<QByteArray> lines;
    while (takeWholeHead(lines)) {
        if (!takeStatusLine(lines.value(0)))
            return false;
        // An interim answer such as "100 Continue" precedes the real one.
        if (m_status >= 200)
            return takeHead(lines);
        if (!wholeBodyWritten()) {
            m_headDeadline.stop();
            if (m_incomingTaken < m_incoming.size())
                startHeadDeadline();
        }
    }
    return false;
}

// A line that begins with a blank continues the one before it.
bool KVDirectHttpReply::addHeadLine(const QByteArray& line)
{
    m_headBytes += line.size() + LineEnd.size();
    if (m_headBytes > MaxHeadBytes || ++m_headLineCount > MaxHeadLines) {
        failProtocol(QStringLiteral("The server's reply head is longer than %1 bytes or %2 lines")
                         .arg(MaxHeadBytes)
                         .arg(MaxHeadLines));
        return false;
    }
    const bool folded = line.startsWith(' ') || line.startsWith('\t');
    if (!folded) {
        m_headLines.append(line);
        return true;
    }
    if (m_headLines.size() < 2) {
        failProtocol(QStringLiteral("The server's reply continues a line it did not send"));
        return false;
    }
    m_headLines.last() += ' ' + line.trimmed();
    return true;
}

bool KVDirectHttpReply::takeStatusLine(const QByteArray& line)
{
    const QList<QByteArray> parts = line.trimmed().split(' ');
    const QByteArray code = parts.value(1);
    if (!parts.first().startsWith("HTTP/1.") || code.size() != 3 || !isNumber(code, 10) || code.toInt() < 100) {
        failProtocol(QStringLiteral("The server's reply is not HTTP"));
        return false;
    }
    m_status = code.toInt();
    return true;
}

bool KVDirectHttpReply::takeHead(const QList<QByteArray>& lines)
{
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    m_keepAlive = statusLine.first() == "HTTP/1.1";
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, statusLine.mid(2).join(' '));
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, isTls(url()));
    QList<QPair<QByteArray, QByteArray>> headers;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed();
        const QByteArray value = lines.at(i).mid(colon + 1).trimmed();
        bool merged = false;
        for (auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                // As the access manager joins them: cookies by lines, the rest by commas.
                header.second += (name.compare("set-cookie", Qt::CaseInsensitive) == 0 ? "\n" : ", ") + value;
                merged = true;
            }
        }
        if (!merged)
            headers.append({name, value});
    }
    for (const auto& header : qAsConst(headers)) {
        setRawHeader(header.first, header.second);
        const QByteArray name = header.first.toLower();
        const QByteArray value = header.second.toLower();
        if (name == "connection")
            m_keepAlive = value.contains("keep-alive") || (m_keepAlive && !value.contains("close"));
        else if (name == "set-cookie")
            storeCookies(header.second);
        else if (name == "location" && m_status >= 300 && m_status < 400)
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(header.second));
    }
    if (!takeFraming())
        return false;
    m_headDeadline.stop();
    emit metaDataChanged();
    if (m_framing == Framing::None || (m_framing == Framing::Length && m_remaining == 0)) {
        complete();
        return false;
    }
    m_stage = m_framing == Framing::Chunked ? Stage::ChunkSize : Stage::Body;
    startBodyBounds();
    return true;
}

bool KVDirectHttpReply::takeFraming()
{
    m_framing = Framing::UntilClose;
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (hasRawHeader("Transfer-Encoding")) {
        // The only coding spoken here; any other would come as the body, still coded.
        if (rawHeader("Transfer-Encoding").compare("chunked", Qt::CaseInsensitive) != 0) {
            failProtocol(QStringLiteral("The server sent a transfer coding other than chunked alone"));
            return false;
        }
        m_framing = Framing::Chunked;
    } else if (hasRawHeader("Content-Length")) {
        qint64 length = 0;
        if (!parseContentLength(rawHeader("Content-Length"), length)) {
            failProtocol(QStringLiteral("The server sent a broken or contradicting Content-Length"));
            return false;
        }
        setRawHeader("Content-Length", QByteArray::number(length));
        m_framing = Framing::Length;
        m_remaining = length;
    }
    if (m_framing == Framing::UntilClose)
        m_keepAlive = false;
    return true;
}

void KVDirectHttpReply::storeCookies(const QByteArray& value)
{
    QNetworkCookieJar* jar = m_pClient ? m_pClient->cookieJar() : nullptr;
    if (jar && request().attribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic).toInt()
                   == QNetworkRequest::Automatic)
        jar->setCookiesFromUrl(QNetworkCookie::parseCookies(value), url());
}

bool KVDirectHttpReply::readLengthBody()
{
    const int available = m_incoming.size() - m_incomingTaken;
    if (available == 0)
        return false;
    const int count =
        m_framing == Framing::UntilClose ? available : static_cast<int>(qMin<qint64>(m_remaining, available));
    appendBody(m_incoming.mid(m_incomingTaken, count));
    consume(count);
    if (m_framing == Framing::Length) {
        m_remaining -= count;
        if (m_remaining == 0)
            complete();
    }
    return false;
}

bool KVDirectHttpReply::readChunkSize()
{
    QByteArray line;
    if (!takeLine(line))
        return false;
    const QByteArray text = line.split(';').first().trimmed();
    bool ok = false;
    m_remaining = isNumber(text, 16) ? text.toLongLong(&ok, 16) : -1;
    if (!ok) {
        failProtocol(QStringLiteral("The server sent a broken chunk size"));
        return false;
    }
    m_stage = m_remaining == 0 ? Stage::ChunkTrailer : Stage::ChunkData;
    m_headBytes = 0;
    m_headLineCount = 0;
    return true;
}

bool KVDirectHttpReply::readChunkData()
{
    if (m_remaining > 0) {
        const int count = static_cast<int>(qMin<qint64>(m_remaining, m_incoming.size() - m_incomingTaken));
        if (count == 0)
            return false;
        appendBody(m_incoming.mid(m_incomingTaken, count));
        consume(count);
        m_remaining -= count;
        if (m_remaining > 0)
            return false;
    }
    QByteArray line;
    if (!takeLine(line))
        return false;
    if (!line.isEmpty()) {
        failProtocol(QStringLiteral("The server sent a chunk longer than its size"));
        return false;
    }
    m_stage = Stage::ChunkSize;
    return true;
}

// Trailer fields are read past, within the bounds of a head.
bool KVDirectHttpReply::readChunkTrailer()
{
    QByteArray line;
    while (!m_done && takeLine(line)) {
        if (line.isEmpty()) {
            complete();
            return false;
        }
        if (!addHeadLine(line))
            return false;
    }
    return false;
}

void KVDirectHttpReply::appendBody(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_received.append(bytes);
    m_unread += bytes.size();
    m_receivedTotal += bytes.size();
    const qint64 total = m_framing == Framing::Length ? m_receivedTotal + m_remaining - bytes.size() : -1;
    emit readyRead();
    emit downloadProgress(m_receivedTotal, total);
}

void KVDirectHttpReply::failProtocol(const QString& text)
{
    fail(QNetworkReply::ProtocolFailure, text);
}

void KVDirectHttpReply::connectionEnded()
{
    if (m_done)
        return;
    m_connectionEnded = true;
    readResponse();
    if (m_done)
        return;
    // Over TLS only the TLS close ends such a body: a bare close may be a cut.
    if (m_stage == Stage::Body && m_framing == Framing::UntilClose) {
        if (isTls(url()) && !m_tlsClosed)
            fail(QNetworkReply::RemoteHostClosedError,
                 QStringLiteral("The connection ended without the TLS close, so the reply may be cut"));
        else
            complete();
        return;
    }
    if (retryOnFreshConnection())
        return;
    fail(m_stage == Stage::Tunnel ? QNetworkReply::ProxyConnectionClosedError : QNetworkReply::RemoteHostClosedError,
         QStringLiteral("Connection closed"));
}

// What arrived before the error is read first: a server that refuses a body
// answers early and closes, and the write that then fails must not hide it.
void KVDirectHttpReply::connectionFailed()
{
    m_connectionEnded = true;
    readResponse();
    if (m_done || !m_pSocket)
        return;
    const QAbstractSocket::SocketError error = m_pSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        m_tlsClosed = m_tlsClosed || endedByTlsClose(m_pSocket);
        connectionEnded();
        return;
    }
    const QString text = m_pSocket->errorString();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        fail(viaHttpProxy() || error == QAbstractSocket::ProxyConnectionRefusedError
                 ? QNetworkReply::ProxyConnectionRefusedError
                 : QNetworkReply::ConnectionRefusedError,
             text);
        break;
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        fail(viaHttpProxy() || error == QAbstractSocket::ProxyNotFoundError ? QNetworkReply::ProxyNotFoundError
                                                                            : QNetworkReply::HostNotFoundError,
             text);
        break;
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        fail(QNetworkReply::ProxyAuthenticationRequiredError, text);
        break;
    case QAbstractSocket::ProxyConnectionClosedError:
        fail(QNetworkReply::ProxyConnectionClosedError, text);
        break;
    case QAbstractSocket::ProxyConnectionTimeoutError:
        fail(QNetworkReply::ProxyTimeoutError, text);
        break;
    case QAbstractSocket::ProxyProtocolError:
        fail(QNetworkReply::UnknownProxyError, text);
        break;
    case QAbstractSocket::SocketTimeoutError:
        fail(QNetworkReply::TimeoutError, text);
        break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(QNetworkReply::SslHandshakeFailedError, text);
        break;
    default:
        fail(QNetworkReply::UnknownNetworkError, text);
        break;
    }
}

// A kept connection that the server closed while it was idle closes before
// any byte of the answer: the request goes once more on a new one. One that
// went out on a new connection may have reached the server and is never sent
// again, nor is one whose repetition may do more than it once did (a POST)
// once its last byte was written: the server may have taken it and closed
// before it answered, and its caller learns of the failure.
bool KVDirectHttpReply::retryOnFreshConnection()
{
    if (!m_reusedConnection || m_stage != Stage::Head || m_responseStarted)
        return false;
    if (!isIdempotent() && mayHaveReachedTheServer())
        return false;
    if (m_pDevice && !m_pDevice->seek(m_pDevice->pos() - m_bodyQueued))
        return false;
    m_reusedConnection = false;
    m_headDeadline.stop();
    closeSocket();
    openConnection();
    return true;
}

bool KVDirectHttpReply::isIdempotent() const
{
    static const QList<QByteArray> idempotent{"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"};
    return idempotent.contains(m_verb);
}

// Written means handed to the socket's system, which may have sent it.
bool KVDirectHttpReply::mayHaveReachedTheServer() const
{
    return m_written >= m_headSize + m_bodySize;
}

// The server's Keep-Alive timeout less a second, for the next request's way
// there; a few seconds where it named none.
int KVDirectHttpReply::keptIdleLimit() const
{
    for (const QByteArray& parameter : rawHeader("Keep-Alive").split(',')) {
        const QList<QByteArray> nameAndValue = parameter.split('=');
        const QByteArray value = nameAndValue.value(1).trimmed();
        if (nameAndValue.first().trimmed().toLower() != "timeout" || !isNumber(value, 10)
            || value.size() > MaxLengthDigits)
            continue;
        const qint64 seconds = value.toLongLong() - 1;
        return static_cast<int>(qBound<qint64>(0, seconds, std::numeric_limits<int>::max() / 1000) * 1000);
    }
    return KVDirectHttpClient::DefaultKeptIdleMilliseconds;
}

// The user may have ended the reply while it took the last piece.
void KVDirectHttpReply::complete()
{
    if (m_done)
        return;
    m_stage = Stage::Done;
    // Half a body on the wire, or bytes behind the answer, would become part of the next exchange.
    releaseConnection(m_keepAlive && m_incomingTaken == m_incoming.size() && wholeBodyWritten());
    const QNetworkReply::NetworkError error = errorOfStatus(m_status);
    if (error != QNetworkReply::NoError) {
        const QString reason = attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        setError(error, QStringLiteral("Error transferring %1 - server replied: %2").arg(url().toString(), reason));
        m_done = true;
        emit errorOccurred(error);
    }
    finish();
}

void KVDirectHttpReply::fail(QNetworkReply::NetworkError code, const QString& text)
{
    if (m_done)
        return;
    m_stage = Stage::Done;
    m_done = true;
    releaseConnection(false);
    setError(code, text);
    emit errorOccurred(code);
    finish();
}

void KVDirectHttpReply::finish()
{
    m_done = true;
    m_timeout.stop();
    m_headDeadline.stop();
    m_bodyWindow.stop();
    m_bodyDeadline.stop();
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void KVDirectHttpReply::closeSocket()
{
    if (QAbstractSocket* socket = giveUpSocket())
        KVDirectHttpClient::discardConnection(socket);
}

// The connection goes back to the client, kept or closed; a reply still
// waiting for one leaves the queue.
void KVDirectHttpReply::releaseConnection(bool keep)
{
    QAbstractSocket* kept = keep && m_pClient ? giveUpSocket() : nullptr;
    closeSocket();
    if (!m_pClient)
        return;
    if (m_holdsConnection) {
        m_holdsConnection = false;
        m_pClient->giveBackConnection(connectionKey(), kept, kept ? keptIdleLimit() : 0);
        return;
    }
    m_pClient->forgetWaitingReply(this);
}

void KVDirectHttpReply::restartTimeout()
{
    if (request().transferTimeout() > 0)
        m_timeout.start(request().transferTimeout());
}

// The access manager's table, so that callers see the same codes.
QNetworkReply::NetworkError KVDirectHttpReply::errorOfStatus(int status)
{
    switch (status) {
    case 400: return QNetworkReply::ProtocolInvalidOperationError;
    case 401: return QNetworkReply::AuthenticationRequiredError;
    case 403: return QNetworkReply::ContentAccessDenied;
    case 404: return QNetworkReply::ContentNotFoundError;
    case 405: return QNetworkReply::ContentOperationNotPermittedError;
    case 407: return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409: return QNetworkReply::ContentConflictError;
    case 410: return QNetworkReply::ContentGoneError;
    case 418: return QNetworkReply::ProtocolInvalidOperationError;
    case 500: return QNetworkReply::InternalServerError;
    case 501: return QNetworkReply::OperationNotImplementedError;
    case 503: return QNetworkReply::ServiceUnavailableError;
    default: break;
    }
    if (status > 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}
