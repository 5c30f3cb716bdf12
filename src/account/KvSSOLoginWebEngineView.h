#pragma once

#include <QWebEngineView>

class WebUrlRequestInterceptor;

// The portal's view. Setting it up also sets up the process-wide default web
// profile: persistent cookies in the program's folder, and the request
// interceptor for every request of that profile.
class KvSSOLoginWebEngineView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit KvSSOLoginWebEngineView(QWidget* parent = nullptr);

    void initWebViewSettings();
    // Where the default profile keeps its persistent cookies, the portal's
    // session among them.
    static QString cookieFolder();

protected:
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;

private:
    static void initDefaultProfile();
    // The folder, made readable by the user only: it may hold the portal's
    // session cookie.
    static QString privateFolder(const QString& path);
};
