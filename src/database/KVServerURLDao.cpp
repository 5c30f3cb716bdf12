/*
 * Writes and reads the address under one fixed row number, which both statements take as their
 * first value, so a load looks where the last store wrote.
 */
#include "KVServerURLDao.h"

#include <QSqlQuery>
#include <QVariant>

#include "texts/database.h"

const int KVServerURLDao::AddressRow = 1;

KVServerURLDao::KVServerURLDao(QString connectionName, QObject* parent)
    : KVGenericDao(std::move(connectionName), parent)
{
}

KVServerURLDao::~KVServerURLDao() = default;

bool KVServerURLDao::storeServerURL(const QString& url)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlStoreServerUrl));
    // Values are bound by position: the row number first, then the address.
    query.addBindValue(AddressRow);
    query.addBindValue(url);
    return executeInOwnTransaction(query);
}

bool KVServerURLDao::loadServerURL(QString& url)
{
    if (!databaseIsValid())
        return false;
    QSqlQuery query(database());
    query.prepare(statement(KVTextId::SqlSelectServerUrl));
    query.addBindValue(AddressRow);
    // A failed query and an empty result both give false; the caller cannot tell them apart.
    if (!executeLogged(query) || !query.first())
        return false;
    url = query.value(0).toString();
    return true;
}
