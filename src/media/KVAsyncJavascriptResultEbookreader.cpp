/*
 * Passes a finished script's result to onScriptEnded() of the reader, or drops it when the reader
 * is gone.
 */
#include "KVAsyncJavascriptResultEbookreader.h"

#include <utility>

#include "KVEbookReader.h"

KVAsyncJavascriptResultEbookreader::KVAsyncJavascriptResultEbookreader(KVWholeOwner<KVEbookReader>::Pointer reader)
    : m_pReader(std::move(reader))
{
}

void KVAsyncJavascriptResultEbookreader::operator()(const QVariant& result) const
{
    if (m_pReader)
        m_pReader->onScriptEnded(result);
}
