/*
 * Keeps one sync mark in memory behind plain getters and setters; loading and storing it is left
 * to the caller.
 */
#include "KVSyncTimestampObject.h"

// A mark starts with its own creation time in UTC, so the time is valid even before
// setSyncTimestamp runs.
KVSyncTimestampObject::KVSyncTimestampObject(QObject* parent)
    : QObject(parent)
    , m_syncTimestamp(QDateTime::currentDateTimeUtc())
{
}

KVSyncTimestampObject::~KVSyncTimestampObject() = default;

int KVSyncTimestampObject::getSyncDBID() const
{
    return m_syncDBID;
}

void KVSyncTimestampObject::setSyncDBID(int id)
{
    m_syncDBID = id;
}

QDateTime KVSyncTimestampObject::getSyncTimestamp() const
{
    return m_syncTimestamp;
}

void KVSyncTimestampObject::setSyncTimestamp(const QDateTime& timestamp)
{
    m_syncTimestamp = timestamp;
}

QString KVSyncTimestampObject::getSyncComment() const
{
    return m_syncComment;
}

void KVSyncTimestampObject::setSyncComment(const QString& comment)
{
    m_syncComment = comment;
}
