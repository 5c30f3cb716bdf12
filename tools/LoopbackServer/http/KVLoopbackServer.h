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

// A small HTTP server on 127.0.0.1 only: each route (method and path,
// without query) answers with a canned reply or with what its handler makes
// of the request; requests no route takes go to the fallback handler, else
// 404. Requests are recorded unless recording is switched off. With a
// certificate it speaks HTTPS.
class KVLoopbackServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<KVLoopbackReply(const KVLoopbackRequest&)>;

    explicit KVLoopbackServer(QObject* parent = nullptr);
    ~KVLoopbackServer() override;

    // Port 0 takes a free one.
    bool start(quint16 port = 0);
    bool startTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    void setFallback(const Handler& handler);
    void setRecording(bool recording);
    bool isTls() const;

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
    Handler m_fallback;
    QList<KVLoopbackRequest> m_requests;
    bool m_recording = true;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
};
