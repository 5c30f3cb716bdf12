/*
 * Builds and migrates the database schema from script files, one per version. A script is read,
 * decoded and split into statements, which run together in one transaction on the named
 * connection. An update compares the stored version with the program's and applies the scripts in
 * between in ascending order, each followed by the housekeeping step for its version. Failures
 * travel as std::runtime_error carrying a system text, and the create and update steps log them
 * before passing them on.
 */
#include "BDBSchema.h"

#include <stdexcept>

#include <QBuffer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "KVDatabaseHousekeepingService.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVSystemInformation.h"
#include "KVTextTable.h"
#include "texts/database.h"

namespace {

// A database stored at exactly this version gets an extra repair before it is migrated further.
const int FixedVersion = 26;

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

QString text(qint64 textId)
{
    return KVLanguageText::sys(textId);
}

}

BDBSchema::BDBSchema(const QString& connectionName, const QString& scriptFolder)
    : QObject(nullptr)
    , m_connectionName(connectionName)
    , m_scriptFolder(scriptFolder)
{
}

BDBSchema::~BDBSchema() = default;

QString BDBSchema::defaultScriptFolder()
{
    return text(KVTextId::SchemaDefaultScriptFolder);
}

// Version 0 stands for the initial schema, whose script has a name of its own; version 27 simply
// gives the name 27.
QString BDBSchema::scriptFileName(int version) const
{
    const QString name = version == 0 ? text(KVTextId::SchemaInitialScriptName) : QString::number(version);
    return text(KVTextId::SchemaScriptFileName).arg(m_scriptFolder, name);
}

void BDBSchema::createSchema()
{
    try {
        QList<QString> statements = loadSqlStatementsForVersion(0);
        executeSQLStatements(statements);
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromStdString(error.what());
        KVLogger::instance()->logError(message);
        fail(message);
    }
}

