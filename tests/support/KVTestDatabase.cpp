/*
 * Keeps a database file in a temporary folder and reaches it in two ways: the program's facade
 * opens, migrates and closes it, while the test's own statements run directly on the facade's
 * connection. The facade is shared, so closing here closes it for the whole process.
 */
#include "KVTestDatabase.h"

#include <QFile>
#include <QSqlQuery>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"

const QByteArray KVTestDatabase::Key = "0123456789ABCDEF0123456789ABCDEF01234567";

KVTestDatabase::KVTestDatabase(const QString& fileName)
    : m_fileName(fileName)
{
}

KVTestDatabase::~KVTestDatabase()
{
    // Members are destroyed after this body, so the connection is closed before the folder and its
    // file are removed.
    close();
}

KVDatabase* KVTestDatabase::facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

QString KVTestDatabase::path() const
{
    return m_folder.filePath(m_fileName);
}

QString KVTestDatabase::folder() const
{
    return m_folder.path();
}

void KVTestDatabase::create()
{
    open();
    facade()->createTables();
    facade()->updateDatabase();
}

void KVTestDatabase::open(const QByteArray& key)
{
    facade()->initDatabaseConnectionPrivate(path(), QString::fromLatin1(key));
}

void KVTestDatabase::close()
{
    facade()->closeDatabaseConnection();
}

QSqlDatabase KVTestDatabase::connection() const
{
    // The false keeps Qt from opening a closed connection as a side effect of the lookup.
    return QSqlDatabase::database(facade()->connectionName(), false);
}

bool KVTestDatabase::execute(const QString& statement) const
{
    QSqlQuery query(connection());
    return query.exec(statement);
}

QVariant KVTestDatabase::scalar(const QString& statement) const
{
    QSqlQuery query(connection());
    // A failed statement and an empty result both give an invalid QVariant.
    if (!query.exec(statement) || !query.first())
        return QVariant();
    return query.value(0);
}

QByteArray KVTestDatabase::fileContent() const
{
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
