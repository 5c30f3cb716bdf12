#include "KVCardSideForm.h"

#include "KVHtmlProcessor.h"

QString KVCardSideForm::toServerForm(const QString& localHtml, bool vocabulary)
{
    QString html = localHtml;
    KVHtmlProcessor::instance()->cleanupDirtyHtml(html, vocabulary, true);
    return html;
}

QString KVCardSideForm::toLocalForm(const QString& serverHtml, bool vocabulary)
{
    QString html = serverHtml;
    KVHtmlProcessor::instance()->dirtyupCleanHtml(html, vocabulary, true);
    return html;
}
