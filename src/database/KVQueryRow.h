#pragma once

#include <string_view>

#include <QVariant>

class QSqlQuery;
class KVSqlCipherResult;

// Reads the current row of a query as its values would, the columns of a
// forward-only query of the SQLCipher driver straight from the statement.
class KVQueryRow
{
public:
    explicit KVQueryRow(const QSqlQuery& query);

    int toInt(int column) const;
    qint64 toLongLong(int column) const;
    bool toBool(int column) const;
    QVariant value(int column) const;
    // A text column's stored bytes, valid until the query moves on; no data
    // when the value is no text or cannot be read in place.
    std::string_view textBytes(int column) const;

private:
    bool readInPlace(int column, qint64& integer) const;

    const QSqlQuery& m_query;
    const KVSqlCipherResult* m_pResult;
};
