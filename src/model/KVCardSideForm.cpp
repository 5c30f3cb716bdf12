/*
 * Passes card sides through the shared KVHtmlProcessor and remembers in m_failed whether a
 * conversion failed; with conversion switched off, both directions return their input unchanged.
 */
#include "KVCardSideForm.h"

#include "KVHtmlProcessor.h"

bool KVCardSideForm::m_conversionEnabled = true;

QString KVCardSideForm::toServerForm(const QString& localHtml, bool vocabulary) const
{
    QString html = localHtml;
    // Nothing here resets the flag, so one failed side marks the whole object for good.
    if (m_conversionEnabled && !KVHtmlProcessor::instance()->cleanupDirtyHtml(html, vocabulary, true))
        m_failed = true;
    return html;
}

QString KVCardSideForm::toLocalForm(const QString& serverHtml, bool vocabulary, const QString& currentHtml) const
{
    QString html = serverHtml;
    // With conversion off, || stops before the processor is called, and that counts as success.
    if (!m_conversionEnabled || KVHtmlProcessor::instance()->dirtyupCleanHtml(html, vocabulary, true))
        return html;
    m_failed = true;
    return currentHtml;
}

bool KVCardSideForm::failed() const
{
    return m_failed;
}

void KVCardSideForm::setConversionEnabled(bool enabled)
{
    m_conversionEnabled = enabled;
}

bool KVCardSideForm::isConversionEnabled()
{
    return m_conversionEnabled;
}

void KVCardSideForm::prepareLocalForms(const QVector<KVHtmlProcessor::LocalSide>& serverSides)
{
    if (m_conversionEnabled)
        KVHtmlProcessor::instance()->prepareLocalForms(serverSides);
}

void KVCardSideForm::forgetPrepared()
{
    if (m_conversionEnabled)
        KVHtmlProcessor::instance()->forgetPreparedRoundTrips();
}
