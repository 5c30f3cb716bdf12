#pragma once

#include <QWebEnginePage>

// The page of an answer-diff view: it shows card HTML from the server and
// from shared lessons, so it runs in an off-the-record profile of its own
// that loads nothing but its own folder, and it follows no navigation but
// the load of its template.
class KvLearnAnswerPage : public QWebEnginePage
{
    Q_OBJECT

public:
    KvLearnAnswerPage(const QString& allowedFolder, QObject* parent = nullptr);
    ~KvLearnAnswerPage() override;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A window the page opens becomes a catcher: its first address goes to the
    // system browser when it is http or https, and nothing is loaded.
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    KvLearnAnswerPage(QWebEngineProfile* profile, QObject* parent);
    static QWebEngineProfile* createProfile(const QString& allowedFolder);
    bool catchWindowAddress(const QUrl& url);

    bool m_windowCatcher = false;
};
