/*
 * Reads and writes run as prepared queries on one named connection, which is looked up when needed
 * rather than held as a member. Look-ups by id first check that the connection is open and, where
 * a table name goes into the statement's text, that the schema knows it. Single writes pass
 * through storeInTransaction(), which commits only if its callback succeeds, and loops over rows
 * through readRows(), which tells an error from the end. Failures come back as return values, so
 * callers must test them.
 */
#include "KVGenericDao.h"

#include "KVTransactionScope.h"

#include <QDateTime>
#include <QHash>
#include <QMapIterator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>
#include <QVariant>

#include "KVBoundIdList.h"
#include "KVBusinessLogicObject.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVSqlCipherResult.h"
#include "KVSqlCipherDriver.h"
#include "texts/database.h"
#include "texts/learning-fixes.h"

namespace {

// Splits at commas without trimming: "a, b" would give "a" and " b", so the text must hold no
// blanks around its names.
QSet<QString> namesOf(qint64 textId)
{
    const QStringList names = KVLanguageText::sys(textId).split(QLatin1Char(','));
    return QSet<QString>(names.cbegin(), names.cend());
}

// Byte arrays count in bytes, other values in characters of their text form: the number 12345 is
// logged with length 5.
QString describeBoundValue(const QVariant& value)
{
    if (value.isNull())
        return KVLanguageText::sys(KVTextId::LogBoundValueNull);
    const int length = value.userType() == QMetaType::QByteArray ? value.toByteArray().size()
                                                                 : value.toString().size();
    return KVLanguageText::sys(KVTextId::LogBoundValueLength).arg(length);
}

}

KVGenericDao::KVGenericDao(QString connectionName, QObject* parent)
    : QObject(parent)
    , m_connectionName(std::move(connectionName))
{
}

KVGenericDao::~KVGenericDao() = default;

QString KVGenericDao::connectionName() const
{
    return m_connectionName;
}

QSqlDatabase KVGenericDao::database() const
{
    // The second argument makes Qt open a closed connection here, so a connection found closed
    // after this call is one that failed to open.
    return QSqlDatabase::database(m_connectionName, true);
}

QString KVGenericDao::statement(qint64 textId)
{
    return KVLanguageText::sys(textId);
}

bool KVGenericDao::databaseIsValid() const
{
    return openDatabase().isValid();
}

// Every load and store asks first, and each look-up takes the lock of Qt's
// connection list: an unknown name gives an invalid connection, so one
// look-up answers both.
QSqlDatabase KVGenericDao::openDatabase() const
{
    const QSqlDatabase connection = database();
    return connection.isValid() && connection.isOpen() ? connection : QSqlDatabase();
}

KVSqlCipherDriver* KVGenericDao::openDriver() const
{
    // The cast gives null for a closed connection and for any other driver class, so callers must
    // test the result.
    return qobject_cast<KVSqlCipherDriver*>(openDatabase().driver());
}

QPair<qint64, qint64> KVGenericDao::databaseChangeMark() const
{
    KVSqlCipherDriver* driver = openDriver();
    if (driver == nullptr)
        return {-1, -1};
    return {driver->scalarOf(statement(KVTextId::SqlTotalChanges)),
            driver->scalarOf(statement(KVTextId::SqlDataVersion))};
}

KVDatabaseStamp KVGenericDao::changeStamp() const
{
    // When the mark cannot be read it is (-1, -1), and the stamp then matches nothing, which makes
    // a kept count look outdated rather than current.
    return KVDatabaseStamp(database().driver(), databaseChangeMark(), QDateTime::currentDateTime());
}

QPair<qint64, qint64> KVGenericDao::learningStateChangeMark() const
{
    KVSqlCipherDriver* driver = openDriver();
    if (driver == nullptr)
        return {-1, -1};
    return {driver->changesNotSetAside(), driver->scalarOf(statement(KVTextId::SqlDataVersion))};
}

bool KVGenericDao::writeSetAside(const std::function<bool()>& write) const
{
    auto* driver = qobject_cast<KVSqlCipherDriver*>(database().driver());
    // With another driver class the write still runs, just without being set aside, and its own
    // result is returned.
    return driver != nullptr ? driver->writeSetAside(write) : write();
}

// This and the next two calls act on the shared connection itself, so the transaction covers every
// object that uses the same connection name.
bool KVGenericDao::prepareDatabaseTransaction()
{
    return database().transaction();
}

bool KVGenericDao::commitDatabaseTransaction()
{
    return database().commit();
}

void KVGenericDao::rollbackDatabaseTransaction()
{
    database().rollback();
}

