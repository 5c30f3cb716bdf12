#include "KVDirectHttpReply.h"

#include <QCoreApplication>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include "KVDirectHttpClient.h"

namespace {
const QByteArray HeadEnd = "\r\n\r\n";
const QByteArray LineEnd = "\r\n";
const qint64 DevicePieceSize = 64 * 1024;
// Enough queued to keep the socket busy, little enough to follow the network.
const qint64 QueuedBodyLimit = 4 * DevicePieceSize;

bool isTls(const QUrl& url)
{
    return url.scheme() == QLatin1String("https");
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
    setOperation(verb == "POST"  ? QNetworkAccessManager::PostOperation
                 : verb == "PUT" ? QNetworkAccessManager::PutOperation
                                 : QNetworkAccessManager::CustomOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_bodySize = m_pDevice ? m_pDevice->size() - m_pDevice->pos() : m_body.size();
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        fail(QNetworkReply::TimeoutError,
             QStringLiteral("No byte moved for %1 ms").arg(this->request().transferTimeout()));
    });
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
    return m_received.size() + QNetworkReply::bytesAvailable();
}

bool KVDirectHttpReply::isSequential() const
{
    return true;
}

qint64 KVDirectHttpReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin<qint64>(maxSize, m_received.size());
    if (count == 0 && m_done)
        return -1;
    memcpy(data, m_received.constData(), static_cast<size_t>(count));
    m_received.remove(0, static_cast<int>(count));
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
    restartTimeout();
    if (QAbstractSocket* socket = m_pClient->takeIdleConnection(address)) {
        useConnection(socket);
        writeRequest();
        return;
    }
    openConnection();
}

void KVDirectHttpReply::openConnection()
{
    const QUrl address = url();
    const bool tls = isTls(address);
    QAbstractSocket* socket = tls ? new QSslSocket : new QTcpSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    useConnection(socket);
    connect(socket, &QAbstractSocket::connected, this, [this] {
        m_pSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        restartTimeout();
    });
    const quint16 port = static_cast<quint16>(address.port(tls ? 443 : 80));
    if (!tls) {
        connect(socket, &QAbstractSocket::connected, this, &KVDirectHttpReply::writeRequest);
        socket->connectToHost(address.host(), port);
        return;
    }
    auto* secure = static_cast<QSslSocket*>(socket);
    secure->setSslConfiguration(request().sslConfiguration());
    connect(secure, &QSslSocket::encrypted, this, &KVDirectHttpReply::writeRequest);
    // Reported only: an error that no one ignores ends the handshake.
    connect(secure, QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), this,
            [this](const QList<QSslError>& errors) {
                if (m_pClient)
                    m_pClient->reportSslErrors(this, errors);
            });
    secure->connectToHostEncrypted(address.host(), port);
}

void KVDirectHttpReply::useConnection(QAbstractSocket* socket)
{
    m_pSocket = socket;
    socket->setParent(this);
    connect(socket, &QIODevice::readyRead, this, &KVDirectHttpReply::readResponse);
    connect(socket, &QIODevice::bytesWritten, this, &KVDirectHttpReply::countWritten);
    connect(socket, &QAbstractSocket::disconnected, this, &KVDirectHttpReply::connectionEnded);
    connect(socket, &QAbstractSocket::errorOccurred, this, &KVDirectHttpReply::connectionFailed);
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

QByteArray KVDirectHttpReply::requestHead() const
{
    const QUrl address = url();
    QUrl target = address;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    QByteArray head = m_verb + ' '
                      + target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment
                                         | QUrl::NormalizePathSegments | QUrl::FullyEncoded)
                      + " HTTP/1.1\r\n";
    const int defaultPort = isTls(address) ? 443 : 80;
    head += "Host: " + address.host(QUrl::FullyEncoded).toLatin1();
    if (address.port(defaultPort) != defaultPort)
        head += ':' + QByteArray::number(address.port());
    head += "\r\nConnection: keep-alive\r\nContent-Length: " + QByteArray::number(m_bodySize) + "\r\n";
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
    m_written += bytes;
    const qint64 bodyWritten = qBound<qint64>(0, m_written - m_headSize, m_bodySize);
    if (m_bodySize > 0)
        emit uploadProgress(bodyWritten, m_bodySize);
    if (m_pDevice)
        writeBodyPieces();
}

void KVDirectHttpReply::readResponse()
{
    if (m_done || !m_pSocket)
        return;
    restartTimeout();
    m_incoming += m_pSocket->readAll();
    bool progress = true;
    while (progress && !m_done) {
        switch (m_stage) {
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
}

bool KVDirectHttpReply::readHead()
{
    const int end = m_incoming.indexOf(HeadEnd);
    if (end < 0)
        return false;
    const QList<QByteArray> lines = m_incoming.left(end).split('\n');
    m_incoming.remove(0, end + HeadEnd.size());
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.first().startsWith("HTTP/1.") || !ok) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server's reply is not HTTP"));
        return false;
    }
    // An interim answer such as "100 Continue" precedes the real one.
    if (status < 200)
        return true;
    m_status = status;
    m_keepAlive = statusLine.first() == "HTTP/1.1";
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, statusLine.mid(2).join(' '));
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, isTls(url()));
    takeHead(lines);
    emit metaDataChanged();
    if (m_framing == Framing::None || (m_framing == Framing::Length && m_remaining == 0)) {
        complete();
        return false;
    }
    m_stage = m_framing == Framing::Chunked ? Stage::ChunkSize : Stage::Body;
    return true;
}

