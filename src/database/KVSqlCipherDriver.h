#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QString>
#include <QVector>

#include "KVRollbackLevel.h"
#include "KVSecretBytes.h"
#include "KVSqlCipherStatementCache.h"

struct sqlite3;
struct sqlite3_stmt;
class KVSqlCipherResult;
class KVJournalWriteback;

// The Qt SQL driver of the users' encrypted databases, written over the
// SQLCipher C API. Registered under its own name, so that Qt's own SQLite
// plugin, whose symbols clash with SQLCipher's, is never loaded.
class KVSqlCipherDriver : public QSqlDriver
{
    Q_OBJECT

public:
    explicit KVSqlCipherDriver(QObject* parent = nullptr);
    ~KVSqlCipherDriver() override;

    // Makes the driver known to QSqlDatabase under driverName(); safe to call repeatedly.
    static void registerDriver();
    static QString driverName();
    // How many statements of this process have failed on a full disk; a
    // caller compares the count before and after a failed store.
    static quint64 diskFullCount();

    bool hasFeature(DriverFeature feature) const override;
    bool open(const QString& databaseName, const QString& user, const QString& password, const QString& host,
              int port, const QString& connectOptions) override;
    void close() override;
    QSqlResult* createResult() const override;
    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QVariant handle() const override;

    // The key goes to SQLCipher directly, never through the text of a
    // statement. setKey and changeKey hand it over derived already
    // (KVSqlCipherKey); setPassphrase lets SQLCipher derive it, as the
    // migration of an older format of the file needs. setKey also settles
    // the file's page size (KVDatabasePageSize).
    bool setKey(const QByteArray& key);
    bool setPassphrase(const QByteArray& key);
    bool changeKey(const QByteArray& newKey);

    // Transactions nest: inside one, a begin opens a savepoint that its
    // commit releases and its rollback undoes. A rollback also runs the
    // restorers registered at its level (and at the levels committed into it),
    // latest first, so objects forget what the undone writes gave them.
    int transactionDepth() const;
    void onRollback(std::function<void()> restore);
    // The object's id, change flag and time, given back by the same rollback.
    void rememberObject(KVBusinessLogicObject& object);
    // Drops the restorers of the innermost level (and of those committed into it).
    void forgetRestorers();

    // While held, every write and every begin, commit and rollback is refused
    // (see KVWriteHold). Holds nest: each holder takes one and gives back its own.
    void holdWrites();
    void releaseWrites();
    bool writesHeld() const;
    // A holder's own step runs with every hold lifted; they come back after it.
    int liftWriteHolds();
    void restoreWriteHolds(int holds);

    // The rows changed through the connection, less those its writers set
    // aside: writes no count of learning states reads (options, learning
    // history), so that a count kept beside them is not taken for stale.
    qint64 changesNotSetAside() const;
    bool writeSetAside(const std::function<bool()>& write);
    // The first value of a statement without bindings; -1 when it cannot be read.
    qint64 scalarOf(const QString& statement);

    // Writes the log back into the file on a thread and a connection of their
    // own (KVJournalWriteback) and returns at once. Only in the write-ahead
    // log: under a rollback journal that connection's reads would make the
    // commits here fail as busy.
    void writeBackApart();
    bool isWritingBackApart() const;
    // Whether the connection journals in the write-ahead log.
    bool journalsAhead() const;
    // The journal mode of the connection as SQLite names it ("wal", "delete", ...).
    QString journalMode() const;
    enum class Journal { WriteAheadLog, Rollback };
    // Every change of the journal goes through here: SQLite refuses one while
    // another connection has the file open, so the write-back apart ends
    // first. Whether the connection journals so afterwards.
    bool useJournal(Journal journal);
    // Back to the write-ahead log. A refusal is logged with the journal the
    // connection stayed in, under which the write-back apart and the return of
    // free pages stay off.
    bool useWriteAheadLog();
    // Runs write without a sync on this thread: in the write-ahead log its
    // commits neither sync nor write the log back here; a write-back they
    // call for goes apart, and that one syncs the log before it changes the
    // file. A kill loses nothing of them, and the file stays whole through a
    // power cut. Under another journal, write syncs as any other.
    bool writeWithoutSyncHere(const std::function<bool()>& write);

    sqlite3* connection() const;
    // Whether the last failure of the connection came from a full disk.
    bool failedForWantOfRoom() const;
    QSqlError errorOfConnection(const QString& context, QSqlError::ErrorType type) const;

private:
    friend class KVSqlCipherResult;
    bool openConnection();
    bool reopenConnection();
    bool setKeyAndPageSize(const QByteArray& key);
    bool usePageSize(int pageSize);
    bool readsWithItsKey() const;
    bool fileReadsWith(const QByteArray& keyText, qint64 pageSize) const;
    // Done before the key, the journal or the connection changes.
    void endWriteBackApart();
    void requestWriteBack();
    // The text of the first column of the statement's first row; empty when there is none.
    QByteArray textOf(const QByteArray& statement) const;

    void finalizeAllResults();
    bool executeLevelStatement(const QString& statement, const QString& context);
    // The idle compiled statement of this text, or a new one; null when it cannot be compiled.
    sqlite3_stmt* takeCompiled(const QString& statement);
    bool refusedWhileHeld(const QString& context);
    static QSqlError heldError(const QString& context, QSqlError::ErrorType type);
    // Runs after every commit in place of SQLite's automatic checkpoint.
    static int journalCommitted(void* driver, sqlite3* connection, const char* database, int frames);
    bool journalExceedsItsLimit() const;
    void truncateJournalAfterRollback();
    static QString savepointName(int level);
    void undoLevel();

    sqlite3* m_pConnection = nullptr;
    QString m_databaseFile;
    // What the connection was keyed with, for the write-back's own connection.
    KVSecretBytes m_key;
    int m_pageSize = 0;
    std::unique_ptr<KVJournalWriteback> m_pWriteback;
    bool m_syncingApart = false;
    // Results still holding a statement; they are finalised before the connection closes.
    mutable QSet<KVSqlCipherResult*> m_results;
    KVSqlCipherStatementCache m_statements;
    // One entry per open level, outermost first: what its rollback restores.
    QVector<KVRollbackLevel> m_levels;
    int m_writeHolds = 0;
    qint64 m_changesSetAside = 0;
    bool m_settingAside = false;
};
