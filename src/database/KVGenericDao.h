#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QPair>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "KVDatabaseStamp.h"
#include "KVKeptQueries.h"

class QSqlQuery;
class KVBusinessLogicObject;
struct sqlite3_stmt;

class KVTransactionScope;
class KVSqlCipherDriver;

// Base of every data access object: the name of the shared connection to the
// user's database and the pieces every operation on it needs.
class KVGenericDao : public QObject
{
    Q_OBJECT

public:
    KVGenericDao(QString connectionName, QObject* parent);
    ~KVGenericDao() override;

    bool databaseIsValid() const;
    // The connection when it is open, an invalid one otherwise: the check and
    // the connection a query needs in one look-up.
    QSqlDatabase openDatabase() const;
    // The rows this connection has changed and the version of what other
    // connections committed; while both stay the same, so does the database.
    // (-1, -1) when they cannot be read.
    QPair<qint64, qint64> databaseChangeMark() const;
    // The same, but a write that no count of learning states reads (one set
    // aside with writeSetAside) leaves it as it was.
    QPair<qint64, qint64> learningStateChangeMark() const;
    bool prepareDatabaseTransaction();
    bool commitDatabaseTransaction();
    void rollbackDatabaseTransaction();
    // Logs the statement and the type and length of each bound value; the
    // values themselves (card texts, digests, media) never reach the log.
    void printQueryError(QSqlQuery& query) const;

    // Hands each row of the executed query to readRow, which returns false to
    // refuse a row. False when a row was refused or the rows ended on an error
    // rather than at their end: a damaged page never reads as "no more rows".
    bool readRows(QSqlQuery& query, const std::function<bool()>& readRow) const;
    // As readRows, for the many rows of a forward-only query: readRow reads
    // the current row's columns from the statement (sqlite3_column_*), without
    // a QVariant for each value.
    bool readStatementRows(QSqlQuery& query, const std::function<bool(sqlite3_stmt*)>& readRow) const;
    // After next() or first() gave no row: whether that was an error (logged) rather than the end.
    bool endedOnError(QSqlQuery& query) const;

    // An object that is neither modified, removed nor known to the server
    // would never be uploaded: it is logged and marked modified.
    void businessLogicObjectSecurityCheck(KVBusinessLogicObject& object, qlonglong cloudID, QString typeName);

    QString getUserCloudIDForLocalID(qlonglong localID);
    qlonglong getCloudIDForLocalID(int localID, QString tableName);
    int getLocalIDForCloudID(qlonglong cloudID, QString tableName);
    static QString intListToString(const QList<int>& list);
    bool executeDeleteOperation(QString tableName, int id);

    // Table and column names are put into statements as text, so only the
    // schema's own names are accepted.
    static bool isSchemaTableName(const QString& name);
    static bool isSchemaColumnName(const QString& name);

protected:
    QString connectionName() const;
    QSqlDatabase database() const;
    static QString statement(qint64 textId);
    // Logs and refuses a table name that is not part of the schema.
    bool acceptTableName(const QString& name) const;
    // Executes the prepared query and logs it when it fails.
    bool executeLogged(QSqlQuery& query) const;
    // Runs work with this object's kept query of the statement (KVKeptQueries);
    // the second form for a text put together from the statement of textId.
    bool withKeptQuery(const QSqlDatabase& connection, qint64 textId, const std::function<bool(QSqlQuery&)>& work);
    bool withKeptQuery(const QSqlDatabase& connection, qint64 textId, const QString& text,
                       const std::function<bool(QSqlQuery&)>& work);
    // Runs the statement once per chunk of ids, its last placeholder filled with
    // the chunk's, the leading values bound before the ids.
    bool executeInChunks(const QString& statement, const QList<int>& ids, const QVariantList& leadingValues) const;
    // Standard write: the prepared, bound query in a transaction of its own.
    bool executeInOwnTransaction(QSqlQuery& query);
    // What a count read now depends on besides its query (databaseChangeMark,
    // the local date and offset from UTC).
    KVDatabaseStamp changeStamp() const;
    // Runs a write whose changes no count of learning states reads.
    bool writeSetAside(const std::function<bool()>& write) const;
    // Reads the id of the row the connection inserted last, into id; false when there is none.
    bool readLastInsertId(QSqlQuery& query, qlonglong& id) const;
    // Runs storeRows in a level of its own (a savepoint inside the caller's
    // transaction), or in the caller's transaction itself when useTransaction
    // is false. The records storeRows remembers get their ids and change flags
    // back when the level that wrote them is rolled back.
    bool storeInTransaction(bool useTransaction, const std::function<bool(KVTransactionScope&)>& storeRows);
    // Reads a sync index statement whose rows are (local id, change time, owner key)
    // into two maps keyed by the owner key.
    bool readSyncIndex(qint64 statementTextId, QMap<qint64, qint64>& keyToChangedTS,
                       QMap<qint64, qint64>& keyToLocalId);

private:
    // The driver of the open connection; null when it is not open.
    KVSqlCipherDriver* openDriver() const;
    qlonglong readCloudIdOfRow(const QSqlDatabase& connection, int localID, const QString& tableName);

    const QString m_connectionName;
    KVKeptQueries m_keptQueries;
};
