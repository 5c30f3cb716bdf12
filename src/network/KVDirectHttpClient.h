#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>

class QAbstractSocket;
class QIODevice;
class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

// Sends the requests that carry a body straight to the server, HTTP/1.1 over
// sockets of its own with the low-delay option set, the head and the body in
// one write. The access manager writes them apart and leaves the option off,
// so on a kept connection every body waits for the server's delayed
// acknowledgement. Kept connections are pooled per scheme, host and port.
// The access manager's cookie jar is shared, so that a session cookie
// travels as with the manager. Only for requests that no proxy carries.
class KVDirectHttpClient : public QObject
{
    Q_OBJECT

public:
    explicit KVDirectHttpClient(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~KVDirectHttpClient() override;

    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body);
    // The device is read from its current position; it stays the caller's.
    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, QIODevice* body);

    // For the replies.
    QNetworkCookieJar* cookieJar() const;
    QAbstractSocket* takeIdleConnection(const QUrl& url);
    void keepIdleConnection(const QUrl& url, QAbstractSocket* socket);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    // Running requests keep theirs.
    void closeIdleConnections();

signals:
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    static QString connectionKey(const QUrl& url);
    void forget(QAbstractSocket* socket);

    QPointer<QNetworkAccessManager> m_pManager;
    QMultiHash<QString, QAbstractSocket*> m_idleConnections;
};
