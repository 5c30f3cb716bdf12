#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "KVCommunicationAccessorService.h"
#include "KVErrorObj.h"

// A small REST client for tests: sends one request through a fresh accessor
// and records what came back, the completions (blocks included) and the
// error objects that the error service dispatched.
class KVTestRestClient : public KVCommunicationAccessorService
{
    Q_OBJECT

public:
    struct Completion
    {
        int status = 0;
        QByteArray body;
        int functionType = -1;
        QList<QNetworkReply::RawHeaderPair> headers;
    };

    explicit KVTestRestClient(QObject* parent = nullptr);
    ~KVTestRestClient() override;

    // Sends and waits until the request has ended (its final completion or
    // an error) and its accessor is gone. False when it did not end.
    bool send(KVConnection::KVRequestMethod method, KVConnection::KVRequestServiceType serviceType,
              KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params,
              const QHash<QString, QString>& headers = {}, const QByteArray& body = QByteArray(),
              const QDateTime& modifiedSince = QDateTime());
    bool sendDevice(KVConnection::KVRequestMethod method, KVConnection::KVFunctionType functionType,
                    const QHash<QString, QString>& params, QIODevice* device);
    // A request of the user service with the user id filled in.
    bool sendUserRequest(KVConnection::KVRequestMethod method, KVConnection::KVFunctionType functionType,
                         const QByteArray& body = QByteArray(), QHash<QString, QString> params = {});

    void clear();
    QList<Completion> completions;
    QList<KVErrorObj> errors;
    // "block", "completion", "disconnect", "error" and "not-modified", in the order they came.
    QStringList events;

    void handleGetResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                           KVFunctionType functionType,
                           const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;
    void handlePostResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                            KVFunctionType functionType,
                            const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;
    void handlePutResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                           KVFunctionType functionType,
                           const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;

public slots:
    void slotNetworkAccessCompleted(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                    KVFunctionType functionType,
                                    const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) override;
    void slotHandleError(ErrorObject* error);

private:
    bool waitUntilEnded(KVServiceAccessor* accessor);
    void record(KVHttpAttribute code, const QByteArray& bytes, KVFunctionType functionType,
                const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs);
};
