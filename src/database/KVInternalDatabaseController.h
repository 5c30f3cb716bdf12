#pragma once

#include <QString>

#include "KVGenericDao.h"

class KVDatabaseUpgradeNotice;
class KVSqlCipherDriver;

// Opens, creates, migrates, re-keys and closes the signed-in user's encrypted
// database under the connection name all data access objects share.
class KVInternalDatabaseController : public KVGenericDao
{
    Q_OBJECT

public:
    KVInternalDatabaseController(QString connectionName, QObject* parent);
    ~KVInternalDatabaseController() override;

    void setOptimizationsEnabled(bool enabled);
    bool optimizationsEnabled() const;

    // Both throw KVException: UserNotFound, DatabaseConnectionFailed. The
    // user's database opens with the key of the stored registration id or,
    // after a re-key that did not settle, of the pending one.
    void initDatabaseConnection(const QString& userName);
    void initDatabaseConnectionPrivate(const QString& filePath, const QString& databaseEncryptionKey);
    bool closeDatabaseConnection();
    // Brings a new, empty database to the latest version with its default
    // options; false (logged) when any of it failed, and then nothing stays.
    bool createTables();
    // Throws KVException: LocalDBGreaterThanAllowed, DatabaseUpdateFailed.
    void updateDatabase();
    // True once the file reads with the new key on a fresh connection. False
    // (logged) when the disk lacks room for the re-key, which then writes
    // nothing, or when the re-key did not take: the connection is then
    // closed, and the file opens with its old key.
    bool rekeyDatabase(const QString& newKey);

    // The only keys accepted: the derived form of 40 hexadecimal characters.
    static bool isDerivedKey(const QString& key);
    // Replaces the notice shown while a database is migrated to the current
    // format (tests); null restores the explanation dialog. Not owned.
    static void setUpgradeNotice(KVDatabaseUpgradeNotice* notice);

private:
    KVSqlCipherDriver* driver() const;
    bool hasRoomToRekey() const;
    bool runStatement(qint64 textId);
    void openConnection(const QString& filePath, const QString& key);
    // True when the fallback key opened it.
    bool openDatabase(const QString& filePath, const QString& key, const QString& fallbackKey);
    bool reopenWith(const QString& key);
    bool migrateFormat(const QString& filePath, const QString& key);
    void recordSuccessfulOpen();
    bool createLatestSchema();
    void refuse(const QString& filePath);
    void refuseTruncatedFile(const QString& filePath);
    // The smallest page SQLite writes.
    static constexpr qint64 MinimumDatabaseFileSize = 512;
    void runSetUpStatements();
    bool holdsNoPage() const;

    bool m_optimizationsEnabled = false;
    static KVDatabaseUpgradeNotice* m_pUpgradeNotice;
};
