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

class KVLoopbackConnection;

// A small HTTP server on 127.0.0.1 only: each route (method and path,
// without query) answers with a canned reply or with what its handler makes
// of the request; requests no route takes go to the fallback handler, else
// 404. Requests are recorded unless recording is switched off. With a
// certificate it speaks HTTPS. Any local account can reach it, so its
// connections, their time, the body bytes they hold and the answers they
// hold for clients that do not take them are bounded.
class KVLoopbackServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<KVLoopbackReply(const KVLoopbackRequest&)>;
    // True with the refusal when a request is answered on its head alone.
    using HeadCheck = std::function<bool(const KVLoopbackRequest& head, KVLoopbackReply& refusal)>;
    // The largest body the request may bring.
    using BodyBound = std::function<qint64(const KVLoopbackRequest& head)>;

    struct Limits
    {
        // A head must be complete this long after its first byte, or after
        // a new connection's start.
        int headTimeoutMilliseconds = 10000;
        // A kept connection without a request ends after this, and so does a
        // body that brings less than minBodyBytesPerSecond within it.
        int idleTimeoutMilliseconds = 60000;
        qint64 minBodyBytesPerSecond = 16 * 1024;
        // At as many open connections it accepts no more until one ends; 0
        // keeps them below the open-file limit.
        int maxConnections = 0;
        // The request bodies all connections hold together: a body with a
        // length is admitted whole or refused with a 503 on its head. One
        // connection holds no more than its share: a larger body gets a 413.
        qint64 maxBufferedBodyBytes = 2LL << 30;
        qint64 maxConnectionBodyBytes = 1LL << 30;
        // The answers all connections hold for clients that do not take
        // them: past this the connection holding the most is closed.
        qint64 maxHeldReplyBytes = 256LL * 1024 * 1024;
    };

    explicit KVLoopbackServer(QObject* parent = nullptr);
    ~KVLoopbackServer() override;

    // Port 0 takes a free one.
    bool start(quint16 port = 0);
    bool startTls(const QSslCertificate& certificate, const QSslKey& key, quint16 port = 0);
    void setFallback(const Handler& handler);
    void setRecording(bool recording);
    // Called for requests that announce a body, before it is read.
    void setHeadCheck(const HeadCheck& check);
    // Without one, a body is bounded by the connection's share alone.
    void setBodyBound(const BodyBound& bound);
    void setLimits(const Limits& limits);
    const Limits& limits() const;
    bool isTls() const;

    void route(const QByteArray& method, const QByteArray& path, const KVLoopbackReply& reply);
    void route(const QByteArray& method, const QByteArray& path, const Handler& handler);
    // The address of a path (with query) on this server.
    QUrl url(const QString& target) const;

    QList<KVLoopbackRequest> requests() const;
    // Called by the connections.
    KVLoopbackReply answer(const KVLoopbackRequest& request);
    bool refusesHead(const KVLoopbackRequest& head, KVLoopbackReply& refusal) const;
    qint64 bodyBound(const KVLoopbackRequest& head) const;
    // False when the bytes do not fit beside what the connections hold.
    bool reserveBodyBytes(qint64 bytes);
    void releaseBodyBytes(qint64 bytes);
    // The bytes a connection's answers hold in its write buffer now.
    void noteHeldReplyBytes(KVLoopbackConnection* connection, qint64 bytes);
    void forgetConnection(KVLoopbackConnection* connection);
    qint64 heldReplyBytes() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    static QByteArray routeKey(const QByteArray& method, const QByteArray& path);
    void connectionEnded();
    void closeFattestPastTheBound();
    void acceptAgainLater();
    void acceptBelowLimit();
    static int defaultMaxConnections();

    QHash<QByteArray, Handler> m_routes;
    Handler m_fallback;
    QList<KVLoopbackRequest> m_requests;
    bool m_recording = true;
    QSslCertificate m_certificate;
    QSslKey m_key;
    bool m_tls = false;
    HeadCheck m_headCheck;
    BodyBound m_bodyBound;
    Limits m_limits;
    int m_connections = 0;
    qint64 m_bufferedBodyBytes = 0;
    QHash<KVLoopbackConnection*, qint64> m_heldReplyBytes;
    qint64 m_totalHeldReplyBytes = 0;
};
