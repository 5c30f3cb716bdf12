#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QIODevice;

// Creates the schema of a new user database and migrates an existing one,
// script by script, to the version this build expects. The version lives in
// PRAGMA user_version of the database file.
class BDBSchema : public QObject
{
    Q_OBJECT

public:
    // The scripts are read from scriptFolder ("initial.sql", "1.sql", ...), scrambled.
    explicit BDBSchema(const QString& connectionName, const QString& scriptFolder = defaultScriptFolder());
    ~BDBSchema() override;

    static QString defaultScriptFolder();

    // All of these throw std::runtime_error, except the refusal of a newer database.
    void createSchema();
    QList<QString> loadSqlStatementsForVersion(int version);
    void executeSQLStatements(QList<QString>& statements);
    int localDatabaseSchemaVersion();
    int latestDatabaseSchemaVersion();
    // Throws KVException LocalDBGreaterThanAllowed for a database of a newer build.
    void isLocalDBVersionGreaterThanAllowed();
    bool doesDatabaseSchemaHasToBeUpdated();
    void updateSchemaToLatestVersion();

    // The statements of one script, split as the scripts are written: one
    // statement per ";", comment lines skipped, lines joined without a break.
    static QList<QString> splitStatements(QIODevice& script);

private:
    QString scriptFileName(int version) const;
    void applyScript(int version);

    QString m_connectionName;
    QString m_scriptFolder;
};
