#pragma once

#include <functional>

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWidget>

#include "KVWholeOwner.h"

class EbookReaderQWebEnginePage;
class KVMedia;
class QEventLoop;
class QTemporaryDir;
class QWebEngineProfile;
class QWebEngineView;
class Ui_KVEbookReader;

// Shows the EPUB book of a multimedia lesson: copies the reader page from the
// resources into a private folder of its own, loads it into a web view that
// reaches nothing outside that folder, checks the book as its import does,
// hands it to the page as Base64 part by part and starts the page's reader.
// One reader serves one book; shutdown removes the view and the folder.
class KVEbookReader : public QWidget
{
    Q_OBJECT

    friend class KVAsyncJavascriptResultEbookreader;

public:
    explicit KVEbookReader(QWidget* parent = nullptr);
    ~KVEbookReader() override;

    // Returns when the book is handed to the page's reader, the reader is shut
    // down or deleted, its page crashed or the wait limit passed; the last two
    // with a message. A book the check refuses is reported with its reason and
    // never handed over; one the page cannot open is reported later, with the
    // same message.
    // The caller must not touch a reader deleted meanwhile.
    void initialize(KVMedia* media);
    void shutdown();

    QString folderPath() const;
    QWebEngineView* webView() const;
    // How long initialize waits in all for the page.
    void setWaitLimit(int milliseconds);

    static const int DefaultWaitLimitMs;
    // The bytes of the book one set-content script hands to the page.
    static const qint64 BookPartBytes;

signals:
    void notifyRanJavaScript();

public slots:
    void startScriptSetEpubContent();
    void startScriptShowEpub();

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void slotRenderProcessTerminated(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);
    void slotBookFailed(const QString& reason);

private:
    enum class WaitEnd { Answered, ShutDown, Gone, Crashed, TimedOut };

    bool initializeTemporaryDirectory();
    void extractReader();
    void initializeWebview();
    void loadEbook(KVMedia* media);
    // False when the reader stopped on the way.
    bool handOver(const QByteArray& book);
    // The prefix, the part's Base64 in quotes and the tail that makes the
    // short word the script's value.
    static QString setContentScript(const QByteArray& part);
    // Runs the event loop until sender's signal comes, the reader is shut
    // down or deleted, its page crashed or the limit passed; start begins the
    // work awaited.
    WaitEnd waitFor(QObject* sender, const char* signal, const std::function<void()>& start);
    // Waits as waitFor does and tells whether initialize goes on. False once
    // the reader is deleted: the caller returns at once, touching nothing.
    bool waitCarriesOn(QObject* sender, const char* signal, const std::function<void()>& start);
    // Whether initialize goes on after a wait the reader outlived; reports a
    // crash or the limit.
    bool carriesOn(WaitEnd end);
    // The general failure message when message is empty.
    void showFailure(const QString& message = QString());
    void writeLibrariesToDisk(const QStringList& resources, const QString& destination);
    void removeLibrariesFromDisk(const QStringList& resources, const QString& destination);
    QString copyPath(const QString& resource, const QString& destination) const;
    QUrl readerUrl() const;
    void onScriptEnded(const QVariant& result);

    Ui_KVEbookReader* ui;
    QTemporaryDir* m_pTemporaryDirectory = nullptr;
    QString m_sFolderPath;
    int m_failure = 0;
    QWebEngineView* m_pWebView = nullptr;
    EbookReaderQWebEnginePage* m_pPage = nullptr;
    QWebEngineProfile* m_pProfile = nullptr;
    QString m_sSetContentScript;
    QEventLoop* m_pWaitLoop = nullptr;
    bool m_waitFailed = false;
    int m_waitLimitMs;
    QDeadlineTimer m_deadline;
    // Last: what the page answers late finds no reader that is going.
    KVWholeOwner<KVEbookReader> m_whole{this};
};