void KVGenericDao::printQueryError(QSqlQuery& query) const
{
    KVLogger* logger = KVLogger::instance();
    logger->logError(KVLanguageText::sys(KVTextId::LogLastError).arg(query.lastError().text()));
    logger->logNotice(KVLanguageText::sys(KVTextId::LogLastQuery).arg(query.lastQuery()));
    logger->logNotice(KVLanguageText::sys(KVTextId::LogBoundValues));
    QMapIterator<QString, QVariant> value(query.boundValues());
    while (value.hasNext()) {
        value.next();
        logger->logNotice(KVLanguageText::sys(KVTextId::LogBoundValueType).arg(value.value().userType()));
        logger->logNotice(KVLanguageText::sys(KVTextId::LogBoundValue).arg(describeBoundValue(value.value())));
    }
}

bool KVGenericDao::readRows(QSqlQuery& query, const std::function<bool()>& readRow) const
{
    while (query.next()) {
        // A refused row ends the loop without a log entry; only an error of the database is
        // logged, by endedOnError().
        if (!readRow())
            return false;
    }
    return !endedOnError(query);
}

bool KVGenericDao::readStatementRows(QSqlQuery& query, const std::function<bool(sqlite3_stmt*)>& readRow) const
{
    // A query not set forward-only is refused, and so is one whose result holds no sqlite3_stmt
    // pointer. Both return false before any row is read, and nothing is logged.
    sqlite3_stmt* statement =
        query.isForwardOnly() && query.result() ? query.result()->handle().value<sqlite3_stmt*>() : nullptr;
    if (!statement)
        return false;
    return readRows(query, [&]() { return readRow(statement); });
}

bool KVGenericDao::endedOnError(QSqlQuery& query) const
{
    if (!query.lastError().isValid())
        return false;
    printQueryError(query);
    return true;
}

void KVGenericDao::businessLogicObjectSecurityCheck(KVBusinessLogicObject& object, qlonglong cloudID,
                                                    QString typeName)
{
    // An unmodified object that is not removed passes with cloudID 17, but with cloudID 0 it is
    // logged and marked.
    if (object.isModified() || cloudID != 0 || object.getStatus() == KVConnection::KVObjectStatusRemoved)
        return;
    KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogIllegalObjectState).arg(typeName));
    object.setModified(true);
}

QString KVGenericDao::getUserCloudIDForLocalID(qlonglong localID)
{
    // The empty string answers a closed database, a failed query and a missing row alike.
    if (!databaseIsValid())
        return QString();
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectUserCloudId));
    query.addBindValue(localID);
    if (!query.exec()) {
        printQueryError(query);
        return QString();
    }
    return query.first() ? query.value(0).toString() : QString();
}

// Returns 0 when the database is not open, and -1 for an unknown table, a failed query or a
// missing row. For a media link it takes two queries: a link row 7 that names card 42 leads to the
// cloud ID of card 42.
qlonglong KVGenericDao::getCloudIDForLocalID(int localID, QString tableName)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return 0;
    if (!acceptTableName(tableName))
        return -1;
    const QString mediaLinkTable = statement(KVTextId::TableFilecardMedia);
    if (tableName != mediaLinkTable)
        return readCloudIdOfRow(connection, localID, tableName);
    // A media link row answers the cloud ID of the card it belongs to.
    QSqlQuery link(connection);
    link.prepare(statement(KVTextId::SqlSelectCardOfMediaLink).arg(mediaLinkTable));
    link.addBindValue(localID);
    if (!link.exec()) {
        printQueryError(link);
        return -1;
    }
    if (!link.first())
        return -1;
    return readCloudIdOfRow(connection, link.value(0).toInt(), statement(KVTextId::TableFileCard));
}

qlonglong KVGenericDao::readCloudIdOfRow(const QSqlDatabase& connection, int localID, const QString& tableName)
{
    QSqlQuery query(connection);
    // A table name cannot be a bound value, so it becomes part of the text; the caller must have
    // passed it through acceptTableName() before.
    query.prepare(statement(KVTextId::SqlSelectCloudIdOfRow).arg(tableName));
    query.addBindValue(localID);
    if (!query.exec()) {
        printQueryError(query);
        return -1;
    }
    // A NULL in the column converts to 0, so 0 can also come from a row that exists.
    return query.first() ? query.value(0).toLongLong() : -1;
}

int KVGenericDao::getLocalIDForCloudID(qlonglong cloudID, QString tableName)
{
    // As in getCloudIDForLocalID(), 0 means no open database and -1 every other failure.
    if (!databaseIsValid())
        return 0;
    if (!acceptTableName(tableName))
        return -1;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectLocalIdOfCloudId).arg(tableName));
    query.addBindValue(cloudID);
    if (!query.exec()) {
        printQueryError(query);
        return -1;
    }
    return query.first() ? query.value(0).toInt() : -1;
}

QString KVGenericDao::intListToString(const QList<int>& list)
{
    QStringList numbers;
    numbers.reserve(list.size());
    for (int number : list)
        numbers.append(QString::number(number));
    // The list {3, 5} gives "3, 5" and an empty list an empty string.
    return numbers.join(QStringLiteral(", "));
}

