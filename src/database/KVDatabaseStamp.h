#pragma once

#include <QDate>
#include <QPair>
#include <QPointer>
#include <QSqlDriver>

// What a count read from the user's database depends on besides the query:
// the connection, the rows changed through it and through any other one, and
// the local date and offset from UTC. Equal stamps mean the count is the same.
class KVDatabaseStamp
{
public:
    KVDatabaseStamp() = default;
    // A change mark that could not be read, (-1, -1), makes a stamp that equals no other.
    KVDatabaseStamp(QSqlDriver* connection, const QPair<qint64, qint64>& changeMark, const QDateTime& localNow);

    bool operator==(const KVDatabaseStamp& other) const;
    bool operator!=(const KVDatabaseStamp& other) const;

private:
    // A reopened database gets a new driver; a destroyed one leaves this null.
    QPointer<QSqlDriver> m_connection;
    QPair<qint64, qint64> m_changeMark{-1, -1};
    QDate m_localDate;
    int m_offsetFromUtc = 0;
};
