#pragma once

#include <QString>

class KVSqlCipherDriver;

// Keeps a large transaction from doubling the disk use: in the write-ahead
// log every page the transaction writes waits beside the file until the
// commit, so an import of a whole file holds the database twice on the disk.
// While this lives, the connection journals in a rollback journal instead,
// which keeps only the former content of the pages that existed before; new
// pages go straight into the file, and a rollback gives the file back as it
// was. It syncs fully meanwhile, as that journal needs to survive a power
// cut, and gives the connection its former sync level back after. Inside an
// open transaction the journal cannot change; with another program's
// connection on the file it cannot either, and the log stays, logged.
class KVRollbackJournal
{
public:
    explicit KVRollbackJournal(const QString& connectionName);
    ~KVRollbackJournal();
    KVRollbackJournal(const KVRollbackJournal&) = delete;
    KVRollbackJournal& operator=(const KVRollbackJournal&) = delete;

private:
    static constexpr int NoSync = 0;

    bool run(qint64 textId) const;
    // SQLite's level, -1 where it could not be read.
    int syncLevel() const;
    KVSqlCipherDriver* driver() const;

    const QString m_connectionName;
    bool m_inUse = false;
    int m_syncLevel = -1;
};
