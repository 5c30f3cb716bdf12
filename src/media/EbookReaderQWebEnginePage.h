#pragma once

#include <QUrl>
#include <QWebEnginePage>

// The page of the e-book reader. It follows only its own load of the reader
// page, about:blank and the blob: URLs the reader makes of the book's parts;
// a clicked web or mail link goes to the system and the page stays; anything
// else is refused and logged. The reader page's own script reports a book
// that cannot be shown through a console line of its own.
class EbookReaderQWebEnginePage : public QWebEnginePage
{
    Q_OBJECT

public:
    // readerUrl is the folder URL the reader page is loaded with.
    EbookReaderQWebEnginePage(QWebEngineProfile* profile, const QUrl& readerUrl, QObject* parent = nullptr);
    ~EbookReaderQWebEnginePage() override;

    // Loads the reader page's HTML with the folder as its base.
    void loadReader(const QByteArray& html);

signals:
    // reason is one of the fixed words of KVEbookArchive, or "unknown".
    void signalBookFailed(const QString& reason);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceID) override;

private:
    bool isOwnNavigation(const QUrl& url, bool isMainFrame);

    QUrl m_readerUrl;
    bool m_readerLoadPending = false;
};
