#pragma once

#include <QByteArray>
#include <QMap>
#include <QVector>
#include <sqlcipher/sqlite3.h>

// The statements a connection runs while the trace is attached, in their
// order: each statement's own text (with its parameters as marks), or with
// the bound values in place. A trigger's statements come as comments and are
// left out: the statement that fired them runs them.
class KVBenchStatementTrace
{
public:
    enum Form { Unexpanded, Expanded };

    KVBenchStatementTrace(sqlite3* connection, Form form = Unexpanded)
        : m_connection(connection)
        , m_form(form)
    {
        sqlite3_trace_v2(m_connection, SQLITE_TRACE_STMT, &KVBenchStatementTrace::started, this);
    }
    ~KVBenchStatementTrace() { sqlite3_trace_v2(m_connection, 0, nullptr, nullptr); }
    KVBenchStatementTrace(const KVBenchStatementTrace&) = delete;
    KVBenchStatementTrace& operator=(const KVBenchStatementTrace&) = delete;

    // The statements since the last take.
    QVector<QByteArray> take()
    {
        QVector<QByteArray> statements;
        statements.swap(m_statements);
        return statements;
    }

private:
    static int started(unsigned, void* context, void* statement, void* text)
    {
        if (qstrncmp(static_cast<const char*>(text), "--", 2) == 0)
            return 0;
        auto* trace = static_cast<KVBenchStatementTrace*>(context);
        auto* prepared = static_cast<sqlite3_stmt*>(statement);
        if (trace->m_form == Unexpanded) {
            trace->m_statements.append(QByteArray(sqlite3_sql(prepared)));
            return 0;
        }
        char* expanded = sqlite3_expanded_sql(prepared);
        trace->m_statements.append(QByteArray(expanded));
        sqlite3_free(expanded);
        return 0;
    }

    sqlite3* m_connection;
    Form m_form;
    QVector<QByteArray> m_statements;
};
