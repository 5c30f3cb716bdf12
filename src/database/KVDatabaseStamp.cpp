/*
 * Captures what a count was read under, so that two readings can be compared without running the
 * count again.
 */
#include "KVDatabaseStamp.h"

#include <QDateTime>

// Either half being -1 drops the connection: a mark of (12, -1) stores null, and operator== then
// answers false even for the stamp itself.
KVDatabaseStamp::KVDatabaseStamp(QSqlDriver* connection, const QPair<qint64, qint64>& changeMark,
                                 const QDateTime& localNow)
    : m_connection(changeMark.first == -1 || changeMark.second == -1 ? nullptr : connection)
    , m_changeMark(changeMark)
    , m_localDate(localNow.date())
    , m_offsetFromUtc(localNow.offsetFromUtc())
{
}

bool KVDatabaseStamp::operator==(const KVDatabaseStamp& other) const
{
    return m_connection && m_connection == other.m_connection && m_changeMark == other.m_changeMark
        && m_localDate == other.m_localDate && m_offsetFromUtc == other.m_offsetFromUtc;
}

bool KVDatabaseStamp::operator!=(const KVDatabaseStamp& other) const
{
    return !(*this == other);
}
