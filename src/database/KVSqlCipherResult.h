#pragma once

#include <string_view>

#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QVariant>
#include <QVector>

struct sqlite3_stmt;
class KVSqlCipherDriver;

// handle() holds the statement.
Q_DECLARE_OPAQUE_POINTER(sqlite3_stmt*)
Q_DECLARE_METATYPE(sqlite3_stmt*)

// One statement of the SQLCipher driver. Rows are read from SQLite one step at
// a time; a scrollable query keeps the rows read so far, a forward-only query
// reads the current one from the statement.
class KVSqlCipherResult : public QSqlResult
{
public:
    explicit KVSqlCipherResult(const KVSqlCipherDriver* driver);
    ~KVSqlCipherResult() override;

    QVariant handle() const override;
    // Called by the driver before it closes the connection.
    void finalizeStatement();
    // Whether a statement is compiled and can be run.
    bool isPrepared() const;
    // Between the uses of a kept query: the rows ended, the statement's read
    // released and no value left for the next use.
    void park();
    // The current row's integer column (NULL reads 0) where the row is still
    // in the statement, the current row of a forward-only query: a loader of
    // many rows spends more on each value's QVariant than on reading it. False
    // for any other row or column type, which data() then reads.
    bool readIntegerInPlace(int column, qint64& value) const;
    // Any column of such a row, as data() reads it; false for any other row.
    bool readValueInPlace(int column, QVariant& value) const;
    // The stored bytes of a text column of such a row, without copying them:
    // valid until the query moves on. False for any other row or column type.
    bool readTextBytesInPlace(int column, std::string_view& bytes) const;

protected:
    bool reset(const QString& query) override;
    bool savePrepare(const QString& query) override;
    bool prepare(const QString& query) override;
    bool exec() override;
    void bindValue(int position, const QVariant& value, QSql::ParamType type) override;
    bool fetch(int index) override;
    bool fetchFirst() override;
    bool fetchLast() override;
    QVariant data(int column) override;
    bool isNull(int column) override;
    int size() override;
    int numRowsAffected() override;
    QVariant lastInsertId() const override;
    QSqlRecord record() const override;
    void detachFromResultSet() override;

private:
    KVSqlCipherDriver* sqlDriver() const;
    bool compile(const QString& query);
    // Hands the statement to the driver's cache for the next query of the same text.
    void releaseStatement();
    bool bindAll();
    bool bindOne(int position, const QVariant& value);
    bool start();
    enum RowCopy { ReadInPlace, CopyRow };
    bool stepRow(RowCopy copy);
    QVector<QVariant> rowValues() const;
    QVariant columnValue(int column) const;
    QString columnText(int column) const;
    void readRecord() const;
    void endRows();
    void fail(const QString& context, QSqlError::ErrorType type);
    int cachedRowCount() const;
    bool isRowInStatement(int index) const;
    bool hasColumn(int column) const;

    sqlite3_stmt* m_pStatement = nullptr;
    QString m_statementText;
    bool m_compiled = false;
    // Reset and without bindings, as taken from the cache or compiled.
    bool m_startsClean = false;
    // Read from the statement when first asked for after a start: most
    // queries never ask, and a record costs a field per column.
    mutable QSqlRecord m_record;
    mutable bool m_recordPending = false;
    QVector<QVector<QVariant>> m_rows;
    // Index of m_rows.first() among all rows of the result; while
    // m_rowInStatement, m_rows is empty and this is the statement's row.
    int m_firstCachedRow = 0;
    bool m_rowInStatement = false;
    bool m_rowsExhausted = true;
    int m_rowsAffected = -1;
    qint64 m_lastInsertId = 0;
};
