/*
 * Decodes path captures after the route has matched; an id that is no number becomes 0.
 */
#include "KVServerCall.h"

#include <QUrl>

QString KVServerCall::pathValue(int capture) const
{
    return QUrl::fromPercentEncoding(path.captured(capture).toUtf8());
}

qint64 KVServerCall::pathId(int capture) const
{
    return pathValue(capture).toLongLong();
}
