/*
 * Takes a request's raw path and target apart and percent-decodes the pieces. Nothing is cached:
 * each query lookup parses the whole target anew.
 */
#include "KVLoopbackRequest.h"

#include <QPair>
#include <QUrl>

namespace {
QString decoded(const QByteArray& text)
{
    return QUrl::fromPercentEncoding(text);
}

// Name and value of each query item; an item without "=" has a null value.
QList<QPair<QString, QString>> queryItems(const QByteArray& target)
{
    QList<QPair<QString, QString>> items;
    const int query = target.indexOf('?');
    if (query < 0)
        return items;
    // Split first, decode after: an escaped "%26" or "%3D" then stays inside its item instead of
    // cutting it.
    for (const QByteArray& item : target.mid(query + 1).split('&')) {
        const int equals = item.indexOf('=');
        if (equals < 0)
            items.append({decoded(item), QString()});
        else
            items.append({decoded(item.left(equals)), decoded(item.mid(equals + 1))});
    }
    return items;
}
}

QStringList KVLoopbackRequest::pathSegments() const
{
    QStringList segments;
    // A leading slash gives an empty first segment: "/a/b" becomes "", "a", "b".
    for (const QByteArray& segment : path.split('/'))
        segments.append(decoded(segment));
    return segments;
}

QString KVLoopbackRequest::queryValue(const QString& name) const
{
    // Of items with the same name the first one counts.
    for (const auto& item : queryItems(target)) {
        if (item.first == name)
            return item.second;
    }
    return QString();
}

bool KVLoopbackRequest::hasQueryValue(const QString& name) const
{
    for (const auto& item : queryItems(target)) {
        if (item.first == name)
            return true;
    }
    return false;
}
