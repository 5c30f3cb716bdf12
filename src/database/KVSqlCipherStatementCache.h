#pragma once

#include <QHash>
#include <QString>

struct sqlite3_stmt;

// Compiled statements of one connection that no query uses at the moment,
// by their text. The stores run the same few statements for every row, and
// compiling one costs more than running it.
class KVSqlCipherStatementCache
{
public:
    KVSqlCipherStatementCache() = default;
    ~KVSqlCipherStatementCache();
    KVSqlCipherStatementCache(const KVSqlCipherStatementCache&) = delete;
    KVSqlCipherStatementCache& operator=(const KVSqlCipherStatementCache&) = delete;

    // The idle statement of this text, now owned by the caller; null when there is none.
    sqlite3_stmt* take(const QString& text);
    // Takes the statement back, reset and without bindings, or finalises it
    // when one of the same text is idle already.
    void give(const QString& text, sqlite3_stmt* statement);
    // Finalises every idle statement; the connection cannot close before.
    void clear();

private:
    struct Idle
    {
        sqlite3_stmt* statement = nullptr;
        quint64 givenAt = 0;
    };

    // A full cache finalises the statement given back longest ago: the few
    // of a store's every row come back at once, a start's many never.
    void makeRoom();

    QHash<QString, Idle> m_idle;
    quint64 m_gives = 0;
};
