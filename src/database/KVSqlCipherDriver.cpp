#include "KVSqlCipherDriver.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include "KVLanguageText.h"
#include "KVSqlCipherResult.h"
#include "texts/database.h"

Q_DECLARE_OPAQUE_POINTER(sqlite3*)
Q_DECLARE_METATYPE(sqlite3*)

KVSqlCipherDriver::KVSqlCipherDriver(QObject* parent)
    : QSqlDriver(parent)
{
}

KVSqlCipherDriver::~KVSqlCipherDriver()
{
    close();
}

void KVSqlCipherDriver::registerDriver()
{
    static const bool registered = [] {
        QSqlDatabase::registerSqlDriver(driverName(), new QSqlDriverCreator<KVSqlCipherDriver>);
        return true;
    }();
    Q_UNUSED(registered)
}

QString KVSqlCipherDriver::driverName()
{
    return KVLanguageText::sys(KVTextId::DatabaseDriverName);
}

bool KVSqlCipherDriver::hasFeature(DriverFeature feature) const
{
    switch (feature) {
    case Transactions:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders:
    case LastInsertId:
    case FinishQuery:
        return true;
    default:
        return false;
    }
}

bool KVSqlCipherDriver::open(const QString& databaseName, const QString& user, const QString& password,
                             const QString& host, int port, const QString& connectOptions)
{
    Q_UNUSED(user)
    Q_UNUSED(password)
    Q_UNUSED(host)
    Q_UNUSED(port)
    Q_UNUSED(connectOptions)
    if (isOpen())
        close();
    const QByteArray path = QFile::encodeName(databaseName);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(path.constData(), &m_pConnection, flags, nullptr) != SQLITE_OK) {
        setLastError(errorOfConnection(QStringLiteral("Cannot open the database"), QSqlError::ConnectionError));
        sqlite3_close(m_pConnection);
        m_pConnection = nullptr;
        setOpenError(true);
        return false;
    }
    sqlite3_extended_result_codes(m_pConnection, 1);
    setOpen(true);
    setOpenError(false);
    return true;
}

void KVSqlCipherDriver::close()
{
    if (!m_pConnection)
        return;
    finalizeAllResults();
    m_statements.clear();
    sqlite3_close(m_pConnection);
    m_pConnection = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult* KVSqlCipherDriver::createResult() const
{
    return new KVSqlCipherResult(this);
}

bool KVSqlCipherDriver::beginTransaction()
{
    return executeWithoutResult("BEGIN;", QStringLiteral("Cannot begin the transaction"),
                                QSqlError::TransactionError);
}

bool KVSqlCipherDriver::commitTransaction()
{
    return executeWithoutResult("COMMIT;", QStringLiteral("Cannot commit the transaction"),
                                QSqlError::TransactionError);
}

bool KVSqlCipherDriver::rollbackTransaction()
{
    return executeWithoutResult("ROLLBACK;", QStringLiteral("Cannot roll the transaction back"),
                                QSqlError::TransactionError);
}

QStringList KVSqlCipherDriver::tables(QSql::TableType type) const
{
    QStringList names;
    if (!isOpen() || !(type & QSql::Tables))
        return names;
    QSqlQuery query(createResult());
    query.setForwardOnly(true);
    if (query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;"))) {
        while (query.next())
            names.append(query.value(0).toString());
    }
    return names;
}

QVariant KVSqlCipherDriver::handle() const
{
    return QVariant::fromValue(m_pConnection);
}

bool KVSqlCipherDriver::setKey(const QByteArray& key)
{
    if (!m_pConnection || sqlite3_key(m_pConnection, key.constData(), key.size()) != SQLITE_OK) {
        setLastError(errorOfConnection(QStringLiteral("Cannot set the key"), QSqlError::ConnectionError));
        return false;
    }
    return true;
}

bool KVSqlCipherDriver::changeKey(const QByteArray& newKey)
{
    m_statements.clear();
    if (!m_pConnection || sqlite3_rekey(m_pConnection, newKey.constData(), newKey.size()) != SQLITE_OK) {
        setLastError(errorOfConnection(QStringLiteral("Cannot change the key"), QSqlError::ConnectionError));
        return false;
    }
    return true;
}

sqlite3* KVSqlCipherDriver::connection() const
{
    return m_pConnection;
}

QSqlError KVSqlCipherDriver::errorOfConnection(const QString& context, QSqlError::ErrorType type) const
{
    if (!m_pConnection)
        return QSqlError(context, QStringLiteral("no open connection"), type);
    return QSqlError(context, QString::fromUtf8(sqlite3_errmsg(m_pConnection)), type,
                     QString::number(sqlite3_extended_errcode(m_pConnection)));
}

bool KVSqlCipherDriver::executeWithoutResult(const char* statement, const QString& context,
                                             QSqlError::ErrorType type)
{
    if (!m_pConnection) {
        setLastError(errorOfConnection(context, type));
        return false;
    }
    if (sqlite3_exec(m_pConnection, statement, nullptr, nullptr, nullptr) != SQLITE_OK) {
        setLastError(errorOfConnection(context, type));
        return false;
    }
    return true;
}

void KVSqlCipherDriver::finalizeAllResults()
{
    const QSet<KVSqlCipherResult*> results = m_results;
    for (KVSqlCipherResult* result : results)
        result->finalizeStatement();
}
