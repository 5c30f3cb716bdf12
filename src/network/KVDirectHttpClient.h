#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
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
class KVDirectHttpReply;

// Sends every request of the program, HTTP/1.1 over sockets of its own
// with the low-delay option set, the head and the body in one write. The
// access manager writes them apart and leaves the option off, so on a kept
// connection every body waits for the server's delayed acknowledgement; the
// manager takes replies whose bytes break their framing for whole ones; and
// it reads a head, the server's or a proxy's, without bound and unseen, where
// its transfer time-out does not run.
// Kept connections are pooled per scheme, host, port and proxy; as with the
// access manager, at most six connections go to one of them at a time and
// further requests wait for one, within their time-out. The access manager's
// cookie jar is shared, so that a session cookie travels as with the manager.
// The application proxy carries its requests as it carries the manager's.
// Every response body must bring a least number of bytes in each window once
// its head came: the time-out restarts with every byte, so a body that
// trickles would otherwise never end. A body that just keeps to the least
// would still take days, so it has a deadline of its size as well.
// A kept connection is taken again only within the idle time the server gave
// (Keep-Alive: timeout), or a few seconds without one: a server that closed
// it meanwhile may have read a request that cannot go again. A clock says
// when that time is over: a thread kept busy meanwhile runs no timer.
class KVDirectHttpClient : public QObject
{
    Q_OBJECT

public:
    explicit KVDirectHttpClient(QNetworkAccessManager* manager, QObject* parent = nullptr);
    ~KVDirectHttpClient() override;

    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body);
    // The device is read from its current position; it stays the caller's.
    QNetworkReply* send(const QByteArray& verb, const QNetworkRequest& request, QIODevice* body);

    // Why the request may not go out: a header whose name or value holds a
    // line break or a null character would end early on the wire and let the
    // rest pass for headers of its own. Empty when every header is sound.
    static QString unsafeHeaderError(const QNetworkRequest& request);

    // Held within the bounds below: a window of a millisecond would fail every
    // body, one of weeks or a least of a byte would bound none.
    void setLeastBodyRate(qint64 leastBytes, int windowMilliseconds);
    qint64 leastBodyBytes() const;
    int bodyRateWindow() const;
    // A slow mobile link brings this many times over.
    static constexpr qint64 DefaultLeastBodyBytes = 16 * 1024;
    static constexpr int DefaultBodyRateWindow = 30 * 1000;
    static constexpr qint64 LowestLeastBodyBytes = 1024;
    static constexpr qint64 HighestLeastBodyBytes = 256 * 1024;
    static constexpr int ShortestBodyRateWindow = 1000;
    static constexpr int LongestBodyRateWindow = 120 * 1000;

    // How long a body of the given length may take from the head's end: a
    // grace, and the time its length takes at the floor pace. Neither follows
    // the window: any body that keeps the least rate and comes within the
    // grace, or at the floor pace, completes at every setting; a slow line
    // still brings the largest medium, and none takes days.
    qint64 bodyDeadline(qint64 length) const;
    static constexpr int BodyDeadlineGrace = 10 * 60 * 1000;
    static constexpr qint64 BodyFloorBytesPerSecond = 128 * 1024;
    // Tests shorten both; the program keeps the defaults.
    void setBodyDeadlineBounds(int graceMilliseconds, qint64 floorBytesPerSecond);
    static constexpr qint64 LowestFloorBytesPerSecond = 1024;

    // How long a kept connection waits for the next request where the server named no time.
    static constexpr int DefaultKeptIdleMilliseconds = 4000;

    // For the replies. A reply asks for a connection and is given one, a kept
    // one or room to open its own, now or when another reply gives its back;
    // a socket handed back is kept for the next request, for the time given.
    QNetworkCookieJar* cookieJar() const;
    void requestConnection(KVDirectHttpReply* reply);
    void giveBackConnection(const QString& key, QAbstractSocket* keptSocket, int idleMilliseconds);
    void forgetWaitingReply(KVDirectHttpReply* reply);
    void reportSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    // Running requests keep theirs.
    void closeIdleConnections();
    // For a socket that its owner no longer signals to.
    static void discardConnection(QAbstractSocket* socket);

signals:
    void sslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    bool hasRoomFor(const QString& key) const;
    void grantConnection(const QString& key, KVDirectHttpReply* reply);
    void serveWaitingReplies(const QString& key);
    void serveWaitingRepliesLater(const QString& key);
    QAbstractSocket* takeIdleConnection(const QString& key);
    void keepIdleConnection(const QString& key, QAbstractSocket* socket, int idleMilliseconds);
    void forget(QAbstractSocket* socket);
    void drop(QAbstractSocket* socket);

    QPointer<QNetworkAccessManager> m_pManager;
    // Its timer closes it when due; a thread kept busy runs no timer, so the
    // deadline judges it again when it is taken.
    struct IdleConnection
    {
        QAbstractSocket* socket = nullptr;
        QDeadlineTimer idleUntil;
    };
    QMultiHash<QString, IdleConnection> m_idleConnections;
    // Connections in use by a reply, per key.
    QHash<QString, int> m_busyConnections;
    QHash<QString, QList<QPointer<KVDirectHttpReply>>> m_waitingReplies;
    qint64 m_leastBodyBytes = DefaultLeastBodyBytes;
    int m_bodyRateWindow = DefaultBodyRateWindow;
    int m_bodyDeadlineGrace = BodyDeadlineGrace;
    qint64 m_bodyFloorPace = BodyFloorBytesPerSecond;
};
