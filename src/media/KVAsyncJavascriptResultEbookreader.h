#pragma once

#include "KVWholeOwner.h"

class KVEbookReader;
class QVariant;

// The callback of every script the e-book reader runs in its page: hands the
// result to the reader while it lives.
class KVAsyncJavascriptResultEbookreader
{
public:
    explicit KVAsyncJavascriptResultEbookreader(KVWholeOwner<KVEbookReader>::Pointer reader);

    void operator()(const QVariant& result) const;

private:
    KVWholeOwner<KVEbookReader>::Pointer m_pReader;
};
