#include "KVCardSideForm.h"

#include "KVHtmlProcessor.h"

bool KVCardSideForm::m_conversionEnabled = true;

QString KVCardSideForm::toServerForm(const QString& localHtml, bool vocabulary)
{
    QString html = localHtml;
    if (m_conversionEnabled)
        KVHtmlProcessor::instance()->cleanupDirtyHtml(html, vocabulary, true);
    return html;
}

QString KVCardSideForm::toLocalForm(const QString& serverHtml, bool vocabulary)
{
    QString html = serverHtml;
    if (m_conversionEnabled)
        KVHtmlProcessor::instance()->dirtyupCleanHtml(html, vocabulary, true);
    return html;
}

void KVCardSideForm::setConversionEnabled(bool enabled)
{
    m_conversionEnabled = enabled;
}
