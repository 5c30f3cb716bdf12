#pragma once

#include <QPointer>

class KVEbookReader;
class QVariant;

// The callback of every script the e-book reader runs in its page: hands the
// result to the reader while it lives.
class KVAsyncJavascriptResultEbookreader
{
public:
    explicit KVAsyncJavascriptResultEbookreader(KVEbookReader* reader);

    void operator()(const QVariant& result) const;

private:
    QPointer<KVEbookReader> m_pReader;
};
