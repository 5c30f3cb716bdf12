#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// One row of the synchronisation time-stamp table: a sync mark and a comment.
class KVSyncTimestampObject : public QObject
{
    Q_OBJECT

public:
    explicit KVSyncTimestampObject(QObject* parent = nullptr);
    ~KVSyncTimestampObject() override;

    int getSyncDBID() const;
    void setSyncDBID(int id);
    QDateTime getSyncTimestamp() const;
    void setSyncTimestamp(const QDateTime& timestamp);
    QString getSyncComment() const;
    void setSyncComment(const QString& comment);

private:
    int m_syncDBID = 0;
    QDateTime m_syncTimestamp;
    QString m_syncComment;
};
