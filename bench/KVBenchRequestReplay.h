#pragma once

#include <functional>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>

#include "KVLoopbackServerProcess.h"

// The raw side of the benchmarks that drive the loopback server: the requests
// a run of ours sent, as the server logged them (method, target, headers and
// body), sent again one after the other through a plain QNetworkAccessManager.
namespace KVBenchRequestReplay {

struct LoggedRequest
{
    QByteArray method;
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // The body as the server read it after its decryption; the body itself when it was not encrypted.
    QByteArray plainBody;

    QByteArray header(const QByteArray& name) const
    {
        for (const auto& header : headers) {
            if (header.first == name)
                return header.second;
        }
        return QByteArray();
    }
};

inline QList<LoggedRequest> loggedRequests(KVLoopbackServerProcess& server)
{
    QList<LoggedRequest> requests;
    for (const QJsonValue& value : server.requests()) {
        const QJsonObject logged = value.toObject();
        LoggedRequest request;
        request.method = logged.value(QStringLiteral("method")).toString().toLatin1();
        request.url = QUrl(server.baseUrl() + logged.value(QStringLiteral("target")).toString().mid(1));
        request.body = QByteArray::fromBase64(logged.value(QStringLiteral("body")).toString().toLatin1());
        const QJsonValue plainBody = logged.value(QStringLiteral("decryptedBody"));
        request.plainBody =
            plainBody.isUndefined() ? request.body : QByteArray::fromBase64(plainBody.toString().toLatin1());
        const QJsonObject headers = logged.value(QStringLiteral("headers")).toObject();
        for (auto header = headers.begin(); header != headers.end(); ++header) {
            if (header.key() != QLatin1String("host") && header.key() != QLatin1String("content-length")
                && header.key() != QLatin1String("connection") && header.key() != QLatin1String("accept-encoding"))
                request.headers.append({header.key().toLatin1(), header.value().toString().toUtf8()});
        }
        requests.append(request);
    }
    return requests;
}

// Sends the request with the given body and hands each piece of the reply to
// onPiece as it arrives, with the reply so that its headers can be read.
// Returns the reply's HTTP status, 0 when none came.
inline int stream(QNetworkAccessManager& manager, const LoggedRequest& request, const QByteArray& body,
                  const std::function<void(QNetworkReply&, const QByteArray&)>& onPiece)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    QNetworkReply* reply = manager.sendCustomRequest(networkRequest, request.method, body);
    QObject::connect(reply, &QNetworkReply::readyRead, [reply, &onPiece] { onPiece(*reply, reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty())
        onPiece(*reply, rest);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    delete reply;
    return status;
}

inline bool replay(QNetworkAccessManager& manager, const LoggedRequest& request)
{
    const int status = stream(manager, request, request.body, [](QNetworkReply&, const QByteArray&) {});
    return status >= 200 && status < 300;
}

// False when one of them failed; all are sent in any case.
inline bool replayAll(QNetworkAccessManager& manager, const QList<LoggedRequest>& requests)
{
    bool allAnswered = true;
    for (const LoggedRequest& request : requests)
        allAnswered = replay(manager, request) && allAnswered;
    return allAnswered;
}

} // namespace KVBenchRequestReplay
