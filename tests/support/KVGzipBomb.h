#pragma once

#include <QByteArray>

// A gzip stream of inflated zeros, made of one flushed piece repeated: a few
// megabytes that inflate to the given size, past what a QByteArray holds if
// asked.
class KVGzipBomb
{
public:
    static QByteArray ofZeros(qint64 inflatedSize);
};
