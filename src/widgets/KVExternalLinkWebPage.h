#pragma once

#include <QWebEnginePage>

class QWebEngineSettings;

// A page for documents that the program shows: a clicked link never navigates
// the page but goes to the system browser through the external link rule, so
// the view keeps its document.
class KVExternalLinkWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit KVExternalLinkWebPage(QObject* parent = nullptr);

    // Static text from the server or the program: no script, no access from
    // the document to other files or hosts; images still load.
    static void applyStaticDocumentSettings(QWebEngineSettings* settings);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
