#pragma once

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

inline bool replay(QNetworkAccessManager& manager, const LoggedRequest& request)
{
    QNetworkRequest networkRequest(request.url);
    for (const auto& header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    QNetworkReply* reply = manager.sendCustomRequest(networkRequest, request.method, request.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    return ok;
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
