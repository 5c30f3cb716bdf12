#pragma once

#include <QWebEngineUrlRequestInterceptor>

// Marks every request of the default web profile for the portal, which then
// shows no links that lead out of it. The web engine may call it on a thread
// of its own: it touches nothing but the request.
class WebUrlRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    explicit WebUrlRequestInterceptor(QObject* parent = nullptr);
    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};
