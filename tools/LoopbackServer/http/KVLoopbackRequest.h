#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// One request as the loopback server received it. Header names are lower case.
struct KVLoopbackRequest
{
    QByteArray method;
    // The path with its query, as sent.
    QByteArray target;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;

    // The path's segments and the query's values, percent-decoded as the
    // server reads them ("+" stays a plus sign).
    QStringList pathSegments() const;
    QString queryValue(const QString& name) const;
    bool hasQueryValue(const QString& name) const;
};
