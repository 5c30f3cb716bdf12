#include "KVProcessEnd.h"

#include <cstdlib>

#include "KVCopyPasteService.h"
#include "KVHtmlProcessor.h"

void KVProcessEnd::now(int exitCode)
{
    // The web views of the HTML processor must go before the process does.
    KVHtmlProcessor::destroy();
    KVCopyPasteService::destroy();
    std::exit(exitCode);
}
