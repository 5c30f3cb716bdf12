#pragma once

#include <QWebEnginePage>

// The page of the note editor: a document of its own that never navigates
// away and never opens windows, not even for a link the user clicks.
class KVNotePage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit KVNotePage(QWebEngineProfile* profile, QObject* parent = nullptr);

    // A profile that keeps nothing and loads nothing from outside.
    static QWebEngineProfile* createProfile(QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};
