#pragma once

#include <functional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWebEngineView>

#include "KVWholeOwner.h"

class KVMedia;
class KvLearnAnswerPage;

// Shows a vocabulary card side and the differences between a typed answer
// and the expected side in the answer-diff page. Results come back
// asynchronously; each belongs to the card that was shown when it was asked.
class KvLearnAnswerDiffView : public QWebEngineView
{
    Q_OBJECT

public:
    explicit KvLearnAnswerDiffView(QWidget* parent = nullptr);

    void initWebViewSettings();
    void setHtmlTemplate();
    // Replaces the template of the text table, for a page of one's own.
    void setPageTemplate(const QString& html);
    void showQuestion(QString side);
    void showAnswerResult(const QString& given, QString expected);
    void setMedia(KVMedia* media);
    QString basePath() const;
    // Results of requests made before are dropped from now on.
    void startNewCard();

    // The page's answer as (error count, answer entered).
    static QPair<int, bool> evaluateResult(const QVariant& result);

signals:
    void signalDiffMatchPatchFinished(int countErrors, bool answerEntered);

private:
    using ScriptCallback = std::function<void(const QVariant&)>;
    struct PendingScript
    {
        QString script;
        ScriptCallback callback;
    };

    // The page's functions exist only once its template has loaded: a call
    // made before waits for the load.
    void runWhenLoaded(const QString& script, const ScriptCallback& callback);
    void slotLoadFinished(bool ok);
    // Both sides reach the page in their server form, through the allow-list.
    static QString pageForm(QString side);

    QString m_basePath;
    QByteArray m_imageData;
    QByteArray m_audioData;
    QString m_pageTemplate;
    int m_cardToken = 0;
    bool m_pageLoaded = false;
    QList<PendingScript> m_pendingScripts;
    // Last: the page, deleted after it, answers into a view no longer whole.
    KVWholeOwner<KvLearnAnswerDiffView> m_whole{this};
};
