/*
 * Reads single columns from the current row of a query. When the result is a KVSqlCipherResult,
 * the value is first asked for in place, which avoids a QVariant for numbers; otherwise the
 * query's own value() is converted. The result is looked up once, at construction.
 */
#include "KVQueryRow.h"

#include <QSqlQuery>

#include "KVSqlCipherResult.h"

KVQueryRow::KVQueryRow(const QSqlQuery& query)
    : m_query(query)
    , m_pResult(dynamic_cast<const KVSqlCipherResult*>(query.result()))
{
}

// Any other value converts as its QVariant does.
bool KVQueryRow::readInPlace(int column, qint64& integer) const
{
    return m_pResult && m_pResult->readIntegerInPlace(column, integer);
}

int KVQueryRow::toInt(int column) const
{
    qint64 integer = 0;
    return readInPlace(column, integer) ? int(integer) : m_query.value(column).toInt();
}

qint64 KVQueryRow::toLongLong(int column) const
{
    qint64 integer = 0;
    return readInPlace(column, integer) ? integer : m_query.value(column).toLongLong();
}

bool KVQueryRow::toBool(int column) const
{
    qint64 integer = 0;
    return readInPlace(column, integer) ? integer != 0 : m_query.value(column).toBool();
}

QVariant KVQueryRow::value(int column) const
{
    QVariant value;
    if (m_pResult && m_pResult->readValueInPlace(column, value))
        return value;
    return m_query.value(column);
}

// Unlike the other reads this one has no fallback: a view into a temporary QVariant would dangle.
// Text that cannot be read in place gives an empty view.
std::string_view KVQueryRow::textBytes(int column) const
{
    std::string_view bytes;
    if (m_pResult == nullptr || !m_pResult->readTextBytesInPlace(column, bytes))
        return std::string_view();
    return bytes;
}
