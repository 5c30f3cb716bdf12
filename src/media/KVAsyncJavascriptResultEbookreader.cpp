#include "KVAsyncJavascriptResultEbookreader.h"

#include "KVEbookReader.h"

KVAsyncJavascriptResultEbookreader::KVAsyncJavascriptResultEbookreader(KVEbookReader* reader)
    : m_pReader(reader)
{
}

void KVAsyncJavascriptResultEbookreader::operator()(const QVariant& result) const
{
    if (m_pReader)
        m_pReader->onScriptEnded(result);
}
