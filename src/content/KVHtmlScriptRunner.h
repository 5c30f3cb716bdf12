#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

class QWebEnginePage;
class QWebEngineProfile;

// Runs one of our scripts over an HTML text in a hidden page and hands back
// the script's value, waiting in nested event loops. The pages sit in an
// off-the-record profile that loads nothing from outside, with page
// JavaScript off; our scripts run in their own world. A run started while
// another waits gets a page of its own, and every result belongs to its run.
// A document too large to be handed over as data goes through a file in a
// private temporary folder, the only local files the pages may read.
class KVHtmlScriptRunner : public QObject
{
    Q_OBJECT

public:
    explicit KVHtmlScriptRunner(QObject* parent = nullptr);
    ~KVHtmlScriptRunner() override;

    // False when the page did not load or the script gave no value in time.
    bool run(const QString& html, const QString& script, QVariant& result);
    void setTimeout(int milliseconds);

    static const int DefaultTimeout;

private:
    QWebEnginePage* takeIdlePage();
    bool loadPage(QWebEnginePage* page, const QString& html, bool& timedOut);
    bool startLoad(QWebEnginePage* page, const QString& html, QString& fileName);
    bool runScript(QWebEnginePage* page, const QString& script, QVariant& result);

    QTemporaryDir m_largeDocumentFolder;
    int m_largeDocumentNumber;
    QWebEngineProfile* m_pProfile;
    QList<QWebEnginePage*> m_idlePages;
    QList<QWebEnginePage*> m_busyPages;
    int m_timeout;
};