void KVDirectHttpReply::takeHead(const QList<QByteArray>& lines)
{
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
    m_framing = Framing::UntilClose;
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
    const QByteArray transferEncoding = rawHeader("Transfer-Encoding").toLower();
    bool lengthOk = false;
    const qint64 length = rawHeader("Content-Length").toLongLong(&lengthOk);
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
    } else if (transferEncoding.contains("chunked")) {
        m_framing = Framing::Chunked;
    } else if (lengthOk && length >= 0) {
        m_framing = Framing::Length;
        m_remaining = length;
    }
    if (m_framing == Framing::UntilClose)
        m_keepAlive = false;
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
    if (m_incoming.isEmpty())
        return false;
    if (m_framing == Framing::UntilClose) {
        appendBody(m_incoming);
        m_incoming.clear();
        return false;
    }
    const int count = static_cast<int>(qMin<qint64>(m_remaining, m_incoming.size()));
    appendBody(m_incoming.left(count));
    m_incoming.remove(0, count);
    m_remaining -= count;
    if (m_remaining == 0)
        complete();
    return false;
}

bool KVDirectHttpReply::readChunkSize()
{
    const int end = m_incoming.indexOf(LineEnd);
    if (end < 0)
        return false;
    bool ok = false;
    const QByteArray text = m_incoming.left(end).split(';').first().trimmed();
    m_remaining = text.toLongLong(&ok, 16);
    m_incoming.remove(0, end + LineEnd.size());
    if (!ok || m_remaining < 0 || text.startsWith('-') || text.startsWith('+')) {
        fail(QNetworkReply::ProtocolFailure, QStringLiteral("The server sent a broken chunk size"));
        return false;
    }
    m_stage = m_remaining == 0 ? Stage::ChunkTrailer : Stage::ChunkData;
    return true;
}

bool KVDirectHttpReply::readChunkData()
{
    if (m_remaining > 0) {
        const int count = static_cast<int>(qMin<qint64>(m_remaining, m_incoming.size()));
        if (count == 0)
            return false;
        appendBody(m_incoming.left(count));
        m_incoming.remove(0, count);
        m_remaining -= count;
        if (m_remaining > 0)
            return false;
    }
    if (m_incoming.size() < LineEnd.size())
        return false;
    m_incoming.remove(0, LineEnd.size());
    m_stage = Stage::ChunkSize;
    return true;
}

bool KVDirectHttpReply::readChunkTrailer()
{
    const int end = m_incoming.indexOf(LineEnd);
    if (end < 0)
        return false;
    m_incoming.remove(0, end + LineEnd.size());
    if (end == 0)
        complete();
    return end != 0;
}

void KVDirectHttpReply::appendBody(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    m_received += bytes;
    m_receivedTotal += bytes.size();
    const qint64 total = m_framing == Framing::Length ? m_receivedTotal + m_remaining - bytes.size() : -1;
    emit readyRead();
    emit downloadProgress(m_receivedTotal, total);
}

void KVDirectHttpReply::connectionEnded()
{
    if (m_done)
        return;
    readResponse();
    if (m_done)
        return;
    if (m_stage == Stage::Body && m_framing == Framing::UntilClose) {
        complete();
        return;
    }
    if (retryOnFreshConnection())
        return;
    fail(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void KVDirectHttpReply::connectionFailed()
{
    if (m_done || !m_pSocket)
        return;
    const QAbstractSocket::SocketError error = m_pSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError) {
        connectionEnded();
        return;
    }
    const QString text = m_pSocket->errorString();
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        fail(QNetworkReply::ConnectionRefusedError, text);
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(QNetworkReply::HostNotFoundError, text);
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

// A connection that closes before any answer (a kept one the server closed
// while it was idle, say) gets the request once more on a new one, as with
// the access manager.
bool KVDirectHttpReply::retryOnFreshConnection()
{
    if (m_triedFreshConnection || m_stage != Stage::Head || !m_incoming.isEmpty())
        return false;
    if (m_pDevice && !m_pDevice->seek(m_pDevice->pos() - m_bodyQueued))
        return false;
    m_triedFreshConnection = true;
    releaseConnection(false);
    openConnection();
    return true;
}

void KVDirectHttpReply::complete()
{
    m_stage = Stage::Done;
    releaseConnection(m_keepAlive && m_incoming.isEmpty());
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
    setFinished(true);
    emit readChannelFinished();
    emit finished();
}

void KVDirectHttpReply::releaseConnection(bool keep)
{
    if (!m_pSocket)
        return;
    QAbstractSocket* socket = m_pSocket;
    m_pSocket = nullptr;
    socket->disconnect(this);
    if (keep && m_pClient) {
        m_pClient->keepIdleConnection(url(), socket);
        return;
    }
    socket->setParent(nullptr);
    socket->abort();
    socket->deleteLater();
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