bool KVGenericDao::executeDeleteOperation(QString tableName, int id)
{
    if (!databaseIsValid() || !acceptTableName(tableName))
        return false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlMarkRowDeleted).arg(tableName));
    // Values bind by position: the time in milliseconds must come before the row's id.
    query.addBindValue(now);
    query.addBindValue(id);
    return executeInOwnTransaction(query);
}

bool KVGenericDao::isSchemaTableName(const QString& name)
{
    // Built on the first call and kept, so later checks cost one hash look-up.
    static const QSet<QString> tables = namesOf(KVTextId::SchemaTableNames);
    return tables.contains(name);
}

bool KVGenericDao::isSchemaColumnName(const QString& name)
{
    static const QSet<QString> columns = namesOf(KVTextId::SchemaColumnNames);
    return columns.contains(name);
}

bool KVGenericDao::acceptTableName(const QString& name) const
{
    if (isSchemaTableName(name))
        return true;
    KVLogger::instance()->logError(KVLanguageText::sys(KVTextId::LogUnknownSchemaName).arg(name));
    return false;
}

bool KVGenericDao::executeLogged(QSqlQuery& query) const
{
    if (query.exec())
        return true;
    printQueryError(query);
    return false;
}

bool KVGenericDao::withKeptQuery(const QSqlDatabase& connection, qint64 textId,
                                 const std::function<bool(QSqlQuery&)>& work)
{
    return withKeptQuery(connection, textId, statement(textId), work);
}

bool KVGenericDao::withKeptQuery(const QSqlDatabase& connection, qint64 textId, const QString& text,
                                 const std::function<bool(QSqlQuery&)>& work)
{
    return m_keptQueries.use(connection, textId, text, work);
}

bool KVGenericDao::executeInOwnTransaction(QSqlQuery& query)
{
    // The query must have been prepared on this object's connection, or the transaction opened
    // here would not cover it. A failed execution returns false, which keeps the commit from
    // running.
    return storeInTransaction(true, [&](KVTransactionScope&) { return executeLogged(query); });
}

bool KVGenericDao::readLastInsertId(QSqlQuery& query, qlonglong& id) const
{
    // The insert just run on this query knows its row; any other query asks the
    // connection, on a statement of its own: the caller's query, kept or run
    // again with new values, stays the statement it was.
    const QVariant inserted = query.lastInsertId();
    if (inserted.isValid()) {
        id = inserted.toLongLong();
        return true;
    }
    auto* driver = qobject_cast<KVSqlCipherDriver*>(const_cast<QSqlDriver*>(query.driver()));
    const qint64 last = driver ? driver->scalarOf(statement(KVTextId::SqlLastInsertId)) : -1;
    // SQLite reports 0 while the connection has inserted nothing, and -1 stands here for a foreign
    // driver; in both cases id keeps its old value.
    if (last <= 0)
        return false;
    id = last;
    return true;
}

bool KVGenericDao::storeInTransaction(bool useTransaction, const std::function<bool(KVTransactionScope&)>& storeRows)
{
    const QSqlDatabase connection = openDatabase();
    if (!connection.isValid())
        return false;
    KVTransactionScope scope(connection, useTransaction ? KVTransactionScope::OwnLevel : KVTransactionScope::Join);
    // The order matters: rows are stored only in an open scope, and the commit is tried only after
    // storeRows returned true. Otherwise the scope ends uncommitted on return.
    return scope.isOpen() && storeRows(scope) && scope.commit();
}

bool KVGenericDao::readSyncIndex(qint64 statementTextId, QMap<qint64, qint64>& keyToChangedTS,
                                 QMap<qint64, qint64>& keyToLocalId)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(statement(statementTextId));
    if (!executeLogged(query))
        return false;
    // A row (5, 1000, 42) sets 42 to 1000 in the first map and 42 to 5 in the second. When an
    // owner key repeats, the last row wins in both. The maps are not cleared first, and rows read
    // before an error stay in them.
    return readRows(query, [&]() {
        const qint64 ownerKey = query.value(2).toLongLong();
        keyToChangedTS.insert(ownerKey, query.value(1).toLongLong());
        keyToLocalId.insert(ownerKey, query.value(0).toLongLong());
        return true;
    });
}

// Runs the statement once per chunk of ids, its last placeholder filled with
// the chunk's, the leading values bound before the ids.
bool KVGenericDao::executeInChunks(const QString& statement, const QList<int>& ids,
                                   const QVariantList& leadingValues) const
{
    // No transaction is opened here: if the third chunk fails, the first two have already run, so
    // a caller that needs all or nothing must wrap the call in one.
    for (const QList<int>& chunk : KVBoundIdList::chunks(ids)) {
        QSqlQuery query(database());
        query.prepare(statement.arg(KVBoundIdList::placeholders(chunk.size())));
        KVBoundIdList::bindValues(query, leadingValues);
        KVBoundIdList::bindIds(query, chunk);
        if (!executeLogged(query))
            return false;
    }
    return true;
}
