#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <QTimer>

class QAbstractSocket;
class QIODevice;
class KVDirectHttpClient;

// One request with a body of KVDirectHttpClient, and its response, read into
// memory. Towards its user it behaves as the access manager's replies do:
// status and reason as attributes, the response headers as raw headers, an
// HTTP error status as the same network error, cookies through the shared
// jar, and the request's transfer time-out, restarted with every block
// received or sent, ending it with the time-out error.
class KVDirectHttpReply : public QNetworkReply
{
    Q_OBJECT

public:
    KVDirectHttpReply(KVDirectHttpClient* client, const QByteArray& verb, const QNetworkRequest& request,
                      const QByteArray& body, QIODevice* device);
    ~KVDirectHttpReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    // How the response tells the end of its body.
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkTrailer, Done };

    void start();
    void openConnection();
    void useConnection(QAbstractSocket* socket);
    void writeRequest();
    QByteArray requestHead() const;
    void writeBodyPieces();
    void countWritten(qint64 bytes);

    void readResponse();
    bool readHead();
    void takeHead(const QList<QByteArray>& lines);
    void storeCookies(const QByteArray& value);
    bool readLengthBody();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkTrailer();
    void appendBody(const QByteArray& bytes);

    void connectionEnded();
    void connectionFailed();
    bool retryOnFreshConnection();
    void complete();
    void fail(QNetworkReply::NetworkError code, const QString& text);
    void finish();
    void releaseConnection(bool keep);
    void restartTimeout();
    static QNetworkReply::NetworkError errorOfStatus(int status);

    QPointer<KVDirectHttpClient> m_pClient;
    QByteArray m_verb;
    QByteArray m_body;
    QIODevice* m_pDevice;
    qint64 m_bodySize = 0;
    qint64 m_bodyQueued = 0;
    qint64 m_headSize = 0;
    qint64 m_written = 0;

    QAbstractSocket* m_pSocket = nullptr;
    bool m_triedFreshConnection = false;
    QTimer m_timeout;

    QByteArray m_incoming;
    QByteArray m_received;
    qint64 m_receivedTotal = 0;
    Stage m_stage = Stage::Head;
    Framing m_framing = Framing::None;
    int m_status = 0;
    qint64 m_remaining = 0;
    bool m_keepAlive = true;
    bool m_done = false;
};
