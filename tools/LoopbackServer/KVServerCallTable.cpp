/*
 * Keeps the routes in the order they were added and finds a request's row by exact method and
 * whole path.
 */
#include "KVServerCallTable.h"

KVServerCallTable::Row& KVServerCallTable::add(const QByteArray& method, const QString& pathPattern, Access access,
                                               const Handler& handler, bool encryptedReply)
{
    // The anchors make the pattern cover the whole path; alternatives need a group of their own,
    // or each anchor binds just one.
    m_rows.append({method, QRegularExpression(QLatin1Char('^') + pathPattern + QLatin1Char('$')), access,
                   encryptedReply, handler});
    return m_rows.last();
}

const KVServerCallTable::Row* KVServerCallTable::find(const QByteArray& method, const QByteArray& path,
                                                     QRegularExpressionMatch* match) const
{
    for (const Row& row : m_rows) {
        if (row.method != method)
            continue;
        // Matched while still percent-encoded.
        QRegularExpressionMatch candidate = row.path.match(QString::fromUtf8(path));
        if (candidate.hasMatch()) {
            *match = candidate;
            return &row;
        }
    }
    return nullptr;
}
