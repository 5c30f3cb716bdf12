#pragma once

#include <sqlcipher/sqlite3.h>

#include <QSqlDatabase>
#include <QString>

// The most bytes the journals beside a database file (its write-ahead log
// and its rollback journal) held at any card row's insert, read from inside
// the inserting statement itself, so that a store of one long transaction is
// watched at every card.
class KVJournalPeak
{
public:
    KVJournalPeak(const QSqlDatabase& database, const QString& databasePath);
    ~KVJournalPeak();
    KVJournalPeak(const KVJournalPeak&) = delete;
    KVJournalPeak& operator=(const KVJournalPeak&) = delete;

    qint64 bytes() const;

private:
    static void look(sqlite3_context* context, int, sqlite3_value**);

    QSqlDatabase m_database;
    QString m_path;
    qint64 m_bytes = 0;
};
