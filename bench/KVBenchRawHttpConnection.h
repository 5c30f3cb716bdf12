#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

// The raw side of the benchmarks whose requests carry a body: one kept socket
// with the low-delay option, each request written whole at once, its answer
// read by its length. So the raw side never waits for the server's delayed
// acknowledgement, as the program's direct client does not.
class KVBenchRawHttpConnection
{
public:
    bool open(const QUrl& url)
    {
        const bool tls = url.scheme() == QLatin1String("https");
        m_socket.reset(tls ? new QSslSocket : new QTcpSocket);
        m_socket->setProxy(QNetworkProxy::NoProxy);
        if (tls)
            static_cast<QSslSocket*>(m_socket.get())->connectToHostEncrypted(url.host(), url.port());
        else
            m_socket->connectToHost(url.host(), url.port());
        const bool connected = tls ? static_cast<QSslSocket*>(m_socket.get())->waitForEncrypted(10000)
                                   : m_socket->waitForConnected(10000);
        if (connected)
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return connected;
    }

    // The request as it goes on the wire; a host header is added when the headers hold none.
    static QByteArray requestText(const QByteArray& method, const QUrl& url,
                                  const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
    {
        QByteArray request = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
        bool hasHost = false;
        for (const auto& header : headers) {
            hasHost = hasHost || header.first.toLower() == "host";
            request += header.first + ": " + header.second + "\r\n";
        }
        if (!hasHost)
            request += "Host: " + url.authority().toLatin1() + "\r\n";
        return request + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // True for a 2xx answer.
    bool send(const QByteArray& request)
    {
        m_socket->write(request);
        QByteArray answer;
        int headEnd = -1;
        qint64 length = -1;
        while (length < 0 || answer.size() < headEnd + 4 + length) {
            if (!m_socket->bytesAvailable() && !m_socket->waitForReadyRead(10000))
                return false;
            answer += m_socket->readAll();
            if (headEnd < 0 && (headEnd = answer.indexOf("\r\n\r\n")) >= 0) {
                const int field = answer.toLower().indexOf("content-length:");
                length = field >= 0 && field < headEnd ? answer.mid(field + 15, answer.indexOf('\r', field) - field - 15)
                                                             .trimmed()
                                                             .toLongLong()
                                                       : 0;
            }
        }
        return answer.startsWith("HTTP/1.1 2");
    }

private:
    std::unique_ptr<QTcpSocket> m_socket;
};
