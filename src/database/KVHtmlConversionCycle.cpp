#include "KVHtmlConversionCycle.h"

#include "KVHtmlProcessor.h"

KVHtmlConversionCycle::~KVHtmlConversionCycle() = default;

void KVHtmlConversionCycle::toServerForm(QString& html)
{
    KVHtmlProcessor::instance()->cleanupDirtyHtml(html, false, false);
}

void KVHtmlConversionCycle::correctFontSize(QString& html)
{
    KVHtmlProcessor::instance()->correctFontSize(html);
}

void KVHtmlConversionCycle::toLocalForm(QString& html)
{
    KVHtmlProcessor::instance()->dirtyupCleanHtml(html, false, false);
}
