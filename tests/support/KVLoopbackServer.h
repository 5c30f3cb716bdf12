#pragma once

#include <functional>

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include "KVLoopbackReply.h"
#include "KVLoopbackRequest.h"

// A small HTTP server on 127.0.0.1 and a free port, for tests that need a
// server: each route (method and path, without query) answers with a canned
// reply or with what its handler makes of the request. Every request is
// recorded. Unknown routes answer 404. With a certificate it speaks HTTPS.
class KVLoopbackServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<KVLoopbackReply(const KVLoopbackRequest&)>;

    explicit KVLoopbackServer(QObject* parent = nullptr);
    ~KVLoopbackServer() override;

    bool start();
    bool startTls(const QSslCertificate& certificate, const QSslKey& key);

    void route(const QByteArray& method, const QByteArray& path, const KVLoopbackReply& reply);
    void route(const QByteArray& method, const QByteArray& path, const Handler& handler);
    // The address of a path (with query) on this server.
    QUrl url(const QString& target) const;

    QList<KVLoopbackRequest> requests() const;
    // Called by the connections.
    KVLoopbackReply answer(const KVLoopbackRequest& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static QByteArray routeKey(const QByteArray& method, const QByteArray& path);

    QHash<QByteArray, Handler> m_routes;
    QList<KVLoopbackRequest> m_requests;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
};