QList<QString> BDBSchema::loadSqlStatementsForVersion(int version)
{
    const QString fileName = scriptFileName(version);
    QFile file(fileName);
    if (!file.exists())
        fail(text(KVTextId::SchemaScriptNotFound).arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        fail(text(KVTextId::SchemaScriptNotOpen).arg(fileName));
    QByteArray content = file.readAll();
    // Decoded in place, so this has to come before the buffer is opened on the content and split.
    DecodeResource(content);
    QBuffer buffer(&content);
    buffer.open(QIODevice::ReadOnly);
    return splitStatements(buffer);
}

QList<QString> BDBSchema::splitStatements(QIODevice& script)
{
    QList<QString> statements;
    QString current;
    while (!script.atEnd()) {
        const QByteArray line = script.readLine();
        // Skips bare line breaks and lines that open with two dashes. A comment behind code on the
        // same line is kept and, once the lines are joined, would swallow the rest of the
        // statement.
        if (line.size() < 2 || line.startsWith("--"))
            continue;
        for (const char byte : line) {
            if (byte == '\r' || byte == '\n')
                continue;
            current += byte == '\t' ? QLatin1Char(' ') : QLatin1Char(byte);
            // The first semicolon ends the statement wherever it stands, even inside a string
            // literal or a trigger body, and the rest of the line is dropped. Text after the
            // script's last semicolon is not returned.
            if (byte == ';') {
                statements.append(current);
                current.clear();
                break;
            }
        }
    }
    return statements;
}

// All statements take effect or none: the first failure rolls back and throws. The number in the
// message is the index in the list, counted from 0.
void BDBSchema::executeSQLStatements(QList<QString>& statements)
{
    const QString functionName = text(KVTextId::SchemaExecuteFunctionName);
    QSqlDatabase database = QSqlDatabase::database(m_connectionName, true);
    if (!database.transaction())
        fail(text(KVTextId::SchemaTransactionNotStarted).arg(functionName, database.lastError().text()));
    QSqlQuery query(database);
    for (int iteration = 0; iteration < statements.size(); ++iteration) {
        if (!query.exec(statements.at(iteration))) {
            const QString reason = query.lastError().text();
            database.rollback();
            fail(text(KVTextId::SchemaStatementFailed).arg(iteration) + functionName
                 + text(KVTextId::SchemaStatementFailedReason).arg(reason));
        }
    }
    if (!database.commit()) {
        // Read before the rollback, which can replace the connection's last error.
        const QString reason = database.lastError().text();
        database.rollback();
        fail(text(KVTextId::SchemaTransactionNotCommitted).arg(functionName, reason));
    }
}

int BDBSchema::localDatabaseSchemaVersion()
{
    QSqlQuery query(QSqlDatabase::database(m_connectionName, true));
    if (!query.exec(text(KVTextId::SqlSelectUserVersion)) || !query.first())
        fail(text(KVTextId::SchemaVersionUnreadable).arg(query.lastError().text()));
    return query.value(0).toInt();
}

int BDBSchema::latestDatabaseSchemaVersion()
{
    return int(KVSystemInformation::instance()->getDatabaseUserVersion());
}

void BDBSchema::isLocalDBVersionGreaterThanAllowed()
{
    int stored = 0;
    try {
        stored = localDatabaseSchemaVersion();
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromStdString(error.what());
        KVLogger::instance()->logError(text(KVTextId::SchemaNotUpdated) + message);
        fail(message);
    }
    // Equal versions pass: a program at 27 accepts a database at 27 and refuses one at 28.
    if (latestDatabaseSchemaVersion() < stored) {
        KVLogger::instance()->logError(text(KVTextId::SchemaNewerThanProgram));
        throw KVException(QString(), KVException::LocalDBGreaterThanAllowed);
    }
}

bool BDBSchema::doesDatabaseSchemaHasToBeUpdated()
{
    int stored = 0;
    try {
        stored = localDatabaseSchemaVersion();
    } catch (const std::runtime_error& error) {
        KVLogger::instance()->logError(text(KVTextId::SchemaNotUpdated) + QString::fromStdString(error.what()));
        throw;
    }
    // A stored version above the program's is an error, not a plain false, so that a newer
    // database is not taken for an up-to-date one.
    if (latestDatabaseSchemaVersion() < stored)
        fail(text(KVTextId::SchemaLatestVersionInvalid));
    return stored < latestDatabaseSchemaVersion();
}

void BDBSchema::updateSchemaToLatestVersion()
{
    bool updateNeeded = false;
    try {
        updateNeeded = doesDatabaseSchemaHasToBeUpdated();
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromStdString(error.what());
        KVLogger::instance()->logError(message);
        fail(message);
    }
    KVLogger* logger = KVLogger::instance();
    if (!updateNeeded) {
        logger->logNotice(text(KVTextId::SchemaNoUpdates));
        return;
    }
    KVDatabaseHousekeepingService housekeeping(nullptr);
    try {
        const int current = localDatabaseSchemaVersion();
        const int destination = latestDatabaseSchemaVersion();
        // Depends on the stored version, not on passing through it: going from 26 to 28 runs the
        // repair and then scripts 27 and 28, while going from 25 to 28 runs scripts 26, 27 and 28
        // without it.
        if (current == FixedVersion && destination > FixedVersion) {
            logger->logNotice(text(KVTextId::SchemaApplyingFix));
            housekeeping.bugFix_0110();
            logger->logNotice(text(KVTextId::SchemaFinishedFix));
        }
        logger->logNotice(text(KVTextId::SchemaApplyingUpdates).arg(current).arg(destination));
        // Starts one above the stored version. The housekeeping step comes after applyScript has
        // committed, so it finds the schema of that version in place.
        for (int version = current + 1; version <= destination; ++version) {
            applyScript(version);
            housekeeping.performBugfixes(version);
        }
    } catch (const std::runtime_error& error) {
        const QString message = QString::fromStdString(error.what());
        logger->logError(text(KVTextId::SchemaNotUpdated) + message);
        fail(message);
    }
}

// The version is written inside the script's own transaction: a failure
// later on then resumes after the last committed script instead of running
// committed scripts a second time.
void BDBSchema::applyScript(int version)
{
    QList<QString> statements = loadSqlStatementsForVersion(version);
    statements.append(text(KVTextId::SqlSetUserVersion).arg(version));
    executeSQLStatements(statements);
}
