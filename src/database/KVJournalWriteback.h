#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <QByteArray>
#include <QString>

#include "KVSecretBytes.h"

// Writes the write-ahead log back into the database file on a thread and a
// connection of its own, so that the syncs this takes on a busy disk hold
// no caller. The write-back is SQLite's passive one: it neither waits for
// nor stops the readers and writers of other connections, and a kill in
// its middle leaves the log what it was, the truth of the file. The log is
// synced before the file changes and the file after it. The connection is
// opened for each write-back alone: while one is open, the connection's
// journal cannot change (KVSqlCipherDriver::useJournal ends this first).
class KVJournalWriteback
{
public:
    KVJournalWriteback(const QString& databaseFile, const KVSecretBytes& key, int pageSize);
    // Waits for the write-back under way.
    ~KVJournalWriteback();
    KVJournalWriteback(const KVJournalWriteback&) = delete;
    KVJournalWriteback& operator=(const KVJournalWriteback&) = delete;

    // Starts a write-back and returns at once; asked while one runs, another follows it.
    void request();
    // Whether a requested write-back has not ended yet.
    bool isBusy() const;

    // Tests: each write-back calls reached on its thread with its connection
    // open, and keeps that open until the worker ends, as a write-back on a
    // slow disk does. An empty function ends that.
    static void holdConnectionsOpen(std::function<void()> reached);

private:
    void writeBackWhenAsked();
    void writeBack();
    void keepOpenUntilEnded();

    const QByteArray m_file;
    const KVSecretBytes m_key;
    // The statements that key the connection's page size and read the file.
    const QByteArray m_pageSize;
    const QByteArray m_readFile;
    mutable std::mutex m_mutex;
    std::condition_variable m_asked;
    bool m_pending = false;
    bool m_running = false;
    bool m_stop = false;
    std::thread m_thread;
};
