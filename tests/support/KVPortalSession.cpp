/*
 * Posts the login form through a network manager of its own, waits for the answer and moves the
 * one cookie it sets into the jar of the program's shared access manager. The program's later
 * requests then carry the session without having logged in themselves.
 */
#include "KVPortalSession.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include "KVLoopbackServerProcess.h"
#include "KVNetworkSettingsService.h"

bool KVPortalSession::open(KVLoopbackServerProcess& server, const QString& email, const QString& password)
{
    QNetworkAccessManager portal;
    QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("portal/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), email);
    form.addQueryItem(QStringLiteral("password"), password);
    QNetworkReply* reply = portal.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    // finished is emitted from an event loop, so connecting after post() still comes in time.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QList<QNetworkCookie> cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    reply->deleteLater();
    if (cookies.size() != 1)
        return false;
    // Only name and value are kept; domain and path come from the base address, so that the jar
    // offers the cookie to requests below it.
    QNetworkCookie session(cookies.first().name(), cookies.first().value());
    const QUrl rest(server.baseUrl());
    session.setDomain(rest.host());
    session.setPath(rest.path());
    return KVNetworkSettingsService::instance()->getAccessManager().cookieJar()->insertCookie(session);
}
