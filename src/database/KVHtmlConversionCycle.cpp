/*
 * Forwards each conversion step to the shared KVHtmlProcessor, handing over the caller's string by
 * reference and passing the success flag back unchanged.
 */
#include "KVHtmlConversionCycle.h"

#include "KVHtmlProcessor.h"

KVHtmlConversionCycle::~KVHtmlConversionCycle() = default;

bool KVHtmlConversionCycle::toServerForm(QString& html)
{
    return KVHtmlProcessor::instance()->cleanupDirtyHtml(html, false, false);
}

bool KVHtmlConversionCycle::correctFontSize(QString& html)
{
    return KVHtmlProcessor::instance()->correctFontSize(html);
}

bool KVHtmlConversionCycle::toLocalForm(QString& html)
{
    return KVHtmlProcessor::instance()->dirtyupCleanHtml(html, false, false);
}
