#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include "KVWholeOwner.h"

class QWebEngineProfile;

// The formula page, loaded once, that typesets formula after formula: each
// formula goes to the page's kvTypeset as a script literal, and the page
// names the formula's number on the console when it is typeset. Following
// no link and reloading nothing per formula keeps the web engine's
// navigation work (and its faults under load) out of a long conversion.
// It follows no navigation but its own load. Depends on Qt alone, so that
// the formula helper carries it.
class KVFormulaTypesetPage : public QWebEnginePage
{
    Q_OBJECT

public:
    KVFormulaTypesetPage(QWebEngineProfile* profile, const QString& pageTemplate, const QString& rendererFolder,
                         QObject* parent = nullptr);

    // Hands the formula to the page; a formula handed over before the page
    // has loaded waits for it. A later formula takes the place of one
    // still waiting for the load.
    void typeset(int number, const QString& formula);
    // How long the last formula handed over has been waiting for its
    // report; -1 when none waits.
    qint64 waitingMilliseconds() const;
    // Loads the page anew, as after a formula that hung its typesetting.
    void loadAgain();

    // An off-the-record profile that keeps nothing on disk.
    static QWebEngineProfile* createProfile(QObject* parent = nullptr);

signals:
    void signalFormulaTypeset(int number);
    // The page cannot typeset: its renderer files are missing.
    void signalTypesetRefused(int number);
    // The page's render process ended; the page loads again, and the
    // formula that was waiting is not reported.
    void signalRenderProcessGone(int waitingNumber);

protected:
    bool acceptNavigationRequest(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(QWebEnginePage::JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override;

private:
    void startLoad();
    void handOver();
    void slotLoadFinished(bool ok);
    void slotRenderProcessTerminated();

    QString m_page;
    QUrl m_baseUrl;
    bool m_loaded = false;
    // The formula handed over last and whether it still waits for the load.
    int m_number = 0;
    QString m_formula;
    bool m_waitsForLoad = false;
    bool m_waitsForReport = false;
    QElapsedTimer m_waiting;
    // Last: the page answers its pending scripts as its base goes.
    KVWholeOwner<KVFormulaTypesetPage> m_whole{this};
};
