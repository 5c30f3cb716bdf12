#pragma once

#include <QByteArray>
#include <QMap>

// One request as the loopback server received it. Header names are lower case.
struct KVLoopbackRequest
{
    QByteArray method;
    // The path with its query, as sent.
    QByteArray target;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};
