/*
 * Drives a local web page that shows a card side or compares a typed answer with the expected one.
 * Requests become script calls, which wait in a queue until the template has loaded and then run
 * in the order they were made. The page's reply comes back through a callback and leaves as a
 * signal with the error count. A token, raised for every new card, keeps a late reply from being
 * taken for the current card's. The settings must be initialised first, since that is what loads
 * the template.
 */
#include "KvLearnAnswerDiffView.h"

#include <utility>

#include <QWebEngineSettings>
#include <QWebEngineScript>

#include "KVCardHtmlAllowList.h"
#include "KVHtmlProcessor.h"
#include "KVLanguageText.h"
#include "KVLocalPageSettings.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVResourceFolder.h"
#include "KVScriptLiteral.h"
#include "KvLearnAnswerPage.h"
#include "texts/learnview.h"

KvLearnAnswerDiffView::KvLearnAnswerDiffView(QWidget* parent)
    : QWebEngineView(parent)
    , m_basePath(KVResourceFolder::path(KVTextId::SettingsKeyAnswerDiffFolder, QStringLiteral("diff-match-patch")))
{
    setPage(new KvLearnAnswerPage(m_basePath, this));
    connect(this, &QWebEngineView::loadFinished, this, &KvLearnAnswerDiffView::slotLoadFinished);
}

QString KvLearnAnswerDiffView::basePath() const
{
    return m_basePath;
}

void KvLearnAnswerDiffView::initWebViewSettings()
{
    // The shared settings come first so that the stricter ones below have the last word.
    KVLocalPageSettings::apply(settings());
    // A loading page would take the keyboard focus, and with it the learn
    // view's shortcuts, from the pane the learner types in.
    settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Card HTML comes from outside: no window without a click, no handler of
    // another program for an address of its own scheme.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    setContextMenuPolicy(Qt::NoContextMenu);
    m_pageTemplate = KVLanguageText::sys(KVTextId::AnswerDiffPage);
    setHtmlTemplate();
}

void KvLearnAnswerDiffView::setHtmlTemplate()
{
    // The flag falls before the load starts, so calls made during a reload are queued and not sent
    // to the outgoing page.
    m_pageLoaded = false;
    setHtml(m_pageTemplate, QUrl::fromLocalFile(m_basePath));
}

void KvLearnAnswerDiffView::setPageTemplate(const QString& html)
{
    // Call this after initWebViewSettings, which would overwrite the template with the one from
    // the text table.
    m_pageTemplate = html;
    setHtmlTemplate();
}

void KvLearnAnswerDiffView::runWhenLoaded(const QString& script, const ScriptCallback& callback)
{
    if (m_pageLoaded)
        page()->runJavaScript(script, QWebEngineScript::MainWorld, callback);
    else
        m_pendingScripts.append({script, callback});
}

void KvLearnAnswerDiffView::slotLoadFinished(bool ok)
{
    // The member list is emptied before any callback runs, so a callback that queues another
    // script cannot change the list being walked.
    const QList<PendingScript> pending = std::exchange(m_pendingScripts, {});
    m_pageLoaded = ok;
    if (!ok) {
        // Without the page nobody would answer: the waiting calls get no result.
        KVLogger::instance()->logNotice(QStringLiteral("Answer page did not load; %1 calls dropped").arg(pending.size()));
        // An invalid value still reaches each callback, so an answer waiting for its result is
        // reported as 9999 errors, not entered, and does not hang.
        for (const PendingScript& call : pending)
            call.callback(QVariant());
        return;
    }
    for (const PendingScript& call : pending)
        page()->runJavaScript(call.script, QWebEngineScript::MainWorld, call.callback);
}

void KvLearnAnswerDiffView::startNewCard()
{
    // Scripts already queued or running are not cancelled; only their answer results are ignored,
    // because their copy of the token no longer matches.
    ++m_cardToken;
}

QString KvLearnAnswerDiffView::pageForm(QString side)
{
    // The conversion rewrites the text in place, hence the parameter by value. The filter comes
    // last so that it also sees whatever the conversion produced.
    KVHtmlProcessor::instance()->convertVocabForServerUse(side);
    return KVCardHtmlAllowList::filter(side);
}

void KvLearnAnswerDiffView::showQuestion(QString side)
{
    side = pageForm(side);
    runWhenLoaded(KVScriptLiteral::call(QStringLiteral("showVocabQuestion"), {KVScriptLiteral::string(side)}),
                  [](const QVariant& result) {
                      if (result.isValid())
                          KVLogger::instance()->logNotice(
                              QStringLiteral("Answer page showed a side of %1 characters").arg(result.toString()));
                  });
}

void KvLearnAnswerDiffView::showAnswerResult(const QString& given, QString expected)
{
    expected = pageForm(expected);
    const QString script = KVScriptLiteral::call(
        QStringLiteral("createVocabAnswer"),
        {KVScriptLiteral::string(given), KVScriptLiteral::string(expected),
         KVScriptLiteral::string(KVLanguageText::ui(KVTextId::LearnVocabResultText))});
    // Token and length are copied at the time of the request, as the reply may arrive when another
    // card is shown.
    const int token = m_cardToken;
    const int givenLength = given.size();
    runWhenLoaded(script, [view = m_whole.pointer(), token, givenLength](const QVariant& result) {
        // The view pointer is tested first, because reading the token needs a view that still
        // exists.
        if (!view || token != view->m_cardToken)
            return;
        if (!result.isValid())
            KVLogger::instance()->logNotice(
                QStringLiteral("Invalid data returned from JS call: createVocabAnswer with an answer of %1 characters")
                    .arg(givenLength));
        const QPair<int, bool> evaluated = evaluateResult(result);
        emit view->signalDiffMatchPatchFinished(evaluated.first, evaluated.second);
    });
}

QPair<int, bool> KvLearnAnswerDiffView::evaluateResult(const QVariant& result)
{
    // A reply of "3" gives 3 errors with an answer entered, "-1" gives 0 errors with none entered,
    // and a missing or non-numeric reply gives 9999 with none entered.
    if (!result.isValid())
        return {9999, false};
    bool ok = false;
    const int count = result.toString().toInt(&ok);
    if (!ok)
        return {9999, false};
    if (count < 0)
        return {0, false};
    return {count, true};
}

void KvLearnAnswerDiffView::setMedia(KVMedia* media)
{
    if (!media)
        return;
    if (media->getType() == KVConnection::KVMediaTypeImage)
        m_imageData = media->getMediaAsBytes();
    else if (media->getType() == KVConnection::KVMediaTypeAudio)
        m_audioData = media->getMediaAsBytes();
}
