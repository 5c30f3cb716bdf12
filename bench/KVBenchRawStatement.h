/*
 * Wraps one prepared SQLite statement so that it can be executed many times without being parsed
 * again. A use goes start(), then the binds in parameter order, then run(); the first three chain
 * because each returns the object. The statement handle and the position of the last bound
 * parameter are the state that these calls share.
 */
#pragma once

#include <cstdio>
#include <functional>

#include <QByteArray>
#include <sqlcipher/sqlite3.h>

// One statement of a baseline, prepared once, then reset and bound for every
// use; every column of every row is read by its type, as the program's
// driver reads it.
class KVBenchRawStatement
{
public:
    KVBenchRawStatement(sqlite3* connection, const QByteArray& text)
    {
        if (sqlite3_prepare_v2(connection, text.constData(), text.size(), &m_statement, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "raw prepare failed: %s\n", sqlite3_errmsg(connection));
    }
    // Finalizing a null handle does nothing, so a failed prepare needs no check here. The object
    // must go before its connection is closed.
    ~KVBenchRawStatement() { sqlite3_finalize(m_statement); }
    KVBenchRawStatement(const KVBenchRawStatement&) = delete;
    KVBenchRawStatement& operator=(const KVBenchRawStatement&) = delete;

    KVBenchRawStatement& start()
    {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset; the
        // reset alone keeps the old values, hence the clearing after it.
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
        m_position = 0;
        return *this;
    }
    KVBenchRawStatement& bind(qint64 value)
    {
        // SQLite numbers parameters from 1, so the position is raised first: after start(),
        // bind(qint64(7)).bindNull() fills parameters 1 and 2.
        sqlite3_bind_int64(m_statement, ++m_position, value);
        return *this;
    }
    KVBenchRawStatement& bind(const QByteArray& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary may be passed. An empty
        // array is bound as empty text, not as NULL.
        sqlite3_bind_text(m_statement, ++m_position, value.constData(), value.size(), SQLITE_TRANSIENT);
        return *this;
    }
    KVBenchRawStatement& bind(double value)
    {
        sqlite3_bind_double(m_statement, ++m_position, value);
        return *this;
    }
    KVBenchRawStatement& bindNull()
    {
        sqlite3_bind_null(m_statement, ++m_position);
        return *this;
    }
    // Steps through all rows, reading every column; onRow sees each row.
    int run(const std::function<void(sqlite3_stmt*)>& onRow = {})
    {
        int rows = 0;
        while (sqlite3_step(m_statement) == SQLITE_ROW) {
            ++rows;
            readColumns();
            if (onRow)
                onRow(m_statement);
        }
        return rows;
    }
    int column(const char* name) const
    {
        for (int index = 0; index < sqlite3_column_count(m_statement); ++index) {
            if (qstrcmp(sqlite3_column_name(m_statement, index), name) == 0)
                return index;
        }
        std::fprintf(stderr, "raw column %s missing\n", name);
        return 0;
    }

private:
    void readColumns()
    {
        for (int index = 0; index < sqlite3_column_count(m_statement); ++index) {
            // The type is asked before the value is fetched, so that each getter matches the
            // storage class and SQLite converts nothing.
            switch (sqlite3_column_type(m_statement, index)) {
            case SQLITE_INTEGER:
                sqlite3_column_int64(m_statement, index);
                break;
            case SQLITE_FLOAT:
                sqlite3_column_double(m_statement, index);
                break;
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB:
                sqlite3_column_blob(m_statement, index);
                sqlite3_column_bytes(m_statement, index);
                break;
            default:
                sqlite3_column_text(m_statement, index);
                sqlite3_column_bytes(m_statement, index);
            }
        }
    }

    sqlite3_stmt* m_statement = nullptr;
    int m_position = 0;
};
